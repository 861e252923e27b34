/*
 * Answers the home page's feed request by building the whole feed anew and cutting the asked slice
 * out of it. The handler checks "start" and "num", takes the ids from recommendFeed, and turns
 * them into records through entries and entry. Nothing is kept between requests: pages fit
 * together because the feed depends only on the catalogue's seed, its MVs and the "recommend"
 * extras, so changing those between two pages changes the order.
 */
#include "devserver/BrowseApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace devserver {

namespace {

constexpr std::int64_t kPageSize = 48;
constexpr std::int64_t kDefaultNum = 144;
constexpr std::int64_t kDefaultFocus = 5;
constexpr std::int64_t kDefaultFirst = 7;
constexpr std::uint64_t kFeedTag = 0x5245434F4D4D454Eull; // its own stream: other data stays put

// A missing or non-numeric setting gives the fallback; a negative one counts as 0 and leaves its
// list empty.
std::int64_t count(const Catalogue& c, std::string_view key, std::int64_t fallback) {
    const kit::Value* v = c.extra("recommend", key);
    if (!v || !v->isNumber()) return fallback;
    return std::max<std::int64_t>(0, v->integerValue());
}

kit::Value entry(const Catalogue& c, const std::string& flvid, const std::string& base) {
    const MV* mv = c.findMV(flvid);
    // An unknown flvid still fills its slot, with an empty dictionary, so later items keep their
    // positions.
    if (!mv) return kit::Dictionary{};
    kit::Value v = c.videoJson(*mv, base);
    v["type"] = "1";
    if (const kit::Value* links = c.extra("recommend", "links")) {
        if (const kit::Value* url = links->find(flvid); url && url->isString()) {
            v["type"] = "2";
            v["url"] = *url;
        }
    }
    return v;
}

kit::Value entries(const Catalogue& c, const std::vector<std::string>& ids, std::size_t from, std::size_t to,
                   const std::string& base) {
    kit::Array out;
    for (std::size_t i = from; i < std::min(to, ids.size()); ++i)
        out.push_back(entry(c, ids[i], base));
    return out;
}

} // namespace

RecommendFeed recommendFeed(const Catalogue& c) {
    RecommendFeed feed;
    // The modulo in take needs at least one MV.
    if (c.mvs.empty()) return feed;
    // A seeded shuffle of the catalogue: the same feed on every run of a seed.
    std::vector<std::size_t> order(c.mvs.size());
    std::iota(order.begin(), order.end(), 0);
    Seeded r(c.seed ^ kFeedTag);
    // Fisher-Yates from the back: at i = 3 the remainder picks index 0, 1 or 2 for slot 2, which
    // later rounds leave alone.
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[std::size_t(r.next() % i)]);
    // Shared by the three calls below, so their order matters: with the defaults, focus takes
    // positions 0 to 4, first 5 to 11, and the list starts at 12.
    std::size_t at = 0;
    auto take = [&](std::int64_t n, std::vector<std::string>& into) {
        // A list longer than the catalogue goes round it again.
        for (std::int64_t i = 0; i < n; ++i)
            into.push_back(c.mvs[order[at++ % order.size()]].flvid);
    };
    take(count(c, "focus", kDefaultFocus), feed.focus);
    take(count(c, "first", kDefaultFirst), feed.first);
    take(count(c, "num", kDefaultNum), feed.list);
    return feed;
}

void installBrowseApi(Server& server) {
    server.handle("get_recommend_videos", [](const ApiRequest& r) {
        auto start = r.integerParam("start");
        auto num = r.integerParam("num");
        if (!start || !num || *start < 0 || *num <= 0) return badParamsReply();
        const Catalogue& c = r.server.catalogue();
        const std::string base = r.server.baseUrl();
        RecommendFeed feed = recommendFeed(c);
        const auto total = std::int64_t(feed.list.size());
        const auto from = std::size_t(*start);
        // A request gets at most 192 items, however large its "num"; entries cuts the end to the
        // list's length.
        const auto to = std::size_t(*start + std::min(*num, kPageSize * 4));
        kit::Value data = kit::Dictionary{};
        // Tested before the end check, so the first page is answered even when the list is empty.
        if (*start == 0) {
            data["data_focus"] = entries(c, feed.focus, 0, feed.focus.size(), base);
            data["data_first"] = entries(c, feed.first, 0, feed.first.size(), base);
            data["data_list"] = entries(c, feed.list, from, to, base);
        } else if (*start >= total) {
            return noMoreDataReply();
        } else {
            data["data_list"] = entries(c, feed.list, from, to, base);
        }
        return okReply(std::move(data), total);
    });
}

} // namespace devserver
