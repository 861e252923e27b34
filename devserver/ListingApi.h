#pragma once
// The listings of the chart and the paged grid:
//   "get_top_videos"    the overall chart ("all"), ranked
//   "get_mv_videos"     the catalogue filtered by "area_id", "style_id", "singer_id" and
//                       "language_id" (each "" = no filter), in catalogue order
//   "get_search_videos" the MVs whose title or singer holds "keyword" (letters of any case)
// each paged by "start" and "num"; "num" of the reply is the length of the whole list.
//
// Sample data read from Catalogue::extras (tests may set it inside withCatalogue):
//   "top":       {"count": n}  the chart answers n items whatever "num" asks
//   "mv_videos": {"num": n}    every filtered list is stretched (going round it) or cut to n
//   "search":    {"num": n}    the same for every search result
// A first page of an empty list answers an empty "data" with "num" 0; a page past the end
// answers error code -3 with "num" 0.

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;
class Catalogue;

void installListingApi(Server& server);

// The flvids the listings page through.
[[nodiscard]] std::vector<std::string> mvListing(const Catalogue& catalogue, std::string_view areaId,
                                                 std::string_view styleId, std::string_view singerId,
                                                 std::string_view languageId);
[[nodiscard]] std::vector<std::string> searchListing(const Catalogue& catalogue, std::string_view keyword);

} // namespace devserver
