/*
 * Drives the random-watch calls of a dev server over real HTTP, with signed GET requests whose
 * JSON replies are read back as values. The server hands a new visitor a cookie with the first MV,
 * and the tests send that cookie back to continue, to ask an MV away or to like it. What was asked
 * away is kept per cookie, while likes and removals also need a real user's id and credential. A
 * test that narrows the pool must do so before its first request.
 */
#include "devserver/Envelope.h"
#include "devserver/Server.h"

#include "kit/base/Json.h"

#include "tests/support/TestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace {

class RandomWatchApiTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so the client can be built only after start has
    // succeeded and the port is known. The user read here is the signed-in one that likes and
    // removals use.
    void SetUp() override {
        ASSERT_TRUE(server.start(0));
        client = kit_test::testClient(server.port());
        const auto& user = server.catalogue().users.at(0);
        userId = user.userid;
        userHex = user.userHex;
    }

    // app_type is added to the by-value copy before signing, so the signed target covers it. A
    // missing answer and an unreadable body come back as different strings, which tells them apart
    // when a failed check prints the reply.
    kit::Value call(kit::Dictionary params) {
        params["app_type"] = "ipad";
        auto res = client->Get(
            devserver::signedTarget("/api/api.mv.php", params, {{"model", kit::Value("iPad")}}, kit_test::kSigning));
        if (!res) return kit::Value(std::string("<no answer>"));
        auto v = kit::json::parse(res->body);
        return v ? *v : kit::Value(std::string("<not json>"));
    }
    // The MV served to `cookie` (an empty cookie asks as a new visitor); the cookie it came with.
    std::pair<std::string, std::string> next(const std::string& cookie) {
        kit::Dictionary p{{"type", kit::Value("get_like_video")}};
        // A new visitor sends none of these three. A returning one sends the literal words
        // "userID" and "userHex" in place of an account, so the cookie alone tells visitors apart.
        if (!cookie.empty()) {
            p["cookie_id"] = cookie;
            p["user_id"] = "userID";
            p["user_hex"] = "userHex";
        }
        kit::Value reply = call(p);
        const kit::Value* entry = reply.find("data") ? reply.find("data")->at(0) : nullptr;
        // With no entry the pair is two empty strings. In a loop that collects ids, the empty one
        // then spoils the expected set instead of a null pointer being followed.
        if (!entry) return {"", ""};
        return {*entry->find("flvid")->string(), *entry->find("cookie_id")->string()};
    }
    // Uses the real user's id and credential, because the same call with the signed-out words is
    // refused with -2.
    kit::Value remove(const std::string& cookie, const std::string& flvid) {
        return call({{"type", kit::Value("delete_like_video")},
                     {"user_id", kit::Value(userId)},
                     {"user_hex", kit::Value(userHex)},
                     {"flvid", kit::Value(flvid)},
                     {"cookie_id", kit::Value(cookie)},
                     {"dbid", kit::Value("")}});
    }

    // Signs with the same text as call(), and is declared before the client so that it is
    // destroyed after it.
    devserver::Server server{{.seed = 7, .signingText = kit_test::kSigning}};
    std::unique_ptr<httplib::Client> client;
    std::string userId, userHex;
};

TEST_F(RandomWatchApiTest, AFirstRequestGetsACookieAndOneMVWithThePoolSize) {
    kit::Value reply = call({{"type", kit::Value("get_like_video")}});
    ASSERT_TRUE(reply.find("num") && reply.find("num")->isInt()) << kit::json::write(reply);
    ASSERT_EQ(reply.find("data")->count(), 1u);
    const kit::Value& entry = *reply.find("data")->at(0);
    ASSERT_TRUE(entry.find("cookie_id") && entry.find("cookie_id")->isString());
    EXPECT_FALSE(entry.find("cookie_id")->string()->empty());
    // With no random_pool set, the pool is the whole catalogue; the entry's num is that size, not
    // the number of entries sent, which is one.
    EXPECT_EQ(entry.find("num")->integerValue(), std::int64_t(server.catalogue().mvs.size()));
    EXPECT_TRUE(server.catalogue().findMV(*entry.find("flvid")->string()));
    // Two new visitors are two cookies.
    EXPECT_NE(next("").second, *entry.find("cookie_id")->string());
}

TEST_F(RandomWatchApiTest, AnMVAVisitorAskedAwayIsNeverServedToThatVisitorAgain) {
    const auto& mvs = server.catalogue().mvs;
    // Only extras change here, so the mvs reference taken above stays good. The pool is served in
    // this order: a new cookie gets mvs[0] first and mvs[1] second.
    server.withCatalogue([&](devserver::Catalogue& c) {
        c.extras["random_pool"] = kit::Array{mvs[0].flvid, mvs[1].flvid, mvs[2].flvid};
    });
    auto [first, cookie] = next("");
    ASSERT_EQ(first, mvs[0].flvid);
    // Asked away before it was ever served to this cookie: mvs[1] would have been the next one.
    kit::Value done = remove(cookie, mvs[1].flvid);
    EXPECT_EQ(done.find("error")->find("code")->integerValue(), 0) << kit::json::write(done);
    EXPECT_TRUE(done.find("num")->isNumber());
    std::set<std::string> seen;
    // Nine requests are more than the two MVs left, so the server has to go round the pool again,
    // and mvs[1] would turn up if it were still in it.
    for (int i = 0; i < 9; ++i)
        seen.insert(next(cookie).first);
    EXPECT_EQ(seen, (std::set<std::string>{mvs[0].flvid, mvs[2].flvid}));
    // Another visitor still gets it.
    auto [otherFirst, other] = next("");
    // The second request of a fresh cookie reaches mvs[1], which shows that the removal did not
    // touch the shared pool.
    EXPECT_EQ(next(other).first, mvs[1].flvid);

    // With the whole pool asked away there is nothing left to serve.
    remove(cookie, mvs[0].flvid);
    remove(cookie, mvs[2].flvid);
    kit::Value empty = call({{"type", kit::Value("get_like_video")},
                             {"cookie_id", kit::Value(cookie)},
                             {"user_id", kit::Value("userID")},
                             {"user_hex", kit::Value("userHex")}});
    // An exhausted pool is an error with code -3 and num 0, not an empty success.
    EXPECT_EQ(empty.find("error")->find("code")->integerValue(), -3);
    EXPECT_EQ(empty.find("num")->integerValue(), 0);
}

TEST_F(RandomWatchApiTest, LikesAnswerInTheirErrorDictionaryAndKeepTheirRecordId) {
    auto [flvid, cookie] = next("");
    // The user id is always the real one; only the action and the credential vary. dbid is sent
    // empty every time.
    auto like = [&](const std::string& action, const std::string& hex) {
        return call({{"type", kit::Value("fav_like_video")},
                     {"user_id", kit::Value(userId)},
                     {"action", kit::Value(action)},
                     {"user_hex", kit::Value(hex)},
                     {"flvid", kit::Value(flvid)},
                     {"cookie_id", kit::Value(cookie)},
                     {"dbid", kit::Value("")}});
    };
    kit::Value liked = like("like", userHex);
    const kit::Value* error = liked.find("error");
    ASSERT_TRUE(error) << kit::json::write(liked);
    EXPECT_EQ(error->find("code")->integerValue(), 0);
    EXPECT_EQ(*error->find("action")->string(), "like");
    ASSERT_TRUE(error->find("dbid") && error->find("dbid")->isInt());
    const std::int64_t dbid = error->find("dbid")->integerValue();
    kit::Value unliked = like("dislike", userHex);
    EXPECT_EQ(*unliked.find("error")->find("action")->string(), "dislike");
    // The dislike sent no dbid and still answers with the id the like got, so the record is found
    // again without the client naming it.
    EXPECT_EQ(unliked.find("error")->find("dbid")->integerValue(), dbid);

    kit::Value signedOutDelete = call({{"type", kit::Value("delete_like_video")},
                                       {"user_id", kit::Value("userID")},
                                       {"user_hex", kit::Value("userHex")},
                                       {"flvid", kit::Value(flvid)},
                                       {"cookie_id", kit::Value(cookie)},
                                       {"dbid", kit::Value("")}});
    // The requests run while this array is being filled, in the order listed. A bad credential
    // gives -2 whatever the words in it, while an unknown action from a signed-in user gives -1.
    struct Case {
        const char* name;
        kit::Value reply;
        std::int64_t code;
    } cases[] = {
        {"signed out", like("like", "userHex"), -2},
        {"wrong credential", like("like", "0000"), -2},
        {"no such action", like("love", userHex), -1},
        {"delete signed out", signedOutDelete, -2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.reply.find("error")) << c.name;
        EXPECT_EQ(c.reply.find("error")->find("code")->integerValue(), c.code) << c.name;
        EXPECT_EQ(c.reply.find("num")->integerValue(), 0) << c.name << ": refusals read as answers";
    }
}

} // namespace
