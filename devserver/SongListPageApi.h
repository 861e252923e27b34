#pragma once
// The song-list page's own report: "report_pick_songlist" (a user opened another user's
// shared list; the request names only the user). Logged; answered with "num" 0.

namespace devserver {

class Server;

void installSongListPageApi(Server& server);

} // namespace devserver
