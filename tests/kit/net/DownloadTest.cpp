/*
 * Drives file downloads against the loopback server and checks what ends up on disk. Each test
 * goes through download(), which wires one request to a Result, then turns the loop until that
 * Result counts an ending. Bytes are expected to collect at temp() and to reach dest() only after
 * a successful ending, so the tests compare both paths. Server settings and leftover temporary
 * files have to be in place before download() is called, because it starts the request at once.
 */
#include "NetFixture.h"

#include "kit/base/FileIO.h"
#include "kit/net/HttpRequest.h"

namespace kit_net_test {
namespace {

using kit::HttpFailure;
using kit::HttpRequest;
namespace fs = std::filesystem;

// A xorshift generator with a fixed seed, so equal lengths give equal bytes in every run. The seed
// must not be zero, since xorshift would then yield zeros for ever.
std::string deterministicBytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x & 0xFF);
    }
    return s;
}

class DownloadTest : public NetTest {
protected:
    struct Result {
        int finished = 0, failed = 0;
        kit::HttpError error;
        std::vector<double> progress;
    };

    // The handlers keep a reference to out, so the Result has to outlive the request. Callers hold
    // the returned pointer while they wait, because a released request no longer reports.
    std::shared_ptr<HttpRequest> download(const std::string& urlPath, Result& out) {
        auto r = HttpRequest::make(server_.url(urlPath));
        r->setDownloadDestinationPath(dest());
        r->setTemporaryFileDownloadPath(temp());
        r->setAllowResumeForFileDownloads(true);
        r->setProgressHandler([&out](double f) { out.progress.push_back(f); });
        r->setFinishedHandler([&out](HttpRequest&) { ++out.finished; });
        r->setFailedHandler([&out](HttpRequest& req) {
            ++out.failed;
            out.error = req.error();
        });
        r->start();
        return r;
    }
    std::string dest() const { return path("DownloadFinished/v1.mp4"); }
    std::string temp() const { return path("DownloadTmp/v1.mp4"); }
    std::string read(const std::string& p) const {
        auto t = kit::readTextFile(p);
        return t ? *t : std::string();
    }
};

TEST_F(DownloadTest, ResetMidBodyThenResumeGivesAByteIdenticalFile) {
    server_.fileBytes = deterministicBytes(300 * 1024 + 17);
    // The first answer promises 307217 bytes and breaks off after 102400. The server clears the
    // setting as it reads it, so the second request is served normally.
    server_.resetAt = 100 * 1024;
    Result first;
    auto r1 = download("/file", first);
    ASSERT_TRUE(until([&] { return first.failed + first.finished == 1; }));
    EXPECT_EQ(first.failed, 1);
    EXPECT_EQ(first.error.kind, HttpFailure::Transport);
    EXPECT_FALSE(fs::exists(dest()));
    const auto partial = fs::file_size(temp());
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, server_.fileBytes.size());

    Result second;
    auto r2 = download("/file", second);
    ASSERT_TRUE(until([&] { return second.failed + second.finished == 1; }));
    EXPECT_EQ(second.finished, 1) << second.error.description;
    EXPECT_EQ(r2->responseStatusCode(), 206);
    EXPECT_EQ(server_.seen().back().header("Range"), "bytes=" + std::to_string(partial) + "-");
    EXPECT_TRUE(read(dest()) == server_.fileBytes);
    EXPECT_FALSE(fs::exists(temp()));
    ASSERT_FALSE(second.progress.empty());
    // Progress of a resumed download must not fall back at any point and has to end at exactly
    // 1.0.
    EXPECT_TRUE(std::is_sorted(second.progress.begin(), second.progress.end()));
    EXPECT_DOUBLE_EQ(second.progress.back(), 1.0);
}

TEST_F(DownloadTest, WholeTemporaryFileLeftBeforeTheMoveCompletes) {
    server_.fileBytes = deterministicBytes(4096);
    fs::create_directories(path("DownloadTmp"));
    ASSERT_TRUE(kit::writeFileAtomically(temp(), server_.fileBytes));
    Result out;
    auto r = download("/file", out);
    ASSERT_TRUE(until([&] { return out.failed + out.finished == 1; }));
    EXPECT_EQ(out.finished, 1) << out.error.description;
    EXPECT_TRUE(read(dest()) == server_.fileBytes);
    EXPECT_EQ(r->responseStatusCode(), 416); // judged complete, not fetched again
}

TEST_F(DownloadTest, ErrorStatusOrHtmlNeverLandsAtTheDestination) {
    for (std::string urlPath : {"/status/404", "/status/500", "/page.html"}) {
        fs::create_directories(path("DownloadTmp"));
        ASSERT_TRUE(kit::writeFileAtomically(temp(), std::string("partial")));
        Result out;
        auto r = download(urlPath, out);
        ASSERT_TRUE(until([&] { return out.failed + out.finished == 1; })) << urlPath;
        EXPECT_EQ(out.failed, 1) << urlPath;
        EXPECT_EQ(out.error.kind, HttpFailure::BadResponse) << urlPath;
        EXPECT_EQ(r->contentType(), "text/html") << urlPath;
        EXPECT_FALSE(r->responseData().empty()) << urlPath; // the page is there for the caller to judge
        EXPECT_FALSE(fs::exists(dest())) << urlPath;
        EXPECT_EQ(read(temp()), "partial") << urlPath; // kept for a later resume
    }
}

TEST_F(DownloadTest, ThreeTimeOutsThenFailure) {
    Result out;
    auto r = download("/stall", out);
    // One first attempt plus three retries makes four rounds. Each waits for its request to reach
    // the server before moving the clock, and failed must still be 0 until the fourth time-out.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(until([&] { return server_.count("/stall") == attempt; }));
        EXPECT_EQ(out.failed, 0);
        loop_->advance(HttpRequest::kDefaultTimeout + 0.5);
    }
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.error.kind, HttpFailure::TimedOut);
    EXPECT_EQ(r->retryCount(), 3);
    EXPECT_FALSE(fs::exists(dest()));
}

} // namespace
} // namespace kit_net_test
