/*
 * Tests the development server mostly from outside, over real HTTP on the loopback address. The
 * fixture starts a server with a fixed seed and signing text, gives it one API handler and
 * connects a client to the port it got. A typical test sends a signed request, optionally after
 * setting a fault, then checks the answer and often the server's own request log. The media tests
 * also open the clip files on disk and compare them with what was promised or sent. Tests of the
 * signature, catalogue, settings and start-up need no fixture and make what they use themselves.
 */
#include "devserver/Catalogue.h"
#include "devserver/Envelope.h"
#include "devserver/Media.h"
#include "devserver/MediaLibrary.h"
#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Crypto.h"
#include "kit/base/Json.h"
#include "kit/base/Url.h"

#include "tests/support/Mp4Boxes.h"
#include "tests/support/TestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The model is read back from the request log in the first test, which shows that this half of the
// envelope is decoded too.
kit::Dictionary clientInfo() {
    kit::Dictionary info;
    info["model"] = "iPad";
    info["os"] = "ios";
    info["version"] = "120";
    return info;
}

// The envelope written out by hand, as the app builds it, so the server is checked against
// the algorithm and not against itself.
std::string target(std::string_view path, const kit::Dictionary& params, const std::string& signature) {
    // A copy, so callers can reuse their parameters unsigned. The signature travels inside the
    // json object, next to the values it covers.
    kit::Dictionary withSignature = params;
    withSignature["signature"] = signature;
    return std::string(path) +
           "?client_info=" + kit::url::encodeComponent(kit::json::write(kit::Value(clientInfo()))) +
           "&json=" + kit::url::encodeComponent(kit::json::write(kit::Value(withSignature)));
}

// The numbers are strings here as well. topVideosSignature spells out these same values, so the
// two must be changed together.
kit::Dictionary topVideos() {
    kit::Dictionary p;
    p["type"] = "get_top_videos";
    p["app_type"] = "ipad";
    p["start"] = "0";
    p["num"] = "10";
    return p;
}

// Hashes the values in the order of their keys, app_type, num, start, type, followed by the
// signing text. The keys themselves are not part of the hash.
std::string topVideosSignature() {
    return kit::md5Hex(std::string("ipad") + "10" + "0" + "get_top_videos" + kit_test::kSigning);
}

// The tests take a number under "num" as the mark of a normal reply. A missing num and one sent as
// text both count as failure.
bool hasNumericNum(const kit::Value& v) {
    const kit::Value* num = v.find("num");
    return num && num->isNumber();
}

// gtest constructs the fixture anew for each test, so faults, routes, log entries and catalogue
// edits do not carry over to the next one.
class DevserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.handle("get_top_videos", [this](const devserver::ApiRequest& r) {
            auto& c = r.server.catalogue();
            std::vector<const devserver::MV*> list;
            for (const auto& id : c.findChart("all")->flvids)
                list.push_back(c.findMV(id));
            // Keeps the first num videos of the chart, 10 when the request names none. The chart
            // must hold at least that many, because resize would fill a shorter list with null
            // pointers.
            list.resize(std::size_t(std::stoi(r.param("num").value_or("10"))));
            return devserver::okReply(c.videosJson(list, server.baseUrl()));
        });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an unset
        // client.
        ASSERT_TRUE(server.start(0));
        client = kit_test::testClient(server.port());
    }

    // The result is empty when no complete answer arrived. Most tests assert it before reading on,
    // while the fault tests use it to recognise a broken connection.
    httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
        return client->Get(path, headers);
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    devserver::Server server{{.seed = 7, .signingText = kit_test::kSigning}};
    std::unique_ptr<httplib::Client> client;
};

TEST_F(DevserverTest, CorrectlySignedRequestIsAnsweredWithNumericNum) {
    auto res = get(target("/api/api.mv.php", topVideos(), topVideosSignature()));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    kit::Value reply = kit_test::parseBody(res->body);
    EXPECT_TRUE(hasNumericNum(reply)) << res->body;
    ASSERT_TRUE(reply.find("data") && reply.find("data")->isArray());
    EXPECT_EQ(reply.find("data")->count(), 10u);
    const kit::Value& first = *reply.find("data")->at(0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom is used for bodies and status lines below.
    EXPECT_EQ(first.find("pic")->string()->rfind(server.baseUrl() + "/pic/", 0), 0u);

    // The reply alone would not show how the signature was judged; the log entry does, and it
    // holds the decoded parameters and client info as well.
    auto log = server.requestsOfType("get_top_videos");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].signatureValid);
    EXPECT_EQ(log[0].param("start"), "0");
    EXPECT_EQ(kit::stringAt(*log[0].clientInfo, "model"), "iPad");
}

// The codes tell the stages apart: -1 for an envelope that cannot be read, -2 for a missing or
// wrong signature, -3 for a type nobody handles.
TEST_F(DevserverTest, EnvelopeRefusalsCarryNoNum) {
    kit::Dictionary tampered = topVideos();
    // Sent with the signature made for num 10, so the hash no longer fits the values.
    tampered["num"] = "11";
    kit::Dictionary unknown = topVideos();
    // This one is signed properly through signedTarget, so its refusal must come from the type and
    // not from the signature.
    unknown["type"] = "no_such_request";
    struct Case {
        const char* name;
        std::string target;
        std::int64_t code;
    } cases[] = {
        {"tampered value", target("/api/api.mv.php", tampered, topVideosSignature()), -2},
        {"wrong signing text",
         target("/api/api.mv.php", topVideos(), kit::md5Hex("ipad100get_top_videosother")), -2},
        {"no signature",
         "/api/api.mv.php?client_info=%7B%7D&json=" +
             kit::url::encodeComponent(kit::json::write(kit::Value(topVideos()))),
         -2},
        {"json missing", "/api/api.mv.php?client_info=%7B%7D", -1},
        {"json not an object", "/api/api.mv.php?client_info=%7B%7D&json=%5B1%5D", -1},
        {"client_info missing",
         target("/api/api.mv.php", topVideos(), topVideosSignature()).substr(0, 16) +
             "?json=" + kit::url::encodeComponent(kit::json::write(kit::Value(topVideos()))),
         -1},
        {"unknown type", devserver::signedTarget("/api/api.mv.php", unknown, clientInfo(), kit_test::kSigning), -3},
    };
    for (const auto& c : cases) {
        auto res = get(c.target);
        ASSERT_TRUE(res) << c.name;
        kit::Value reply = kit_test::parseBody(res->body);
        EXPECT_FALSE(reply.find("num")) << c.name << ": " << res->body;
        ASSERT_TRUE(reply.find("error")) << c.name << ": " << res->body;
        EXPECT_EQ(reply.find("error")->find("code")->integerValue(), c.code) << c.name;
    }
    // Entry 0 is the tampered request, the first case in the table: refused requests are logged
    // too, marked as not valid.
    EXPECT_FALSE(server.requests().at(0).signatureValid);
}

TEST(DevserverSignature, FollowsTheClientAlgorithm) {
    kit::Dictionary p;
    p["type"] = "x";
    p["b_null"] = kit::Value::null(); // written as null, contributes nothing
    p["a_number"] = 5;                // contributes "5"
    p["B_upper"] = "U";               // upper case sorts before "_" and lower case
    p["signature"] = "old";           // replaced, never signed
    // In key order: B_upper gives "U", a_number "5", b_null nothing, signature is left out, type
    // gives "x", and the salt ends it.
    EXPECT_EQ(devserver::signatureFor(p, "salt"), kit::md5Hex("U5xsalt"));
}

// The test registers no handler for this type, so the server answers it by itself. The two
// requests differ only in the signing text, which leaves the signature as the sole reason for the
// second refusal.
TEST_F(DevserverTest, SwitchesPathIsSignedToo) {
    kit::Dictionary p;
    p["type"] = "get_switchs";
    p["product_type"] = "zoridi_vori";
    auto good = get(devserver::signedTarget("/api/api.client_public.php", p, clientInfo(), kit_test::kSigning));
    ASSERT_TRUE(good);
    kit::Value reply = kit_test::parseBody(good->body);
    EXPECT_TRUE(hasNumericNum(reply));
    EXPECT_EQ(kit::stringAt(*reply.find("data")->dictionary(), "switch_reccommend"), "1");
    auto bad = get(devserver::signedTarget("/api/api.client_public.php", p, clientInfo(), "wrong"));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(kit_test::parseBody(bad->body).find("num"));
}

// Runs each fault twice, once bound to the request type and once to the path, so 9 cases make 18
// requests with the same signed target.
TEST_F(DevserverTest, FaultScriptShapesTheAnswer) {
    const std::string ok = target("/api/api.mv.php", topVideos(), topVideosSignature());
    enum class Expect { Html, NotJson, NoNum, Normal, Broken, Body };
    struct Case {
        const char* name;
        devserver::Fault fault;
        // The 0 of the reset case is never compared, as that round ends before the status check.
        int status;
        Expect expect;
    } cases[] = {
        {"html page", devserver::Fault::htmlPage(), 502, Expect::Html},
        {"html page 500", devserver::Fault::htmlPage(500), 500, Expect::Html},
        {"not json", devserver::Fault::notJson(), 200, Expect::NotJson},
        {"missing num", devserver::Fault::missingNum(), 200, Expect::NoNum},
        {"status keeps body", devserver::Fault::httpStatus(500), 500, Expect::Normal},
        {"status with body", devserver::Fault::httpStatus(404, "gone"), 404, Expect::Body},
        {"delay", devserver::Fault::delay(0.01), 200, Expect::Normal},
        {"slow body", devserver::Fault::slowBody(0.001, 512), 200, Expect::Normal},
        {"reset mid-body", devserver::Fault::reset(), 0, Expect::Broken},
    };
    for (const auto& c : cases) {
        for (bool byType : {true, false}) {
            // Needed between rounds: a fault for the type takes precedence over one for the path,
            // so a leftover from the type round would hide the path round's own.
            server.clearFaults();
            if (byType)
                server.setFaultForType("get_top_videos", c.fault);
            else
                server.setFaultForPath("/api/api.mv.php", c.fault);
            auto res = get(ok);
            std::string label = std::string(c.name) + (byType ? " (type)" : " (path)");
            // A reset yields no answer at all, so there is no status or body to check and the
            // round stops here.
            if (c.expect == Expect::Broken) {
                EXPECT_FALSE(res) << label;
                continue;
            }
            ASSERT_TRUE(res) << label;
            EXPECT_EQ(res->status, c.status) << label;
            kit::Value reply = kit_test::parseBody(res->body);
            switch (c.expect) {
            case Expect::Html:
                EXPECT_EQ(res->body.rfind("<html>", 0), 0u) << label;
                break;
            case Expect::NotJson:
                EXPECT_FALSE(kit::json::parse(res->body)) << label;
                break;
            case Expect::NoNum:
                EXPECT_FALSE(reply.find("num")) << label;
                EXPECT_TRUE(reply.find("data")) << label;
                break;
            // A delay, a slow body and a bare status leave the handler's body alone, so even the
            // 500 answer still carries its num. The message is cut to 80 characters to keep a
            // failure readable.
            case Expect::Normal:
                EXPECT_TRUE(hasNumericNum(reply)) << label << ": " << res->body.substr(0, 80);
                break;
            case Expect::Body:
                EXPECT_EQ(res->body, "gone") << label;
                break;
            // Already dealt with before the switch; listed so that the switch names each value of
            // the enum.
            case Expect::Broken:
                break;
            }
            EXPECT_EQ(server.requests().back().fault, c.fault.name()) << label;
        }
    }
}

TEST_F(DevserverTest, TypeFaultWinsAndOnceWearsOff) {
    const std::string ok = target("/api/api.mv.php", topVideos(), topVideosSignature());
    server.setFaultForPath("/api/api.mv.php", devserver::Fault::notJson());
    // Both faults now match the same request, and only the one for the type is limited to a single
    // use.
    server.setFaultForType("get_top_videos", devserver::Fault::htmlPage().once());
    // Each get can use up a fault, so the order matters: the first call must meet the type's page,
    // the second the path's fault.
    EXPECT_EQ(get(ok)->body.rfind("<html>", 0), 0u);
    EXPECT_FALSE(kit::json::parse(get(ok)->body)); // the path's fault, now the type's is used up
    server.clearFaults();
    EXPECT_TRUE(hasNumericNum(kit_test::parseBody(get(ok)->body)));
}

TEST_F(DevserverTest, ControlEndpointSetsFaultsAndReadsTheLog) {
    const std::string ok = target("/api/api.mv.php", topVideos(), topVideosSignature());
    auto set =
        client->Post("/__control/fault", R"({"type": "get_top_videos", "kind": "status", "status": 503})",
                     "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    // The fault posted as JSON acts like one set from code, and this is the only API request made
    // before the log is read.
    EXPECT_EQ(get(ok)->status, 503);
    // An unknown kind is refused and leaves no entry in the log checked below.
    EXPECT_EQ(
        client->Post("/__control/fault", R"({"kind": "bogus", "path": "/"})", "application/json")->status,
        400);
    auto log = get("/__control/log");
    ASSERT_TRUE(log);
    kit::Value entries = kit_test::parseBody(log->body);
    ASSERT_TRUE(entries.isArray());
    ASSERT_EQ(entries.count(), 1u); // control requests are not logged
    EXPECT_EQ(kit::stringAt(*entries.at(0)->dictionary(), "type"), "get_top_videos");
    EXPECT_EQ(kit::stringAt(*entries.at(0)->dictionary(), "fault"), "status");
    client->Post("/__control/clear-faults", "", "application/json");
    EXPECT_EQ(get(ok)->status, 200);
}

// What the server answers to `request` written as is on a fresh connection (which it closes
// after one answer).
std::string rawExchange(int port, const std::string& request) {
    // Talks to the socket directly so that the request goes out exactly as written, without
    // headers that an HTTP client would add.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // A failed connect or a short send leaves the answer empty, which the callers' "begins with"
    // checks then report as a failure.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
        char buffer[4096];
        // An answer may arrive in several pieces, so reading goes on until recv returns 0 at the
        // server's close, or a negative value on an error. On a connection kept open this loop
        // would wait for more.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

TEST_F(DevserverTest, ControlTakesWholeRepliesAsFaultBodiesAndEmptyPostsWithoutALength) {
    // A whole page of replies, sent the way command-line tools send by default (as a form).
    kit::Dictionary page;
    page["num"] = 200;
    kit::Array list;
    // 200 strings of 200 characters make 40,000 bytes before quotes and commas, which is above the
    // 38 * 1024 = 38,912 asserted below.
    for (int i = 0; i < 200; ++i)
        list.push_back(kit::Value(std::string(200, char('a' + i % 26))));
    page["list"] = std::move(list);
    const std::string reply = kit::json::write(kit::Value(page));
    ASSERT_GT(reply.size(), 38u * 1024);
    kit::Dictionary fault{{"path", kit::Value("/api/big")},
                          {"kind", kit::Value("status")},
                          {"status", kit::Value(200)},
                          {"body", kit::Value(reply)}};
    auto set = client->Post("/__control/fault", kit::json::write(kit::Value(fault)),
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200) << set->body;
    // The test registers nothing under this path, so the status and body come from the fault
    // alone.
    auto big = get("/api/big");
    ASSERT_TRUE(big);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of 40,000
    // bytes.
    EXPECT_TRUE(big->body == reply) << big->body.size() << " bytes came back";

    // A control POST that sets nothing needs no body, nor a length.
    for (const char* what : {"clear-faults", "clear-log"}) {
        const std::string answer = rawExchange(server.port(), std::string("POST /__control/") + what +
                                                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << what << ": " << answer;
    }
    EXPECT_FALSE(get("/api/big")->body == reply); // the fault is gone
    // A fault still needs its description.
    EXPECT_EQ(rawExchange(server.port(), "POST /__control/fault HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                  .rfind("HTTP/1.1 400", 0),
              0u);
}

TEST_F(DevserverTest, RoutesSeeFormsQueriesAndWildcards) {
    server.route("POST", "/t-signin2", [](const devserver::Request& r) {
        kit::Value v = kit::Dictionary{};
        v["code"] = r.formValue("e") == "a@b.c" ? 1 : -1004;
        return devserver::Reply::json(v);
    });
    // The wildcard is what follows "/site/", further slashes included, so "/site/mv/1.html" gives
    // "mv/1.html". Without a q in the query the page shows "-".
    server.route("GET", "/site/*", [](const devserver::Request& r) {
        return devserver::Reply::text("page " + r.wildcard + " " + r.queryValue("q").value_or("-"));
    });
    auto login = client->Post("/t-signin2", "e=a%40b.c&p=x+y", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(kit_test::parseBody(login->body).find("code")->integerValue(), 1);
    // The log can be asked for one path, and its entries decode form fields as the route does: the
    // plus sign in "x+y" becomes a space.
    EXPECT_EQ(server.requests("/t-signin2").at(0).formValue("p"), "x y");
    // The three escaped bytes are the UTF-8 form of the character expected in the page.
    auto page = get("/site/mv/1.html?q=%E4%B8%AD");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "page mv/1.html 中");
    EXPECT_EQ(get("/nowhere")->status, 404);
}

// A short MV, so its clips are made in a moment.
std::string shortMV(devserver::Server& server, std::int64_t durationMs = 2500) {
    std::string flvid;
    server.withCatalogue([&](devserver::Catalogue& c) {
        // Callers do this before asking for any clip, so that the clip is made with the short
        // duration.
        c.mvs.at(3).durationMs = durationMs;
        flvid = c.mvs.at(3).flvid;
    });
    return flvid;
}

// Reads in binary mode so that no byte is changed. A file that cannot be opened gives an empty
// string and no error, so callers have to compare the size or the content.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a player learns from a clip's index: its running time, its video samples with the
// (1-based) ones it can start decoding at, and how many runs of equal frame lengths they make.
struct ClipIndex {
    double seconds = 0;
    std::uint32_t videoSamples = 0;
    std::vector<std::uint32_t> keyframes;
    std::uint32_t frameLengthRuns = 0;
};

// Walks the MP4 box tree. The offsets count from the end of each box's header and so include the 4
// bytes of version and flags that these boxes begin with.
ClipIndex indexOf(std::string_view clip) {
    using namespace test_support::mp4;
    ClipIndex index;
    const std::string_view moov = box(clip, {"moov"});
    const std::string_view mvhd = box(moov, {"mvhd"});
    // In a version 0 mvhd the time scale is at 12 and the duration, in units of that scale, at 16.
    // A scale of 0 leaves the time at 0 and avoids the division.
    if (const std::uint32_t scale = bigEndian32(mvhd, 12)) index.seconds = double(bigEndian32(mvhd, 16)) / scale;
    for (std::string_view trak : boxes(moov, "trak")) {
        // The handler type tells the tracks apart; a sound track must not overwrite the counts
        // taken from the video track.
        if (box(trak, {"mdia", "hdlr"}).substr(8, 4) != "vide") continue;
        const std::string_view stbl = box(trak, {"mdia", "minf", "stbl"});
        index.videoSamples = bigEndian32(box(stbl, {"stsz"}), 8);
        // stts stores one entry for each run of samples with the same length, so a count of 1
        // means a steady frame rate.
        index.frameLengthRuns = bigEndian32(box(stbl, {"stts"}), 4);
        const std::string_view stss = box(stbl, {"stss"});
        // The count is at 4 and the 4-byte sample numbers start at 8, so the second one is read at
        // 12.
        for (std::uint32_t i = 0; i < bigEndian32(stss, 4); ++i)
            index.keyframes.push_back(bigEndian32(stss, 8 + 4 * std::size_t(i)));
    }
    return index;
}

TEST_F(DevserverTest, MediaAreRealClipsWhoseSizesTheLookupKnows) {
    const std::string flvid = shortMV(server, 9500);
    auto lookup = get("/mobile/" + flvid + "/?src=3gapi");
    ASSERT_TRUE(lookup);
    const kit::Value reply = kit_test::parseBody(lookup->body);
    const kit::Value* files = reply.find("info") ? reply.find("info")->find("rfiles") : nullptr;
    ASSERT_TRUE(files && files->isArray()) << lookup->body;
    // A set drops repeats, so two qualities with clips of the same size would show up as a smaller
    // count at the end.
    std::set<std::int64_t> sizes;
    for (const kit::Value& f : *files->array()) {
        const std::string quality = *f.find("type")->string();
        // The lookup names a size before any clip has been downloaded, and the file on disk must
        // then match it to the byte.
        const std::int64_t promised = f.find("filesize")->integerValue();
        EXPECT_EQ(*f.find("url")->string(),
                  server.baseUrl() + devserver::Catalogue::mediaPath(flvid, quality));
        auto path = server.mediaFile(flvid, quality);
        ASSERT_TRUE(path) << quality;
        const std::string bytes = fileBytes(*path);
        EXPECT_EQ(std::int64_t(bytes.size()), promised) << quality;
        // A box begins with its 4-byte size, so its type is found at bytes 4 to 7.
        EXPECT_EQ(bytes.substr(4, 4), "ftyp") << quality;
        // The index comes first, so a player can start before the end has arrived, and the
        // media data last, so a player reading the boxes never seeks to the end first.
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << quality;
        EXPECT_EQ(test_support::mp4::lastBoxType(bytes), "mdat") << quality;
        EXPECT_LE(test_support::mp4::sampleSpan(bytes).end, bytes.size()) << quality;
        EXPECT_NE(bytes.find("avc1"), std::string::npos) << quality;
        EXPECT_NE(bytes.find("mp4a"), std::string::npos) << quality;
        // The MV's own running time at one steady frame rate, and a keyframe every two seconds
        // from the first frame on, so a player starts or switches quality on a whole picture.
        const ClipIndex index = indexOf(bytes);
        // The tolerance of 0.1 seconds is a little more than one frame at the 12 frames a second
        // expected below.
        EXPECT_NEAR(index.seconds, 9.5, 0.1) << quality;
        // 114 frames in 9.5 seconds are 12 a second. Two seconds are then 24 frames, which puts
        // the keyframes at 1, 25, 49, 73 and 97.
        EXPECT_EQ(index.videoSamples, 114u) << quality;
        EXPECT_EQ(index.frameLengthRuns, 1u) << quality;
        EXPECT_EQ(index.keyframes, (std::vector<std::uint32_t>{1, 25, 49, 73, 97})) << quality;
        // x264 records its settings in the stream: block edges are smoothed (without it, moving
        // things smear into blocks).
        EXPECT_NE(bytes.find("deblock=1"), std::string::npos) << quality;
        sizes.insert(promised);
    }
    EXPECT_EQ(sizes.size(), 3u); // one size per quality
}

TEST_F(DevserverTest, MediaHonoursByteRanges) {
    const std::string flvid = shortMV(server);
    const std::string path = devserver::Catalogue::mediaPath(flvid, "qvga");
    auto whole = get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    // The file itself serves as the reference, so the whole download and each slice are checked
    // against bytes that did not pass through HTTP.
    const std::string bytes = fileBytes(*server.mediaFile(flvid, "qvga"));
    const std::size_t size = bytes.size();
    EXPECT_EQ(whole->body, bytes);
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");

    struct Case {
        std::string range;
        int status;
        // Both ends are inclusive, as in the header: 100-199 is 199 - 100 + 1 = 100 bytes. An open
        // end, or one past the file, stops at size - 1, and "-50" counts back from the end. A
        // start equal to size is the first that cannot be met; its 0, 0 is not read.
        std::size_t first, last;
    } cases[] = {
        {"bytes=100-199", 206, 100, 199},
        {"bytes=1000-", 206, 1000, size - 1},
        {"bytes=-50", 206, size - 50, size - 1},
        {"bytes=10-" + std::to_string(size + 99), 206, 10, size - 1},
        {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
    };
    for (const auto& c : cases) {
        auto res = get(path, {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(res->body, bytes.substr(c.first, c.last - c.first + 1)) << c.range;
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                                  std::to_string(c.last) + "/" +
                                                                  std::to_string(size))
                << c.range;
        } else {
            // With no range to name, the header has a star in its place but still tells the full
            // size.
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */" + std::to_string(size));
        }
    }
    EXPECT_EQ(get(devserver::Catalogue::mediaPath("999", "qvga"))->status, 404);
    EXPECT_EQ(get(devserver::Catalogue::mediaPath(flvid, "normal"))->status, 404);
}

TEST_F(DevserverTest, ResetCutsAMediaDownloadMidBodyOrAtAFixedByte) {
    const std::string flvid = shortMV(server);
    const std::string path = devserver::Catalogue::mediaPath(flvid, "qvga");
    const std::size_t size = fileBytes(*server.mediaFile(flvid, "qvga")).size();
    // Counts bytes as they come in, because the failed result has no body to measure. Each
    // download made through it is expected to break, hence the check inside; returning true tells
    // httplib to go on.
    auto receive = [&](httplib::Headers headers) {
        std::size_t received = 0;
        auto res = client->Get(path, headers, [&](const char*, std::size_t n) {
            received += n;
            return true;
        });
        EXPECT_FALSE(res);
        return received;
    };
    server.setFaultForPath(path, devserver::Fault::reset());
    const std::size_t half = receive({});
    // Only the bounds are checked: some bytes arrive, but not all of them.
    EXPECT_GT(half, 0u);
    EXPECT_LT(half, size);
    // A server dying at byte 5000: every answer stops there, whatever range it was asked for.
    server.setFaultForPath(path, devserver::Fault::resetAt(5000));
    // The limit is a position in the file and not an amount sent: from 0 it leaves 5000 bytes,
    // from 1000 it leaves 5000 - 1000 = 4000, and a range starting at 6000 lies wholly behind it.
    EXPECT_EQ(receive({}), 5000u);
    EXPECT_EQ(receive({{"Range", "bytes=1000-"}}), 4000u);
    EXPECT_EQ(receive({{"Range", "bytes=6000-"}}), 0u);
}

TEST_F(DevserverTest, AHeldBodyStopsAtEachPointUntilItsRelease) {
    const std::string flvid = shortMV(server);
    const std::string path = devserver::Catalogue::mediaPath(flvid, "qvga");
    const std::size_t size = fileBytes(*server.mediaFile(flvid, "qvga")).size();
    // The clip must be longer than the last hold point, or the body would end before reaching it.
    ASSERT_GT(size, 9000u);
    // after(1) lets one answer through untouched, so the hold applies from the second request on.
    server.setFaultForPath(path, devserver::Fault::holdBodyAt({5000, 9000}).after(1));
    EXPECT_EQ(get(path)->body.size(), size) << "the first answer passes";

    // Guards received, which the reader thread writes while the test thread waits on it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t received = 0;
    // A held download blocks its caller, so it needs a thread of its own while this one checks and
    // releases.
    std::thread reader([&] {
        client->Get(path, [&](const char*, std::size_t n) {
            std::lock_guard lock(mutex);
            received += n;
            arrived.notify_all();
            return true;
        });
    });
    // Waits for the bytes to reach `count`; the limit only guards against a hang.
    auto reaches = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        // The wait ends at count or beyond, and the comparison then rejects a body that ran past
        // its hold point. Both happen under the lock, so they see the same number.
        return arrived.wait_for(lock, kit::testing::hangLimit(), [&] { return received >= count; }) &&
               received == count;
    };
    // These checks must not be ASSERTs: returning before the join would destroy a running
    // std::thread, which ends the whole program.
    EXPECT_TRUE(reaches(5000));
    EXPECT_EQ(server.heldRequestCount(), 1u);
    // Each release carries the body to its next stop: from 5000 to 9000 here, and to the end with
    // the second one.
    server.releaseAnswers();
    EXPECT_TRUE(reaches(9000));
    server.releaseAnswers();
    // After the join no other thread touches received, so the last check can read it without the
    // lock.
    reader.join();
    EXPECT_EQ(received, size);
}

// The app replaces or changes its settings on its own thread while the server answers on its
// threads: the server keeps the copy it was made with.
TEST(DevserverSettings, StayAsTheServerWasMadeWithWhileTheAppsChange) {
    // The settings are global to the process, so they are saved here and put back once both
    // answers are in, for the sake of other tests.
    const kit::Config appSettings = kit::Config::current();
    kit::Config made = appSettings;
    made.root()["push_key"] = "key-when-made";
    // Has to come before the server is constructed, as that is when the server takes its copy.
    kit::Config::setCurrent(made);
    devserver::Server server;
    ASSERT_TRUE(server.start(0));
    kit::Config replaced = made;
    replaced.root()["push_key"] = "key-replaced";
    kit::Config::setCurrent(replaced);
    auto client = kit_test::testClient(server.port());
    // Gives -1 when there is no answer or no code in it. That matches neither expected value, so a
    // failed request cannot pass for a result.
    auto code = [&](const char* key) {
        auto res = client->Get(std::string("/api/api.mqtt.php?type=add_target&target=t1&key=") + key);
        const kit::Value reply = res ? kit_test::parseBody(res->body) : kit::Value();
        const kit::Value* error = reply.find("error");
        const kit::Value* c = error ? error->find("code") : nullptr;
        return c ? c->integer().value_or(-1) : -1;
    };
    // Both requests go out while the replaced settings are still in force. The old key being
    // accepted with 0 and the new one answered with 5 shows that the server does not look at them.
    const int whenMade = code("key-when-made"), afterReplacing = code("key-replaced");
    kit::Config::setCurrent(appSettings);
    EXPECT_EQ(whenMade, 0);
    EXPECT_EQ(afterReplacing, 5);
    EXPECT_EQ(server.settings().text("push_key"), "key-when-made");
}

TEST_F(DevserverTest, PicturesAreDrawnPngs) {
    const std::string flvid = server.catalogue().mvs.at(0).flvid;
    auto res = get(devserver::Catalogue::picturePath(flvid, devserver::PictureSize::Middle));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    // The fixed 8-byte signature that starts a PNG file; the content type alone would not prove
    // that a picture was sent.
    EXPECT_EQ(res->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Drawing depends on the arguments only: the same id, text and size must give the same bytes
    // twice.
    EXPECT_EQ(devserver::drawPicture(flvid, "t", 40, 30), devserver::drawPicture(flvid, "t", 40, 30));
    EXPECT_EQ(get("/pic/.png")->status, 404);
}

TEST(DevserverCatalogue, SameSeedSameCatalogue) {
    auto a = devserver::Catalogue::generate(42);
    auto b = devserver::Catalogue::generate(42);
    auto other = devserver::Catalogue::generate(43);
    ASSERT_GE(a.mvs.size(), 300u);
    // Renders the whole catalogue as JSON with a fixed base address, so one string comparison
    // covers every video at once.
    auto all = [](const devserver::Catalogue& c) {
        std::vector<const devserver::MV*> list;
        for (const auto& mv : c.mvs)
            list.push_back(&mv);
        return kit::json::write(c.videosJson(list, "http://h"));
    };
    EXPECT_EQ(all(a), all(b));
    EXPECT_NE(all(a), all(other));

    std::set<std::string> ids;
    for (const auto& mv : a.mvs) {
        // insert reports false for an id already in the set, which exposes a duplicate.
        EXPECT_TRUE(ids.insert(mv.flvid).second) << mv.flvid;
        EXPECT_EQ(mv.flvid.find_first_not_of("0123456789"), std::string::npos);
        // Each id a video refers to must lead to an existing entry, so the lookups in this loop
        // fail on a dangling one.
        EXPECT_TRUE(a.findArtist(mv.artistId));
        EXPECT_TRUE(devserver::Catalogue::findCategory(a.areas, mv.areaId));
        EXPECT_TRUE(devserver::Catalogue::findCategory(a.styles, mv.styleId));
        EXPECT_TRUE(devserver::Catalogue::findCategory(a.languages, mv.languageId));
        EXPECT_GT(mv.durationMs, 0);
    }
    const auto* chart = a.findChart("all");
    ASSERT_TRUE(chart);
    ASSERT_FALSE(chart->flvids.empty());
    // Starts at 1 and compares neighbours: the chart runs from most to least played, and equal
    // counts may stand next to each other.
    for (std::size_t i = 1; i < chart->flvids.size(); ++i)
        EXPECT_GE(a.findMV(chart->flvids[i - 1])->times, a.findMV(chart->flvids[i])->times);
    // Fatal, because the next line reads the first user.
    ASSERT_FALSE(a.users.empty());
    EXPECT_EQ(a.users[0].userHex.size(), 32u);
}

TEST(DevserverStart, RefusesANonLoopbackHost) {
    devserver::Server s({.host = "0.0.0.0", .signingText = "x"});
    EXPECT_FALSE(s.start(0));
}

} // namespace
