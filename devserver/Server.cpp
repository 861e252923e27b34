/*
 * Runs the development HTTP server: it turns library requests into Request values, finds the
 * handler, applies scripted faults and writes the reply. The constructor fills the tables of
 * routes and typed handlers; serve() then takes a request through envelope, fault, handler,
 * preparation, fault shaping, byte range, log, holding and delay to write(). Requests under the
 * control prefix branch off first and steer the faults and the log. Handlers and catalogue share
 * one lock, the log has another, and a third with a condition variable wakes whatever waits for a
 * release or for stop().
 */
#include "devserver/Server.h"

#include "devserver/AccountPages.h"
#include "devserver/BrowseApi.h"
#include "devserver/Envelope.h"
#include "devserver/HistoryApi.h"
#include "devserver/LargeFile.h"
#include "devserver/ListingApi.h"
#include "devserver/Media.h"
#include "devserver/MediaLibrary.h"
#include "devserver/PeripheryApi.h"
#include "devserver/PlayerApi.h"
#include "devserver/RandomWatchApi.h"
#include "devserver/ServicesApi.h"
#include "devserver/SongListPageApi.h"
#include "devserver/SongListApi.h"
#include "devserver/WeiboApi.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace devserver {

namespace {

constexpr std::string_view kControlPrefix = "/__control/";
// Room for a fault carrying any whole reply the catalogue can give, several times over.
constexpr std::size_t kMaxControlBody = 8 << 20;
constexpr const char* kContentPath = "/api/api.mv.php";
constexpr const char* kSwitchesPath = "/api/api.client_public.php";

// Envelope refusals, in the shape the content server answers them: no "num".
constexpr std::int64_t kBadEnvelope = -1;
constexpr std::int64_t kBadSignature = -2;
constexpr std::int64_t kUnknownType = -3;

bool isLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || host.substr(0, 4) == "127.";
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string hostInUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The query as sent, an access token in it blanked: the log is readable by anyone on the host.
std::string redactedQuery(const std::string& query) {
    std::string out;
    // The bound includes the end of the query so that a trailing "&" survives: "a=1&" gives the
    // pairs "a=1" and "", and comes out unchanged.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        if (startsWith(pair, "access_token=")) pair = "access_token=(redacted)";
        // The test on start keeps a leading "&", where nothing has been written yet when the
        // second pair comes.
        if (!out.empty() || start > 0) out += '&';
        out += pair;
        start = end + 1;
    }
    return out;
}

kit::Value logEntryJson(const Request& r) {
    kit::Value v = kit::Dictionary{};
    v["seq"] = r.seq;
    v["method"] = r.method;
    v["path"] = r.path;
    v["query"] = redactedQuery(r.query);
    v["type"] = r.type;
    if (r.params) v["params"] = *r.params;
    // Only an envelope whose parameters could be read has a signature to judge, so plain requests
    // carry no such key.
    if (r.params) v["signature_valid"] = r.signatureValid;
    v["status"] = r.status;
    if (!r.fault.empty()) v["fault"] = r.fault;
    // Only the length is reported, not the body itself.
    if (!r.body.empty()) v["body_size"] = r.body.size();
    return v;
}

} // namespace

// Empty both when the key is absent and when its value has no text form.
std::optional<std::string> ApiRequest::param(std::string_view key) const {
    const kit::Value* v = kit::find(params, key);
    return v ? v->stringWithObject() : std::nullopt;
}

std::optional<std::int64_t> ApiRequest::integerParam(std::string_view key) const {
    auto text = param(key);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // The number must fill the whole text: "12" and "-5" pass, while "12a", " 12" and a value too
    // large for 64 bits give nothing. Callers check the sign themselves.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return n;
}

// Everything the server holds, behind a pointer that stays put, which the library's callbacks
// capture. Three locks divide it: stateMutex, logMutex and stopMutex. serve() takes them one after
// another and holds none of them while it waits out a delay or writes a body, except that the
// condition variable's waits use stopMutex, which they let go while asleep.
struct Server::Impl {
    struct Route {
        std::string method;
        std::string pattern;
        RouteHandler handler;
    };

    Server& owner;
    ServerConfig config;
    kit::Config settings;
    std::string signingText;

    httplib::Server http;
    std::thread thread;
    std::atomic<int> port{0};
    std::atomic<bool> running{false};
    std::atomic<bool> listenEnded{false};

    // Recursive, because a handler already runs under it and may call a Server method that locks
    // it again, such as mediaFile().
    std::recursive_mutex stateMutex; // handlers, routes, catalogue, picture cache
    Catalogue catalogue;
    std::map<std::string, ApiHandler, std::less<>> handlers;
    // Requests to these paths are opened as envelopes and answered by type; the route table isn't
    // asked for them.
    std::set<std::string, std::less<>> signedPaths{kContentPath, kSwitchesPath};
    std::vector<Route> routes;
    std::map<std::string, std::string, std::less<>> pictures;

    FaultScript faults;
    MediaLibrary media;

    mutable std::mutex logMutex;
    std::vector<Request> log;
    // Not reset when the log is cleared, so a sequence number is not given twice by one server.
    std::uint64_t seq = 0;

    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stopping = false;

    // Requests held back by a delay or slow-body fault, from the fault's start to the reply's end.
    std::atomic<std::size_t> held{0};
    // The pointer is null on purpose: its deleter still runs when the last copy goes, and that
    // lowers the count. Copies of the token, as in a stored callback, count once.
    std::shared_ptr<void> hold() {
        ++held;
        return {nullptr, [this](void*) { --held; }};
    }

    // Paths and request names whose answers wait for releaseAnswers, with how many more to
    // hold (-1: all); guarded by stopMutex like the count of releases.
    std::map<std::string, int, std::less<>> holding;
    std::uint64_t releases = 0;
    // The release each answer waiting here now waits for.
    std::multiset<std::uint64_t> waitingFor;
    // False when the server stopped while the answer waited.
    bool waitWhileHeld(const Request& r) {
        std::unique_lock lock(stopMutex);
        // The path is looked up before the type, so when both are held only the path's count goes
        // down.
        auto it = holding.find(r.path);
        if (it == holding.end() && !r.type.empty()) it = holding.find(r.type);
        if (it == holding.end()) return true;
        // With a count of 2 the first request leaves 1 and the second removes the entry; both
        // wait, and a third goes straight through. A count that isn't positive never runs out and
        // stays until releaseAnswers().
        if (it->second > 0 && --it->second == 0) holding.erase(it);
        // Waits for the next release, so one that has already happened can't let this answer out.
        // Several answers may wait for the same number, hence a multiset, and the iterator removes
        // just this one.
        const auto waiter = waitingFor.insert(releases + 1);
        {
            auto token = hold();
            const std::uint64_t release = *waiter;
            stopCv.wait(lock, [&] { return stopping || releases >= release; });
        }
        waitingFor.erase(waiter);
        // Wakes releaseAnswers(), which waits for the answers it let go to leave the set.
        stopCv.notify_all();
        return !stopping;
    }

    // A held body's stops open with the releases after the fault was set.
    Fault stamped(Fault fault) {
        std::lock_guard lock(stopMutex);
        fault.releasesBefore = releases;
        return fault;
    }

    // A held body waits here at a stop until the count of releases reaches `release`. False
    // when the server stopped meanwhile.
    bool waitForRelease(std::uint64_t release) {
        std::unique_lock lock(stopMutex);
        if (stopping) return false;
        // The release may have come before the body got as far as this stop; then there is nothing
        // to wait for.
        if (releases >= release) return true;
        const auto waiter = waitingFor.insert(release);
        stopCv.wait(lock, [&] { return stopping || releases >= release; });
        waitingFor.erase(waiter);
        stopCv.notify_all();
        return !stopping;
    }

    // media reads the member config, as the parameter has been moved from by then. Members are
    // built in declaration order, so config must stay declared above media.
    Impl(Server& s, ServerConfig c) : owner(s), config(std::move(c)), media(config.dataFolder) {
        settings = config.settings ? *config.settings : kit::Config::current();
        // Falls back on the settings chosen on the line before, so the two lines can't change
        // places.
        signingText = config.signingText ? *config.signingText : settings.text("signing_text");
        catalogue = Catalogue::generate(config.seed, config.catalogue);
    }

    // The port is 0 until start() has bound one, so a URL built earlier than that leads nowhere.
    std::string baseUrl() const {
        return "http://" + hostInUrl(config.host) + ":" + std::to_string(port.load());
    }

    // Real time passes here only as the server's own behaviour (delay, slow body); stop() cuts it short.
    bool pause(double seconds) {
        std::unique_lock lock(stopMutex);
        // wait_for gives the predicate's value: false after the full time, which makes this true,
        // and true when the server is stopping, which makes this false.
        return !stopCv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
    }

    static Request fromHttp(const httplib::Request& req) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        // Cut from the raw target, so the query keeps the escapes it was sent with; the decoded
        // pairs go into queryItems.
        if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
        r.queryItems = decodeForm(r.query);
        for (const auto& [k, v] : req.headers)
            r.headers.emplace_back(k, v);
        r.body = req.body;
        // Compares only the start of the type, so a "; charset=..." after it is accepted. Bodies
        // of other types stay undecoded in r.body.
        if (auto type = r.header("Content-Type");
            type && startsWith(*type, "application/x-www-form-urlencoded"))
            r.form = decodeForm(r.body);
        for (const auto& [name, file] : req.files)
            r.parts.push_back({file.name, file.filename, file.content_type, file.content});
        return r;
    }

    const Route* findRoute(Request& r) {
        // Newest first: a route added later wins over an earlier one that matches the same path,
        // so the built-in routes can be replaced.
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            // A GET route also answers HEAD.
            bool methodMatches = it->method == r.method || (it->method == "GET" && r.method == "HEAD");
            if (!methodMatches) continue;
            if (endsWith(it->pattern, "*")) {
                std::string_view prefix(it->pattern.data(), it->pattern.size() - 1);
                if (startsWith(r.path, prefix)) {
                    r.wildcard = r.path.substr(prefix.size());
                    return &*it;
                }
            } else if (it->pattern == r.path) {
                return &*it;
            }
        }
        return nullptr;
    }

    // Checks in a fixed order: an unreadable envelope, then a wrong signature, then an unknown
    // type. A handler therefore runs only with parameters whose signature matched.
    Reply answerSigned(const Request& r) {
        if (!r.params || !r.clientInfo) return Reply::json(errorReply(kBadEnvelope, "参数错误"));
        if (!r.signatureValid) return Reply::json(errorReply(kBadSignature, "签名错误"));
        auto handler = handlers.find(r.type);
        if (handler == handlers.end()) return Reply::json(errorReply(kUnknownType, "未知的请求类型"));
        kit::Dictionary params = *r.params;
        // Handlers see the request's own parameters without the signature; the logged Request
        // keeps it.
        params.erase("signature");
        ApiRequest api{r, r.type, std::move(params), *r.clientInfo, owner};
        return Reply::json(handler->second(api));
    }

    Reply answer(Request& r, bool isSigned) {
        if (isSigned) return answerSigned(r);
        if (const Route* route = findRoute(r)) return route->handler(r);
        return Reply::htmlErrorPage(404);
    }

    static void applyRange(const Request& r, Reply& reply) {
        if (!reply.rangeable) return;
        reply.headers.emplace_back("Accept-Ranges", "bytes");
        auto header = r.header("Range");
        // A reply that is already an error, or that a Status fault has changed from 200, goes out
        // whole.
        if (!header || reply.status != 200) return;
        ByteRange range;
        // A streamed reply has no body in memory; its size comes from streamSize.
        const std::size_t size = reply.slicer ? std::size_t(reply.streamSize) : reply.body.size();
        std::string total = std::to_string(size);
        switch (parseRange(*header, size, range)) {
        case RangeOutcome::Whole:
            break;
        case RangeOutcome::Partial:
            reply.status = 206;
            // Both ends are inclusive: bytes 200 to 299 of 1000 give "bytes 200-299/1000" and a
            // length of 100.
            reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                            std::to_string(range.last) + "/" + total);
            if (reply.slicer) {
                // The new slicer owns the old one and shifts its offsets: with first at 200, the
                // reply's byte 0 is the resource's byte 200.
                reply.slicer = [whole = std::move(reply.slicer), first = range.first](
                                   std::uint64_t offset, std::size_t length, std::string& out) {
                    whole(first + offset, length, out);
                };
                reply.streamSize = range.last - range.first + 1;
            } else {
                reply.body = reply.body.substr(range.first, range.last - range.first + 1);
            }
            // Lets write() place cuts and stops by the resource's bytes, even in a partial reply.
            reply.resourceOffset = range.first;
            break;
        case RangeOutcome::Unsatisfiable:
            reply.status = 416;
            reply.headers.emplace_back("Content-Range", "bytes */" + total);
            // Body and slicer both go, so neither kind of reply sends data with the 416.
            reply.body.clear();
            reply.slicer = nullptr;
            break;
        }
    }

    // For these faults the handler isn't run at all, so the request changes no state. A Status
    // fault without a body does run it, because the handler's body is still sent.
    static bool replacesAnswer(const std::optional<Fault>& f) {
        return f && (f->kind == Fault::Kind::HtmlPage || f->kind == Fault::Kind::NotJson ||
                     (f->kind == Fault::Kind::Status && f->body));
    }

    static void shape(Reply& reply, const Fault& f) {
        switch (f.kind) {
        case Fault::Kind::HtmlPage:
            // A fault that names no status gets a default: 502 for the HTML page, and 200 for the
            // text that isn't JSON.
            reply = Reply::htmlErrorPage(f.status > 0 ? f.status : 502);
            if (f.body) reply.body = *f.body;
            break;
        case Fault::Kind::NotJson:
            reply = Reply::text(f.body.value_or("Warning: mysql_connect(): Too many connections in "
                                                "/var/www/api/db.php on line 12"),
                                "text/html; charset=utf-8", f.status > 0 ? f.status : 200);
            break;
        case Fault::Kind::Status:
            reply.status = f.status;
            if (f.body) {
                reply.body = *f.body;
                // A slicer left in place would be sent instead of the new body.
                reply.slicer = nullptr;
            }
            break;
        case Fault::Kind::MissingNum:
            // Only a JSON dictionary can lose its "num"; any other body goes out as it was.
            if (auto v = kit::json::parse(reply.body); v && v->isDictionary()) {
                v->erase("num");
                reply.body = kit::json::write(*v);
            }
            break;
        // These kinds change the timing or the transfer, not the content: serve() handles the
        // delay and write() the other three.
        case Fault::Kind::Delay:
        case Fault::Kind::Reset:
        case Fault::Kind::SlowBody:
        case Fault::Kind::HoldBody:
            break;
        }
    }

    void write(const Reply& reply, const std::optional<Fault>& fault, httplib::Response& res) {
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            res.set_header(k, v);
        const bool cut = fault && fault->kind == Fault::Kind::Reset;
        const bool slow = fault && fault->kind == Fault::Kind::SlowBody;
        const bool held = fault && fault->kind == Fault::Kind::HoldBody;
        // An ordinary body in memory is handed to the library in one go; the rest of the method is
        // for streams and transfer faults.
        if (!reply.slicer && !cut && !slow && !held) {
            res.set_content(reply.body, reply.contentType);
            return;
        }
        // Held and streamed bodies go out the same way: a slice at a time, into one reused
        // buffer, so a streamed whole never sits in memory.
        Reply::Slicer read = reply.slicer;
        std::uint64_t size = reply.streamSize;
        if (!read) {
            // A copy on the heap, since the library calls the provider after this method has
            // returned and the reply may be gone.
            auto body = std::make_shared<std::string>(reply.body);
            size = body->size();
            read = [body](std::uint64_t offset, std::size_t length, std::string& out) {
                out.append(*body, std::size_t(offset), length);
            };
        }
        // There is nothing to slow down or hold in an empty body. A cut one goes on, because the
        // dropped connection is its whole point.
        if (size == 0 && !cut) {
            res.set_content(std::string(), reply.contentType);
            return;
        }
        std::uint64_t end = size; // what goes out before the connection is dropped
        if (cut) {
            // cutAt counts from the start of the resource. With a cut at 500, a partial reply that
            // starts at 300 sends 200 bytes, and one that starts at 600 sends none. Without cutAt
            // half of the reply goes out.
            if (fault->cutAt)
                end = *fault->cutAt > reply.resourceOffset
                          ? std::min(size, *fault->cutAt - reply.resourceOffset)
                          : 0;
            else
                end = size / 2;
        }
        // A chunk of 0 would make no progress, so a slow body sends at least one byte at a time;
        // other bodies go in pieces of up to 256 KiB.
        const std::size_t piece = slow ? std::max<std::size_t>(fault->chunk, 1) : std::size_t(256 * 1024);
        const double seconds = slow ? fault->seconds : 0;
        // A held body's stops, in the resource's bytes, and the releases they open with.
        const std::vector<std::uint64_t> stops = held ? fault->holdAt : std::vector<std::uint64_t>{};
        const std::uint64_t releasesBefore = held ? fault->releasesBefore : 0;
        const std::uint64_t start = reply.resourceOffset;
        auto buffer = std::make_shared<std::string>();
        // A slow or held body counts as held back until the provider goes with the finished reply.
        std::shared_ptr<void> token = slow || held ? hold() : nullptr;
        // The whole body is promised (at least a byte, so a cut one is a cut and not an empty answer).
        res.set_content_provider(
            std::size_t(std::max<std::uint64_t>(size, 1)), reply.contentType,
            [this, read, buffer, end, piece, seconds, slow, stops, releasesBefore, start,
             token](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Returning false makes the library drop the connection. For a cut body that comes
                // before the promised length is reached; for a complete one the library has
                // stopped asking by then.
                if (offset >= end) return false;
                // The pause comes before each piece, the first included.
                if (slow && !pause(seconds)) return false;
                std::uint64_t upTo = end - offset;
                if (!stops.empty()) {
                    // Every stop at or before this byte must be open; the piece ends at the next.
                    const auto next = std::upper_bound(stops.begin(), stops.end(), start + offset);
                    // With stops at 100 and 300 and an offset of 0, no stop is passed and the
                    // piece ends at 100. At 100 one is passed, so the body waits for the first
                    // release after the fault was set, then sends up to 300, where it needs the
                    // second. The search relies on stops in ascending order.
                    const auto passed = std::uint64_t(next - stops.begin());
                    if (passed > 0 && !waitForRelease(releasesBefore + passed)) return false;
                    if (next != stops.end()) upTo = std::min(upTo, *next - (start + offset));
                }
                // The slicer appends, so the last piece has to go first; the buffer keeps its
                // memory for the next one.
                buffer->clear();
                read(offset, std::size_t(std::min<std::uint64_t>({length, piece, upTo})), *buffer);
                // An empty read means the source has failed, and it ends the connection instead of
                // asking again forever.
                return !buffer->empty() && sink.write(buffer->data(), buffer->size());
            });
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // Byte ranges are ours to answer (only resources honour them); keep the library from
        // slicing every body again.
        const_cast<httplib::Request&>(req).ranges.clear();
        // Control requests come before the log and the faults, so they are neither recorded nor
        // disturbed by a fault.
        if (startsWith(req.path, kControlPrefix)) {
            control(req, res);
            return;
        }
        Request r = fromHttp(req);
        Reply reply;
        std::optional<Fault> fault;
        {
            // Held from the envelope to the handler's return, so handlers run one at a time and
            // see a steady catalogue.
            std::lock_guard lock(stateMutex);
            bool isSigned = signedPaths.count(r.path) > 0;
            if (isSigned) {
                // An envelope that can't be opened isn't refused here: the request goes on, can
                // still meet a fault, gets its error from answerSigned() and is logged.
                Envelope e = openEnvelope(r.queryValue("client_info"), r.queryValue("json"), signingText);
                r.params = std::move(e.params);
                r.clientInfo = std::move(e.clientInfo);
                r.signatureValid = e.signatureValid;
                r.type = r.param("type").value_or("");
            } else {
                r.type = r.queryValue("type").value_or("");
            }
            // Taken before the handler, because some kinds of fault decide that it doesn't run.
            fault = faults.take(r.path, r.type);
            if (!replacesAnswer(fault)) {
                try {
                    reply = answer(r, isSigned);
                } catch (const std::exception& e) {
                    // A handler that throws costs only its own request, which gets a 500 page; the
                    // server goes on.
                    kit::logError("devserver",
                                  "handler of " + r.path + " " + r.type + " failed: " + e.what());
                    reply = Reply::htmlErrorPage(500);
                }
            }
        }
        // Runs after the state lock is released, so making a clip doesn't hold up other requests.
        // The function is moved out first because it changes the very reply it was stored in.
        if (reply.prepare) {
            auto prepare = std::move(reply.prepare);
            if (!prepare(reply)) reply = Reply::htmlErrorPage(500);
        }
        // The order matters: the range is cut from the body the fault has shaped, and the status
        // is logged after both have had their say.
        if (fault) shape(reply, *fault);
        applyRange(r, reply);
        r.status = reply.status;
        r.fault = fault ? fault->name() : "";
        {
            std::lock_guard lock(logMutex);
            // Numbered and appended under one lock, so the log stands in the order of the numbers.
            // This comes before any waiting, so a held request can already be seen in the log.
            r.seq = ++seq;
            log.push_back(r);
        }
        // Stopping is the only way out without a release, and the client then gets a bare 503.
        if (!waitWhileHeld(r)) {
            res.status = 503;
            return;
        }
        if (fault && fault->kind == Fault::Kind::Delay) {
            // The token ends with this block, so the request counts as held only while it is
            // delayed.
            auto token = hold();
            if (!pause(fault->seconds)) {
                res.status = 503;
                return;
            }
        }
        write(reply, fault, res);
    }

    void control(const httplib::Request& req, httplib::Response& res) {
        auto ok = [&](const kit::Value& v) {
            res.set_content(kit::json::write(v), "application/json; charset=utf-8");
        };
        auto fail = [&](std::string message) {
            res.status = 400;
            kit::Value v = kit::Dictionary{};
            v["error"] = std::move(message);
            ok(v);
            res.status = 400;
        };
        kit::Value done = kit::Dictionary{};
        done["ok"] = 1;
        std::string_view what = std::string_view(req.path).substr(kControlPrefix.size());
        if (what == "fault" && req.method == "POST") {
            // A fault goes through three checks: a JSON object, a fault that Fault::fromValue()
            // accepts, and a string to attach it to. Failing one answers 400 and sets nothing.
            auto body = kit::json::parse(req.body);
            if (!body || !body->isDictionary()) return fail("expected a JSON object");
            auto fault = Fault::fromValue(*body);
            if (!fault) return fail("unknown or incomplete fault");
            const kit::Value* type = body->find("type");
            const kit::Value* path = body->find("path");
            // When the body names both, the type wins and the path is ignored.
            if (type && type->isString())
                faults.setForType(*type->string(), stamped(*fault));
            else if (path && path->isString())
                faults.setForPath(*path->string(), stamped(*fault));
            else
                return fail("name a \"path\" or a \"type\"");
            return ok(done);
        }
        if (what == "clear-faults" && req.method == "POST") {
            faults.clear();
            return ok(done);
        }
        if (what == "log" && req.method == "GET") {
            kit::Array entries;
            // Works on a copy of the log, so requests can be recorded while the JSON is built.
            for (const Request& r : owner.requests())
                entries.push_back(logEntryJson(r));
            return ok(kit::Value(std::move(entries)));
        }
        if (what == "clear-log" && req.method == "POST") {
            owner.clearRequests();
            return ok(done);
        }
        if (what == "status" && req.method == "GET") {
            kit::Value v = kit::Dictionary{};
            v["seed"] = config.seed;
            v["base_url"] = baseUrl();
            v["requests"] = owner.requestCount();
            return ok(v);
        }
        // Reached for an unknown name and also for a known one with the wrong method; the text
        // lists what there is.
        res.status = 404;
        res.set_content(
            "control: POST fault {\"path\"|\"type\", \"kind\", \"status\", \"seconds\", \"chunk\", \"body\", "
            "\"times\", \"after\", \"cut_at\", \"hold_at\"}, POST clear-faults, GET log, POST clear-log, GET "
            "status\n",
            "text/plain");
    }

    Reply picture(const Request& r) {
        std::string_view name = r.wildcard;
        if (!endsWith(name, ".png")) return Reply::htmlErrorPage(404);
        name.remove_suffix(4);
        // The suffix picks the size: "abc.png" is 160x120, "abc_m.png" 320x180 and "abc_b.png"
        // 640x360, and each is drawn for the name "abc".
        int width = 160, height = 120;
        if (endsWith(name, "_m")) {
            name.remove_suffix(2);
            width = 320, height = 180;
        } else if (endsWith(name, "_b")) {
            name.remove_suffix(2);
            width = 640, height = 360;
        }
        if (name.empty()) return Reply::htmlErrorPage(404);
        // The key is the whole file name, so each size is cached on its own. The cache needs the
        // state lock, which serve() holds while the route runs.
        auto cached = pictures.find(r.wildcard);
        if (cached == pictures.end())
            cached =
                pictures.emplace(r.wildcard, drawPicture(name, catalogue.pictureTitle(name), width, height))
                    .first;
        return Reply::resource(cached->second, "image/png");
    }

    Reply mediaFile(const Request& r) {
        std::string_view name = r.wildcard;
        // Splits at the last underscore, so an id may contain some itself: "a_b_vga.mp4" gives
        // "a_b" and "vga". The 4 taken off the quality's length is the ".mp4".
        auto underscore = name.rfind('_');
        if (!endsWith(name, ".mp4") || underscore == std::string_view::npos) return Reply::htmlErrorPage(404);
        std::string_view flvid = name.substr(0, underscore);
        std::string_view quality = name.substr(underscore + 1, name.size() - underscore - 1 - 4);
        const MV* mv = catalogue.findMV(flvid);
        if (!mv || !MediaLibrary::knowsQuality(quality) || mv->durationMs <= 0)
            return Reply::htmlErrorPage(404);
        Reply reply;
        reply.contentType = "video/mp4";
        reply.rangeable = true;
        // Making the clip takes seconds the first time: not under the server's lock.
        ClipSpec spec{std::string(flvid), std::string(quality), mv->title, mv->durationMs};
        // Runs once the lock is gone, so it works on the copies in spec and doesn't touch the
        // catalogue. When it returns false, serve() answers with a 500 page.
        reply.prepare = [this, spec](Reply& out) {
            std::string why;
            auto path = media.clip(spec, &why);
            if (!path) return false;
            // Shared with the slicer, so the file stays open until the reply is finished and then
            // closes by itself.
            auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
            std::error_code ec;
            const auto size = std::filesystem::file_size(*path, ec);
            if (!*file || ec) return false;
            out.streamSize = size;
            out.slicer = [file](std::uint64_t offset, std::size_t length, std::string& bytes) {
                const std::size_t at = bytes.size();
                bytes.resize(at + length);
                // An earlier read that hit the end leaves the stream in a failed state, in which
                // later reads would give nothing.
                file->clear();
                file->seekg(std::streamoff(offset));
                file->read(bytes.data() + at, std::streamsize(length));
                // Cut back to what was really read, so a short read doesn't send the zero bytes
                // that resize() put there.
                bytes.resize(at + std::size_t(std::max<std::streamsize>(0, file->gcount())));
            };
            return true;
        };
        return reply;
    }

    void installDefaults() {
        routes.push_back({"GET", "/pic/*", [this](const Request& r) { return picture(r); }});
        routes.push_back({"GET", "/media/*", [this](const Request& r) { return mediaFile(r); }});
        handlers["get_switchs"] = [this](const ApiRequest&) {
            return okReply(kit::Value(catalogue.switches));
        };
    }
};

// The built-in routes go in first, so the installers that follow can override them. The installers
// call back into this object, which works because impl_, with its catalogue and settings, is
// complete before the body starts.
Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {
    impl_->installDefaults();
    installPlayerApi(*this);
    installBrowseApi(*this);
    installListingApi(*this);
    installLargeFile(*this);
    installAccountPages(*this);
    installServicesApi(*this);
    installRandomWatchApi(*this);
    installWeiboApi(*this);
    installPeripheryApi(*this);
    installHistoryApi(*this);
    installSongListPageApi(*this);
    installSongListApi(*this);
    // Captures the Impl and not the Server; the library object that stores the callback is itself
    // a member of that Impl.
    auto serve = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->serve(req, res);
    };
    auto& http = impl_->http;
    // Control requests read their own bodies: a fault may carry a whole reply (tens of KB) sent
    // by a tool with any content type, which the library's form limit would refuse; and a POST
    // with nothing to say may come with no length at all, which means an empty body.
    http.Post(std::string(kControlPrefix) + ".*", [impl = impl_.get()](
                                                      const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& content) {
        // With a content reader the body hasn't been read yet and req is const, so the body is
        // gathered in a copy that serve() then gets.
        httplib::Request whole = req;
        bool tooLarge = false;
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            content([&](const char* data, std::size_t n) {
                // Tested before the append, so the body never grows past 8 MiB; returning false
                // ends the reading.
                tooLarge = whole.body.size() + n > kMaxControlBody;
                if (!tooLarge) whole.body.append(data, n);
                return !tooLarge;
            });
        if (tooLarge) {
            res.status = 413;
            res.set_content("control bodies stop at " + std::to_string(kMaxControlBody) + " bytes\n",
                            "text/plain");
            return;
        }
        impl->serve(whole, res);
    });
    http.Get(".*", serve);
    http.Post(".*", serve);
    http.Put(".*", serve);
    http.Delete(".*", serve);
    http.Patch(".*", serve);
    http.Options(".*", serve);
    // One request per connection: stop() never waits for idle keep-alive connections.
    http.set_keep_alive_max_count(1);
    http.set_keep_alive_timeout(1);
    // An answer that is held, delayed or slow keeps its thread until it ends, so 16 of them at
    // once leave none for further requests, control ones included.
    http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Catches what is thrown outside serve()'s own try block, such as in a control request or
    // while a reply is prepared.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", "text/plain");
    });
}

Server::~Server() {
    // The listening thread uses Impl, so it has to be joined before impl_ is destroyed.
    stop();
}

bool Server::start(int port) {
    if (impl_->running) return false;
    if (!isLoopback(impl_->config.host)) {
        kit::logError("devserver", "refusing to listen on a non-loopback host: " + impl_->config.host);
        return false;
    }
    {
        std::lock_guard lock(impl_->stopMutex);
        // stop() leaves this set; without the reset a restarted server would cut short its waits
        // and answer held requests with 503.
        impl_->stopping = false;
    }
    // Port 0 lets the system choose one. A given port either binds or becomes -1, so both cases
    // fail the same test below.
    int bound = port == 0 ? impl_->http.bind_to_any_port(impl_->config.host)
                          : (impl_->http.bind_to_port(impl_->config.host, port) ? port : -1);
    if (bound <= 0) return false;
    // Set before the thread starts, so the first request already sees the right base URL.
    impl_->port = bound;
    impl_->running = true;
    impl_->listenEnded = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->http.listen_after_bind();
        impl->listenEnded = true;
    });
    // A stop() that comes before the listening loop has begun would be lost and leave
    // stop() joining forever: start() returns only once the loop runs (or has failed).
    while (!impl_->http.is_running() && !impl_->listenEnded)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!impl_->http.is_running()) {
        // The thread has to be joined even though the loop failed: assigning a new thread over a
        // joinable one at the next start() would end the process.
        impl_->thread.join();
        impl_->running = false;
        return false;
    }
    return true;
}

void Server::stop() {
    // The exchange lets one caller through; a second stop(), or one before start(), does nothing.
    if (!impl_->running.exchange(false)) return;
    {
        // Changed under the lock, so a waiter can't test the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopping = true;
    }
    // The waiting answers must be woken before the join below, because the listening loop doesn't
    // end until its worker threads have finished.
    impl_->stopCv.notify_all();
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool Server::isRunning() const {
    return impl_->running;
}
int Server::port() const {
    // 0 before the first successful start(); after stop() it keeps the last port.
    return impl_->port;
}
std::string Server::baseUrl() const {
    return impl_->baseUrl();
}
const std::string& Server::signingText() const {
    return impl_->signingText;
}

const kit::Config& Server::settings() const {
    return impl_->settings;
}

void Server::handle(std::string type, ApiHandler handler) {
    std::lock_guard lock(impl_->stateMutex);
    // A second handler for a type replaces the first, so whichever is installed last answers.
    impl_->handlers.insert_or_assign(std::move(type), std::move(handler));
}

void Server::addSignedPath(std::string path) {
    std::lock_guard lock(impl_->stateMutex);
    impl_->signedPaths.insert(std::move(path));
}

void Server::route(std::string method, std::string pattern, RouteHandler handler) {
    std::lock_guard lock(impl_->stateMutex);
    // Appended even when the same pattern exists already; findRoute() searches from the back, so
    // this one takes over.
    impl_->routes.push_back({std::move(method), std::move(pattern), std::move(handler)});
}

Catalogue& Server::catalogue() {
    // Takes no lock. Handlers already run under it; code on other threads should change the
    // catalogue through withCatalogue() while the server runs.
    return impl_->catalogue;
}

void Server::withCatalogue(const std::function<void(Catalogue&)>& fn) {
    std::lock_guard lock(impl_->stateMutex);
    fn(impl_->catalogue);
    impl_->pictures.clear(); // titles may have changed
}

void Server::setFaultForPath(std::string path, Fault fault) {
    // Stamped as it is set, so releases that happened earlier don't open the stops of a held body.
    impl_->faults.setForPath(std::move(path), impl_->stamped(std::move(fault)));
}
void Server::setFaultForType(std::string type, Fault fault) {
    impl_->faults.setForType(std::move(type), impl_->stamped(std::move(fault)));
}
void Server::clearFaults() {
    // A request that has already taken its fault works on its own copy and isn't affected.
    impl_->faults.clear();
}
FaultScript& Server::faults() {
    return impl_->faults;
}

MediaLibrary& Server::media() {
    return impl_->media;
}

std::optional<std::string> Server::mediaFile(std::string_view flvid, std::string_view quality) {
    ClipSpec spec;
    {
        // The lock covers the lookup and the copying; the clip is made from the copies after this
        // block has let go.
        std::lock_guard lock(impl_->stateMutex);
        const MV* mv = impl_->catalogue.findMV(flvid);
        if (!mv) return std::nullopt;
        spec = {mv->flvid, std::string(quality), mv->title, mv->durationMs};
    }
    return impl_->media.clip(spec);
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(impl_->logMutex);
    // Returns a copy, so the caller can go through it while new requests arrive.
    return impl_->log;
}

std::vector<Request> Server::requests(std::string_view path) const {
    std::lock_guard lock(impl_->logMutex);
    std::vector<Request> out;
    for (const Request& r : impl_->log)
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<Request> Server::requestsOfType(std::string_view type) const {
    std::lock_guard lock(impl_->logMutex);
    std::vector<Request> out;
    for (const Request& r : impl_->log)
        if (r.type == type) out.push_back(r);
    return out;
}

std::size_t Server::heldRequestCount() const {
    // Counts answers waiting for a release, delayed requests and slow or held bodies still being
    // sent.
    return impl_->held.load();
}

void Server::holdAnswers(std::string pathOrType, int count) {
    std::lock_guard lock(impl_->stopMutex);
    // Calling again for the same name replaces the count that was left. Requests already waiting
    // aren't touched.
    impl_->holding[std::move(pathOrType)] = count;
}

void Server::releaseAnswers() {
    std::unique_lock lock(impl_->stopMutex);
    // Also ends the holding for requests still to come; to hold them again, holdAnswers() has to
    // be called anew.
    impl_->holding.clear();
    ++impl_->releases;
    impl_->stopCv.notify_all();
    // Back only once every held answer is on its way: a test waiting for the network from
    // here on waits for them.
    impl_->stopCv.wait(lock, [&] {
        // The set is sorted, so its first entry is the earliest release still waited for. After
        // release 3, answers that waited for 3 must have left, while a body already waiting at its
        // next stop, for 4, doesn't keep this call back.
        return impl_->stopping || impl_->waitingFor.empty() || *impl_->waitingFor.begin() > impl_->releases;
    });
}

std::size_t Server::requestCount() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->log.size();
}

void Server::clearRequests() {
    std::lock_guard lock(impl_->logMutex);
    // Empties the entries only; requests still waiting or being sent were logged before and don't
    // come back.
    impl_->log.clear();
}

} // namespace devserver
