// The Weibo API stand-in over real HTTP: the token answer, the token checks every API path
// makes, a repeated status, and a request log that never shows a token.

#include "devserver/Server.h"
#include "devserver/WeiboApi.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"

#include "tests/support/TestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Returns 0 when the body has no error_code, so 0 stands for success. The result must hold a
// response, because the body is read without testing for one.
int errorCode(const httplib::Result& r) {
    const kit::Value v = kit_test::parseBody(r->body);
    const kit::Value* code = v.find("error_code");
    return code ? code->intValue() : 0;
}

class WeiboApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start(0));
        client = kit_test::testClient(server.port());
    }
    // Everything but the secret comes from the current config, so a wrong secret is the one thing
    // that can differ between two requests.
    httplib::Result tokenRequest(const std::string& secret) {
        const auto& config = kit::Config::current();
        return client->Post("/2/oauth2/access_token",
                            httplib::Params{{"client_id", config.text("sina_app_key")},
                                            {"client_secret", secret},
                                            {"grant_type", "authorization_code"},
                                            {"redirect_uri", config.text("sina_redirect_uri")},
                                            {"code", "0123abcd"}});
    }
    // The parsed body is a temporary that lives until the end of the statement, so the text has to
    // be copied out within it. An answer without access_token gives an empty string.
    std::string token() {
        auto r = tokenRequest(kit::Config::current().text("sina_app_secret"));
        return kit::stringAt(*kit_test::parseBody(r->body).dictionary(), "access_token").value_or("");
    }

    devserver::Server server{{.seed = 3}};
    std::unique_ptr<httplib::Client> client;
};

TEST_F(WeiboApiTest, TheTokenAnswerNeedsTheBuildsClient) {
    EXPECT_EQ(errorCode(tokenRequest("not-the-secret")), 21324);
    auto r = tokenRequest(kit::Config::current().text("sina_app_secret"));
    ASSERT_EQ(r->status, 200);
    const kit::Value v = kit_test::parseBody(r->body);
    EXPECT_EQ(kit::stringAt(*v.dictionary(), "uid"), devserver::kWeiboDefaultUid);
    // The two lifetimes differ in type: remind_in is text, expires_in a number.
    EXPECT_TRUE(v.find("remind_in")->isString());
    EXPECT_TRUE(v.find("expires_in")->isNumber());
}

TEST_F(WeiboApiTest, EveryApiPathChecksTheToken) {
    const std::string good = token();
    const std::string show = std::string("/2/users/show.json?uid=") + devserver::kWeiboDefaultUid;
    // No token and an unknown token get the same code, 21332. With a good token, an unknown uid
    // gets 20003 instead.
    EXPECT_EQ(errorCode(client->Get(show)), 21332);
    EXPECT_EQ(errorCode(client->Get(show + "&access_token=2.00nobody")), 21332);
    auto user = client->Get(show + "&access_token=" + good);
    ASSERT_EQ(user->status, 200);
    EXPECT_EQ(kit::stringAt(*kit_test::parseBody(user->body).dictionary(), "name"), devserver::kWeiboDefaultName);
    EXPECT_EQ(errorCode(client->Get("/2/users/show.json?uid=99&access_token=" + good)), 20003);

    const std::string post = "/2/statuses/upload_url_text.json";
    // Posts carry the token as a form field, where the GET requests above carry it in the query.
    EXPECT_EQ(errorCode(client->Post(post, httplib::Params{{"status", "hi"}})), 21332);
    const httplib::Params status{{"status", "听歌 http://127.0.0.1/v/1"}, {"url", "http://127.0.0.1/p.png"},
                                 {"access_token", good}};
    EXPECT_EQ(client->Post(post, status)->status, 200);
    EXPECT_EQ(errorCode(client->Post(post, status)), 20019); // the same text again
    // A good token without a status text is 10016.
    EXPECT_EQ(errorCode(client->Post(post, httplib::Params{{"access_token", good}})), 10016);
    // Of the four posts above one was accepted, so the refused ones, the repeat included, must
    // have stored nothing.
    EXPECT_EQ(server.catalogue().extras.at("weibo_statuses").count(), 1u);

    const std::string follow = "/2/friendships/create.json";
    EXPECT_EQ(errorCode(client->Post(follow, httplib::Params{{"uid", "2"}})), 21332);
    EXPECT_EQ(client->Post(follow, httplib::Params{{"uid", "2"}, {"access_token", good}})->status, 200);

    // The log anyone on the machine may read never shows a token.
    const std::string log = client->Get("/__control/log")->body;
    EXPECT_EQ(log.find(good), std::string::npos);
    // Finding the redacted form proves that the requests were logged at all; an empty log would
    // pass the check above.
    EXPECT_NE(log.find("access_token=(redacted)"), std::string::npos);
}

} // namespace
