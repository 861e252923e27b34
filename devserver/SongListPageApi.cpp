/*
 * Registers one handler that ignores its request and answers an empty array.
 */
#include "devserver/SongListPageApi.h"

#include "devserver/Server.h"

namespace devserver {

void installSongListPageApi(Server& server) {
    server.handle("report_pick_songlist", [](const ApiRequest&) { return okReply(kit::Array{}, 0); });
}

} // namespace devserver
