/*
 * Exercises requests, the request queue and the cookie store end to end over the loopback server.
 * A test usually builds a request with watched(), starts it, turns the loop until its Outcome
 * counts an ending, then compares the response with what the server recorded. Time-outs are driven
 * by advancing the loop's clock, and the blocking paths /stall and /hold keep transfers open until
 * the test lets them go. Cancellation and lifetime tests depend on the exact point at which the
 * loop is turned, so the order of their steps matters.
 */
#include "NetFixture.h"

#include "kit/net/CookieStore.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/RequestQueue.h"

namespace kit_net_test {
namespace {

using kit::HttpFailure;
using kit::HttpRequest;
using kit::HttpRequestRef;
using kit::RequestQueue;

// Counting endings rather than setting flags lets a test notice a request that reports twice or
// reports both ways: total() would pass 1.
struct Outcome {
    int finished = 0;
    int failed = 0;
    kit::HttpError error;
    [[nodiscard]] int total() const { return finished + failed; }
};

// Both handlers write through a reference, so the Outcome must be declared before the request and
// live longer. The request is returned unstarted, leaving room for headers, form values or a
// time-out.
HttpRequestRef watched(const std::string& url, Outcome& out) {
    auto r = HttpRequest::make(url);
    r->setFinishedHandler([&out](HttpRequest&) { ++out.finished; });
    r->setFailedHandler([&out](HttpRequest& req) {
        ++out.failed;
        out.error = req.error();
    });
    return r;
}

TEST_F(NetTest, GetAndPostReachTheServerWithQueryBodyAndHeaders) {
    Outcome get, post, empty;
    auto g = watched(server_.url("/echo?type=get_top_videos&num=10"), get);
    g->addHeader("referer", "http://site.example/");
    auto p = watched(server_.url("/echo"), post);
    p->addPostValue("content", "好 a&b=c");
    p->addPostValue("contact", "x@y");
    auto e = watched(server_.url("/echo?json=%7B%7D"), empty);
    // No values are added here, so this call is what turns the request into a POST. The URL keeps
    // its query and the body stays empty.
    e->setFormPost();
    g->start();
    p->start();
    e->start();
    ASSERT_TRUE(until([&] { return get.total() + post.total() + empty.total() == 3; }));
    EXPECT_EQ(get.finished + post.finished + empty.finished, 3);
    EXPECT_EQ(g->responseString(), "ok");
    EXPECT_EQ(p->responseString(), "posted");

    std::map<std::string, Seen> byMethodAndQuery;
    // httplib also parses a urlencoded body into params, so the POST without a query string gets
    // the key "POST?" as well, and the later of the two overwrites the earlier. That is why the
    // POSTs are checked in a separate loop below.
    for (const auto& s : server_.seen())
        byMethodAndQuery[s.method + (s.params.empty() ? "" : "?")] = s;
    ASSERT_EQ(byMethodAndQuery.size(), 2u); // GET with query; POSTs (one with query, one without) share a key
    const auto& sg = byMethodAndQuery["GET?"];
    EXPECT_EQ(sg.params.find("type")->second, "get_top_videos");
    EXPECT_EQ(sg.header("referer"), "http://site.example/");
    // Put together from the bundle and device settings that NetTest passes to its base, so a
    // change there has to be matched here.
    EXPECT_EQ(sg.header("User-Agent"), "QeluLyrio 2.1 rv:2.1.7 (iPad; iPhone OS 7.1; zh_CN)");
    EXPECT_EQ(sg.header("Accept-Encoding"), "gzip");
    EXPECT_NE(sg.header("Connection"), "close");

    int posts = 0;
    for (const auto& s : server_.seen()) {
        if (s.method != "POST") continue;
        ++posts;
        EXPECT_EQ(s.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(s.header("Connection"), "close");
        if (s.params.count("json")) {
            EXPECT_EQ(s.body, "");
        } else {
            // Values are percent-encoded as UTF-8 in the order they were added: 好 becomes
            // %E5%A5%BD, a space becomes %20 rather than +, and the & and = inside a value are
            // escaped so they can't split the pair.
            EXPECT_EQ(s.body, "content=%E5%A5%BD%20a%26b%3Dc&contact=x%40y");
        }
    }
    EXPECT_EQ(posts, 2);
}

TEST_F(NetTest, MultipartPostCarriesTextAndFileParts) {
    Outcome out;
    auto r = watched(server_.url("/echo"), out);
    r->addPostValue("uid", "42");
    r->addFileData("pic", kit::Data{0x89, 'P', 'N', 'G'}, "a.png", "image/png");
    r->start();
    ASSERT_TRUE(until([&] { return out.total() == 1; }));
    ASSERT_EQ(out.finished, 1);
    const auto s = server_.seen().back();
    // The boundary is free to vary; rfind with position 0 tests just the prefix.
    EXPECT_EQ(s.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    // A text part has neither file name nor content type, so both fields before the bars are
    // empty.
    EXPECT_EQ(s.files.at("uid"), "||42");
    EXPECT_EQ(s.files.at("pic"), "a.png|image/png|\x89PNG");
}

TEST_F(NetTest, AnyStatusReachesFinishWithHeadersAndBody) {
    // For a plain request an error status is still a finished exchange, and the caller reads the
    // code. Downloads differ: there the same statuses end in BadResponse.
    for (int status : {200, 404, 500, 503}) {
        Outcome out;
        auto r = watched(server_.url("/status/" + std::to_string(status)), out);
        r->start();
        ASSERT_TRUE(until([&] { return out.total() == 1; }));
        EXPECT_EQ(out.finished, 1) << status;
        EXPECT_EQ(r->responseStatusCode(), status);
        EXPECT_EQ(r->contentType(), "text/html");
        EXPECT_EQ(r->responseString(), "<html><body>error page</body></html>");
    }
}

TEST_F(NetTest, TransportErrorsAndOtherSchemesFail) {
    // Four ways to get no usable answer: a refused connection, one redirect more than the five
    // that are followed, and two schemes other than HTTP. All must report the same kind.
    for (std::string url : {std::string("http://127.0.0.1:1/nothing"), server_.url("/redirect/6"),
                            std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/")}) {
        Outcome out;
        auto r = watched(url, out);
        r->start();
        ASSERT_TRUE(until([&] { return out.total() == 1; })) << url;
        EXPECT_EQ(out.failed, 1) << url;
        EXPECT_EQ(out.error.kind, HttpFailure::Transport) << url;
    }
}

TEST_F(NetTest, TextDecodingGzipAndRedirects) {
    struct Case {
        std::string path;
        std::string text;
    };
    // Has to match the text built by the server's /gzip handler line for line.
    std::string gzipText;
    for (int i = 0; i < 2000; ++i)
        gzipText += "line " + std::to_string(i) + " 音乐\n";
    const std::vector<Case> cases = {
        {"/chinese", "歌单：周末的你"}, // no charset: UTF-8 first
        {"/latin", "caf\xC3\xA9"},      // no charset, not UTF-8: ISO-8859-1
        {"/gbk", "你好"},               // the named charset
        {"/gzip", gzipText},            // inflated transparently
        {"/redirect/5", "arrived"},     // five redirects are followed
    };
    for (const auto& c : cases) {
        Outcome out;
        auto r = watched(server_.url(c.path), out);
        r->start();
        ASSERT_TRUE(until([&] { return out.total() == 1; })) << c.path;
        EXPECT_EQ(out.finished, 1) << c.path;
        EXPECT_EQ(r->responseString(), c.text) << c.path;
        if (c.path == "/gzip") {
            // The header still says gzip although the body has already been inflated, so it can't
            // be used to decide whether to decompress.
            EXPECT_EQ(r->responseHeader("content-encoding").value_or(""), "gzip");
        }
        if (c.path == "/redirect/5") {
            // After redirects the effective URL is the last one reached: /redirect/5 counts down
            // to /redirect/0.
            EXPECT_EQ(r->effectiveUrl(), server_.url("/redirect/0"));
        }
    }
}

TEST_F(NetTest, AnAnswerAskedForAsJsonArrivesParsed) {
    struct Case {
        std::string path;
        bool asks;
        // The parsed value expected, or nullopt where responseJson() must stay empty.
        std::optional<kit::Value> json;
    };
    const std::vector<Case> cases = {
        {"/json", true, kit::Value(kit::Dictionary{{"num", 2}, {"data", kit::Array{"歌单", "MV"}}})},
        {"/json", false, std::nullopt},   // only when asked for
        {"/chinese", true, std::nullopt}, // not JSON: nothing, the text stays readable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.asks ? " asked" : ""));
        Outcome out;
        auto r = watched(server_.url(c.path), out);
        r->setParsesJson(c.asks);
        r->start();
        ASSERT_TRUE(until([&] { return out.total() == 1; }));
        EXPECT_EQ(out.finished, 1);
        EXPECT_EQ(r->responseJson(), c.json);
        EXPECT_FALSE(r->responseString().empty());
        // Taking hands the value over and leaves the request without one, which the next check
        // confirms.
        EXPECT_EQ(r->takeResponseJson(), c.json);
        EXPECT_EQ(r->responseJson(), std::nullopt) << "taken";
    }
}

TEST_F(NetTest, InactivityTimeOutRunsOnTheKitClock) {
    Outcome out;
    auto r = watched(server_.url("/stall"), out);
    r->setTimeout(20);
    r->start();
    // The request must have reached the server before the clock moves, so that the time-out
    // measured is that of a transfer in progress.
    ASSERT_TRUE(until([&] { return server_.count("/stall") == 1; }));
    // 19 of 20 seconds leaves the request running; another 1.5 makes 20.5 and passes the limit.
    loop_->advance(19);
    EXPECT_EQ(out.total(), 0);
    EXPECT_TRUE(r->isExecuting());
    loop_->advance(1.5);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.error.kind, HttpFailure::TimedOut);
    EXPECT_EQ(out.error.description, HttpRequest::kTimedOutDescription);
    server_.openGate();
    ASSERT_TRUE(drained()); // a late answer of the dead transfer changes nothing
    EXPECT_EQ(out.total(), 1);
}

TEST_F(NetTest, CancelReportsOnlyCancelledAndDetachReportsNothing) {
    // Cancelled after the answer arrived but before its callback ran: the answer is dropped.
    Outcome arrived, running, detached;
    auto b = watched(server_.url("/echo"), arrived);
    b->start();
    // This case has to run before the /stall requests start: the wait ends when no transfer is
    // active, and a stalled one would keep it from ending.
    ASSERT_TRUE(untilAnsweredUndelivered());
    b->cancel();
    // Cancelled while running; detached while running.
    auto a = watched(server_.url("/stall"), running);
    auto c = watched(server_.url("/stall"), detached);
    a->start();
    c->start();
    // Both must be held at the server first, otherwise the cancels would hit requests that are not
    // yet running there.
    ASSERT_TRUE(until([&] { return server_.count("/stall") == 2; }));
    a->cancel();
    c->clearHandlersAndCancel();
    server_.openGate();
    ASSERT_TRUE(drained());
    for (const auto* o : {&running, &arrived}) {
        EXPECT_EQ(o->finished, 0);
        EXPECT_EQ(o->failed, 1);
        EXPECT_EQ(o->error.kind, HttpFailure::Cancelled);
        EXPECT_EQ(o->error.description, HttpRequest::kCancelledDescription);
    }
    EXPECT_EQ(detached.total(), 0);
}

TEST_F(NetTest, AnswerForAGoneOwnerIsDropped) {
    int calls = 0;
    {
        RequestQueue queue;
        queue.setFinishHandler([&](HttpRequest&) { ++calls; });
        queue.setFailHandler([&](HttpRequest&) { ++calls; });
        auto r = HttpRequest::make(server_.url("/echo"));
        r->setFinishedHandler([&](HttpRequest&) { ++calls; });
        queue.add(r);
        // Leaving the block destroys the queue and the request while the answer is still waiting
        // on the loop, so its delivery finds no owner.
        ASSERT_TRUE(untilAnsweredUndelivered());
    }
    auto standalone = HttpRequest::make(server_.url("/echo"));
    standalone->setFinishedHandler([&](HttpRequest&) { ++calls; });
    standalone->start();
    ASSERT_TRUE(untilAnsweredUndelivered());
    standalone.reset();
    ASSERT_TRUE(drained());
    EXPECT_EQ(calls, 0);
    // Both requests did reach the server, so the zero above comes from dropped answers and not
    // from requests that were never sent.
    EXPECT_EQ(server_.count("/echo"), 2);
}

TEST_F(NetTest, QueueRunsFourAtOnceAndCancelsByPredicate) {
    RequestQueue queue(4);
    std::vector<std::string> finished, failed;
    queue.setFinishHandler(
        [&](HttpRequest& r) { finished.push_back(*kit::stringAt(r.userInfo(), "protocol")); });
    queue.setFailHandler([&](HttpRequest& r) {
        failed.push_back(*kit::stringAt(r.userInfo(), "protocol") + ":" + r.error().description);
    });
    // Its address serves as the identity that the second predicate looks for; the value 7 plays no
    // part.
    auto marker = std::make_shared<int>(7);
    for (int i = 0; i < 5; ++i) {
        auto r = HttpRequest::make(server_.url("/hold"));
        r->setTag(1);
        r->setUserInfo({{"protocol", i == 1 ? "getPlayUrl" : "n" + std::to_string(i)}});
        // Only the fifth request carries the marker, and with four slots it is the one left
        // waiting.
        if (i == 4) r->userInfo()["delegate"] = marker;
        queue.add(r);
    }
    EXPECT_EQ(queue.runningCount(), 4);
    EXPECT_EQ(queue.waitingCount(), 1);
    ASSERT_TRUE(until([&] { return server_.inHold() == 4; }));
    EXPECT_EQ(server_.count("/hold"), 4); // the fifth waits

    // By name while running; by object identity while waiting (no callback at all).
    queue.cancelIf(
        [](const HttpRequest& r) { return kit::stringAt(r.userInfo(), "protocol") == "getPlayUrl"; });
    queue.clearHandlersAndCancelIf([&](const HttpRequest& r) {
        auto* v = kit::find(r.userInfo(), "delegate");
        return v && v->object() && v->object()->identity() == marker.get();
    });
    ASSERT_TRUE(until([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed[0], std::string("getPlayUrl:") + HttpRequest::kCancelledDescription);
    server_.openGate();
    ASSERT_TRUE(until([&] { return finished.size() == 3; }));
    ASSERT_TRUE(drained());
    // The held requests finish in whatever order the server threads wake, so the names are sorted
    // before comparing.
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<std::string>{"n0", "n2", "n3"}));
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_EQ(server_.count("/hold"), 4); // the detached waiting one never went out
    EXPECT_TRUE(queue.requests().empty());
}

TEST_F(NetTest, QueueStartsTheWaitingOneWhenASlotFrees) {
    RequestQueue queue(4);
    int done = 0;
    queue.setFinishHandler([&](HttpRequest&) { ++done; });
    for (int i = 0; i < 5; ++i)
        queue.add(HttpRequest::make(server_.url("/hold")));
    ASSERT_TRUE(until([&] { return server_.inHold() == 4; }));
    server_.releaseOne();
    // Both halves are needed: inHold() is already 4 before the release, and done == 1 alone
    // doesn't show that the fifth request has taken the free slot.
    ASSERT_TRUE(until([&] { return done == 1 && server_.inHold() == 4; }));
    EXPECT_EQ(server_.count("/hold"), 5);
    EXPECT_EQ(queue.waitingCount(), 0);
    server_.openGate();
    ASSERT_TRUE(until([&] { return done == 5; }));
}

TEST_F(NetTest, CookiesGoWithTheNextRequestUntilCleared) {
    auto store = kit::CookieStore::shared();
    store->setPersistentPath(path("Library/Cookies/cookies.txt"));
    // Returns a string, so it uses EXPECT_TRUE: the ASSERT macros need a function returning void.
    // The request is declared after out and is therefore destroyed first, while its handlers'
    // reference is still valid.
    auto fetch = [&](const std::string& p) {
        Outcome out;
        auto r = watched(server_.url(p), out);
        r->start();
        EXPECT_TRUE(until([&] { return out.total() == 1; }));
        return r->responseString();
    };
    fetch("/cookie/set");
    EXPECT_EQ(fetch("/cookie/echo"), "sid=abc123");
    ASSERT_EQ(store->cookiesForHost("127.0.0.1").size(), 1u);
    // The cookie file must be readable and writable by its owner and nobody else.
    EXPECT_EQ(std::filesystem::status(path("Library/Cookies/cookies.txt")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A fresh store reads the saved cookie back.
    kit::setShared<kit::CookieStore>(std::make_shared<kit::CookieStore>());
    kit::CookieStore::shared()->setPersistentPath(path("Library/Cookies/cookies.txt"));
    EXPECT_EQ(fetch("/cookie/echo"), "sid=abc123");

    kit::CookieStore::shared()->clear();
    EXPECT_EQ(fetch("/cookie/echo"), "");
    EXPECT_TRUE(kit::CookieStore::shared()->cookies().empty());
}

} // namespace
} // namespace kit_net_test
