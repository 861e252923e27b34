#pragma once
// One HTTP request: GET, form POST or multipart POST, optionally a resumable file
// download. Transfers run on the network worker thread; everything a caller sees
// (handlers, progress, results) happens on the main run loop.
//
// Whoever holds the request owns it: dropping the last reference cancels it silently.
// Any HTTP answer, whatever its status, reaches the finish handler; only transport
// errors, time-outs (of inactivity, on the kit clock) and cancels reach the fail handler.
// Downloads are the one exception: a download that did not produce the whole file
// (error status, HTML body, short body) fails with HttpFailure::BadResponse, its status,
// headers and body still readable.

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

class HttpEngine;
class RequestQueue;
class RunLoop;
class Timer;
struct TransferResult;
struct TransferHandle;

enum class HttpMethod { Get, Post };

enum class HttpFailure {
    None,
    Cancelled,   // cancel() or a queue's cancel: callers ignore it
    TimedOut,    // no byte moved for timeout() seconds of kit clock time
    Transport,   // connection, DNS, protocol, too many redirects, unsupported URL
    BadResponse, // downloads only: the answer did not produce the complete file
};

struct HttpError {
    HttpFailure kind = HttpFailure::None;
    std::string description;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    using Handler = std::function<void(HttpRequest&)>;

    // The descriptions of the failures the app tells apart by text.
    static constexpr const char* kCancelledDescription = "The request was cancelled";
    static constexpr const char* kTimedOutDescription = "The request timed out";
    static constexpr const char* kRedirectRefusedDescription = "The redirect was refused";
    static constexpr double kDefaultTimeout = 10.0;

    [[nodiscard]] static std::shared_ptr<HttpRequest> make(std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // --- What is sent (set before start) ---
    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] HttpMethod method() const { return method_; }
    // A form request: always a POST; with no values its body is empty.
    void setFormPost();
    // Adds a form value (URL-encoded by the client, in the order given). Makes it a form POST.
    void addPostValue(std::string key, std::string value);
    // Sends the form as multipart/form-data with this file part (image or other bytes).
    void addFileData(std::string key, Data bytes, std::string fileName, std::string contentType);
    void addHeader(std::string name, std::string value);
    // Redirects are followed (up to 5) to http or https, but never from https down to http.
    // A request that carries a credential names the rule its first URL passed: every hop must
    // pass it too, checked before anything goes there. The rule runs on the network thread, so
    // it must be a pure function of the URL. A refused hop fails the request (Transport,
    // kRedirectRefusedDescription).
    using RedirectRule = std::function<bool(std::string_view url)>;
    void setRedirectRule(RedirectRule rule) { redirectRule_ = std::move(rule); }
    [[nodiscard]] const HttpHeaders& requestHeaders() const { return requestHeaders_; }
    // Inactivity time-out in seconds of kit clock time (10 when none is set).
    void setTimeout(double seconds) { timeout_ = seconds > 0 ? seconds : kDefaultTimeout; }
    [[nodiscard]] double timeout() const { return timeout_; }
    // How many times a timed-out transfer starts again before it fails: 0 by default,
    // kDownloadRetries for file downloads.
    static constexpr int kDownloadRetries = 3;
    void setRetriesOnTimeout(int n) { retriesOnTimeout_ = n < 0 ? 0 : n; }
    [[nodiscard]] int retriesOnTimeout() const {
        return retriesOnTimeout_ >= 0 ? retriesOnTimeout_ : isFileDownload() ? kDownloadRetries : 0;
    }
    [[nodiscard]] int retryCount() const { return retryCount_; }

    void setTag(int tag) { tag_ = tag; }
    [[nodiscard]] int tag() const { return tag_; }
    // Caller information, returned untouched with the answer (may hold object references).
    [[nodiscard]] const Dictionary& userInfo() const { return userInfo_; }
    [[nodiscard]] Dictionary& userInfo() { return userInfo_; }
    void setUserInfo(Dictionary info) { userInfo_ = std::move(info); }

    // --- File downloads ---
    // The body goes to the temporary file; on a complete answer (200, or 206 to a resumed
    // request, with the full length) the file is moved to the destination. Nothing lands at
    // the destination otherwise; the temporary file stays for a later resume.
    void setDownloadDestinationPath(std::string path) { destinationPath_ = std::move(path); }
    void setTemporaryFileDownloadPath(std::string path) { temporaryPath_ = std::move(path); }
    // Resume from the temporary file's size with "Range: bytes=N-".
    void setAllowResumeForFileDownloads(bool allow) { allowResume_ = allow; }
    [[nodiscard]] const std::string& downloadDestinationPath() const { return destinationPath_; }
    [[nodiscard]] const std::string& temporaryFileDownloadPath() const { return temporaryPath_; }
    [[nodiscard]] bool isFileDownload() const { return !destinationPath_.empty(); }
    // Fraction 0…1, monotonic, at most every 1 % or 0.25 s; 1 on completion.
    void setProgressHandler(std::function<void(double)> handler) { onProgress_ = std::move(handler); }

    // --- Handlers (main loop) ---
    void setStartedHandler(Handler h) { onStarted_ = std::move(h); }
    void setFinishedHandler(Handler h) { onFinished_ = std::move(h); }
    void setFailedHandler(Handler h) { onFailed_ = std::move(h); }
    void clearHandlers();

    // --- Running ---
    void start();
    // Ends the request with a Cancelled failure (delivered on the next turn of the main
    // loop) unless it has already reported. A completed transfer whose answer is still on
    // its way reports the cancel, never the answer.
    void cancel();
    // No callback at all, ever.
    void clearHandlersAndCancel();
    [[nodiscard]] bool isExecuting() const { return state_ == State::Running; }
    [[nodiscard]] bool isFinished() const { return state_ == State::Done; }
    [[nodiscard]] bool isCancelled() const { return error_.kind == HttpFailure::Cancelled; }

    // --- The answer ---
    [[nodiscard]] int responseStatusCode() const { return status_; }
    [[nodiscard]] const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    // Case-insensitive; the last one of that name.
    [[nodiscard]] std::optional<std::string> responseHeader(std::string_view name) const;
    [[nodiscard]] std::string contentType() const;
    [[nodiscard]] const Data& responseData() const { return body_; }
    // The body as text: the charset of the Content-Type, else UTF-8, else ISO-8859-1.
    [[nodiscard]] std::string responseString() const;
    // The body read as JSON on the network thread (setParsesJson): nothing when it is not
    // exactly one JSON value. take… hands the value over without a copy.
    void setParsesJson(bool on) { parsesJson_ = on; }
    [[nodiscard]] const std::optional<Value>& responseJson() const { return json_; }
    [[nodiscard]] std::optional<Value> takeResponseJson() { return std::exchange(json_, std::nullopt); }
    // The URL the answer came from after redirects.
    [[nodiscard]] const std::string& effectiveUrl() const { return effectiveUrl_; }
    [[nodiscard]] const HttpError& error() const { return error_; }

    // Decodes a body by its Content-Type's charset (else UTF-8 when valid, else ISO-8859-1).
    [[nodiscard]] static std::string decodeText(const Data& bytes, std::string_view contentType);
    // "%@ %@ (%@; %@ %@; %@)" from the build's settings.
    [[nodiscard]] static std::string defaultUserAgent();

private:
    friend class RequestQueue;
    enum class State { Idle, Running, Done };
    explicit HttpRequest(std::string url);

    void startTransfer();
    void stopTransfer();
    void armTimeout(double delay);
    void checkTimeout(std::uint64_t transferId);
    void transferProgress(std::uint64_t transferId, std::int64_t received, std::int64_t total);
    void transferDone(std::uint64_t transferId, TransferResult& result);
    void finishDownload(TransferResult& result);
    void fail(HttpFailure kind, std::string description);
    void succeed();
    void endLater();
    void deliver();
    void reportProgress(double fraction);

    std::string url_;
    HttpMethod method_ = HttpMethod::Get;
    bool form_ = false;
    std::vector<std::pair<std::string, std::string>> formValues_;
    struct FilePart {
        std::string key;
        Data bytes;
        std::string fileName;
        std::string contentType;
    };
    std::vector<FilePart> fileParts_;
    HttpHeaders requestHeaders_;
    RedirectRule redirectRule_;
    double timeout_ = kDefaultTimeout;
    int retriesOnTimeout_ = -1; // not set
    int retryCount_ = 0;
    int tag_ = 0;
    Dictionary userInfo_;

    std::string destinationPath_;
    std::string temporaryPath_;
    bool allowResume_ = false;
    bool restartedAfter416_ = false;
    std::int64_t resumeFrom_ = 0;
    double lastProgress_ = -1;

    Handler onStarted_, onFinished_, onFailed_;
    std::function<void(double)> onProgress_;
    // Set by a queue: told once when the request has ended (after its own handlers).
    std::function<void(HttpRequest&, bool detached)> queueHook_;
    bool detached_ = false;

    State state_ = State::Idle;
    bool delivered_ = false;
    std::shared_ptr<RunLoop> loop_;
    std::weak_ptr<HttpEngine> engine_;
    std::shared_ptr<TransferHandle> transfer_;
    std::uint64_t transferSeq_ = 0;
    std::shared_ptr<Timer> timeoutTimer_;

    int status_ = 0;
    HttpHeaders responseHeaders_;
    Data body_;
    bool parsesJson_ = false;
    std::optional<Value> json_;
    std::string effectiveUrl_;
    HttpError error_;
};

using HttpRequestRef = std::shared_ptr<HttpRequest>;

} // namespace kit
