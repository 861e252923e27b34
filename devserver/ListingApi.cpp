/*
 * Answers the catalogue's listing, search and keyword requests. The video handlers first build a
 * full list of MV ids, from a filter, a keyword or the "all" chart, and then let page check
 * "start" and "num", cut the slice and turn ids into dictionaries. Sample counts in the
 * catalogue's extras can override a list's length or, for the top chart, the page's length.
 * Keyword suggestions and the category tree are returned whole, without paging.
 */
#include "devserver/ListingApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Server.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace devserver {

namespace {

// Caps a page whatever count is asked for; the client sees a shorter page, while "num" still
// reports the full total.
constexpr std::int64_t kLongestPage = 100;

std::optional<std::int64_t> sampleCount(const Catalogue& c, std::string_view table, std::string_view key) {
    const kit::Value* v = c.extra(table, key);
    if (!v || !v->isNumber()) return std::nullopt;
    // Clamped because resized casts the length to std::size_t, where a negative number would
    // become a huge reservation.
    return std::max<std::int64_t>(0, v->integerValue());
}

// A list of another length for tests of long and short lists: round the list again, or cut.
std::vector<std::string> resized(std::vector<std::string> ids, std::optional<std::int64_t> length) {
    // An empty list can't be repeated, and the modulo below would divide by zero, so it stays
    // empty whatever length is set. Otherwise [a, b, c] with length 5 becomes [a, b, c, a, b], and
    // length 0 empties it.
    if (!length || ids.empty()) return ids;
    std::vector<std::string> out;
    out.reserve(std::size_t(*length));
    for (std::int64_t i = 0; i < *length; ++i)
        out.push_back(ids[std::size_t(i) % ids.size()]);
    return out;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Whether a searchable text holds a keyword already lowered.
bool holds(std::string_view text, std::string_view lowWanted) {
    // An empty keyword matches nothing, although find would report it in every text.
    return !lowWanted.empty() && lowered(text).find(lowWanted) != std::string::npos;
}

bool matches(std::string_view wanted, std::string_view value) {
    // An empty filter accepts every value, which is how a request asks for all areas, styles,
    // singers or languages.
    return wanted.empty() || wanted == value;
}

// One page of `ids` as server dictionaries; `total` is what "num" reports.
kit::Value page(const ApiRequest& r, const std::vector<std::string>& ids, std::int64_t count) {
    auto start = r.integerParam("start");
    auto num = r.integerParam("num");
    // "num" must be valid even when the caller passes a different count, as the top chart may.
    if (!start || !num || *start < 0 || *num <= 0) return badParamsReply();
    const auto total = std::int64_t(ids.size());
    // Start 0 is exempt, so an empty list answers as a success with "num" 0 and no items. With 5
    // ids, start 5 is refused.
    if (*start >= total && *start > 0) return noMoreDataReply();
    const Catalogue& c = r.server.catalogue();
    const std::string base = r.server.baseUrl();
    kit::Array items;
    // With 250 ids, start 200 and count 500, the count is capped to 100 and the end to 250, giving
    // 50 items.
    const auto end = std::min(total, *start + std::min(count, kLongestPage));
    for (auto i = *start; i < end; ++i)
        if (const MV* mv = c.findMV(ids[std::size_t(i)])) items.push_back(c.videoJson(*mv, base));
    return okReply(kit::Value(std::move(items)), total);
}

} // namespace

std::vector<std::string> mvListing(const Catalogue& c, std::string_view areaId, std::string_view styleId,
                                   std::string_view singerId, std::string_view languageId) {
    std::vector<std::string> ids;
    for (const MV& mv : c.mvs)
        if (matches(areaId, mv.areaId) && matches(styleId, mv.styleId) && matches(singerId, mv.artistId) &&
            matches(languageId, mv.languageId))
            ids.push_back(mv.flvid);
    // Resized after filtering, so the sample length becomes the total that page reports, and later
    // pages repeat the same matches.
    return resized(std::move(ids), sampleCount(c, "mv_videos", "num"));
}

std::vector<std::string> searchListing(const Catalogue& c, std::string_view keyword) {
    std::vector<std::string> ids;
    const std::string wanted = lowered(keyword);
    for (const MV& mv : c.mvs)
        if (holds(mv.title, wanted) || holds(mv.singer, wanted)) ids.push_back(mv.flvid);
    return resized(std::move(ids), sampleCount(c, "search", "num"));
}

std::vector<std::string> searchTerms(const Catalogue& c) {
    std::vector<std::string> terms;
    std::set<std::string, std::less<>> seen;
    for (const MV& mv : c.mvs)
        for (const std::string* term : {&mv.title, &mv.singer})
            if (!term->empty() && seen.insert(*term).second) terms.push_back(*term);
    return terms;
}

std::vector<std::string> keywordSuggestions(const Catalogue& c, std::string_view keyword, std::size_t limit) {
    const std::string wanted = lowered(keyword);
    std::vector<std::string> leading, inside;
    for (std::string& term : searchTerms(c)) {
        if (!holds(term, wanted)) continue;
        (lowered(term).rfind(wanted, 0) == 0 ? leading : inside).push_back(std::move(term));
    }
    leading.insert(leading.end(), inside.begin(), inside.end());
    // Cut after joining, so the limit drops inner matches before leading ones.
    if (leading.size() > limit) leading.resize(limit);
    return leading;
}

kit::Value categoryTree(const Catalogue& c) {
    // Generic because the four lists hold different types; it needs only id and name from an
    // entry.
    auto entries = [](const auto& list) {
        kit::Array out;
        for (const auto& entry : list)
            out.push_back(kit::Value(
                kit::Dictionary{{"id", kit::Value(entry.id)}, {"content", kit::Value(entry.name)}}));
        return kit::Value(std::move(out));
    };
    return kit::Value(kit::Dictionary{{"area", entries(c.areas)},
                                      {"style", entries(c.styles)},
                                      {"singer", entries(c.artists)},
                                      {"language", entries(c.languages)}});
}

void installListingApi(Server& server) {
    server.handle("get_mv_category",
                  [](const ApiRequest& r) { return okReply(categoryTree(r.server.catalogue())); });

    server.handle("get_top_videos", [](const ApiRequest& r) {
        const Catalogue& c = r.server.catalogue();
        const Chart* chart = c.findChart("all");
        const std::vector<std::string> ids = chart ? chart->flvids : std::vector<std::string>{};
        auto num = r.integerParam("num");
        // The sample count sets how many items come back, not the list's length, so "num" still
        // reports the whole chart. A missing "num" becomes 0 here, and page then refuses the
        // request itself.
        return page(r, ids, sampleCount(c, "top", "count").value_or(num.value_or(0)));
    });

    server.handle("get_mv_videos", [](const ApiRequest& r) {
        auto area = r.param("area_id");
        auto style = r.param("style_id");
        auto singer = r.param("singer_id");
        auto language = r.param("language_id");
        // All four must be present, but may be empty to leave that filter open.
        if (!area || !style || !singer || !language) return badParamsReply();
        const auto ids = mvListing(r.server.catalogue(), *area, *style, *singer, *language);
        return page(r, ids, r.integerParam("num").value_or(0));
    });

    server.handle("get_search_videos", [](const ApiRequest& r) {
        auto keyword = r.param("keyword");
        if (!keyword) return badParamsReply();
        const auto ids = searchListing(r.server.catalogue(), *keyword);
        return page(r, ids, r.integerParam("num").value_or(0));
    });

    server.handle("get_commend", [](const ApiRequest& r) {
        const Catalogue& c = r.server.catalogue();
        const Chart* chart = c.findChart("all");
        // Here the sample length reshapes the list itself, unlike the top chart, so "num" follows
        // it. A missing chart gives an empty list.
        auto ids =
            resized(chart ? chart->flvids : std::vector<std::string>{}, sampleCount(c, "commend", "num"));
        return page(r, ids, r.integerParam("num").value_or(0));
    });

    server.handle("get_keywords", [](const ApiRequest& r) {
        auto keyword = r.param("keyword");
        if (!keyword) return badParamsReply();
        kit::Array data;
        for (std::string& term : keywordSuggestions(r.server.catalogue(), *keyword))
            data.push_back(kit::Value(kit::Dictionary{{"keyword", kit::Value(std::move(term))}}));
        // With no count given, "num" is the number of suggestions returned, after the limit.
        return okReply(kit::Value(std::move(data)));
    });
}

} // namespace devserver
