#pragma once
// The random-watch page's requests. The server hands out one MV at a time to a visitor, who
// is known by the "cookie_id" it made on the visitor's first "get_like_video" (a request
// without one) and which the app sends back from then on:
//   "get_like_video"     one MV ("data"[0], with the visitor's "cookie_id" and in "num" how
//                        many MVs the visitor's pool still holds); signed out, "user_id" is
//                        "userID" and "user_hex" "userHex"
//   "fav_like_video"     like ("action" "like") or unlike ("dislike") an MV
//   "delete_like_video"  the visitor never gets that MV again
// Like and delete need a signed-in user and the visitor's "cookie_id". They answer in an
// "error" dictionary: "code" (0 done, -1 bad parameters, -2 not signed in), "msg", "dbid"
// (the visitor's record of that kind, sent back with the next request of the kind) and, for
// likes, "action" (what the MV now is to the user). An answer that did nothing still carries
// a numeric "num" (0), so the app reads its code.
//
// Sample data read from Catalogue::extras (tests may set it inside withCatalogue):
//   "random_pool": [flvid, ...]   the MVs every visitor is served, in this order, round and
//                                 round; absent: the whole catalogue in a seeded order per visitor
// A visitor whose whole pool was asked away gets error code -3 with "num" 0.

#include <string>
#include <string_view>

namespace devserver {

class Server;

void installRandomWatchApi(Server& server);

} // namespace devserver
