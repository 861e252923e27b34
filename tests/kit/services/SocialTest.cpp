/*
 * Drives the QQ, WeChat, Weibo and Renren clients with scripted answers and checks what reaches
 * their delegates. One Receiver plays all the delegate roles and is the application delegate as
 * well, so an answer that comes back as an opened URL goes through it to the clients and returns
 * to it as a callback. Callbacks leave short strings in its heard list, which the tests compare
 * with the expected text. Scripted answers arrive when the test loop is moved on, so the usual
 * order is to set the answer, send, advance the loop and compare. The Weibo request test talks
 * HTTP to a local server instead and waits with until().
 */
#include "ServicesFixture.h"

#include "devserver/Server.h"
#include "kit/services/QQClient.h"
#include "kit/services/RenrenClient.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/WeChatClient.h"
#include "kit/services/WeiboClient.h"

namespace kit_services_test {
namespace {

using kit::SocialAnswer;
using kit::SocialKit;

// Hears every answer of every kit, as the app's objects would, and hands opened URLs to the
// clients the way the application delegate does.
class Receiver : public kit::ApplicationDelegate,
                 public kit::QQLoginDelegate,
                 public kit::QQApiDelegate,
                 public kit::WeChatDelegate,
                 public kit::WeiboAuthorizeDelegate,
                 public kit::WeiboRequestDelegate,
                 public kit::WeiboRequestSession,
                 public kit::RenrenDelegate,
                 public std::enable_shared_from_this<Receiver> {
public:
    // One string per callback, in order of arrival. Tests mostly compare the whole list, so a
    // repeated or unexpected callback fails them just as a missing one does.
    std::vector<std::string> heard;
    // Kept so that a test can count the URLs that came in and offer one of them a second time.
    std::vector<std::string> openedURLs;
    kit::Value lastResult;
    kit::ServiceError lastError;
    // Not owned, and null unless a test sets it. The client it points to has to be alive whenever
    // a URL is opened.
    const kit::QQLoginClient* qq = nullptr;

    // Offers each URL to all the clients and does not stop at the first taker, so it relies on
    // each client to refuse what is not its own. Their answers are ignored.
    bool applicationHandleOpenURL(kit::Application&, const std::string& url) override {
        openedURLs.push_back(url);
        // Throws unless a shared_ptr owns the receiver, which is why SetUp makes it with
        // make_shared.
        auto self = shared_from_this();
        kit::QQMessagingClient::handleOpenURL(url, self);
        if (qq) qq->handleOpenURL(url);
        kit::WeChatClient::handleOpenURL(url, self);
        return true;
    }
    void tencentDidLogin() override { heard.push_back("qq login"); }
    void tencentDidNotLogin(bool cancelled) override { heard.push_back(cancelled ? "qq cancel" : "qq fail"); }
    void tencentDidLogout() override { heard.push_back("qq logout"); }
    // Needs a nickname of string kind in the reply: at() and the dereference have no fallback.
    void getUserInfoResponse(const kit::QQUserInfoResponse& r) override {
        heard.push_back("qq info " + std::to_string(r.retCode) + " " + *r.jsonResponse.at("nickname").string());
    }
    void onResp(const kit::QQApiResponse& r) override { heard.push_back("qq share " + r.result); }
    void onResp(const kit::WXResponse& r) override { heard.push_back("wechat " + std::to_string(r.errCode)); }
    // Notes whether a code came but not the code itself, so the expected text stays fixed.
    void authorizeDidReceiveCode(kit::WeiboAuthorizePage&, const std::string& code) override {
        heard.push_back(code.empty() ? "sina code empty" : "sina code");
    }
    void authorizeDidFail(kit::WeiboAuthorizePage&, const kit::Dictionary& e) override {
        heard.push_back("sina fail " + *e.at("error_code").string());
    }
    void authorizeDidCancel(kit::WeiboAuthorizePage&) override { heard.push_back("sina cancel"); }
    // Keeps the part after the last slash: a URL ending in /2/users/show.json is heard as "weibo
    // ok show.json". The server's changing address thus stays out of the comparison.
    void requestDidFinishLoading(kit::WeiboRequest& r, const kit::Value& result) override {
        heard.push_back("weibo ok " + r.url().substr(r.url().rfind('/') + 1));
        lastResult = result;
    }
    void requestDidFail(kit::WeiboRequest&, const kit::ServiceError& e) override {
        heard.push_back("weibo error " + std::to_string(e.code));
        lastError = e;
    }
    void requestDidFinish(kit::WeiboRequest&) override { heard.push_back("session finished"); }
    void requestDidFailWithInvalidToken(kit::WeiboRequest&, const kit::ServiceError& e) override {
        heard.push_back("session invalid token " + std::to_string(e.code));
    }
    void renrenDidLogin(kit::RenrenClient&) override { heard.push_back("renren login"); }
    void renrenDidLogout(kit::RenrenClient&) override { heard.push_back("renren logout"); }
    void renrenLoginFailed(kit::RenrenClient&, const kit::ServiceError&) override { heard.push_back("renren fail"); }
    void renrenDialogDidCancel(kit::RenrenClient&) override { heard.push_back("renren cancel"); }
    // User info comes as an array whose first element is the user. Any other kind is heard as a
    // feed, named from the response's params rather than from its root object.
    void renrenRequestDidReturn(kit::RenrenClient&, const kit::RenrenResponse& r) override {
        heard.push_back(r.kind == kit::RenrenRequestKind::UserInfo ? "renren user " + *r.rootObject.at(0)->find("name")->string()
                                                                   : "renren feed " + *r.params.at("name").string());
    }
    void renrenRequestFailed(kit::RenrenClient&, const kit::ServiceError& e) override {
        heard.push_back("renren request failed " + std::to_string(e.code));
    }
};

// Gives each test a new Receiver, so its lists start empty, and makes it the shared application's
// delegate so that opened URLs reach it.
class SocialTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        receiver = std::make_shared<Receiver>();
        kit::Application::shared().setDelegate(receiver);
    }
    // Sets how one kit answers from now on and forgets what was heard, so the next comparison sees
    // new callbacks alone. The answer stays in force until it is set again, and openedURLs,
    // lastResult and lastError keep their contents.
    void answerWith(SocialKit kit, SocialAnswer answer) {
        kit::SocialPolicy::shared().setAnswer(kit, answer);
        receiver->heard.clear();
    }
    std::shared_ptr<Receiver> receiver;
};

// The first login sets no answer, so it also shows that approval is what QQ gives by default.
TEST_F(SocialTest, QQLoginApprovesOrCancelsThroughItsDelegate) {
    kit::QQLoginClient client("100467291", receiver);
    receiver->qq = &client;
    client.authorize({"get_user_info", "get_simple_userinfo"});
    // Nothing may be reported from inside authorize() itself; the delegate hears of it after the
    // loop has moved.
    EXPECT_TRUE(receiver->heard.empty());
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"qq login"});
    EXPECT_EQ(client.openId().size(), 32u);
    EXPECT_FALSE(client.accessToken().empty());
    // Compared with the test clock rather than the system's, since the loop and the kit run on
    // test time here.
    EXPECT_GT(client.expirationDate()->seconds, clock_->now());
    EXPECT_TRUE(client.getUserInfo());
    loop_->advance(1);
    EXPECT_EQ(receiver->heard.back(), "qq info 0 QQ用户");

    answerWith(SocialKit::QQ, SocialAnswer::Cancel);
    client.authorize({"get_user_info"});
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"qq cancel"});
    // The client takes a URL whose scheme is "tencent" followed by its own app id, and refuses one
    // that carries the WeChat id.
    EXPECT_TRUE(client.handleOpenURL("tencent100467291://qzapp/mqzone/0"));
    EXPECT_FALSE(client.handleOpenURL("wx3e5d7a91c2b4f680://platformId=wechat"));
}

TEST_F(SocialTest, QQShareAnswersArriveAsOpenedURLs) {
    // The scheme is "QQ" and the app id as eight hexadecimal digits: 100467291 is 0x05FD025B.
    EXPECT_EQ(kit::QQMessagingClient::shareScheme(), "QQ05FD025B");
    kit::QQSendMessageRequest request{{kit::QQApiObject::Kind::Video, "http://example.com/mv/1.html", "标题", "介绍",
                                       "http://example.com/1.jpg"}};
    // Zero means the request was accepted, not that it was shared. The outcome comes later, as a
    // URL opened in the app.
    EXPECT_EQ(kit::QQMessagingClient::sendReq(request), 0);
    loop_->advance(1);
    // An assertion that ends the test, because element 0 is read below.
    ASSERT_EQ(receiver->openedURLs.size(), 1u);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"qq share 0"});
    // The same answer again, or one the kit never asked for, is not taken.
    EXPECT_FALSE(kit::QQMessagingClient::handleOpenURL(receiver->openedURLs[0], receiver));
    // The scheme is right, but no request with number 77 was sent, so the URL alone is not enough
    // to be taken as an answer.
    EXPECT_FALSE(kit::QQMessagingClient::handleOpenURL("QQ05FD025B://response_from_qq?seq=77&error=0", receiver));

    answerWith(SocialKit::QQ, SocialAnswer::Cancel);
    kit::QQMessagingClient::sendReq(request);
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"qq share -4"});
    // A cancelled share counts as sent too, and answerWith leaves this list alone: one approved
    // and one cancelled make two.
    EXPECT_EQ(kit::QQMessagingClient::sentRequests().size(), 2u);
}

// Each outcome has its own code: 0 for approval, -2 for cancel and -3 for failure. QQ sharing
// reports a cancel as -4, so the codes can't be shared between the kits.
TEST_F(SocialTest, WeChatSendsAndTakesOnlyItsOwnAnswers) {
    EXPECT_FALSE(kit::WeChatClient::sendReq({})); // not registered
    // Registration has to come before the first send; the refusal above shows what happens without
    // it.
    EXPECT_TRUE(kit::WeChatClient::registerApp("wx3e5d7a91c2b4f680"));
    EXPECT_TRUE(kit::WeChatClient::isWXAppInstalled());
    kit::WXSendMessageRequest request;
    request.message = {"标题", "介绍", {}, kit::WXMediaMessage::Kind::Video, "http://example.com/mv/1.html"};
    request.scene = 1;
    EXPECT_TRUE(kit::WeChatClient::sendReq(request));
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"wechat 0"});

    answerWith(SocialKit::WeChat, SocialAnswer::Cancel);
    kit::WeChatClient::sendReq(request);
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"wechat -2"});
    answerWith(SocialKit::WeChat, SocialAnswer::Fail);
    kit::WeChatClient::sendReq(request);
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"wechat -3"});

    // A QQ answer is not WeChat's, and WeChat's is not QQ's.
    EXPECT_FALSE(kit::WeChatClient::handleOpenURL("QQ05FD025B://response_from_qq?seq=1&error=0", receiver));
    // The query has the form of a WeChat answer, so it is the scheme that makes the QQ client
    // refuse it.
    EXPECT_FALSE(kit::QQMessagingClient::handleOpenURL("wx3e5d7a91c2b4f680://platformId=wechat?seq=1&errCode=0", receiver));

    // Two separate grounds for refusal. The app is marked as installed again before the text-only
    // request is sent, so that second refusal can come from bText alone.
    kit::SocialPolicy::shared().weChatInstalled = false;
    EXPECT_FALSE(kit::WeChatClient::sendReq(request));
    request.bText = true;
    kit::SocialPolicy::shared().weChatInstalled = true;
    EXPECT_FALSE(kit::WeChatClient::sendReq(request)); // text-only is not what the app sends
}

// Runs the same parameters through three endings. Each page reports exactly one of code, cancel or
// failure.
TEST_F(SocialTest, WeiboAuthorizationPageReportsCodeCancelOrError) {
    kit::Dictionary params;
    params["client_id"] = "2840173625";
    params["response_type"] = "code";
    params["redirect_uri"] = "http://127.0.0.1:9/oauth/callback";
    params["display"] = "mobile";
    kit::WeiboAuthorizePage::make(params, receiver)->show(); // keeps itself alive while showing
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"sina code"});

    answerWith(SocialKit::Sina, SocialAnswer::Cancel);
    kit::WeiboAuthorizePage::make(params, receiver)->show();
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"sina cancel"});

    // Approval is set again because the cancel would still be in force. The failure then comes
    // from the missing response_type and not from the scripted answer.
    answerWith(SocialKit::Sina, SocialAnswer::Approve);
    params.erase("response_type");
    kit::WeiboAuthorizePage::make(params, receiver)->show();
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"sina fail 21323"});
}

// Two routes stand in for the service, one that succeeds and one that reports an expired token.
// They show which callbacks the delegate and the session get, and in what order.
TEST_F(SocialTest, WeiboRequestsTalkHttpAndReportInvalidTokens) {
    devserver::Server server;
    ASSERT_TRUE(server.start(0));
    server.route("GET", "/2/users/show.json", [](const devserver::Request&) {
        return devserver::Reply::text(R"({"id":1,"name":"微博用户","avatar_large":"http://x/a.png"})", "application/json");
    });
    // The reply has HTTP status 400 but the code 21327 in its body. The tests below expect 21327,
    // so the client has to read the body of a failed reply.
    server.route("POST", "/2/statuses/upload_url_text.json", [](const devserver::Request&) {
        return devserver::Reply::text(R"({"error":"expired_token","error_code":21327,"request":"/2/statuses/upload_url_text.json"})",
                                      "application/json", 400);
    });
    const std::string base = server.baseUrl() + "/2/";

    kit::Dictionary query;
    query["uid"] = "1";
    query["access_token"] = "t";
    // This first request is dropped without being started. It must stay silent: the two callbacks
    // awaited below both belong to the second one.
    auto show = kit::WeiboRequest::make(base + "users/show.json", "GET", query, receiver);
    show->setSession(receiver);
    show.reset(); // the caller may drop it: a started request lives until it answered
    show = kit::WeiboRequest::make(base + "users/show.json", "GET", query, receiver);
    show->setSession(receiver);
    show->start();
    show.reset();
    // One callback comes from the request's delegate and one from its session, and the session's
    // "finished" is last.
    ASSERT_TRUE(until([&] { return receiver->heard.size() == 2; }));
    EXPECT_EQ(receiver->heard, (std::vector<std::string>{"weibo ok show.json", "session finished"}));
    EXPECT_EQ(*receiver->lastResult.find("name")->string(), "微博用户");
    EXPECT_EQ(server.requests("/2/users/show.json").at(0).queryValue("uid"), "1");

    receiver->heard.clear();
    kit::Dictionary post;
    post["status"] = "分享";
    // Binary data among the parameters. The upload arrives with two parts, one for the status and
    // one for the picture.
    post["pic"] = kit::Data{0x89, 'P', 'N', 'G', 1, 2, 3};
    auto upload = kit::WeiboRequest::make(base + "statuses/upload_url_text.json?x=1", "POST", post, receiver);
    // The query is cut from the address, so "?x=1" is gone before the request is sent.
    EXPECT_EQ(upload->url(), base + "statuses/upload_url_text.json");
    upload->setSession(receiver);
    upload->start();
    ASSERT_TRUE(until([&] { return receiver->heard.size() == 3; }));
    // With a token error the session hears first, then the delegate, and "finished" still closes
    // the request as it does after success.
    EXPECT_EQ(receiver->heard, (std::vector<std::string>{"session invalid token 21327", "weibo error 21327",
                                                         "session finished"}));
    // The parsed reply is kept under "error" in userInfo, so a caller can reach the fields the
    // service sent.
    EXPECT_EQ(receiver->lastError.userInfo.at("error").find("error_code")->intValue(), 21327);
    ASSERT_EQ(server.requests("/2/statuses/upload_url_text.json").size(), 1u);
    EXPECT_EQ(server.requests("/2/statuses/upload_url_text.json")[0].parts.size(), 2u);

    // Parameters come out in key order, access_token before uid, although uid was put in first.
    EXPECT_EQ(kit::WeiboRequest::serializeURL("http://h/p", query), "http://h/p?access_token=t&uid=1");
    // The value ends at the next "&" and its percent escapes are decoded, so "abc%20d" becomes
    // "abc d".
    EXPECT_EQ(kit::WeiboRequest::paramValueFromURL("http://h/cb?code=abc%20d&state=1", "code"), "abc d");
}

// Uses the shared client from start to finish, so the steps depend on each other: no session, a
// cancelled login, a login, two requests, a logout.
TEST_F(SocialTest, RenrenAuthorizesSharesAndCancels) {
    auto& renren = kit::RenrenClient::shared();
    renren.configure("231957", "e8a8d0c6b855bb234bffbaba2afb836a");
    EXPECT_FALSE(renren.isSessionValid());
    // Without a session the request still answers through the delegate, with code 2000, rather
    // than failing silently.
    renren.requestUserInfo(receiver);
    loop_->settle();
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"renren request failed 2000"});

    answerWith(SocialKit::Renren, SocialAnswer::Cancel);
    renren.authorize(std::vector<std::string>{"publish_feed"}, receiver);
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"renren cancel"});
    EXPECT_FALSE(renren.isSessionValid());

    answerWith(SocialKit::Renren, SocialAnswer::Approve);
    // No permission list is given this time, and the login works without one.
    renren.authorize(std::nullopt, receiver);
    loop_->advance(1);
    EXPECT_TRUE(renren.isSessionValid());
    renren.requestUserInfo(receiver);
    kit::Dictionary feed;
    feed["name"] = "MV";
    feed["url"] = "http://example.com/mv/1.html";
    // Both requests are made before the loop moves, and their answers arrive in the order of
    // sending.
    renren.publishFeed(feed, receiver);
    loop_->advance(1);
    EXPECT_EQ(receiver->heard, (std::vector<std::string>{"renren login", "renren user 人人用户", "renren feed MV"}));
    renren.logout(receiver);
    loop_->settle();
    EXPECT_EQ(receiver->heard.back(), "renren logout");
    EXPECT_FALSE(renren.isSessionValid());
}

// With Ask set, a request stays pending until something decides it, here a script command.
TEST_F(SocialTest, AskedRequestsWaitForThePersonOrTheScript) {
    kit::SocialPolicy::shared().setAnswer(SocialKit::QQ, SocialAnswer::Ask);
    std::vector<std::string> shown;
    kit::SocialPolicy::shared().setPresenter([&](const kit::SocialPolicy::Pending& p) { shown.push_back(p.title); });
    kit::QQLoginClient client("100467291", receiver);
    client.authorize({"get_user_info"});
    // The other logins are answered after an advance of 1. Sixty without an answer shows that
    // waiting alone does not decide the request.
    loop_->advance(60);
    EXPECT_TRUE(receiver->heard.empty());
    EXPECT_EQ(shown, std::vector<std::string>{"QQ登录"});
    EXPECT_EQ(kit::SocialPolicy::shared().pending().size(), 1u);
    // An unknown word is refused and leaves the request pending, which is why the next command can
    // still settle it.
    EXPECT_FALSE(kit::SocialPolicy::shared().applyScriptCommand("qq", "maybe"));
    EXPECT_TRUE(kit::SocialPolicy::shared().applyScriptCommand("qq", "fail"));
    loop_->settle();
    EXPECT_EQ(receiver->heard, std::vector<std::string>{"qq fail"});
    EXPECT_TRUE(kit::SocialPolicy::shared().pending().empty());
}

} // namespace
} // namespace kit_services_test
