#pragma once
// The song-list requests of the content server: each user's lists and their MVs, the lists
// other users share, and the mood vocabulary.
//   "get_song_list", "create_songlist", "update_songlist", "delete_song_list",
//   "add_song", "delete_song", "get_songlist_videos", "get_video_song_list",
//   "get_share_songlist", "get_mood_tags"
//
// A user has nine lists at most; "-1" is the default list, which every user has and nobody
// deletes. "get_song_list" sends the newest list first and the default list LAST (the app
// reverses the array and takes its first entry as the default). Changes live as long as the
// server.
//
// The lists are found by "user_id" alone, as the real server does: nothing proves the caller
// is that user. Each request logs the user id it trusted ("devserver.songlists").
//
// Sample data read from Catalogue::extras (tests may set them inside withCatalogue) the first
// time a user's lists are touched:
//   "songlists":        {user_id: [{"id", "songlist_name", "is_share", "timestamp"}, ...]}
//                                                       the user's lists in reply order (the
//                                                       default last); a catalogue user not
//                                                       named here gets the default list and
//                                                       two to four seeded ones, anyone else
//                                                       the default list alone
//   "songlist_videos":  {"<user_id>/<songlist_id>": [flvid, ...]}
//                                                       a list's MVs until it is first changed;
//                                                       a list not named here gets a seeded pick
//   "mood_tags":        [{"id", "name"}, ...]           the mood vocabulary; ten moods when absent

#include <cstdint>
#include <string_view>

namespace devserver {

class Server;

void installSongListApi(Server& server);

// Limits the server keeps.
inline constexpr std::size_t kMaxSonglists = 9;
inline constexpr std::size_t kMaxSonglistVideos = 200;
inline constexpr std::int64_t kDailyPicks = 5;

} // namespace devserver
