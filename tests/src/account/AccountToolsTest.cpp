// The account service on its own: what reaches the partner and the site, which hosts may
// carry credentials, the binding token, QQ shares and the Sina Weibo log-in through the session.

#include "tests/src/account/AccountFixture.h"

#include "src/model/Video.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/net/HttpEngine.h"
#include "kit/net/HttpRequest.h"
#include "kit/services/QQClient.h"
#include "src/protocol/Tools.h"

#include "devserver/WeiboApi.h"

namespace account_test {
namespace {

// A delegate that only records.
struct Recorder : qelu::AccountToolsDelegate, qelu::QQShareDelegate {
    void showLoginning() override { calls.push_back("showLoginning"); }
    // The reply is flattened to JSON inside the recorded string, so one vector comparison checks
    // both the order of callbacks and their content. A missing reply becomes "nil", which keeps it
    // apart from an empty dictionary, written as {}.
    void loginSuccess(const std::optional<kit::Dictionary>& reply) override {
        calls.push_back("loginSuccess " + (reply ? kit::json::write(kit::Value(*reply)) : std::string("nil")));
    }
    void registerResult(const std::optional<kit::Dictionary>& reply) override {
        calls.push_back("registerResult " + (reply ? kit::json::write(kit::Value(*reply)) : std::string("nil")));
    }
    void qqShareSuccess() override { calls.push_back("qqShareSuccess"); }
    void qqShareFailed(int code) override { calls.push_back("qqShareFailed " + std::to_string(code)); }
    // Both delegate roles write to this one list. Tests that run several cases clear it first,
    // because they compare the whole list or its size and an earlier callback would spoil the
    // match.
    std::vector<std::string> calls;
};

// Puts a recorder where the sheet would normally listen, so the service's answers can be read
// without any form on screen.
class AccountToolsTest : public AccountTest {
protected:
    // The base set-up has to run first. The service is a shared instance, so the recorder is
    // installed again for each test instead of relying on whatever delegate was set before.
    void SetUp() override {
        AccountTest::SetUp();
        tools = AccountTools::sharedInstance();
        recorder = std::make_shared<Recorder>();
        tools->setDelegate(recorder);
    }
    std::shared_ptr<AccountTools> tools;
    // The fixture keeps its own reference, so the recorder lives through the test however the
    // service holds its delegate.
    std::shared_ptr<Recorder> recorder;
};

TEST_F(AccountToolsTest, OnlyHttpsOrLoopbackHostsMayCarryCredentials) {
    const std::pair<const char*, bool> cases[] = {
        {"https://passport.example.com/t-signin2", true},
        {"HTTPS://Passport.Example.com", true},
        {"http://127.0.0.1:8765/t-signin2", true},
        {"http://localhost/x", true},
        {"http://[::1]:8080/x", true},
        {"http://passport.example.com/t-signin2", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://user@passport.example.com@127.0.0.1/", true},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1/t-signin2", false},
    };
    for (const auto& [url, safe] : cases)
        EXPECT_EQ(AccountTools::isCredentialSafeURL(url), safe) << url;
}

TEST_F(AccountToolsTest, APlainHttpPartnerGetsNoPassword) {
    // Both hosts are plain http and not loopback, so login and registration (partner) and the
    // binding (app) each meet the refusal. They are changed before the calls so that the requests
    // are built against them.
    kit::Config::current().root()["hosts"]["partner"] = "http://passport.example.com";
    kit::Config::current().root()["hosts"]["app"] = "http://site.example.com";
    tools->protocolForLogin("listener1@qelulyrio.test", "secret1", std::string());
    tools->registerAccount("new@qelulyrio.test", "新人", "secret9", "ABCD");
    tools->protocol_outerLogin("qzone", "ABC", "QQ用户");
    // Settling comes before the checks, since a request or callback still under way would
    // otherwise be missed by the counts below.
    env_->settle();
    // A refused request still answers its delegate, so a waiting form is not left hanging. Login
    // and binding share one failure reply whose code is the string "-1", while registration
    // reports a numeric code with a message.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"loginSuccess {\"code\":\"-1\"}",
                                        "registerResult {\"code\":-1140,\"message\":\"网络异常\"}",
                                        "loginSuccess {\"code\":\"-1\"}"}));
    EXPECT_EQ(server_->requestCount(), 0u);
    // The log must name the refused host, so the failure can be explained, yet hold neither the
    // passwords nor the account name.
    EXPECT_NE(log_.find("passport.example.com"), std::string::npos);
    for (const char* secret : {"secret1", "secret9", "listener1"})
        EXPECT_EQ(log_.find(secret), std::string::npos) << secret;
}

// Runs each request that carries account data into a redirect towards a second listener and checks
// three things: nothing arrives there, the delegate hears a plain transport failure or nothing,
// and the log tells of the refusal without the data.
TEST_F(AccountToolsTest, ARedirectToAHostTheRuleRefusesTakesNothingThere) {
    struct Case {
        const char* method;
        std::string path;
        int status;
        std::function<void()> send;
        // The request's own transport failure (a failed captcha or name check is dropped).
        std::vector<std::string> heard;
    };
    // Each request gets a different redirect status. With 307 and 308 a client that followed would
    // repeat the POST with its body, password included, so those two are paired with the login and
    // the registration.
    const std::vector<Case> cases = {
        {"POST",
         "/t-signin2",
         307,
         [&] { tools->protocolForLogin("listener1@qelulyrio.test", "secret1", "AB12"); },
         {"loginSuccess {\"code\":\"-1\"}"}},
        {"GET",
         "/ajax/showQeluCaptcha",
         302,
         [&] { tools->checkAuthCodeWith("listener1@qelulyrio.test"); },
         {}},
        {"POST",
         "/sb/comQelu-reg",
         308,
         [&] { tools->registerAccount("new@qelulyrio.test", "新人", "secret9", "ABCD"); },
         {"registerResult {\"code\":-1140,\"message\":\"网络异常\"}"}},
        {"POST",
         "/AjaxRegisterAuth.do",
         303,
         [&] { tools->checkRegisterNameAvailable("new@qelulyrio.test"); },
         {}},
        {"POST",
         kBindPath,
         301,
         [&] { tools->protocol_outerLogin("qzone", "ABC", "QQ用户"); },
         {"loginSuccess {\"code\":\"-1\"}"}},
    };
    const std::string refusal = "net: refused a redirect from " + server_->baseUrl().substr(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ElsewhereListener elsewhere; // one each: a case that went there shows on its own
        ASSERT_TRUE(elsewhere.valid());
        recorder->calls.clear();
        // The log keeps growing over the cases. Searching from this offset stops the refusal line
        // of an earlier case from satisfying a later one.
        const std::size_t logFrom = log_.size();
        elsewhere.redirectFrom(*server_, c.method, c.path, c.status);
        // Counted before sending, so the wait below looks for one request more than there was,
        // whatever else has already used this path.
        const std::size_t before = sent(c.path);
        c.send();
        // The server must have seen the request before the next wait starts. With no transfer
        // begun yet, the active count could be zero and that wait would end at once.
        ASSERT_TRUE(untilSent(c.path, before + 1));
        // Either outcome ends the wait: the listener was reached, which fails below, or no
        // transfer is left because the redirect was refused. Waiting for the first alone would run
        // to its time limit whenever the rule holds.
        ASSERT_TRUE(until(
            [&] { return elsewhere.reached() || kit::HttpEngine::shared()->activeTransferCount() == 0; }));
        env_->settle();
        EXPECT_FALSE(elsewhere.reached()) << "nothing of the request went to 0.0.0.0";
        EXPECT_EQ(recorder->calls, c.heard);
        // The newline belongs to the expected text, so the line must end right after the host and
        // cannot go on to show a path or query.
        EXPECT_NE(log_.find(refusal + " to " + elsewhere.host() + "\n", logFrom), std::string::npos)
            << log_.substr(logFrom);
        for (const char* secret : {"secret1", "secret9", "listener1", "AB12", "ABCD"})
            EXPECT_EQ(log_.find(secret, logFrom), std::string::npos) << secret;
    }
}

// Follows the same three values along two routes: percent-encoded in the query, but unescaped in
// the text that is hashed. Mixing the two would make the token disagree with what the site
// computes from the decoded values.
TEST_F(AccountToolsTest, TheBindingEncodesTheSocialIdAndHashesItAsItIs) {
    struct Case {
        std::string tag, uid, name;
    };
    // The last uid is built to break a query. Put in unescaped, "12&tag=qzone#x" would end the uid
    // at 12, add a second tag and cut off whatever follows the "#".
    const Case cases[] = {
        {"qzone", "0F3A9C0E7B214D68A1E4C2B9D0F7E6A3", "QQ用户"},
        {"sina", "1840273651", "微博 用户&"},
        {"sina", "12&tag=qzone#x", "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        recorder->calls.clear();
        // Both the callback list and the request count are taken afresh per case, so the waits
        // below answer for this binding and not the one before it.
        const std::size_t before = sent(kBindPath);
        tools->protocol_outerLogin(c.tag, c.uid, c.name);
        ASSERT_TRUE(untilSent(kBindPath, before + 1));
        ASSERT_TRUE(until([&] { return !recorder->calls.empty(); }));
        const auto bind = server_->requests(kBindPath).back();
        EXPECT_EQ(bind.queryItems.size(), 5u) << "nothing in the uid reshapes the query";
        EXPECT_EQ(bind.queryValue("tag"), c.tag);
        EXPECT_EQ(bind.queryValue("uid"), c.uid);
        EXPECT_EQ(bind.queryValue("name"), c.name);
        const std::string text = kit::Config::current().text("bind_token_text");
        ASSERT_EQ(kit::text::utf16Length(text), 18u);
        // The inner hash covers key and value pairs run together in the order name, tag, uid, with
        // no separators. For the second case that is "name微博 用户&tagsinauid1840273651". A dot and
        // the configured text are added to its digest, and the result is hashed again.
        EXPECT_EQ(bind.queryValue("token"),
                  qelu::Tools::md5(qelu::Tools::md5("name" + c.name + "tag" + c.tag + "uid" + c.uid) + "." + text));
        // The devserver checks the token as the site does: the binding logs in.
        EXPECT_EQ(recorder->calls.at(0).rfind("loginSuccess {\"code\":1,", 0), 0u) << recorder->calls.at(0);
    }
    // The site refuses a token that was not made with the build's text.
    auto forged = kit::HttpRequest::make(kit::Config::current().host("app") + kBindPath +
                                         "?tag=qzone&uid=1&name=x&token=" + qelu::Tools::md5("x") +
                                         "&client_info=%7B%7D");
    forged->setFormPost();
    std::string answer;
    // The handler writes to a local by reference, so the test has to wait for the answer before it
    // leaves this scope.
    forged->setFinishedHandler([&](kit::HttpRequest& r) { answer = r.responseString(); });
    forged->start();
    ASSERT_TRUE(until([&] { return !answer.empty(); }));
    EXPECT_EQ(answer.find("\"code\":1"), std::string::npos) << answer;
    // The text is what makes a token valid, so it must stay out of the log as strictly as a
    // password.
    EXPECT_EQ(log_.find(kit::Config::current().text("bind_token_text")), std::string::npos);
}

TEST_F(AccountToolsTest, RegistrationValuesAreEscapedOnceBeforeTheForm) {
    // The same registration is sent twice on purpose: with equal input, any difference between the
    // two forms comes from the service, which is how the random key is checked below.
    tools->registerAccount("a b+c@x.test", "新 人", "p w+&=", "Ab 1");
    tools->registerAccount("a b+c@x.test", "新 人", "p w+&=", "Ab 1");
    ASSERT_TRUE(untilSent("/sb/comQelu-reg", 2));
    const auto first = server_->requests("/sb/comQelu-reg")[0];
    const auto second = server_->requests("/sb/comQelu-reg")[1];
    const char* keys[] = {"account", "pwd", "icode", "accType", "keyid", "callback", "icodetype", "attach"};
    // An assertion, because the loop below indexes eight entries. The loop then fixes the order of
    // the fields as well as their names.
    ASSERT_EQ(first.form.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(first.form[i].first, keys[i]);
    // The server has already undone the form encoding, so a "%20" that is still there shows the
    // value was escaped once before it entered the form. That first step changes the space but
    // leaves "+", "&", "=" and "@" alone: "p w+&=" arrives as "p%20w+&=".
    EXPECT_EQ(first.formValue("account"), "a%20b+c@x.test");
    EXPECT_EQ(first.formValue("pwd"), "p%20w+&=");
    EXPECT_EQ(first.formValue("icode"), "Ab%201");
    // A new random key each time, a signed 32-bit number.
    const auto key1 = first.formValue("keyid").value_or(""), key2 = second.formValue("keyid").value_or("");
    EXPECT_NE(key1, key2);
    for (const auto& k : {key1, key2}) {
        // Parsed into a wider type so that an unsigned value such as 4294967295 fails the range
        // check instead of wrapping to -1. An absent key arrives here as empty text, on which
        // stoll throws.
        const long long n = std::stoll(k);
        EXPECT_GE(n, -2147483648LL);
        EXPECT_LE(n, 2147483647LL);
    }
}

TEST_F(AccountToolsTest, QQSharesCutTheirTextAndReportTheirResult) {
    // Everything but the introduction is fixed, so a difference in the shared description can only
    // come from the cutting rule.
    auto video = [](std::string introduce) {
        qelu::Video v;
        v.title = "标题";
        v.Web_url = "http://127.0.0.1:8765/v/1";
        v.mpic = "http://127.0.0.1:8765/pic/1_m.png";
        v.introduce = std::move(introduce);
        return v;
    };
    std::string a80(80, 'a'), a81(81, 'a');
    // 78 letters, then a character outside the basic plane (two UTF-16 units) at 79 and 80.
    std::string pair81 = std::string(78, 'a') + "\xF0\x9F\x8E\xB5" + "b";
    struct Case {
        std::string introduce;
        std::string sent;
        kit::SocialAnswer answer;
        std::string result;
    };
    // The limit is 80 UTF-16 units. Text of 80 passes whole, while 81 is cut to 79 units. The
    // third text also has 81 units (78 + 2 + 1), but a cut at 79 would split the two-unit
    // character, so it falls back to 78. Cancelling and failing are reported with the same code.
    const Case cases[] = {
        {a80, a80, kit::SocialAnswer::Approve, "qqShareSuccess"},
        {a81, std::string(79, 'a'), kit::SocialAnswer::Cancel, "qqShareFailed -4"},
        {pair81, std::string(78, 'a'), kit::SocialAnswer::Fail, "qqShareFailed -4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        recorder->calls.clear();
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::QQ, c.answer);
        // The receiver is passed with the share itself, apart from the delegate set in SetUp. The
        // request can be read straight after the call, before any answer has come.
        tools->qqShareVideo(video(c.introduce), recorder);
        const auto sentRequest = kit::QQMessagingClient::sentRequests().back();
        EXPECT_EQ(sentRequest.message.kind, kit::QQApiObject::Kind::Video);
        EXPECT_EQ(sentRequest.message.description, c.sent);
        EXPECT_EQ(sentRequest.message.url, "http://127.0.0.1:8765/v/1");
        EXPECT_EQ(sentRequest.message.previewImageURL, "http://127.0.0.1:8765/pic/1_m.png");
        kit::ui::TouchDriver::wait(1); // the answer comes back as a URL the app is opened with
        EXPECT_EQ(recorder->calls, std::vector<std::string>{c.result});
    }
    // The app share leaves no receiver behind.
    recorder->calls.clear();
    // Approval is set so that an answer really comes back. If the receiver of an earlier share
    // were still held, it would record a success here and the list would not stay empty.
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::QQ, kit::SocialAnswer::Approve);
    tools->qqShareApp();
    const auto app = kit::QQMessagingClient::sentRequests().back().message;
    EXPECT_EQ(app.kind, kit::QQApiObject::Kind::News);
    EXPECT_EQ(app.title, "QeluLyrio");
    EXPECT_EQ(app.url, kit::localizedString("share_appurl"));
    kit::ui::TouchDriver::wait(1);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(AccountToolsTest, SinaWeiboLogInGoesThroughTheSessionAndBindsOnTheSite) {
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Approve);
    tools->loginWithSinaWeiBo(); // log-out, then the authorization page, the token, the user
    // The simulated authorization answers after the policy's delay, so the clock has to be moved
    // on before the token, user and binding requests can follow.
    env_->advance(kit::SocialPolicy::kDefaultDelay);
    ASSERT_TRUE(untilSent(kBindPath, 1));
    EXPECT_EQ(sent("/2/oauth2/access_token"), 1u);
    const auto show = server_->requests("/2/users/show.json");
    ASSERT_EQ(show.size(), 1u);
    EXPECT_EQ(show[0].queryValue("uid"), devserver::kWeiboDefaultUid);
    const auto token = kit::Keychain::shared().get("sina_access_token");
    // Asserted before the token is dereferenced in the checks that follow, where it is compared
    // with the request and searched for in the defaults file.
    ASSERT_TRUE(token && token->rfind("2.00", 0) == 0);
    EXPECT_EQ(show[0].queryValue("access_token"), *token);
    // The user id and expiry date may sit in the plain defaults, but the token belongs in the
    // keychain alone.
    EXPECT_EQ(defaultsFile().find(*token), std::string::npos);
    EXPECT_EQ(StorageTools::stringForKey("sina_userID"), devserver::kWeiboDefaultUid);
    EXPECT_TRUE(StorageTools::valueForKey("sina_expirationDate")->isDate());
    EXPECT_EQ(recorder->calls.front(), "showLoginning");

    const auto request = server_->requests(kBindPath).back();
    EXPECT_EQ(request.queryValue("tag"), "sina");
    EXPECT_EQ(request.queryValue("uid"), devserver::kWeiboDefaultUid);
    EXPECT_EQ(request.queryValue("name"), devserver::kWeiboDefaultName);
    EXPECT_EQ(StorageTools::stringForKey("logintype"), "sina");
    EXPECT_EQ(StorageTools::stringForKey("ThirdLibShare_Sina_UserName"), devserver::kWeiboDefaultName);
    EXPECT_EQ(tools->getCurrentLoginType(), "sina");
    // The binding request reaches the server before its reply reaches the delegate, so the second
    // callback needs a wait of its own.
    ASSERT_TRUE(until([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls[1].rfind("loginSuccess {\"code\":1", 0), 0u) << recorder->calls[1];

    // Every Sina Weibo log-in begins with a log-out.
    std::vector<std::string> order;
    // Keeps just the two binding events, joined with their labels, so other analytics records
    // cannot disturb the comparison of their order.
    for (const auto& r : kit::Analytics::shared().records())
        if (r.id == "thirdAccountUnbind" || r.id == "thirdAccountBind") order.push_back(r.id + " " + r.label.value_or(""));
    EXPECT_EQ(order, (std::vector<std::string>{"thirdAccountUnbind sina", "thirdAccountBind sina"}));

    // A failed user lookup after the overlay came up ends the wait with a failed login.
    recorder->calls.clear();
    // The fault is used up by one request: the token step still succeeds, the user lookup gets a
    // web page instead of JSON, and a later lookup would work again.
    server_->setFaultForPath("/2/users/show.json", devserver::Fault::htmlPage().once());
    tools->loginWithSinaWeiBo();
    env_->advance(kit::SocialPolicy::kDefaultDelay);
    ASSERT_TRUE(until([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"showLoginning", "loginSuccess {\"code\":\"-1\"}"}));
    EXPECT_EQ(log_.find(*token), std::string::npos);

    // A cancelled authorization before the overlay says nothing; the session is let go.
    recorder->calls.clear();
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Cancel);
    tools->loginWithSinaWeiBo();
    env_->advance(1);
    EXPECT_TRUE(recorder->calls.empty());
    auto session = qelu::AppDelegate::shared()->sinaWeibo();
    // After a cancelled authorization the service is still the session's delegate. It is
    // removeSinaWeiBo that breaks the link, so whoever gives up on the log-in has to call it.
    EXPECT_EQ(session->delegate(), tools);
    tools->removeSinaWeiBo();
    EXPECT_EQ(session->delegate(), nullptr);
}

} // namespace
} // namespace account_test
