#pragma once
// The devserver: every host of the build on one loopback port. It checks the envelope of
// the signed content requests like the real server, answers from a seeded sample
// catalogue, logs what it was sent and misbehaves on request.
//
//   devserver::Server s({.seed = 7});
//   s.handle("get_top_videos", [&](const devserver::ApiRequest& r) { return devserver::okReply(...); });
//   s.start(0);                 // an ephemeral port
//   s.baseUrl();                // "http://127.0.0.1:PORT"
//   s.setFaultForType("get_top_videos", devserver::Fault::htmlPage());
//   s.requestsOfType("get_top_videos");
//   s.stop();

#include "devserver/Catalogue.h"
#include "devserver/Fault.h"
#include "devserver/Http.h"

#include "kit/base/Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class MediaLibrary;
class Server;

struct ServerConfig {
    std::uint64_t seed = 1;
    std::string host = "127.0.0.1"; // loopback only: anything else is refused by start()
    // The build's settings the server answers by (keys, the site's domain, the newest build);
    // by default a copy of kit::Config::current() taken when the server is made. Handlers read
    // this copy, never the app's settings, which the app's thread may replace meanwhile.
    std::optional<kit::Config> settings;
    // The text requests are signed with; by default the "signing_text" of the settings.
    std::optional<std::string> signingText;
    CatalogueOptions catalogue;
    // Where media files are kept once made ("" : the temporary folder's
    // "qelulyrio-devserver-media", shared by every server of the machine).
    std::string dataFolder;
};

// A signed request whose envelope checked out, handed to the handler of its "type".
struct ApiRequest {
    const Request& http;
    std::string type;
    kit::Dictionary params;     // the signed parameters, "signature" left out
    kit::Dictionary clientInfo; // the decoded "client_info"
    Server& server;

    // Text form of a parameter, or std::nullopt when missing or without one.
    [[nodiscard]] std::optional<std::string> param(std::string_view key) const;
    // A parameter that is a whole number in full ("12", "-3"), else std::nullopt.
    [[nodiscard]] std::optional<std::int64_t> integerParam(std::string_view key) const;
};

// Handlers run on the server's threads, one at a time (under the server's lock), so they may
// read and change the catalogue freely. A handler's reply meant as a success carries a numeric
// "num" (okReply); an error reply carries none (errorReply).
using ApiHandler = std::function<kit::Value(const ApiRequest&)>;
using RouteHandler = std::function<Reply(const Request&)>;

class Server {
public:
    explicit Server(ServerConfig config = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (0 picks a free port) and serves on background threads.
    bool start(int port = 0);
    // Stops serving; requests still being delayed are cut short. Safe to call twice.
    void stop();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] int port() const;
    [[nodiscard]] std::string baseUrl() const; // "http://127.0.0.1:PORT"
    [[nodiscard]] const std::string& signingText() const;
    // The settings the server answers by (ServerConfig::settings), fixed for its life.
    [[nodiscard]] const kit::Config& settings() const;

    // Signed requests: the handler of a request name, on every signed path.
    void handle(std::string type, ApiHandler handler);
    // Paths that carry the signed envelope: "/api/api.mv.php" and "/api/api.client_public.php" by default.
    void addSignedPath(std::string path);
    // Any other path. `pattern` is exact, or ends in "*" to match a prefix (Request::wildcard
    // holds the rest). "GET" routes also answer "HEAD". Later routes win over earlier ones.
    void route(std::string method, std::string pattern, RouteHandler handler);

    // The sample catalogue. Change it from a test only while no request is in flight, or
    // inside withCatalogue; handlers may use it directly.
    [[nodiscard]] Catalogue& catalogue();
    void withCatalogue(const std::function<void(Catalogue&)>& fn);

    // Faults (see Fault). A fault for a request name wins over one for the path.
    void setFaultForPath(std::string path, Fault fault);
    void setFaultForType(std::string type, Fault fault);
    void clearFaults();
    [[nodiscard]] FaultScript& faults();

    // The MVs' media files (MediaLibrary), and the path of one MV's file in a quality, made now
    // when missing; nullopt for an unknown MV or quality.
    [[nodiscard]] MediaLibrary& media();
    [[nodiscard]] std::optional<std::string> mediaFile(std::string_view flvid, std::string_view quality);

    // The request log, in order of arrival. Control requests ("/__control/...") are not logged.
    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] std::vector<Request> requests(std::string_view path) const;
    [[nodiscard]] std::vector<Request> requestsOfType(std::string_view type) const;
    [[nodiscard]] std::size_t requestCount() const;
    // Requests whose answer is held back right now (holdAnswers, a delay, slow-body or held-body fault): the
    // client is meant to see them unanswered for a while, so a test waiting for the network
    // leaves them be.
    [[nodiscard]] std::size_t heldRequestCount() const;
    // The answers to the next `count` requests (-1: all) on a path or of a request name wait,
    // logged, until releaseAnswers: a test sees the client with its request in flight for as
    // long as it looks, however fast or busy the machine. They count in heldRequestCount.
    void holdAnswers(std::string pathOrType, int count = -1);
    // Every held answer and held body goes out (each has left the hold when this returns), and
    // nothing more is held: the held-body faults end too.
    void releaseAnswers();
    void clearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace devserver
