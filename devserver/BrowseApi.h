#pragma once
// The home page's request, "get_recommend_videos": page 1 carries the carousel
// ("data_focus"), the side tiles ("data_first") and the first 48 list items ("data_list");
// later pages carry 48 list items each. "num" is the number of list items on the server.
// Pictures are the catalogue's drawn pictures ("bpic" is the big one).
//
// Sample data read from Catalogue::extras["recommend"] (tests may set it inside withCatalogue):
//   "num":   the list length (default 144: three pages)
//   "focus": carousel items (default 5), "first": side tiles (default 7)
//   "links": {flvid: url}   entries that are links, not MVs: "type" "2" and that "url"
// A page past the end of the list answers error code -3 with "num" 0.

#include <string>
#include <vector>

namespace devserver {

class Server;
class Catalogue;

void installBrowseApi(Server& server);

// The flvids of the recommendation feed, in order: focus items, side tiles, then the list.
struct RecommendFeed {
    std::vector<std::string> focus;
    std::vector<std::string> first;
    std::vector<std::string> list;
};
[[nodiscard]] RecommendFeed recommendFeed(const Catalogue& catalogue);

} // namespace devserver
