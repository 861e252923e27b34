#pragma once
// For the benchmarks that download: a catalogue MV whose stream is the devserver's large file.
// Its play-address lookup names the file with its size, and its media path serves it.

#include "src/model/DownloadItem.h"
#include "src/model/Video.h"

#include "devserver/LargeFile.h"
#include "devserver/Server.h"

#include "kit/base/Value.h"

#include <cstdint>
#include <string>

namespace bench {

inline qelu::DownloadItem largeMV(devserver::Server& server, std::size_t index, std::uint64_t size) {
    const devserver::MV& mv = server.catalogue().mvs.at(index);
    const std::string media = devserver::Catalogue::mediaPath(mv.flvid, "wvga");
    server.route("GET", media,
                 [size](const devserver::Request&) { return devserver::largeFileReply(size, "video/mp4"); });
    kit::Value file = kit::Dictionary{{"type", "wvga"},
                                      {"url", server.baseUrl() + media},
                                      {"filesize", std::int64_t(size)},
                                      {"totaltime", std::to_string(mv.durationMs)}};
    kit::Value info = kit::Dictionary{{"cid", mv.cid}, {"rfiles", kit::Array{file}}};
    auto lookup = [info](const devserver::Request&) {
        return devserver::Reply::json(kit::Value(kit::Dictionary{{"info", info}}));
    };
    server.route("GET", "/mobile/" + mv.flvid + "/", lookup);
    server.route("POST", "/mobile/" + mv.flvid + "/", lookup);
    auto video = qelu::Video::videoWithDictionary(server.catalogue().videoJson(mv, server.baseUrl()));
    return qelu::DownloadItem(*video, 0);
}

} // namespace bench
