/*
 * Answers the launch-picture, feedback and promotion-wall requests. installPeripheryApi() hangs
 * the handlers on the Server; the picture and wall ones build their reply anew for each request
 * from the catalogue, where a value set in its extras takes the place of the built-in sample.
 * Picture names turn into URLs on this server's own "/pic/" route, so they follow its base URL.
 */
#include "devserver/PeripheryApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Http.h"
#include "devserver/Server.h"

#include "kit/base/Json.h"

#include <algorithm>
#include <atomic>

namespace devserver {

namespace {

constexpr std::size_t kStartPictures = 3;

struct WallApp {
    const char* title;
    const char* words;
    const char* picture;
    const char* slug;
};
const WallApp kWallApps[] = {
    {"节拍练习室", "跟着节拍器练习吉他、钢琴和鼓，每天十分钟，进步看得见。", "wall_beat", "beat-room"},
    {"星空电台", "24小时不间断的深夜电台，陪你听歌到天亮。", "wall_radio", "star-radio"},
    {"歌词本", "收藏喜欢的歌词，写下自己的句子，分享给朋友。", "wall_lyrics", "lyric-book"},
    {"K歌达人", "海量伴奏，专业混响，在家也能开演唱会。", "wall_karaoke", "karaoke"},
    {"乐谱大全", "上万首流行歌曲的简谱和五线谱，随时翻看。", "wall_score", "scores"},
    {"演出日历", "附近的演唱会和音乐节，一个都不错过。", "wall_shows", "show-calendar"},
    {"调音器", "精准的吉他、尤克里里、小提琴调音工具。", "wall_tuner", "tuner"},
    {"耳机测评", "真实用户的耳机评测和选购建议。", "wall_phones", "headphones"},
};

kit::Value startPictures(const Catalogue& c, const std::string& base) {
    if (const kit::Value* data = c.extra("start_pic", "data")) return *data;
    // By default the big pictures of the first MVs, as if the launch announced them.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::min(kStartPictures, c.mvs.size()); ++i)
        names.push_back(c.mvs[i].flvid);
    // An array here replaces the defaults entirely: items that aren't strings are dropped, and an
    // empty array gives an empty reply. Any other kind of value leaves the defaults in place.
    if (const kit::Value* pics = c.extra("start_pic", "pics"); pics && pics->isArray()) {
        names.clear();
        for (const kit::Value& v : *pics->array())
            if (v.isString()) names.push_back(*v.string());
    }
    kit::Array entries;
    for (const std::string& name : names) {
        kit::Value entry = kit::Dictionary{};
        // A name that starts with "http" goes out unchanged; "abc" becomes base +
        // "/pic/abc_b.png", which the picture route draws at 640x360.
        const bool whole = name.rfind("http", 0) == 0;
        entry["pic"] = whole ? name : base + "/pic/" + name + "_b.png";
        entries.push_back(std::move(entry));
    }
    return kit::Value(std::move(entries));
}

kit::Value wallEntries(const Catalogue& c, const std::string& base) {
    if (const kit::Value* entries = c.extra("wall", "entries")) return *entries;
    kit::Array out;
    for (const WallApp& app : kWallApps) {
        kit::Value entry = kit::Dictionary{};
        entry["title"] = app.title;
        entry["ad_words"] = app.words;
        entry["icon"] = base + "/pic/" + app.picture + ".png";
        entry["url"] = std::string("https://apps.qelulyrio.test/") + app.slug;
        out.push_back(std::move(entry));
    }
    return kit::Value(std::move(out));
}

} // namespace

void installPeripheryApi(Server& server) {
    // Registers the icons' titles, since the picture route asks the catalogue for a title by
    // picture name when it draws one.
    for (const WallApp& app : kWallApps)
        server.catalogue().pictureTitles.emplace(app.picture, app.title);
    server.handle("get_start_pic", [](const ApiRequest& r) {
        return okReply(startPictures(r.server.catalogue(), r.server.baseUrl()));
    });
    server.addSignedPath(kFeedbackPath);
    server.handle("add_feedback", [](const ApiRequest&) {
        // Shared by the servers of one process, so ids go on rising across them, from 1. Atomic
        // because two servers have no lock in common.
        static std::atomic<std::int64_t> next{1};
        kit::Value data = kit::Dictionary{};
        data["id"] = next++;
        kit::Value reply = okReply(std::move(data), 1);
        reply["ok"] = 1;
        return reply;
    });
    // A plain Request gives the handler no way to its server here, so the lambda keeps a
    // reference; the server itself owns the handler.
    server.route("GET", kWallEntriesPath, [&server](const Request&) {
        kit::Value body = kit::Dictionary{};
        body["entries"] = wallEntries(server.catalogue(), server.baseUrl());
        return Reply::json(body);
    });
}

} // namespace devserver
