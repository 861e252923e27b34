/*
 * Installs the handlers that edit a user's play history in the catalogue's extras. Each handler
 * checks its parameters, gets the user's array through historyOf, changes it in place and answers
 * through done with the new length. The parameter checks come first because historyOf creates
 * missing entries, and a refused request should leave the extras as they were.
 */
#include "devserver/HistoryApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Server.h"

#include <algorithm>

namespace devserver {

namespace {

// The user's history, made when missing.
kit::Array& historyOf(Catalogue& c, const std::string& userId) {
    // Returns a reference into the catalogue, so edits by the caller are the stored history. A
    // value of the wrong type, at either level, is replaced by an empty container.
    kit::Value& table = c.extras["records"];
    if (!table.isDictionary()) table = kit::Dictionary{};
    kit::Value& list = table[userId];
    if (!list.isArray()) list = kit::Array{};
    return *list.array();
}

bool isRecordOf(const kit::Value& record, const std::string& flvid) {
    const kit::Value* id = record.find("flvid");
    // A record whose "flvid" has no text form yields an empty optional, which equals no string.
    return id && id->stringWithObject() == flvid;
}

kit::Value done(const kit::Array& history) {
    kit::Value reply = kit::Dictionary{};
    reply["num"] = std::int64_t(history.size());
    reply["error"] = kit::Dictionary{{"code", 0}, {"msg", "ok"}};
    return reply;
}

} // namespace

void installHistoryApi(Server& server) {
    server.handle("add_record", [](const ApiRequest& r) {
        auto userId = r.param("user_id");
        auto flvid = r.param("flvid");
        auto time = r.param("current_time");
        if (!userId || userId->empty() || !flvid || !time) return badParamsReply();
        Catalogue& c = r.server.catalogue();
        if (!c.findMV(*flvid)) return errorReply(-4, "视频不存在");
        kit::Array& history = historyOf(c, *userId);
        // Erasing before inserting keeps one record per MV: adding B to [A, B] gives [B, A] and
        // "num" 2, not 3.
        std::erase_if(history, [&](const kit::Value& rec) { return isRecordOf(rec, *flvid); });
        history.insert(history.begin(), kit::Dictionary{{"flvid", *flvid}, {"history_time", *time}});
        return done(history);
    });

    server.handle("delete_record", [](const ApiRequest& r) {
        auto userId = r.param("user_id");
        auto flvid = r.param("flvid");
        if (!userId || userId->empty() || !flvid) return badParamsReply();
        kit::Array& history = historyOf(r.server.catalogue(), *userId);
        // An MV that isn't in the history is no error; the answer carries the unchanged length.
        std::erase_if(history, [&](const kit::Value& rec) { return isRecordOf(rec, *flvid); });
        return done(history);
    });

    server.handle("clear_record", [](const ApiRequest& r) {
        auto userId = r.param("user_id");
        if (!userId || userId->empty()) return badParamsReply();
        kit::Array& history = historyOf(r.server.catalogue(), *userId);
        history.clear();
        return done(history);
    });
}

} // namespace devserver
