/*
 * Carries one HTTP request from Idle through Running to Done and reports its end once. start
 * checks the URL, and startTransfer turns the fields into a TransferSpec for HttpEngine, whose
 * callbacks come back on the main run loop. Each transfer has a sequence number, so news from one
 * that was stopped or replaced is ignored. A timeout or a refused byte range can start another
 * transfer within the same request. Every ending first records its outcome with fail or succeed;
 * then deliver calls the finished or failed handler and the queue's hook.
 */
#include "kit/net/HttpRequest.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Url.h"
#include "kit/net/CookieStore.h"
#include "kit/net/HttpEngine.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iconv.h>

namespace kit {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return lower(a) == lower(b);
}

// Strict check: a sequence cut off at the end, an overlong form, a surrogate or a value above
// 0x10FFFF fails the whole text. The bytes C0 AF decode to 0x2F, below the 0x80 minimum for two
// bytes, and are refused. Empty input is valid.
bool validUtf8(const Data& b) {
    std::size_t i = 0, n = b.size();
    while (i < n) {
        unsigned char c = b[i];
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Cannot fail, which makes it the last resort of decodeText. Each byte from 0x80 up becomes two:
// E9 turns into C3 (C0 | 3) and A9 (80 | 29).
std::string latin1(const Data& b) {
    std::string out;
    out.reserve(b.size());
    for (unsigned char c : b) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// All or nothing: an unknown charset, an invalid sequence or a full buffer gives nullopt, and
// partial output is thrown away. The buffer allows four bytes, the longest UTF-8 sequence, for
// each input byte.
std::optional<std::string> convert(const Data& b, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == iconv_t(-1)) return std::nullopt;
    std::string out(b.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(b.data()));
    std::size_t inLeft = b.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == std::size_t(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Lowercases first, so the parameter name and its value match in any case: text/html;
// Charset="GBK" gives gbk. Empty when no charset is named.
std::string charsetOf(std::string_view contentType) {
    auto l = lower(contentType);
    auto at = l.find("charset=");
    if (at == std::string::npos) return {};
    std::string cs = l.substr(at + 8);
    auto end = cs.find_first_of("; \t");
    if (end != std::string::npos) cs.resize(end);
    cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
    return cs;
}

// The size of a regular file at `path` (a link counts as no file: it is never resumed through).
std::int64_t fileSize(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return 0;
    auto size = fs::file_size(path, ec);
    // A size that cannot be read counts as 0, so the download starts from the beginning.
    return ec ? 0 : std::int64_t(size);
}

// Any failed rename leads to the copy, not just one across volumes. A directory that could not be
// created is not reported here; the rename and copy then fail and supply the message. If the copy
// fails too, the source stays, so its bytes can still be resumed.
bool moveFile(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    fs::path dest(to);
    if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), ec);
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Another volume: copy, then drop the temporary file.
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = ec.message();
        fs::remove(to, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

// Keeps what lies between "://" and the next slash, question mark or hash, port included, so path
// and query stay out of the log lines built with it.
std::string hostOf(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

// A request has to be owned by a shared_ptr: deliver calls shared_from_this, and timers and
// callbacks hold weak references.
std::shared_ptr<HttpRequest> HttpRequest::make(std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url)));
}

HttpRequest::HttpRequest(std::string url) : url_(std::move(url)) {}

// Stops the worker from going on for an owner that is gone. No handler is called from here.
HttpRequest::~HttpRequest() {
    if (auto engine = engine_.lock(); engine && transfer_) engine->cancel(transfer_->id);
    if (timeoutTimer_) timeoutTimer_->invalidate();
}

void HttpRequest::setFormPost() {
    form_ = true;
    method_ = HttpMethod::Post;
}

void HttpRequest::addPostValue(std::string key, std::string value) {
    setFormPost();
    formValues_.emplace_back(std::move(key), std::move(value));
}

void HttpRequest::addFileData(std::string key, Data bytes, std::string fileName, std::string contentType) {
    setFormPost();
    // The engine takes a part with an empty file name for a text part and would send its value
    // instead of these bytes.
    if (fileName.empty()) fileName = "file";
    fileParts_.push_back({std::move(key), std::move(bytes), std::move(fileName), std::move(contentType)});
}

void HttpRequest::addHeader(std::string name, std::string value) {
    requestHeaders_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::clearHandlers() {
    onStarted_ = onFinished_ = onFailed_ = nullptr;
    onProgress_ = nullptr;
}

// Searches from the back, so the last of several headers with the same name wins.
std::optional<std::string> HttpRequest::responseHeader(std::string_view name) const {
    for (auto it = responseHeaders_.rbegin(); it != responseHeaders_.rend(); ++it) {
        if (iequals(it->first, name)) return it->second;
    }
    return std::nullopt;
}

std::string HttpRequest::contentType() const {
    return responseHeader("Content-Type").value_or("");
}

std::string HttpRequest::responseString() const {
    return decodeText(body_, contentType());
}

// Always returns some text. A Latin-1 label is followed directly and other charsets go through
// iconv; a failed conversion, a UTF-8 label or no label falls through to the UTF-8 check and then
// to Latin-1.
std::string HttpRequest::decodeText(const Data& bytes, std::string_view contentType) {
    auto charset = charsetOf(contentType);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso_8859-1") return latin1(bytes);
        if (auto text = convert(bytes, charset)) return *text;
    }
    // Answers without a charset are read as UTF-8 first: the service sends Chinese text
    // that way, and reading it as ISO-8859-1 would garble every character.
    if (validUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return latin1(bytes);
}

std::string HttpRequest::defaultUserAgent() {
    const auto& c = Config::current();
    std::string name = c.text("bundle.display_name");
    if (name.empty()) name = c.text("bundle.name");
    if (name.empty()) name = c.text("bundle.identifier");
    std::string shortVersion = c.text("bundle.short_version");
    std::string build = c.text("bundle.build");
    std::string version = shortVersion;
    // Short version 2.1 with build 2107 gives "2.1 rv:2107"; an empty or equal build leaves "2.1".
    if (!build.empty() && build != shortVersion) version = shortVersion + " rv:" + build;
    return name + " " + version + " (" + c.text("device.model") + "; " + c.text("device.system_name") + " " +
           c.text("device.system_version") + "; " + c.text("device.locale") + ")";
}

// Works once: any state but Idle returns at once. Running is set before the started handler, so a
// cancel made inside that handler is seen afterwards.
void HttpRequest::start() {
    if (state_ != State::Idle) return;
    state_ = State::Running;
    loop_ = RunLoop::mainShared();
    if (onStarted_) {
        auto keep = shared_from_this();
        onStarted_(*this);
        if (state_ != State::Running) return; // cancelled from its own started handler
    }
    if (!url::isHttp(url_)) {
        fail(HttpFailure::Transport, "Only http and https URLs are fetched");
        // The failure is posted to the loop, so the failed handler does not run inside the
        // caller's start.
        endLater();
        return;
    }
    if (isFileDownload() && temporaryPath_.empty()) temporaryPath_ = destinationPath_ + ".download";
    startTransfer();
}

// Also used for the retry after a timeout and the restart after a 416. It rebuilds the spec from
// fields it leaves in place, so a repeated POST carries the same content.
void HttpRequest::startTransfer() {
    TransferSpec spec;
    spec.url = url_;
    spec.userAgent = defaultUserAgent();
    spec.cookies = CookieStore::shared();
    spec.post = method_ == HttpMethod::Post;
    if (!fileParts_.empty()) {
        for (const auto& [k, v] : formValues_)
            spec.parts.push_back({k, v, {}, {}, {}});
        for (const auto& f : fileParts_)
            spec.parts.push_back({f.key, {}, f.bytes, f.fileName, f.contentType});
    } else if (form_) {
        std::string body;
        for (const auto& [k, v] : formValues_) {
            if (!body.empty()) body += '&';
            body += url::encodeComponent(k) + '=' + url::encodeComponent(v);
        }
        spec.body = std::move(body);
        spec.headers.push_back("Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    }
    // GET connections stay open for the next request; a form POST asks for none.
    if (spec.post) spec.headers.push_back("Connection: close");
    resumeFrom_ = 0;
    if (isFileDownload()) {
        spec.acceptGzip = false;
        spec.downloadPath = temporaryPath_;
        std::error_code ec;
        fs::path tmp(temporaryPath_);
        if (tmp.has_parent_path()) fs::create_directories(tmp.parent_path(), ec);
        // Measured anew for each try, so a retry continues from what the last one wrote. With 1000
        // bytes on disk the header is "bytes=1000-", and the engine appends only if the answer
        // starts at 1000.
        if (allowResume_) resumeFrom_ = fileSize(temporaryPath_);
        if (resumeFrom_ > 0) spec.headers.push_back("Range: bytes=" + std::to_string(resumeFrom_) + "-");
        spec.resumeFrom = resumeFrom_;
    }
    for (const auto& [name, value] : requestHeaders_)
        spec.headers.push_back(name + ": " + value);

    // Taken before the callbacks and the timer are made, because each of them carries this number
    // and is ignored once it is out of date.
    const auto seq = ++transferSeq_;
    HttpEngine::Callbacks cb;
    std::weak_ptr<HttpRequest> weak = weak_from_this();
    cb.guard = weak;
    // A body kept in memory reports progress only to a request that listens for it.
    if (!spec.downloadPath.empty() || onProgress_)
        cb.progress = [weak, seq](std::int64_t received, std::int64_t total) {
            if (auto self = weak.lock()) self->transferProgress(seq, received, total);
        };
    cb.done = [weak, seq](TransferResult& result) {
        if (auto self = weak.lock()) self->transferDone(seq, result);
    };
    log(LogLevel::Debug, "net", (spec.post ? "POST " : "GET ") + hostOf(url_));
    auto engine = HttpEngine::shared();
    engine_ = engine;
    transfer_ = engine->start(std::move(spec), loop_, std::move(cb));
    armTimeout(timeout_);
}

// Also called with no transfer running, as when an idle request is cancelled; then it only
// advances the number and clears the timer.
void HttpRequest::stopTransfer() {
    if (auto engine = engine_.lock(); engine && transfer_) engine->cancel(transfer_->id);
    transfer_.reset();
    ++transferSeq_; // anything still on its way from the old transfer is dropped
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
}

void HttpRequest::armTimeout(double delay) {
    if (timeoutTimer_) timeoutTimer_->invalidate();
    const auto seq = transferSeq_;
    std::weak_ptr<HttpRequest> weak = weak_from_this();
    timeoutTimer_ = loop_->schedule(std::max(delay, 0.0), false, weak, [weak, seq] {
        if (auto self = weak.lock()) self->checkTimeout(seq);
    });
}

// The worker only stamps lastActivity, so the timer is not reset for each byte but works out the
// idle time when it fires. With a timeout of 60 and the last byte 15 seconds ago, it waits 45
// more. The small tolerance avoids another tiny wait when rounding leaves idle just short.
void HttpRequest::checkTimeout(std::uint64_t seq) {
    if (state_ != State::Running || seq != transferSeq_ || !transfer_) return;
    const double idle = loop_->now() - transfer_->lastActivity.load();
    if (idle + 1e-9 < timeout_) {
        armTimeout(timeout_ - idle);
        return;
    }
    stopTransfer();
    // Only timeouts are retried. With two retries allowed, up to three transfers time out before
    // the request fails.
    if (retryCount_ < retriesOnTimeout()) {
        ++retryCount_;
        logInfo("net", "timed out, trying again: " + hostOf(url_));
        startTransfer();
        return;
    }
    fail(HttpFailure::TimedOut, kTimedOutDescription);
    deliver();
}

void HttpRequest::transferProgress(std::uint64_t seq, std::int64_t received, std::int64_t total) {
    if (state_ != State::Running || seq != transferSeq_) return;
    // An unknown total gives no report. The cap is needed because a gzip body is counted after
    // inflating while the total is its compressed length.
    if (total > 0) reportProgress(std::min(1.0, double(received) / double(total)));
}

void HttpRequest::reportProgress(double fraction) {
    if (fraction <= lastProgress_) return; // a restarted body does not move the bar back
    lastProgress_ = fraction;
    if (onProgress_) onProgress_(fraction);
}

void HttpRequest::transferDone(std::uint64_t seq, TransferResult& result) {
    if (state_ != State::Running || seq != transferSeq_) return;
    transfer_.reset();
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
    status_ = result.status;
    responseHeaders_ = std::move(result.headers);
    body_ = std::move(result.body);
    effectiveUrl_ = std::move(result.effectiveUrl);
    // curl has already put the cookies in the shared store; one save covers them all, so the loop
    // stops at the first match.
    for (const auto& [name, value] : responseHeaders_) {
        if (iequals(name, "Set-Cookie")) {
            CookieStore::shared()->save();
            break;
        }
    }
    if (isFileDownload()) {
        finishDownload(result);
        return;
    }
    // Outside downloads any HTTP status is a success, 404 and 500 included; only a curl error
    // fails the request.
    if (result.curlCode != 0) {
        logWarning("net", "request failed (" + hostOf(url_) + "): " + result.errorText);
        fail(HttpFailure::Transport, result.errorText);
    } else {
        succeed();
    }
    deliver();
}

// Decides whether the temporary file is whole and may become the destination. Failures leave that
// file in place, so a later request that allows resuming can continue it.
void HttpRequest::finishDownload(TransferResult& result) {
    auto failWith = [&](std::string why) {
        logWarning("net", "download failed (" + hostOf(url_) + "): " + why);
        fail(result.curlCode != 0 ? HttpFailure::Transport : HttpFailure::BadResponse, std::move(why));
        deliver();
    };
    // Tested before curlCode, because a failed write also makes curl report an error, and this
    // text names the real cause.
    if (result.fileError) return failWith("the temporary file could not be written");
    if (result.curlCode != 0) return failWith(result.errorText);

    auto complete = [&] {
        std::string error;
        if (!moveFile(temporaryPath_, destinationPath_, &error)) {
            fail(HttpFailure::BadResponse, "the file could not be moved into place: " + error);
            deliver();
            return;
        }
        // Brings progress to its end even when no total was known, ahead of the finished handler.
        reportProgress(1.0);
        succeed();
        deliver();
    };

    const bool resumed = resumeFrom_ > 0;
    if (status_ == 416 && resumed) {
        // The partial file may already be whole (killed between the last byte and the move).
        long long total = -1;
        if (auto range = responseHeader("Content-Range")) std::sscanf(range->c_str(), "bytes */%lld", &total);
        if (total >= 0 && fileSize(temporaryPath_) == total) return complete();
        if (!restartedAfter416_) {
            restartedAfter416_ = true;
            std::error_code ec;
            fs::remove(temporaryPath_, ec);
            startTransfer();
            return;
        }
        return failWith("the server refused the byte range");
    }
    // Reached for statuses other than 200 and 206, for an HTML page, and for a 206 that starts at
    // the wrong offset.
    if (!result.wroteFile) {
        return failWith("HTTP status " + std::to_string(status_) +
                        (contentType().empty() ? std::string() : ", " + contentType()));
    }
    std::int64_t expected = -1;
    if (status_ == 206) {
        long long first = 0, last = 0, total = -1;
        if (auto range = responseHeader("Content-Range"))
            std::sscanf(range->c_str(), "bytes %lld-%lld/%lld", &first, &last, &total);
        // For a 206 the whole size comes from Content-Range, since Content-Length covers only the
        // rest: 500 of 1500, say. A missing or "*" total stays -1 and skips the check below.
        expected = total;
    } else if (auto length = responseHeader("Content-Length")) {
        expected = std::strtoll(length->c_str(), nullptr, 10);
    }
    if (expected >= 0 && result.fileSize != expected)
        return failWith("incomplete body: " + std::to_string(result.fileSize) + " of " +
                        std::to_string(expected));
    complete();
}

// Only records the outcome; the caller must follow with deliver or endLater, or no handler runs.
void HttpRequest::fail(HttpFailure kind, std::string description) {
    state_ = State::Done;
    error_ = {kind, std::move(description)};
}

void HttpRequest::succeed() {
    state_ = State::Done;
    error_ = {};
}

// Does nothing once Done. The failed handler runs later from the loop, and a request that was
// never started has no loop yet, so it is given one here.
void HttpRequest::cancel() {
    if (state_ == State::Done) return;
    const bool wasIdle = state_ == State::Idle;
    stopTransfer();
    fail(HttpFailure::Cancelled, kCancelledDescription);
    if (wasIdle && !loop_) loop_ = RunLoop::mainShared();
    endLater();
}

// detached_ is set first because cancel returns early when the request is Done; a delivery still
// waiting in the loop then skips the handlers but still tells the queue hook.
void HttpRequest::clearHandlersAndCancel() {
    detached_ = true;
    clearHandlers();
    cancel();
}

void HttpRequest::endLater() {
    std::weak_ptr<HttpRequest> weak = weak_from_this();
    loop_->post([weak] {
        if (auto self = weak.lock()) self->deliver();
    });
}

void HttpRequest::deliver() {
    if (delivered_) return;
    delivered_ = true;
    auto keep = shared_from_this(); // a handler may drop the last reference
    if (!detached_) {
        if (error_.kind == HttpFailure::None) {
            // The handler is called through a copy, so it may clear or replace the handlers while
            // it runs.
            if (auto h = onFinished_) h(*this);
        } else {
            if (auto h = onFailed_) h(*this);
        }
    }
    // Comes after the handlers and is moved out first, so the request no longer holds the hook
    // while it runs.
    if (auto hook = std::move(queueHook_)) hook(*this, detached_);
}

} // namespace kit
