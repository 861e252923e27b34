#pragma once
// The requests of the player and its queue: the video-address server's play address
// ("/mobile/<flvid>/?src=3gapi") and the queue's page requests ("get_guess_videos",
// "get_record_videos"; a song list's pages, "get_songlist_videos", are SongListApi's).
//
// Sample data they read from Catalogue::extras (tests may set them inside withCatalogue):
//   "rfiles_qualities": {flvid: ["wvga", "vga", ...]}   the streams a play address lists, in
//                                                       reply order; all three when absent
//   "records":          {user_id: [{"flvid": ..., "history_time": "75"}, ...]}
//                                                       a user's play history, newest first;
//                                                       empty when absent
// A page past the end of a list (or of an empty one) answers error code -3 with "num" 0.

#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;
class Catalogue;

void installPlayerApi(Server& server);

// The related MVs "get_guess_videos" pages through for an MV: a seeded pick of the others.
[[nodiscard]] std::vector<std::string> guessList(const Catalogue& catalogue, std::string_view flvid);

} // namespace devserver
