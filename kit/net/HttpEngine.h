#pragma once
// The network worker: one thread drives every transfer through libcurl's multi
// interface and posts results to the run loop the transfer was started from. Used by
// HttpRequest; the app never talks to it.

#include "kit/base/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

class Clock;
class CookieStore;
class RunLoop;

struct TransferResult;

struct TransferSpec {
    std::string url;
    bool post = false;
    std::string body; // form POST body (may be empty)
    struct Part {
        std::string name;
        std::string value; // a text part when fileName is empty
        Data bytes;
        std::string fileName;
        std::string contentType;
    };
    std::vector<Part> parts;          // multipart/form-data when not empty
    std::vector<std::string> headers; // "Name: value"
    std::string userAgent;
    bool acceptGzip = true;
    std::string downloadPath;    // the temporary file of a download; empty keeps the body in memory
    std::int64_t resumeFrom = 0; // the temporary file's size when a Range was asked for
    std::shared_ptr<CookieStore> cookies;
    // Every hop a redirect leads to must pass it before anything is sent there. Called on the
    // network thread: a pure function of the URL. None: any http or https hop.
    std::function<bool(std::string_view url)> redirectRule;
    // Runs on the network thread once an answer held in memory is whole, so slow reading of a
    // large body (parsing it) never holds up the main loop.
    std::function<void(TransferResult&)> digest;
};

struct TransferResult {
    int curlCode = 0;
    std::string errorText;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    Data body;
    std::string effectiveUrl;
    bool wroteFile = false;    // downloads: the body went to the temporary file
    std::int64_t fileSize = 0; // downloads: the temporary file's size afterwards
    bool fileError = false;    // downloads: the temporary file could not be written
    // A redirect hop that was refused (a step down from https to http, or one the transfer's
    // redirectRule refused): the transfer stopped before it, and this names the hop's host and
    // port, nothing more.
    bool redirectRefused = false;
    std::string refusedRedirectHost;
    std::optional<Value> json; // the body as JSON, when the transfer's digest read it
};

// Shared between the worker and the request that started the transfer.
struct TransferHandle {
    std::uint64_t id = 0;
    std::atomic<double> lastActivity{0}; // kit clock time of the last byte moved
};

class HttpEngine {
public:
    HttpEngine();
    ~HttpEngine();
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    static std::shared_ptr<HttpEngine> shared();

    struct Callbacks {
        std::weak_ptr<const void> guard; // nothing is delivered once it is gone
        std::function<void(std::int64_t received, std::int64_t total)> progress;
        std::function<void(TransferResult&)> done;
    };
    // Starts a transfer; results are posted to `loop`. Call on the loop's thread.
    std::shared_ptr<TransferHandle> start(TransferSpec spec, std::shared_ptr<RunLoop> loop,
                                          Callbacks callbacks);
    // Stops a transfer; nothing more is posted for it.
    void cancel(std::uint64_t id);
    // The certificates https peers are checked against from the next transfer on (a PEM file);
    // empty: the system's store. Tests trust their own loopback https server through it.
    void setCertificateAuthorityFile(std::string path);
    // Transfers started and not yet finished or cancelled (the automation's `settle` waits for them).
    [[nodiscard]] std::size_t activeTransferCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kit
