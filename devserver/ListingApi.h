#pragma once
// The listings of the chart, the paged grid and search:
//   "get_top_videos"    the overall chart ("all"), ranked
//   "get_mv_videos"     the catalogue filtered by "area_id", "style_id", "singer_id" and
//                       "language_id" (each "" = no filter), in catalogue order
//   "get_search_videos" the MVs whose title or singer holds "keyword" (letters of any case)
//   "get_commend"       the MVs recommended when a search finds nothing: the overall chart
// each paged by "start" and "num"; "num" of the reply is the length of the whole list.
//   "get_mv_category"   the category tree the filters choose from: "data" is
//                       {"area", "style", "singer", "language"}, each a list of
//                       {"id", "content"} in catalogue order (the ids "get_mv_videos" filters by)
//   "get_keywords"      suggestions for "keyword": up to ten titles and singers of the search
//                       index, those that begin with it first, as [{"keyword": text}]
//
// Sample data read from Catalogue::extras (tests may set it inside withCatalogue):
//   "top":       {"count": n}  the chart answers n items whatever "num" asks
//   "mv_videos": {"num": n}    every filtered list is stretched (going round it) or cut to n
//   "search":    {"num": n}    the same for every search result
//   "commend":   {"num": n}    the same for the recommendations
// A first page of an empty list answers an empty "data" with "num" 0; a page past the end
// answers error code -3 with "num" 0.

#include "kit/base/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;
class Catalogue;

void installListingApi(Server& server);

// The "data" of "get_mv_category".
[[nodiscard]] kit::Value categoryTree(const Catalogue& catalogue);

// The flvids the listings page through.
[[nodiscard]] std::vector<std::string> mvListing(const Catalogue& catalogue, std::string_view areaId,
                                                 std::string_view styleId, std::string_view singerId,
                                                 std::string_view languageId);
[[nodiscard]] std::vector<std::string> searchListing(const Catalogue& catalogue, std::string_view keyword);

// The search index: every distinct title and singer of the catalogue, in catalogue order.
[[nodiscard]] std::vector<std::string> searchTerms(const Catalogue& catalogue);
// The suggestions for a keyword ("" has none): terms that begin with it, then the others
// that hold it, at most `limit`.
[[nodiscard]] std::vector<std::string> keywordSuggestions(const Catalogue& catalogue,
                                                          std::string_view keyword, std::size_t limit = 10);

} // namespace devserver
