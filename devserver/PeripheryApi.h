#pragma once
// The requests of the app's edges:
//   "get_start_pic"  (signed, "/api/api.mv.php"): the launch pictures, data = [{"pic": URL}]
//   "add_feedback"   (signed envelope on "/api/api.app.php", sent as a POST): kept in the
//                    request log, answered {"ok": 1, "num": 1, "data": {"id": N}}
//   GET "/wall/entries.json": the promotion wall's entries {"entries": [{"title",
//                    "ad_words", "icon", "url"}]}
//
// Sample data read from Catalogue::extras (tests may set it inside withCatalogue):
//   extras["start_pic"]["pics"]: picture names drawn by "/pic/" (default: the first three
//                               MVs'), or whole URLs; extras["start_pic"]["data"]: the
//                               whole "data" value
//   extras["wall"]["entries"]:  the wall's entries in place of the sample ones

namespace devserver {

class Server;

inline constexpr const char* kFeedbackPath = "/api/api.app.php";
inline constexpr const char* kWallEntriesPath = "/wall/entries.json";

void installPeripheryApi(Server& server);

} // namespace devserver
