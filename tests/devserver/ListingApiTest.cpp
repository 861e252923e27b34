// The listings behind the chart and the paged grid: filters, keyword search and the sample
// lengths tests ask for.

#include "devserver/ListingApi.h"
#include "devserver/Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using devserver::Catalogue;

// Works byte by byte on its own copy. The cast matters because tolower is undefined for negative
// char values, which the UTF-8 bytes of "夏日" are where char is signed.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty string means that filter is not given. The expected count comes from a plain scan with
// the same conditions, so a listing that drops matches fails on size and one that adds strangers
// fails on membership.
TEST(ListingApiTest, FiltersKeepOnlyTheMVsThatMatchEveryOneGiven) {
    const Catalogue c = Catalogue::generate(3);
    struct Case {
        std::string area, style, singer, language;
    };
    // Taken from the catalogue, so the singer case has at least one match; the catalogue must hold
    // six MVs or more.
    const std::string artist = c.mvs[5].artistId;
    for (const Case& f : {Case{"", "", "", ""}, Case{"1", "", "", ""}, Case{"3", "2", "", ""},
                          Case{"", "", artist, ""}, Case{"2", "", "", "2"}, Case{"9", "", "", ""}}) {
        SCOPED_TRACE(f.area + "/" + f.style + "/" + f.singer + "/" + f.language);
        const auto ids = devserver::mvListing(c, f.area, f.style, f.singer, f.language);
        auto matches = [&](const devserver::MV& mv) {
            return (f.area.empty() || mv.areaId == f.area) && (f.style.empty() || mv.styleId == f.style) &&
                   (f.singer.empty() || mv.artistId == f.singer) &&
                   (f.language.empty() || mv.languageId == f.language);
        };
        EXPECT_EQ(ids.size(), std::size_t(std::count_if(c.mvs.begin(), c.mvs.end(), matches)));
        for (const auto& id : ids)
            EXPECT_TRUE(matches(*c.findMV(id))) << id;
    }
    EXPECT_EQ(devserver::mvListing(c, "", "", "", "").size(), c.mvs.size());
    EXPECT_TRUE(devserver::mvListing(c, "9", "", "", "").empty());
}

TEST(ListingApiTest, SearchFindsTitlesAndSingersInAnyLetterCase) {
    const Catalogue c = Catalogue::generate(3);
    for (const std::string& keyword : std::vector<std::string>{"glass", "GLASS", "夏日", c.mvs[0].singer}) {
        SCOPED_TRACE(keyword);
        const auto ids = devserver::searchListing(c, keyword);
        // This loop proves that hits are right but passes on an empty result, so the singer search
        // below checks that something is found.
        for (const auto& id : ids) {
            const auto* mv = c.findMV(id);
            EXPECT_TRUE(lower(mv->title).find(lower(keyword)) != std::string::npos ||
                        lower(mv->singer).find(lower(keyword)) != std::string::npos);
        }
    }
    EXPECT_FALSE(devserver::searchListing(c, c.mvs[0].singer).empty());
    // An empty keyword is contained in any title, yet it must list nothing.
    EXPECT_TRUE(devserver::searchListing(c, "").empty());
    EXPECT_TRUE(devserver::searchListing(c, "no such words").empty());
}

TEST(ListingApiTest, SampleLengthsStretchOrCutTheLists) {
    Catalogue c = Catalogue::generate(3);
    // Taken before the extras are set, so it holds the natural length.
    const auto all = devserver::mvListing(c, "", "", "", "");
    c.extras["mv_videos"] = kit::Dictionary{{"num", kit::Value(3500)}};
    c.extras["search"] = kit::Dictionary{{"num", kit::Value(7)}};
    const auto long_ = devserver::mvListing(c, "", "", "", "");
    ASSERT_EQ(long_.size(), 3500u);
    // With 200 MVs, say, index 200 would be the first one again; the catalogue must be smaller
    // than 3500 for this index to exist.
    EXPECT_EQ(long_[all.size()], all[0]); // round the list again
    EXPECT_EQ(devserver::searchListing(c, "a").size(), 7u);
    // An empty list stays empty.
    EXPECT_TRUE(devserver::mvListing(c, "9", "", "", "").empty());
}

} // namespace
