/*
 * Hands out MVs one at a time to visitors and keeps what each of them liked or asked away. The
 * three handlers share one RandomWatchState, keyed by the cookie that "get_like_video" makes; like
 * and delete look up the same Visitor by it. A deletion goes into the visitor's hidden set, which
 * the next "get_like_video" passes over while it walks the pool. The pool is the fixed list from
 * the extras, or else a shuffle of the catalogue seeded by the cookie.
 */
#include "devserver/RandomWatchApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace devserver {

namespace {

constexpr const char* kSignedOutId = "userID";
constexpr const char* kSignedOutHex = "userHex";

struct Visitor {
    std::vector<std::string> order; // the seeded walk through the catalogue (unused with a fixed pool)
    // Counts the positions walked and is never reset; it is taken modulo the pool's size when
    // used, so the walk goes round and round.
    std::size_t next = 0;
    std::set<std::string> hidden;
    std::set<std::string> liked;
    // Each kind of record gets its id on the visitor's first successful request of that kind and
    // keeps it afterwards.
    std::optional<std::int64_t> favDbid;
    std::optional<std::int64_t> deleteDbid;
};

// What the server remembers between requests. Handlers run under the server's lock.
struct RandomWatchState {
    std::map<std::string, Visitor, std::less<>> visitors;
    std::int64_t cookies = 0;
    // Raised before use, so the first record id is 1001. Likes and deletions draw from the same
    // count.
    std::int64_t records = 1000;
};

// Ids the catalogue lacks are dropped. An empty result, whatever the reason, sends the caller to
// the seeded order.
std::vector<std::string> fixedPool(const Catalogue& c) {
    std::vector<std::string> out;
    auto it = c.extras.find("random_pool");
    if (it == c.extras.end() || !it->second.isArray()) return out;
    for (const kit::Value& v : *it->second.array())
        if (auto id = v.stringWithObject(); id && c.findMV(*id)) out.push_back(*id);
    return out;
}

std::vector<std::string> seededOrder(const Catalogue& c, std::string_view cookie) {
    std::vector<std::string> out;
    out.reserve(c.mvs.size());
    for (const MV& mv : c.mvs)
        out.push_back(mv.flvid);
    // The cookie is part of the seed, so two visitors get different shuffles and the same cookie
    // gets the same one again for an unchanged catalogue.
    Seeded r(stableHash(cookie) ^ (c.seed << 3));
    // Fisher-Yates from the back: with 3 entries, the last place swaps with one of 0 to 2, then
    // the middle one with 0 or 1.
    for (std::size_t i = out.size(); i > 1; --i)
        std::swap(out[i - 1], out[std::size_t(r.next() % i)]);
    return out;
}

// Whether the request names a signed-in user by a credential that matches.
bool signedIn(const ApiRequest& r) {
    auto id = r.param("user_id");
    auto hex = r.param("user_hex");
    // The signed-out placeholders never count as a user, even one at a time.
    if (!id || !hex || *id == kSignedOutId || *hex == kSignedOutHex) return false;
    const User* user = r.server.catalogue().findUser(*id);
    return user && user->userHex == *hex;
}

// The "error" answer of like and delete: a numeric "num" always, 1 when the request was done.
kit::Value outcome(std::int64_t code, std::string message, std::optional<std::int64_t> dbid = std::nullopt) {
    kit::Value error = kit::Dictionary{};
    error["code"] = code;
    error["msg"] = std::move(message);
    if (dbid) error["dbid"] = *dbid;
    kit::Value reply = kit::Dictionary{};
    reply["num"] = code == 0 ? 1 : 0;
    reply["error"] = std::move(error);
    return reply;
}

// Called once a check has failed: if the user is signed in, the fault must lie in the other
// parameters.
kit::Value refused(const ApiRequest& r) {
    return signedIn(r) ? outcome(-1, "参数错误") : outcome(-2, "请先登录");
}

} // namespace

void installRandomWatchApi(Server& server) {
    // The handlers own the state together, so it lives as long as they do, and each installation
    // starts with its own.
    auto state = std::make_shared<RandomWatchState>();

    server.handle("get_like_video", [state](const ApiRequest& r) {
        // A credential that is neither the signed-out pair nor a real user's is refused.
        auto id = r.param("user_id");
        auto hex = r.param("user_hex");
        // The placeholders pass only as a pair: "userID" with some other hex is refused. A request
        // that lacks either parameter goes on as signed out.
        if (id && hex && !(*id == kSignedOutId && *hex == kSignedOutHex) && !signedIn(r))
            return errorReply(-2, "用户验证失败");
        const Catalogue& c = r.server.catalogue();
        std::string cookie = r.param("cookie_id").value_or("");
        // With seed 7 the first visitor without a cookie becomes "rw7x1", the next "rw7x2".
        if (cookie.empty()) cookie = "rw" + std::to_string(c.seed) + "x" + std::to_string(++state->cookies);
        Visitor& visitor = state->visitors[cookie];

        // Read again on each request, so a pool changed in the extras takes effect at once, while
        // a seeded order is made once per visitor and kept.
        std::vector<std::string> pool = fixedPool(c);
        if (pool.empty()) {
            if (visitor.order.empty()) visitor.order = seededOrder(c, cookie);
            pool = visitor.order;
        }
        // Counted before the MV is handed out, so the number includes it.
        const auto left = std::count_if(pool.begin(), pool.end(),
                                        [&](const std::string& f) { return !visitor.hidden.count(f); });
        // One lap is enough to meet an MV that isn't hidden. With A, B, C, B hidden and next at 1,
        // B is passed over, C is served, and the following request starts at A.
        for (std::size_t tries = 0; left > 0 && tries < pool.size(); ++tries) {
            const std::string& flvid = pool[visitor.next++ % pool.size()];
            if (visitor.hidden.count(flvid)) continue;
            kit::Value entry = c.videoJson(*c.findMV(flvid), r.server.baseUrl());
            entry["cookie_id"] = cookie;
            entry["num"] = std::int64_t(left);
            return okReply(kit::Array{std::move(entry)}, 1);
        }
        return noMoreDataReply();
    });

    server.handle("fav_like_video", [state](const ApiRequest& r) {
        auto action = r.param("action");
        auto flvid = r.param("flvid");
        auto cookie = r.param("cookie_id");
        if (!signedIn(r) || !action || (*action != "like" && *action != "dislike") || !flvid ||
            !r.server.catalogue().findMV(*flvid) || !cookie || cookie->empty())
            return refused(r);
        Visitor& visitor = state->visitors[*cookie];
        // Liking and unliking are the same kind of record, so both answer with this id.
        if (!visitor.favDbid) visitor.favDbid = ++state->records;
        if (*action == "like")
            visitor.liked.insert(*flvid);
        else
            visitor.liked.erase(*flvid);
        kit::Value reply = outcome(0, "ok", visitor.favDbid);
        reply["error"]["action"] = *action;
        return reply;
    });

    server.handle("delete_like_video", [state](const ApiRequest& r) {
        auto flvid = r.param("flvid");
        auto cookie = r.param("cookie_id");
        if (!signedIn(r) || !flvid || !r.server.catalogue().findMV(*flvid) || !cookie || cookie->empty())
            return refused(r);
        Visitor& visitor = state->visitors[*cookie];
        if (!visitor.deleteDbid) visitor.deleteDbid = ++state->records;
        // Hidden for this cookie only; other visitors still get the MV.
        visitor.hidden.insert(*flvid);
        return outcome(0, "ok", visitor.deleteDbid);
    });
}

} // namespace devserver
