/*
 * Answers the player's play-address request and two paged video lists, related MVs and a user's
 * history. A play address is built straight from the URL's wildcard and the catalogue, with its
 * own "errorcode" replies. The two lists are first built whole, as server dictionaries, and then
 * handed to page(), which checks "start" and "num" and cuts the slice. Nothing is kept between
 * requests: related MVs come out of a seeded walk, so the pages of one MV fit together as long as
 * the catalogue stays the same.
 */
#include "devserver/PlayerApi.h"

#include "devserver/Catalogue.h"
#include "devserver/MediaLibrary.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include <algorithm>
#include <optional>

namespace devserver {

namespace {

constexpr std::size_t kGuessLength = 120;
const std::vector<std::string> kQualities = {"wvga", "vga", "qvga"};

// Anything but an array gives an empty list, and items with no text form are left out.
std::vector<std::string> textList(const kit::Value* v) {
    std::vector<std::string> out;
    if (!v || !v->isArray()) return out;
    for (const kit::Value& item : *v->array())
        if (auto s = item.stringWithObject()) out.push_back(*s);
    return out;
}

// One page of `items` (already server dictionaries), or the -3 answer past the end.
kit::Value page(const ApiRequest& r, const kit::Array& items) {
    // Bad numbers are refused before the end of the list is looked at. With 7 items, start 5 and
    // num 5 give items 5 and 6 and the total 7; start 7 gives the -3 answer, as does start 0 on an
    // empty list.
    auto start = r.integerParam("start");
    auto num = r.integerParam("num");
    if (!start || !num || *start < 0 || *num <= 0) return badParamsReply();
    auto total = std::int64_t(items.size());
    if (*start >= total) return noMoreDataReply();
    auto end = std::min(total, *start + *num);
    kit::Array slice(items.begin() + *start, items.begin() + end);
    return okReply(kit::Value(std::move(slice)), total);
}

// Ids the catalogue doesn't know are dropped here, before paging, so they don't count in the
// total.
kit::Array videos(const Catalogue& c, const std::vector<std::string>& flvids, std::string_view base) {
    kit::Array out;
    for (const std::string& id : flvids)
        if (const MV* mv = c.findMV(id)) out.push_back(c.videoJson(*mv, base));
    return out;
}

Reply playAddress(Server& server, const Request& req) {
    std::string_view rest = req.wildcard;
    // "/mobile/abc/" and "/mobile/abc" both leave "abc". A slash that remains after this means a
    // deeper path, which is refused below.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    kit::Value reply = kit::Dictionary{};
    if (rest.empty() || rest.find('/') != std::string_view::npos || req.queryValue("src") != "3gapi") {
        reply["errorcode"] = 2;
        reply["msg"] = "参数错误";
        return Reply::json(reply);
    }
    const Catalogue& c = server.catalogue();
    const MV* mv = c.findMV(rest);
    if (!mv) {
        reply["errorcode"] = 3;
        reply["msg"] = "视频不存在";
        return Reply::json(reply);
    }
    std::vector<std::string> qualities = kQualities;
    // A list set for this MV replaces the three defaults, order included; an empty one makes
    // "rfiles" empty.
    if (const kit::Value* chosen = c.extra("rfiles_qualities", mv->flvid)) qualities = textList(chosen);
    kit::Array rfiles;
    std::string base = server.baseUrl();
    for (const std::string& q : qualities) {
        kit::Value f = kit::Dictionary{};
        f["type"] = q;
        f["url"] = base + Catalogue::mediaPath(mv->flvid, q);
        // Known before the file is made: the lookup never waits for the encoder.
        f["filesize"] = std::int64_t(MediaLibrary::clipSize(q, mv->durationMs).value_or(0));
        // The duration goes out as text, in milliseconds, while "filesize" is a number.
        f["totaltime"] = std::to_string(mv->durationMs);
        rfiles.push_back(std::move(f));
    }
    kit::Value info = kit::Dictionary{};
    // Six digits that stay the same for an MV: a remainder of 0 gives 100000, and the largest,
    // 899999, gives 999999.
    info["textid"] = std::to_string(stableHash(mv->flvid) % 900000 + 100000);
    info["cid"] = mv->cid;
    info["rfiles"] = std::move(rfiles);
    reply["info"] = std::move(info);
    return Reply::json(reply);
}

} // namespace

std::vector<std::string> guessList(const Catalogue& c, std::string_view flvid) {
    std::vector<std::string> out;
    if (c.mvs.size() < 2) return out;
    Seeded r(stableHash(flvid) ^ (c.seed << 1));
    // The MV itself is never listed, so a catalogue of 5 gives at most 4, and a large one at most
    // 120.
    std::size_t want = std::min(kGuessLength, c.mvs.size() - 1);
    std::size_t at = std::size_t(r.next() % c.mvs.size());
    // A seeded start and step walk the catalogue without repeats (the step is odd and the
    // walk stops after one lap).
    std::size_t step = 1 + 2 * std::size_t(r.next() % 7);
    for (std::size_t n = 0; n < c.mvs.size() * step && out.size() < want; ++n) {
        at = (at + step) % c.mvs.size();
        const std::string& id = c.mvs[at].flvid;
        // The walk may come back to an MV it has already taken, so the list is searched before
        // each addition.
        if (id != flvid && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

void installPlayerApi(Server& server) {
    // The play address answers GET and POST alike.
    auto address = [&server](const Request& r) { return playAddress(server, r); };
    server.route("POST", "/mobile/*", address);
    server.route("GET", "/mobile/*", address);

    server.handle("get_guess_videos", [](const ApiRequest& r) {
        auto flvid = r.param("flvid");
        if (!flvid) return badParamsReply();
        const Catalogue& c = r.server.catalogue();
        return page(r, videos(c, guessList(c, *flvid), r.server.baseUrl()));
    });

    server.handle("get_record_videos", [](const ApiRequest& r) {
        // Without a "user_id" the request is malformed. A user with no records is a valid one with
        // an empty list, which page() answers as past the end.
        auto userId = r.param("user_id");
        if (!userId) return badParamsReply();
        const Catalogue& c = r.server.catalogue();
        kit::Array items;
        if (const kit::Value* records = c.extra("records", *userId); records && records->isArray()) {
            for (const kit::Value& rec : *records->array()) {
                const kit::Value* id = rec.find("flvid");
                auto flvid = id ? id->stringWithObject() : std::nullopt;
                const MV* mv = flvid ? c.findMV(*flvid) : nullptr;
                // A record without a usable "flvid", or with one the catalogue lacks, is skipped;
                // the total counts just what can be shown.
                if (!mv) continue;
                kit::Value v = c.videoJson(*mv, r.server.baseUrl());
                // Copied as the record has it, text or number; the key stays out when the record
                // has none.
                if (const kit::Value* t = rec.find("history_time")) v["history_time"] = *t;
                items.push_back(std::move(v));
            }
        }
        return page(r, items);
    });
}

} // namespace devserver
