/*
 * Drives ProtocolTools against a local server and checks both what the server receives and what
 * the delegate hears. A request goes out with an info dictionary, and the answer is a
 * protocolFinish or protocolError call that carries those info entries back, so the "protocol"
 * entry pairs an answer with its request. Recorder stores the answers, and tests run the loop
 * until enough have come before they read them. Without network the order differs: the error
 * arrives inside the call itself. Cancelled requests leave no answer at all.
 */
#include "src/protocol/ProtocolTools.h"
#include "src/protocol/Tools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "devserver/Envelope.h"

#include "kit/base/Crypto.h"
#include "kit/base/Json.h"
#include "kit/base/Url.h"
#include "kit/net/Reachability.h"

#include <map>

using kit::Dictionary;
using kit::Value;
using qelu::ProtocolTools;

namespace {

// One answer as the delegate heard it: finished tells protocolFinish from protocolError, and dict
// is a copy that outlives the callback.
struct Call {
    bool finished = false;
    Dictionary dict;
};

// Puts both callbacks in one list in order of arrival, so its size counts answers of either kind
// and a duplicate answer shows up as an extra entry.
class Recorder : public qelu::ProtocolToolsDelegate {
public:
    void protocolFinish(const Dictionary& d) override { calls.push_back({true, d}); }
    void protocolError(const Dictionary& d) override { calls.push_back({false, d}); }
    // Returns the first match, or nullptr when that name has had no answer. The pointer goes into
    // calls, so a later answer may move the vector's storage and leave it dangling; look up after
    // the waiting is over.
    [[nodiscard]] const Call* byProtocol(const std::string& name) const {
        for (const auto& c : calls)
            if (kit::stringAt(c.dict, "protocol") == name) return &c;
        return nullptr;
    }
    std::vector<Call> calls;
};

class ProtocolToolsTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        tools_ = ProtocolTools::sharedProtocolTools();
        recorder_ = std::make_shared<Recorder>();
        tools_->setDelegate(recorder_);
        server_->handle("echo_type", [](const devserver::ApiRequest& r) {
            return devserver::okReply(Value(kit::Array{Value(r.param("type").value_or(""))}), 1);
        });
    }

    static Dictionary params(std::string type) {
        return Dictionary{{"type", std::move(type)}, {"app_type", "ipad"}};
    }
    // The signed request of `type` with "protocol" = name.
    void sendSigned(const std::string& type, const std::string& name) {
        tools_->requestProtocolSignWithParams(params(type), Dictionary{{"protocol", name}});
    }
    // Waits for at least n answers, so a test that must rule out extra ones checks the exact size
    // as well.
    bool waitForCalls(std::size_t n) {
        return until([&] { return recorder_->calls.size() >= n; });
    }

    std::shared_ptr<ProtocolTools> tools_;
    std::shared_ptr<Recorder> recorder_;
};

std::string signingText() {
    return kit::Config::current().text("signing_text");
}

// ---- The envelope

TEST_F(ProtocolToolsTest, SignatureHashesValuesInKeyOrderThenTheSigningText) {
    Dictionary p{{"type", "get_top_videos"}, {"app_type", "ipad"}, {"start", "0"}, {"num", "10"}};
    // Sorted by key the values are app_type "ipad", num "10", start "0" and type "get_top_videos";
    // they are joined without keys or separators, and the signing text comes last.
    EXPECT_EQ(ProtocolTools::signatureForParams(p), kit::md5Hex("ipad100get_top_videos" + signingText()));

    // A null is skipped in the hash but written as null; a number counts in decimal.
    Dictionary q{{"type", "t"}, {"b", Value::null()}, {"a", 5}, {"Z", "up"}, {"_", "u"}};
    // Key order is byte order: "Z", "_", "a", "b", "t". The values are therefore "up", "u", "5",
    // nothing for the null, then "t".
    EXPECT_EQ(ProtocolTools::signatureForParams(q), kit::md5Hex("up"
                                                                "u"
                                                                "5"
                                                                "t" +
                                                                signingText()));

    // A caller's own "signature" is hashed with the rest, then replaced.
    Dictionary withOwn{{"type", "t"}, {"signature", "mine"}};
    // The helper returns URL-encoded JSON, so it is decoded before parsing. "signature" sorts
    // before "type", which gives "mine" then "t", and the size of 2 shows that the entry was
    // overwritten.
    auto json = kit::url::decode(ProtocolTools::getParsedJsonWithParamDic(withOwn));
    ASSERT_TRUE(json);
    auto sent = kit::json::parse(*json);
    ASSERT_TRUE(sent && sent->isDictionary());
    EXPECT_EQ(kit::stringAt(*sent->dictionary(), "signature"), kit::md5Hex("minet" + signingText()));
    EXPECT_EQ(sent->dictionary()->size(), 2u);
}

TEST_F(ProtocolToolsTest, DevserverVerifiesTheEnvelope) {
    struct Case {
        const char* name;
        Dictionary params;
    };
    const Case cases[] = {
        {"spec example", {{"type", "echo_type"}, {"app_type", "ipad"}, {"start", "0"}, {"num", "10"}}},
        {"null marker", {{"type", "echo_type"}, {"app_type", "ipad"}, {"songlist_id", Value::null()}}},
        {"number", {{"type", "echo_type"}, {"app_type", "ipad"}, {"num", 5}, {"start", 0}}},
        {"chinese and key order",
         {{"type", "echo_type"}, {"Keyword", "晴天 & 雨/天"}, {"_k", "x"}, {"a1", "y"}}},
    };
    for (const auto& c : cases)
        tools_->requestProtocolSignWithParams(c.params, Dictionary{{"protocol", c.name}});
    ASSERT_TRUE(waitForCalls(std::size(cases)));

    auto seen = server_->requestsOfType("echo_type");
    ASSERT_EQ(seen.size(), std::size(cases));
    // Requests may reach the server in another order than they were sent, so each one is compared
    // with every case. Equality of the whole dictionary also catches a lost null or an extra
    // parameter.
    for (const auto& r : seen) {
        SCOPED_TRACE(r.query);
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/api/api.mv.php");
        EXPECT_TRUE(r.signatureValid);
        // The client information arrives exactly as the text we build, encoded once.
        EXPECT_EQ(r.queryValue("client_info"), qelu::Tools::getClientInfo());
        ASSERT_TRUE(r.params);
        bool matched = false;
        for (const auto& c : cases) {
            Dictionary expected = c.params;
            expected["signature"] = ProtocolTools::signatureForParams(c.params);
            if (*r.params == expected) matched = true;
        }
        EXPECT_TRUE(matched);
    }
    for (const auto& c : cases) {
        const Call* call = recorder_->byProtocol(c.name);
        ASSERT_TRUE(call) << c.name;
        EXPECT_TRUE(call->finished) << c.name;
        ASSERT_TRUE(kit::find(call->dict, "result"));
        EXPECT_EQ(*kit::find(call->dict, "result")->find("num"), Value(1));
        EXPECT_TRUE(kit::stringAt(call->dict, "finalUrl")
                        ->starts_with(server_->baseUrl() + "/api/api.mv.php?client_info="));
    }
}

TEST_F(ProtocolToolsTest, SwitchesGoToTheirPathWithoutAppType) {
    server_->handle("get_switchs",
                    [](const devserver::ApiRequest&) { return devserver::okReply(Value(Dictionary{}), 1); });
    // The argument is empty, yet the finished answer carries cacheProtocol as false; without
    // network the same call answers with NetworkResultType alone.
    tools_->getSwitchs({});
    ASSERT_TRUE(waitForCalls(1));
    auto seen = server_->requestsOfType("get_switchs");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/api.client_public.php");
    EXPECT_TRUE(seen[0].signatureValid);
    EXPECT_EQ(seen[0].param("product_type"), "zoridi_vori");
    EXPECT_FALSE(seen[0].param("app_type"));
    const auto& d = recorder_->calls[0].dict;
    EXPECT_TRUE(recorder_->calls[0].finished);
    ASSERT_TRUE(kit::find(d, "cacheProtocol"));
    EXPECT_EQ(kit::find(d, "cacheProtocol")->boolValue(), false);
}

// ---- Reply rules, over real HTTP

TEST_F(ProtocolToolsTest, SignedReplyRules) {
    struct Case {
        const char* name;
        const char* body; // the whole reply text (nullptr: the handler's own answer)
        int status;
        std::optional<int> error;    // NetworkResultType, or success
        std::optional<Value> result; // success: the parsed reply, std::nullopt when absent
        std::vector<std::string> mergedKeys;
    };
    // A reply fails with 3 when its text begins with "<html>" in lower case; upper case, a leading
    // blank or a doctype make it plain non-JSON, which finishes without a result. A dictionary
    // must hold num as a number, so "10" as text fails with 4 while 0 passes; the array and the
    // bare number have no such check. The HTTP status does not decide, as the 500 case shows.
    const Case cases[] = {
        {"html page", "<html><body>502 Bad Gateway</body></html>", 200, 3, {}, {}},
        {"html exactly", "<html>", 200, 3, {}, {}},
        {"upper-case tag", "<HTML><body>x</body></HTML>", 200, {}, {}, {}},
        {"leading blank", " <html>x</html>", 200, {}, {}, {}},
        {"doctype", "<!DOCTYPE html><html></html>", 200, {}, {}, {}},
        {"non json text", "Warning: mysql_connect()", 200, {}, {}, {}},
        {"num as text", R"({"num":"10","data":[1]})", 200, 4, {}, {"num", "data"}},
        {"num missing", R"({"error":{"code":3,"msg":"no"}})", 200, 4, {}, {"error"}},
        {"num zero", R"({"num":0,"data":[]})", 200, {}, *kit::json::parse(R"({"num":0,"data":[]})"), {}},
        {"array", R"([1,"a"])", 200, {}, *kit::json::parse(R"([1,"a"])"), {}},
        {"bare number", "42", 200, {}, Value(42), {}},
        {"server error status with json",
         R"({"num":1,"data":[2]})",
         500,
         {},
         *kit::json::parse(R"({"num":1,"data":[2]})"),
         {}},
        {"reply tries to reroute",
         R"({"protocol":"evil","finalUrl":"x","NetworkResultType":0,"msg":"m"})",
         200,
         4,
         {},
         {"msg"}},
    };
    int i = 0;
    std::map<std::string, const Case*> byType;
    for (const auto& c : cases) {
        // A type per case ties each fault to its own request, since several are under way at the
        // same time.
        std::string type = "rule_" + std::to_string(i++);
        byType[type] = &c;
        server_->handle(
            type, [](const devserver::ApiRequest&) { return devserver::okReply(Value(kit::Array{}), 0); });
        devserver::Fault f = devserver::Fault::httpStatus(c.status, std::string(c.body));
        server_->setFaultForType(type, f);
        sendSigned(type, c.name);
    }
    ASSERT_TRUE(waitForCalls(std::size(cases)));
    // The wait above accepts extra answers, so this is what rules out a request being answered
    // twice.
    EXPECT_EQ(recorder_->calls.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the reroute case the reply's protocol, finalUrl and NetworkResultType lose to the
        // client's own values: this lookup still finds the call, the code is 4 rather than 0, and
        // just msg is merged, for a size of 3 + 1.
        const Call* call = recorder_->byProtocol(c.name);
        ASSERT_TRUE(call);
        EXPECT_TRUE(kit::stringAt(call->dict, "finalUrl")->starts_with(server_->baseUrl()));
        if (c.error) {
            EXPECT_FALSE(call->finished);
            ASSERT_TRUE(kit::find(call->dict, "NetworkResultType"));
            EXPECT_EQ(*kit::find(call->dict, "NetworkResultType"), Value(*c.error));
            EXPECT_FALSE(kit::find(call->dict, "result"));
            // info entries + finalUrl + NetworkResultType + merged reply keys, nothing else
            EXPECT_EQ(call->dict.size(), 3 + c.mergedKeys.size());
            for (const auto& key : c.mergedKeys)
                EXPECT_TRUE(kit::find(call->dict, key)) << key;
        } else {
            EXPECT_TRUE(call->finished);
            EXPECT_FALSE(kit::find(call->dict, "NetworkResultType"));
            if (c.result) {
                ASSERT_TRUE(kit::find(call->dict, "result"));
                EXPECT_EQ(*kit::find(call->dict, "result"), *c.result);
            } else {
                EXPECT_FALSE(kit::find(call->dict, "result"));
            }
            // The "protocol" entry and finalUrl make 2; a parsed reply adds result.
            EXPECT_EQ(call->dict.size(), c.result ? 3u : 2u);
        }
    }
}

TEST_F(ProtocolToolsTest, PlainUrlReplyRulesAndWholeUrlEscape) {
    std::map<std::string, std::string> bodies = {
        {"a", R"({"errorcode":1,"totalCount":0,"msg":"m"})"},
        {"b", R"({"errorcode":2,"msg":"m"})"},
        {"c", R"({"ok":1})"},
        {"d", R"({"ok":0,"msg":"m"})"},
        {"e", R"({"errorcode":1,"ok":"2"})"},
        {"f", R"({"totalCount":5,"list":[]})"},
        {"g", "<html>error</html>"},
        {"h", "not json"},
        {"i", R"({"errorcode":null})"},
        {"j", R"([{"errorcode":2}])"},
    };
    server_->route("POST", "/plain/*", [bodies](const devserver::Request& r) {
        return devserver::Reply::text(bodies.at(r.wildcard), "text/html; charset=utf-8");
    });
    struct Expect {
        std::optional<int> error;
        std::vector<std::string> merged;
        bool hasResult;
    };
    // A dictionary that has errorcode or ok needs each one present to be 1, so b, d, e and i fail
    // with 3 and merge the reply, e because ok is "2" although errorcode is 1. In a the errorcode
    // passes, but a totalCount of 0 gives 4 with nothing merged. f has a total of 5 and neither
    // flag, so it finishes, and the array in j is not inspected for an errorcode.
    std::map<std::string, Expect> expect = {
        {"a", {4, {}, false}},
        {"b", {3, {"errorcode", "msg"}, false}},
        {"c", {{}, {}, true}},
        {"d", {3, {"ok", "msg"}, false}},
        {"e", {3, {"errorcode", "ok"}, false}},
        {"f", {{}, {}, true}},
        {"g", {3, {}, false}},
        {"h", {{}, {}, false}},
        {"i", {3, {"errorcode"}, false}},
        {"j", {{}, {}, true}},
    };
    // The name serves both as the path's wildcard, which picks the body, and as the "protocol"
    // entry, which picks the expectation.
    for (const auto& [name, body] : bodies)
        tools_->requestWithProtocol(server_->baseUrl() + "/plain/" + name + "?l=http%3A%2F%2Fx.cn%2Fv&k=晴天",
                                    Dictionary{{"protocol", name}});
    ASSERT_TRUE(waitForCalls(bodies.size()));
    for (const auto& [name, e] : expect) {
        SCOPED_TRACE(name);
        const Call* call = recorder_->byProtocol(name);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->finished, !e.error);
        if (e.error) {
            EXPECT_EQ(*kit::find(call->dict, "NetworkResultType"), Value(*e.error));
            EXPECT_EQ(call->dict.size(), 3 + e.merged.size());
            for (const auto& key : e.merged)
                EXPECT_TRUE(kit::find(call->dict, key)) << key;
        } else {
            EXPECT_EQ(kit::find(call->dict, "result") != nullptr, e.hasResult);
        }
    }
    // A caller-encoded value arrives encoded twice; the request is a POST with an empty body.
    auto seen = server_->requests("/plain/c");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "");
    // The escape covers the whole URL: "%" becomes "%25", so "%3A" turns into "%253A", while "?",
    // "&" and "=" keep their role as separators.
    EXPECT_EQ(seen[0].query, "l=http%253A%252F%252Fx.cn%252Fv&k=%E6%99%B4%E5%A4%A9");
    EXPECT_EQ(kit::stringAt(recorder_->byProtocol("c")->dict, "finalUrl"),
              server_->baseUrl() + "/plain/c?l=http%253A%252F%252Fx.cn%252Fv&k=%E6%99%B4%E5%A4%A9");
}

TEST_F(ProtocolToolsTest, TransportFailureAndTimeOutOnTheKitClock) {
    server_->handle("echo_type", [](const devserver::ApiRequest&) {
        return devserver::okReply(Value(kit::Array{1, 2, 3}), 3);
    });
    server_->setFaultForType("echo_type", devserver::Fault::reset().once());
    sendSigned("echo_type", "reset");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_FALSE(recorder_->calls[0].finished);
    EXPECT_EQ(*kit::find(recorder_->calls[0].dict, "NetworkResultType"), Value(2));

    server_->handle("slow",
                    [](const devserver::ApiRequest&) { return devserver::okReply(Value(kit::Array{}), 0); });
    server_->setFaultForType("slow", devserver::Fault::delay(30));
    sendSigned("slow", "slow");
    // The clock moves only after the server has seen the request, so the time counts against a
    // request under way.
    ASSERT_TRUE(until([&] { return !server_->requestsOfType("slow").empty(); }));
    loop_->advance(9.0);
    loop_->settle();
    EXPECT_EQ(recorder_->calls.size(), 1u);
    // No answer has come after 9.0; 9.0 + 1.5 = 10.5 is past the limit, well before the delayed
    // reply at 30, and the time-out reports the same code 2 as a broken connection.
    loop_->advance(1.5);
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(kit::stringAt(recorder_->calls[1].dict, "protocol"), "slow");
    EXPECT_EQ(*kit::find(recorder_->calls[1].dict, "NetworkResultType"), Value(2));
}

// ---- No network

TEST_F(ProtocolToolsTest, NoNetworkAnswersBeforeTheCallReturns) {
    setReachability(0);
    const Dictionary info{{"protocol", "p"}, {"extra", 7}};

    // The answer is checked without any waiting: it must be made during the call itself, from the
    // caller's info plus code 0.
    tools_->requestProtocolSignWithParams(params("echo_type"), info);
    ASSERT_EQ(recorder_->calls.size(), 1u);
    EXPECT_EQ(recorder_->calls[0].dict,
              (Dictionary{{"NetworkResultType", 0}, {"protocol", "p"}, {"extra", 7}}));

    tools_->getSwitchs({});
    ASSERT_EQ(recorder_->calls.size(), 2u);
    EXPECT_EQ(recorder_->calls[1].dict, (Dictionary{{"NetworkResultType", 0}}));

    const std::string url = "http://127.0.0.1:1/mobile/abc/?src=3gapi&l=a%2Fb";
    tools_->requestWithProtocol(url, info);
    ASSERT_EQ(recorder_->calls.size(), 3u);
    // A plain request adds finalUrl here, unlike the signed one, and it is the caller's text
    // unchanged: "a%2Fb" is not escaped again.
    EXPECT_EQ(recorder_->calls[2].dict,
              (Dictionary{{"NetworkResultType", 0}, {"protocol", "p"}, {"extra", 7}, {"finalUrl", url}}));
    for (const auto& c : recorder_->calls)
        EXPECT_FALSE(c.finished);

    // Running the loop would bring out a second, late answer or a request that was sent after all.
    loop_->settle();
    EXPECT_EQ(recorder_->calls.size(), 3u);
    EXPECT_EQ(server_->requestCount(), 0u);
}

// The delegate lets go of the client from inside the synchronous answer.
class Releaser : public qelu::ProtocolToolsDelegate {
public:
    void protocolFinish(const Dictionary&) override {}
    void protocolError(const Dictionary&) override {
        ++errors;
        // Drops the last strong reference while the client's own method is still on the stack, so
        // after this callback the client must not touch its members. The releaser survives because
        // the test holds it.
        tools.reset();
    }
    std::shared_ptr<ProtocolTools> tools;
    int errors = 0;
};

TEST_F(ProtocolToolsTest, DelegateMayReleaseTheClientInsideTheAnswer) {
    setReachability(0);
    auto releaser = std::make_shared<Releaser>();
    // This has to be a client of its own; were it the fixture's tools_, weak could not expire
    // below.
    releaser->tools = ProtocolTools::sharedProtocolTools();
    releaser->tools->setDelegate(releaser);
    std::weak_ptr<ProtocolTools> weak = releaser->tools;
    auto raw = releaser->tools.get();
    raw->requestProtocolSignWithParams(params("echo_type"), {});
    EXPECT_EQ(releaser->errors, 1);
    EXPECT_TRUE(weak.expired());
}

// ---- Cancelling and the queue

TEST_F(ProtocolToolsTest, CancelByNameOnlyTouchesThatName) {
    sendSigned("echo_type", "a");
    sendSigned("echo_type", "b");
    tools_->cancelProtocolRequest("a");
    sendSigned("echo_type", "a"); // sent after the cancel: unaffected
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_TRUE(until([&] { return tools_->pendingRequestCount() == 0; }));
    loop_->settle();
    ASSERT_EQ(recorder_->calls.size(), 2u);
    // Either order is fine, but each name must come once: "a" first demands "ab" and anything else
    // demands "ba", so "aa" and "bb" fail.
    EXPECT_EQ(kit::stringAt(recorder_->calls[0].dict, "protocol").value_or("") +
                  kit::stringAt(recorder_->calls[1].dict, "protocol").value_or(""),
              kit::stringAt(recorder_->calls[0].dict, "protocol") == "a" ? "ab" : "ba");
    for (const auto& c : recorder_->calls)
        EXPECT_TRUE(c.finished);
}

TEST_F(ProtocolToolsTest, FiveAtOnceFourRunAndTheFifthWaits) {
    server_->handle("slow",
                    [](const devserver::ApiRequest&) { return devserver::okReply(Value(kit::Array{}), 0); });
    server_->setFaultForType("slow", devserver::Fault::delay(30));
    for (int i = 0; i < 5; ++i)
        sendSigned("slow", "s" + std::to_string(i));
    // pendingRequestCount covers running and waiting requests together: 5 pending minus 4 running
    // leaves 1 in the queue.
    EXPECT_EQ(tools_->runningRequestCount(), 4);
    EXPECT_EQ(tools_->pendingRequestCount(), 5);
    ASSERT_TRUE(until([&] { return server_->requestsOfType("slow").size() == 4; }));

    // One of them ends (here: cancelled), and the fifth starts.
    tools_->cancelProtocolRequest("s1");
    // The cancelled request gives up its slot and leaves the count, so 4 are pending and all 4
    // run, s4 among them.
    ASSERT_TRUE(until([&] { return tools_->pendingRequestCount() == 4; }));
    EXPECT_EQ(tools_->runningRequestCount(), 4);
    ASSERT_TRUE(until([&] { return server_->requestsOfType("slow").size() == 5; }));

    tools_->cancelAllProtocolRequest();
    ASSERT_TRUE(until([&] { return tools_->pendingRequestCount() == 0; }));
    loop_->settle();
    // Cancelled requests end in silence, with neither a finish nor an error.
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST_F(ProtocolToolsTest, CancelForObjectByIdentity) {
    // Two separate objects with the same value: a comparison by value would cancel both requests.
    auto mine = std::make_shared<int>(1);
    auto equalButOther = std::make_shared<int>(1);
    tools_->requestProtocolSignWithParams(params("echo_type"),
                                          Dictionary{{"protocol", "mine"}, {"video", Value(mine)}});
    tools_->requestProtocolSignWithParams(params("echo_type"),
                                          Dictionary{{"protocol", "other"}, {"video", Value(equalButOther)}});
    tools_->cancelProtocolForObject(mine, "video");
    ASSERT_TRUE(waitForCalls(1));
    ASSERT_TRUE(until([&] { return tools_->pendingRequestCount() == 0; }));
    loop_->settle();
    ASSERT_EQ(recorder_->calls.size(), 1u);
    EXPECT_EQ(kit::stringAt(recorder_->calls[0].dict, "protocol"), "other");
    // The caller's object comes back as the very same object.
    EXPECT_EQ(kit::find(recorder_->calls[0].dict, "video")->object()->identity(), equalButOther.get());
}

TEST_F(ProtocolToolsTest, GoneSenderOrGoneClientNeverHearsBack) {
    sendSigned("echo_type", "x");
    // Two ways to be gone: here the fixture drops the delegate while its client lives, and below
    // the client is dropped while its listener lives.
    recorder_.reset();
    auto second = ProtocolTools::sharedProtocolTools();
    auto listener = std::make_shared<Recorder>();
    second->setDelegate(listener);
    second->requestProtocolSignWithParams(params("echo_type"), Dictionary{{"protocol", "y"}});
    second.reset();
    ASSERT_TRUE(until([&] { return tools_->pendingRequestCount() == 0; }));
    // One request is enough: the test leaves open whether the second client's request got out
    // before that client went.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("echo_type").size() >= 1; }));
    loop_->settle();
    EXPECT_TRUE(listener->calls.empty());
}

} // namespace
