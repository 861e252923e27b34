/*
 * Runs a scripted HTTP server on its own threads and gives tests the means to line up with it.
 * Handlers run on pool threads while the test runs on another, so the request log and the gate
 * each have their own mutex. A test points a request at url(), waits on count() or inHold() until
 * the server has it, and lets blocked handlers go with openGate() or releaseOne(). NetTest adds
 * waits that tell an answer queued on the loop from one already delivered.
 */
#pragma once
// A small loopback HTTP server with the behaviours the client must cope with, and the kit's
// test ground (tests/support/KitFixture.h) with the settings the client reads.

#include "tests/support/KitFixture.h"

#include "kit/base/Shared.h"
#include "kit/net/HttpEngine.h"

#include "kit/testing/HangLimit.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit_net_test {

// A copy of the request, since httplib's own object doesn't outlive the handling of it.
struct Seen {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    std::string body;
    // httplib's header map compares names without regard to case, so "referer" and "Referer" find
    // the same entry.
    decltype(httplib::Request::headers) headers;
    std::map<std::string, std::string> files; // multipart parts: name -> "filename|type|content"

    // A missing header and an empty one both give an empty string; of repeated headers one value
    // is returned.
    [[nodiscard]] std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class TestServer {
public:
    TestServer() {
        // A blocked handler occupies its thread until the gate opens, and timed-out attempts leave
        // theirs behind: four tries at /stall hold four threads. The pool must have room for these
        // and for the other requests.
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // An idle kept-alive connection also occupies a pool thread, so a short limit, in seconds,
        // frees it soon.
        server_.set_keep_alive_timeout(1);
        server_.set_tcp_nodelay(true);
        // Recorded before the answer goes out, so a client that has its answer finds it here.
        server_.set_post_routing_handler(
            [this](const httplib::Request& req, httplib::Response&) { record(req); });

        server_.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain; charset=utf-8");
        });
        server_.Post("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("posted", "text/plain; charset=utf-8");
        });
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("<html><body>error page</body></html>", "text/html");
        });
        server_.Get("/stall", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded on arrival because the answer waits for the gate, and tests need count() to
            // see the request before that.
            recordNow(req);
            waitGate();
            res.set_content("late", "text/plain");
        });
        server_.Get("/hold", [this](const httplib::Request& req, httplib::Response& res) {
            recordNow(req);
            // Raised after recording, so a test that sees inHold() == 4 also finds at least four
            // /hold entries in the log.
            ++inHold_;
            waitGate();
            --inHold_;
            res.set_content("held", "text/plain");
        });
        server_.Get("/chinese", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("歌单：周末的你", "text/plain");
        });
        server_.Get("/json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"num":2,"data":["歌单","MV"]})", "application/json");
        });
        server_.Get("/latin", [](const httplib::Request&, httplib::Response& res) {
            // The byte E9 opens a three-byte sequence in UTF-8 and nothing follows it, so this
            // text can't be read as UTF-8.
            res.set_content(std::string("caf\xE9", 4), "text/plain");
        });
        server_.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("\xC4\xE3\xBA\xC3", 4), "text/plain; charset=GBK"); // 你好
        });
        server_.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            std::string text;
            for (int i = 0; i < 2000; ++i)
                text += "line " + std::to_string(i) + " 音乐\n";
            res.set_content(text, "text/plain; charset=utf-8");
        });
        server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Each hop lowers the number by one, so /redirect/n takes n redirects to arrive: 5
            // goes through 4, 3, 2 and 1 to 0.
            int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content("arrived", "text/plain");
            } else {
                res.set_redirect("/redirect/" + std::to_string(n - 1));
            }
        });
        // A redirect anywhere: "code" is the status, "to" the Location.
        auto redirectTo = [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.get_param_value("code"));
            res.set_header("Location", req.get_param_value("to"));
        };
        server_.Get("/goto", redirectTo);
        server_.Post("/goto", redirectTo);
        server_.Get("/cookie/set", [](const httplib::Request&, httplib::Response& res) {
            // Max-Age makes this a lasting cookie rather than a session one, which matters to the
            // test that reads it back from disk.
            res.set_header("Set-Cookie", "sid=abc123; Path=/; Max-Age=3600");
            res.set_content("set", "text/plain");
        });
        server_.Get("/cookie/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        server_.Get("/file",
                    [this](const httplib::Request& req, httplib::Response& res) { serveFile(req, res); });
        server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not a video</html>", "text/html");
        });
        server_.Get(R"(/image/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.matches[1] == "slow") {
                recordNow(req);
                waitGate();
            }
            res.set_content("PNG:" + std::string(req.matches[1]), "image/png");
        });

        // Binding comes before the thread starts, so port_ is set before anything else can read
        // it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // httplib loses a stop() that comes before its accept loop runs, and the join
        // in the destructor then waits forever: start only counts once it is running.
        while (!server_.is_running()) std::this_thread::yield();
    }

    ~TestServer() {
        // The gate must open first: the join waits for running handlers, and a blocked one would
        // hold it up until its hang limit.
        openGate();
        server_.stop();
        thread_.join();
    }

    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Requests as they completed (or, for the blocking paths, as they arrived).
    [[nodiscard]] std::vector<Seen> seen() const {
        std::lock_guard g(mutex_);
        return seen_;
    }
    [[nodiscard]] int count(const std::string& path) const {
        int n = 0;
        for (const auto& s : seen())
            n += s.path == path;
        return n;
    }
    [[nodiscard]] int inHold() const { return inHold_; }
    [[nodiscard]] int port() const { return port_; }

    // Blocking paths wait until the gate opens.
    void openGate() {
        {
            std::lock_guard g(gateMutex_);
            gateOpen_ = true;
        }
        gateCv_.notify_all();
    }
    // Wakes all waiters, but the first to take the mutex uses up the release and the others go
    // back to waiting. A release given while nobody waits is kept for the next one.
    void releaseOne() {
        {
            std::lock_guard g(gateMutex_);
            ++releases_;
        }
        gateCv_.notify_all();
    }

    // /file serves these bytes with byte ranges; the next full answer resets after `resetAt` bytes.
    std::string fileBytes;
    std::atomic<std::size_t> resetAt{0};

private:
    void record(const httplib::Request& req) {
        // These paths have recorded themselves on arrival; recording them here too would count
        // each request twice.
        if (req.path == "/stall" || req.path == "/hold" || req.path == "/image/slow.png") return;
        recordNow(req);
    }
    void recordNow(const httplib::Request& req) {
        Seen s{req.method, req.path, {}, req.body, {}};
        for (const auto& [k, v] : req.params)
            s.params.emplace(k, v);
        for (const auto& [k, v] : req.headers)
            s.headers.emplace(k, v);
        // A repeated part name keeps the last content.
        for (const auto& [k, f] : req.files)
            s.files[k] = f.filename + "|" + f.content_type + "|" + f.content;
        std::lock_guard g(mutex_);
        seen_.push_back(std::move(s));
    }
    void waitGate() {
        std::unique_lock g(gateMutex_);
        // The wait is bounded, so a test that fails to open the gate gets a late answer instead of
        // a hang.
        gateCv_.wait_for(g, kit::testing::hangLimit(), [&] { return gateOpen_ || releases_ > 0; });
        if (releases_ > 0) --releases_;
    }
    void serveFile(const httplib::Request& req, httplib::Response& res) {
        // Read and cleared in one step by whichever /file request comes next, so one setting
        // affects one request.
        const std::size_t cut = resetAt.exchange(0);
        // httplib stores range ends as signed numbers, with -1 for a missing start. Casting the
        // size keeps the comparison signed; unsigned, -1 would look like a huge offset. For 4096
        // bytes, a start of 4096 gets 416 and 4095 is served.
        if (!req.ranges.empty() && req.ranges[0].first >= ssize_t(fileBytes.size())) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(fileBytes.size()));
            return;
        }
        if (cut == 0 || req.has_header("Range")) {
            res.set_content(fileBytes, "video/mp4"); // httplib answers a Range with 206
            return;
        }
        // Promise the whole file, send part of it, then drop the connection.
        res.set_content_provider(fileBytes.size(), "video/mp4",
                                 [this, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= cut) return false;
                                     sink.write(fileBytes.data() + offset, cut - offset);
                                     return true;
                                 });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable because seen() is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<int> inHold_{0};
    std::mutex gateMutex_;
    std::condition_variable gateCv_;
    bool gateOpen_ = false;
    int releases_ = 0;
};

class NetTest : public kit_test::KitFixture {
protected:
    // These settings are what the client's User-Agent is built from, for example "QeluLyrio 2.1
    // rv:2.1.7".
    NetTest()
        : KitFixture(kit::Dictionary{
              {"bundle", kit::Dictionary{{"display_name", "QeluLyrio"}, {"short_version", "2.1"}, {"build", "2.1.7"}}},
              {"device", kit::Dictionary{{"model", "iPad"},
                                         {"system_name", "iPhone OS"},
                                         {"system_version", "7.1"},
                                         {"locale", "zh_CN"}}}}) {}

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Waits, without turning the loop, until every transfer's answer is queued on the loop (the
    // engine counts a transfer done only after posting it): answered, not yet delivered.
    static bool untilAnsweredUndelivered() {
        // Real time is used here, as the loop's own clock moves when a test advances it. At the
        // hang limit the result is false, which callers assert on.
        const auto deadline = std::chrono::steady_clock::now() + kit::testing::hangLimit();
        while (kit::HttpEngine::shared()->activeTransferCount() > 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Turns the loop until every transfer's answer has been delivered (or dropped).
    bool drained() {
        const bool done = until([] { return kit::HttpEngine::shared()->activeTransferCount() == 0; });
        // The last answer may still be queued when the count reaches zero, so the loop is settled
        // once more to deliver it.
        loop_->settle();
        return done;
    }

    // gtest builds a new fixture for each test, so the log is empty and the gate closed at the
    // start. As a member of the derived class, the server is shut down before the base fixture is
    // destroyed.
    TestServer server_;
};

} // namespace kit_net_test
