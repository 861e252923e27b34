/*
 * Answers the app's start-up checks, its push registration and its view reports, and turns logged
 * reports back into readable pairs. Signed requests are reached by request name, the push and
 * statistics ones by plain path. Nothing is remembered here: settings and sample data are read
 * through the server at each request, and the hit list is rebuilt from the server's request log on
 * each call.
 */
#include "devserver/ServicesApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Url.h"

#include <algorithm>

namespace devserver {

namespace {

constexpr const char* kStatPath = "/stat.gif";
constexpr const char* kPushPath = "/api/api.mqtt.php";

// A transparent 1 x 1 GIF, the body every statistics hit gets.
constexpr unsigned char kPixelGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                       0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                       0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

std::string decodedAgain(const std::string& once) {
    // The query items come in decoded once: a value sent as "a%2520b" is "a%20b" here and leaves
    // as "a b". When the second decoding gives nothing, the text from the first is kept, so the
    // pair isn't lost.
    auto twice = kit::url::decode(once);
    return twice ? *twice : once;
}

kit::Value newestVersion(const Server& server, const Catalogue& c) {
    kit::Value v = kit::Dictionary{};
    if (const kit::Value* code = c.extra("app_version", "VersionCode"))
        v["VersionCode"] = *code;
    else if (!c.extras.count("app_version")) {
        // A build of "1.2.3" is sent as "123"; settings without one give "100".
        std::string build = server.settings().text("bundle.build", "100");
        build.erase(std::remove(build.begin(), build.end(), '.'), build.end());
        v["VersionCode"] = build;
    }
    const kit::Value* about = c.extra("app_version", "Descriptions");
    v["Descriptions"] = about ? *about : kit::Value("");
    return v;
}

kit::Value pushAnswer(int code, const char* message) {
    kit::Value error = kit::Dictionary{};
    error["code"] = code;
    error["msg"] = message;
    kit::Value reply = kit::Dictionary{};
    reply["error"] = std::move(error);
    return reply;
}

Reply pushRegistration(const Server& server, const Request& r) {
    // Checked before the key, so a request wrong in both gets code 1. An empty target counts as a
    // missing one.
    if (r.queryValue("type") != "add_target" || !r.queryValue("target") || r.queryValue("target")->empty())
        return Reply::json(pushAnswer(1, "参数错误"));
    if (r.queryValue("key") != server.settings().text("push_key"))
        return Reply::json(pushAnswer(5, "key错误"));
    return Reply::json(pushAnswer(0, "ok"));
}

} // namespace

std::optional<std::string> StatHit::value(std::string_view key) const {
    // The first pair wins when a key was sent twice. A key sent with an empty value gives an empty
    // text, not std::nullopt.
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return std::nullopt;
}

std::vector<std::string> StatHit::keys() const {
    // A key sent twice is listed twice.
    std::vector<std::string> out;
    for (const auto& pair : values)
        out.push_back(pair.first);
    return out;
}

std::vector<StatHit> statHits(const Server& server) {
    std::vector<StatHit> out;
    for (const Request& r : server.requests(kStatPath)) {
        StatHit hit{r.method, {}};
        for (const auto& [key, value] : r.queryItems)
            hit.values.emplace_back(decodedAgain(key), decodedAgain(value));
        out.push_back(std::move(hit));
    }
    return out;
}

void installServicesApi(Server& server) {
    server.handle("active_client", [](const ApiRequest&) { return okReply(kit::Dictionary{}, 1); });

    server.handle("get_version", [](const ApiRequest& r) {
        if (r.param("product") != "varoro_dud") return badParamsReply();
        return okReply(newestVersion(r.server, r.server.catalogue()), 1);
    });

    server.handle("check_mood", [](const ApiRequest& r) {
        auto id = r.param("id");
        auto flvid = r.param("flvid");
        if (!id || id->empty() || !flvid || flvid->empty()) return badParamsReply();
        return okReply(kit::Dictionary{{"id", *id}, {"flvid", *flvid}}, 1);
    });

    // The route holds the server by reference, so the server has to be there for as long as the
    // route can be called.
    server.route("GET", kPushPath, [&server](const Request& r) { return pushRegistration(server, r); });

    auto stat = [](const Request&) {
        // Built from both ends of the array, since the image contains zero bytes and its length
        // can't be told from them.
        return Reply::text(std::string(std::begin(kPixelGif), std::end(kPixelGif)), "image/gif");
    };
    server.route("POST", kStatPath, stat);
    server.route("GET", kStatPath, stat);
}

} // namespace devserver
