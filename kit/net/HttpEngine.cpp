/*
 * Runs HTTP transfers on one worker thread over libcurl's multi interface. start and cancel only
 * queue a command under the mutex and wake the worker, which owns each Transfer from then on.
 * While bytes arrive, curl's callbacks fill a result, in memory or in the download's temporary
 * file, and post progress to the run loop the transfer was started from. When curl reports the
 * end, run has finish complete the result and posts it to that loop, so callbacks run there and
 * not on the worker. A transfer cancelled while queued or running is destroyed without a result.
 */
#include "kit/net/HttpEngine.h"

#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/net/CookieStore.h"
#include "kit/runtime/RunLoop.h"

#include <curl/curl.h>

#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kit {

namespace {

constexpr std::size_t kErrorBodyLimit = 1 << 20; // an error page of a download is kept up to this size
constexpr std::size_t kFileBuffer = 1 << 20;

// Also strips the line end curl leaves on a header, so the text after the colon of
// "Content-Length: 12\r\n" becomes "12".
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// curl gives a null pointer when the answer named no type; that counts as not HTML. Only nine
// characters are compared, so "Text/HTML; charset=utf-8" matches.
bool isHtml(const char* contentType) {
    if (!contentType) return false;
    std::string_view ct(contentType);
    while (!ct.empty() && ct.front() == ' ')
        ct.remove_prefix(1);
    return ct.size() >= 9 && iequals(ct.substr(0, 9), "text/html");
}

} // namespace

// One transfer with everything curl points at while it runs. curl keeps raw pointers to this
// object, errorBuffer and spec.body, so it stays at one heap address behind a unique_ptr and must
// outlive its easy handle's time in the multi handle.
struct Transfer {
    std::uint64_t id = 0;
    TransferSpec spec;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::shared_ptr<TransferHandle> handle;
    std::weak_ptr<RunLoop> loop;
    std::shared_ptr<Clock> clock;
    HttpEngine::Callbacks callbacks;
    TransferResult result;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    enum class Mode { Undecided, Memory, File } mode = Mode::Undecided;
    std::FILE* file = nullptr;
    std::vector<char> fileBuffer;
    std::int64_t fileBase = 0; // bytes already in the file before this answer's body
    std::int64_t written = 0;
    std::int64_t expected = -1;
    curl_off_t lastMoved = 0;
    double lastPostedFraction = -1;
    std::chrono::steady_clock::time_point lastPost{};

    ~Transfer() {
        // The file is closed first because stdio may still flush from fileBuffer, which is
        // destroyed after this body. The header list and mime tree go after the easy handle that
        // refers to them; both free functions accept null.
        if (file) std::fclose(file);
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        curl_mime_free(mime);
    }

    void touch() const { handle->lastActivity.store(clock->now()); }

    // Runs fn on the transfer's loop, or drops it if the loop is gone. The guard is tested at
    // delivery, so an owner that disappears in between gets nothing. The test does not keep the
    // owner alive; a callback has to take its own reference, as HttpRequest's do.
    template <class Fn> void post(Fn fn) {
        auto l = loop.lock();
        if (!l) return;
        l->postFromAnyThread([guard = callbacks.guard, fn = std::move(fn)]() mutable {
            if (guard.lock()) fn();
        });
    }

    std::optional<std::pair<std::int64_t, std::int64_t>> contentRange() const {
        for (const auto& [name, value] : result.headers) {
            if (!iequals(name, "Content-Range")) continue;
            long long first = -1, last = -1, total = -1;
            if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) >= 2)
                return std::make_pair(std::int64_t(first), std::int64_t(total));
        }
        return std::nullopt;
    }

    // The first byte of the final answer decides where its body goes: only a whole body
    // (200) or the continuation asked for (206 at the resume offset) touches the file.
    void decide() {
        if (mode != Mode::Undecided) return;
        // Memory is the fallback. For a download, a return before the file is opened leaves the
        // temporary file as it was, and finishDownload sees that wroteFile is false.
        mode = Mode::Memory;
        if (spec.downloadPath.empty()) {
            // A body kept in memory reports its progress too (a movie buffering as it arrives).
            curl_off_t length = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            expected = length;
            return;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* contentType = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
        // An HTML page is kept in memory even with status 200, so it cannot replace or extend a
        // partial file.
        if (isHtml(contentType)) return;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::optional<bool> append;
        if (status == 200) {
            append = false;
            fileBase = 0;
        } else if (status == 206) {
            auto range = contentRange();
            // Any other start would leave a gap or an overlap. With resumeFrom 1000, "bytes
            // 1000-1499/1500" is appended after fileBase 1000, but "bytes 0-1499/1500" is not
            // written.
            if (range && range->first == spec.resumeFrom) {
                append = spec.resumeFrom > 0;
                fileBase = spec.resumeFrom;
            }
        }
        if (!append) return;
        // Never through a link or into a pipe put in the file's place.
        const int fd = openOwnFileForWriting(spec.downloadPath, *append);
        if (fd < 0) {
            result.fileError = true;
            return;
        }
        // The offset was read on the main thread; a cancelled transfer of the same file may have
        // flushed more bytes since. Cut back to it so the appended range lines up byte for byte.
        struct stat st {};
        // With an offset of 1000 and 1400 bytes now on disk, the last 400 are cut before anything
        // is appended.
        if (fileBase > 0 && ::fstat(fd, &st) == 0 && st.st_size > fileBase) {
            if (::ftruncate(fd, fileBase) != 0) {
                ::close(fd);
                result.fileError = true;
                return;
            }
        }
        file = ::fdopen(fd, *append ? "ab" : "wb");
        if (!file) {
            ::close(fd);
            result.fileError = true;
            return;
        }
        fileBuffer.resize(kFileBuffer);
        // setvbuf must come before the first write, and its buffer must outlive the stream, hence
        // a member and not a local.
        std::setvbuf(file, fileBuffer.data(), _IOFBF, fileBuffer.size());
        mode = Mode::File;
        // The length of a 206 covers only the rest: resuming at 1000 with 500 to come expects
        // 1500.
        expected = length >= 0 ? fileBase + length : -1;
        result.wroteFile = true;
    }

    void postProgress(bool force) {
        if (!callbacks.progress || mode == Mode::Undecided) return;
        const std::int64_t received = fileBase + written;
        double fraction = expected > 0 ? double(received) / double(expected) : 0;
        auto now = std::chrono::steady_clock::now();
        // A report is skipped only if the step is under one percent and the last report is under
        // 250 ms old. With an unknown total the fraction stays 0, so after the first report time
        // alone sets the pace.
        if (!force && fraction - lastPostedFraction < 0.01 && now - lastPost < std::chrono::milliseconds(250))
            return;
        lastPostedFraction = fraction;
        lastPost = now;
        auto total = expected;
        post([fn = callbacks.progress, received, total] { fn(received, total); });
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->touch();
        t->decide();
        if (t->mode == Mode::File) {
            // Returning anything but n makes curl abort with a write error; fileError records that
            // the file was the cause.
            if (std::fwrite(data, 1, n, t->file) != n) {
                t->result.fileError = true;
                return 0;
            }
            t->written += std::int64_t(n);
            t->postProgress(false);
            return n;
        }
        // Past the limit, bytes are accepted but dropped, so the transfer still ends normally with
        // its status. The size is tested before the append, so the body can overshoot by up to one
        // chunk.
        if (!t->spec.downloadPath.empty() && t->result.body.size() >= kErrorBodyLimit) return n;
        t->result.body.insert(t->result.body.end(), data, data + n);
        if (t->spec.downloadPath.empty()) {
            t->written += std::int64_t(n);
            t->postProgress(false);
        }
        return n;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->touch();
        std::string_view line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            t->result.headers.clear(); // a new answer: a redirect hop or an interim 100
            return n;
        }
        // The blank line ending the header block has no colon and is skipped. Splitting at the
        // first colon keeps later ones in the value, and repeated names stay as separate entries
        // in arrival order.
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return n;
        t->result.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        return n;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(self);
        // curl calls this even while nothing moves, so only a changed byte count is activity;
        // otherwise a stalled transfer would never look idle to checkTimeout. Upload bytes are
        // noticed only here.
        if (dlnow + ulnow != t->lastMoved) {
            t->lastMoved = dlnow + ulnow;
            t->touch();
        }
        return 0;
    }

    // Runs on the worker just before the handle joins the multi handle. curl copies most option
    // strings but not POSTFIELDS, the header list or the error buffer, so those must live as long
    // as the transfer.
    void setUp() {
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        if (!spec.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, spec.userAgent.c_str());
        // curl inflates what it asked for; downloads ask for identity so byte ranges stay byte ranges.
        if (spec.acceptGzip) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
        if (spec.cookies) {
            curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(spec.cookies->shareHandle()));
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        }
        for (const auto& h : spec.headers)
            headerList = curl_slist_append(headerList, h.c_str());
        if (!spec.parts.empty()) {
            mime = curl_mime_init(easy);
            for (const auto& p : spec.parts) {
                auto* part = curl_mime_addpart(mime);
                curl_mime_name(part, p.name.c_str());
                if (p.fileName.empty()) {
                    curl_mime_data(part, p.value.data(), p.value.size());
                } else {
                    curl_mime_data(part, reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
                    curl_mime_filename(part, p.fileName.c_str());
                    if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
                }
            }
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        } else if (spec.post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.c_str());
        }
        // A POST body goes at once; waiting for "100 Continue" would only add a round trip.
        if (spec.post) headerList = curl_slist_append(headerList, "Expect:");
        if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    }

    void finish(CURLcode code) {
        decide(); // an empty body still decides, so a 200 with no bytes empties the file
        result.curlCode = int(code);
        if (code != CURLE_OK) result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        result.status = int(status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) result.effectiveUrl = effective;
        if (file) {
            // fclose writes out what is still buffered, so a full disk may show up only here. It
            // must precede the posting of the result, because finishDownload checks the size and
            // moves the file.
            if (std::fclose(file) != 0) result.fileError = true;
            file = nullptr;
        }
        if (result.wroteFile) result.fileSize = fileBase + written;
        postProgress(true);
    }
};

// The mutex guards stopping, both queues and nextId. The map of running transfers needs no lock:
// the worker alone uses it until the destructor has joined that thread.
struct HttpEngine::Impl {
    CURLM* multi = nullptr;
    std::thread worker;
    std::mutex mutex;
    bool stopping = false;
    std::deque<std::unique_ptr<Transfer>> toStart;
    std::vector<std::uint64_t> toCancel;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> running; // worker thread only
    std::uint64_t nextId = 1;
    std::atomic<std::size_t> active{0}; // started and not yet finished or cancelled

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 32L);
        worker = std::thread([this] { run(); });
    }

    // The worker is joined before its transfers are touched. Each easy handle then leaves the
    // multi handle before it is cleaned up, and the multi handle goes last. Unfinished transfers
    // end without a done callback.
    ~Impl() {
        {
            std::lock_guard g(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        worker.join();
        for (auto& [id, t] : running)
            curl_multi_remove_handle(multi, t->easy);
        running.clear();
        toStart.clear();
        curl_multi_cleanup(multi);
    }

    void drainCommands() {
        std::deque<std::unique_ptr<Transfer>> starting;
        std::vector<std::uint64_t> cancelling;
        {
            std::lock_guard g(mutex);
            starting.swap(toStart);
            cancelling.swap(toCancel);
        }
        for (auto& t : starting) {
            // Cancelled before the worker got to it, so nothing is ever sent. The loop below then
            // finds no such id and does not count it down twice.
            if (std::find(cancelling.begin(), cancelling.end(), t->id) != cancelling.end()) {
                --active;
                continue;
            }
            t->setUp();
            curl_multi_add_handle(multi, t->easy);
            auto id = t->id;
            running.emplace(id, std::move(t));
        }
        for (auto id : cancelling) {
            auto it = running.find(id);
            if (it == running.end()) continue;
            curl_multi_remove_handle(multi, it->second->easy);
            running.erase(it);
            --active;
        }
    }

    // Each turn takes commands, moves bytes, delivers finished transfers, then sleeps until a
    // socket is ready, a wakeup comes or a second passes. A wakeup sent before the poll begins is
    // not lost: it makes that poll return at once.
    void run() {
        for (;;) {
            {
                std::lock_guard g(mutex);
                if (stopping) return;
            }
            drainCommands();
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                // msg is no longer valid once the handle is removed, so the code is read first.
                CURLcode code = msg->data.result;
                auto it = running.find(raw->id);
                if (it == running.end()) continue;
                auto t = std::move(it->second);
                running.erase(it);
                curl_multi_remove_handle(multi, t->easy);
                t->finish(code);
                auto fn = std::move(t->callbacks.done);
                // Copies of the posted function share this one result and can still pass it as
                // non-const, which lets transferDone move the headers and body out.
                auto shared = std::make_shared<TransferResult>(std::move(t->result));
                t->post([fn = std::move(fn), shared] { fn(*shared); });
                --active; // after the post, so a waiter that sees 0 finds the answer queued
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

HttpEngine::HttpEngine() : impl_(std::make_unique<Impl>()) {}
HttpEngine::~HttpEngine() = default;

std::shared_ptr<HttpEngine> HttpEngine::shared() {
    return kit::shared<HttpEngine>();
}

// loop must not be null and callbacks.done must be set, since the worker calls it unchecked. The
// transfer counts as active from here on, even while it waits in the queue.
std::shared_ptr<TransferHandle> HttpEngine::start(TransferSpec spec, std::shared_ptr<RunLoop> loop,
                                                  Callbacks callbacks) {
    auto t = std::make_unique<Transfer>();
    t->spec = std::move(spec);
    t->clock = loop->clockShared();
    t->loop = loop;
    t->callbacks = std::move(callbacks);
    t->handle = std::make_shared<TransferHandle>();
    // Without this stamp, idle time would be measured from 0, and a timeout could strike before
    // the worker has moved a byte.
    t->handle->lastActivity.store(t->clock->now());
    auto handle = t->handle;
    {
        std::lock_guard g(impl_->mutex);
        t->id = handle->id = impl_->nextId++;
        impl_->toStart.push_back(std::move(t));
        ++impl_->active;
    }
    curl_multi_wakeup(impl_->multi);
    return handle;
}

std::size_t HttpEngine::activeTransferCount() const { return impl_->active.load(); }

// Only queues the wish; the worker removes the transfer on its next turn and ignores an id that
// has already finished.
void HttpEngine::cancel(std::uint64_t id) {
    {
        std::lock_guard g(impl_->mutex);
        impl_->toCancel.push_back(id);
    }
    curl_multi_wakeup(impl_->multi);
}

} // namespace kit
