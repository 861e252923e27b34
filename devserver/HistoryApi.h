#pragma once
// The play history kept per user: "add_record" puts an MV at the head of the user's history
// with its position ("current_time", seconds as text; a record of an MV already there moves it
// up and replaces its position), "delete_record" takes one MV out, "clear_record" empties the
// history. "get_record_videos" (PlayerApi) pages the same history, newest first. All three
// need "user_id"; add and delete need "flvid" of a catalogue MV. Success answers carry "num"
// (the history's length afterwards) and "error" {"code": 0}.
//
// The history lives in Catalogue::extras "records" ({user_id: [{"flvid", "history_time"}]}),
// where tests may set or read it inside withCatalogue.

namespace devserver {

class Server;

void installHistoryApi(Server& server);

} // namespace devserver
