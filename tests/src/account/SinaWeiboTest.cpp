// The Sina Weibo session against the devserver's Weibo API and the stand-in authorization
// page: the token request and the token's lifetime, declined and failed log-ins, log-out,
// the saved session, API requests with the token, single sign-on answers, and the hosts the
// secret and the token may go to.

#include "tests/src/account/AccountFixture.h"

#include "src/account/SinaWeibo.h"

#include "devserver/WeiboApi.h"

#include "kit/base/Config.h"
#include "kit/base/Text.h"
#include "kit/net/CookieStore.h"
#include "kit/runtime/Application.h"

namespace account_test {
namespace {

using qelu::SinaWeibo;

// Takes a session through log-in, saving, requests, sign-on and log-out, and judges it by the
// callbacks the recorder writes down as short strings. The fixture owns the recorder and hands it
// to the sessions it makes, while the saved sina_ keys carry a token from one session to the next.
// The authorization page answers once the test clock has moved on by its delay; token and API
// requests go to the devserver and need a wait. The list is emptied before a step whose callbacks
// are compared.
const char* kTokenPath = "/2/oauth2/access_token";
const char* kShowPath = "/2/users/show.json";

std::string suffix(const std::string& url) {
    if (url.empty()) return "-";
    return url.substr(url.find("/2/") == std::string::npos ? 0 : url.find("/2/") + 3);
}

// Hears the session and its requests.
struct WeiboRecorder : qelu::SinaWeiboDelegate, kit::WeiboRequestDelegate {
    void sinaweiboDidLogIn(SinaWeibo&) override { calls.push_back("didLogIn"); }
    void sinaweiboDidLogOut(SinaWeibo&) override { calls.push_back("didLogOut"); }
    void sinaweiboLogInDidCancel(SinaWeibo&) override { calls.push_back("cancel"); }
    void sinaweiboLogInDidFailWithError(SinaWeibo&, const kit::ServiceError& e) override {
        // The code goes into the entry, so comparing one list checks the order of the callbacks
        // and their codes together.
        calls.push_back("fail " + std::to_string(e.code));
        error = e;
    }
    void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const kit::ServiceError& e) override {
        calls.push_back("invalid " + std::to_string(e.code));
    }
    void requestDidFinishLoading(kit::WeiboRequest& r, const kit::Value& result) override {
        // The answer has to be a dictionary. One without a name leaves a space at the end of the
        // entry, which the share post's expected text includes.
        calls.push_back("finished " + suffix(r.url()) + " " + kit::stringAt(*result.dictionary(), "name").value_or(""));
    }
    void requestDidFail(kit::WeiboRequest& r, const kit::ServiceError& e) override {
        calls.push_back("failed " + suffix(r.url()) + " " + std::to_string(e.code));
    }
    std::vector<std::string> calls;
    kit::ServiceError error;
};

// Every test starts with an approving authorization page; a test that wants another answer sets it
// afterwards. A session made here picks up what the sina_ keys hold, so making a second one stands
// for a new launch.
class SinaWeiboTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        recorder = std::make_shared<WeiboRecorder>();
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Approve);
    }
    // A session as the application delegate makes it, with the recorder as its delegate.
    std::shared_ptr<SinaWeibo> makeSession() {
        const auto& config = kit::Config::current();
        return SinaWeibo::make(config.text("sina_app_key"), config.text("sina_app_secret"),
                               config.text("sina_redirect_uri"), std::nullopt, recorder);
    }
    // Logs in through the authorization page; true once the session says so.
    bool logIn(SinaWeibo& session) {
        session.logIn();
        // The page's answer is due after this delay on the test clock; without the step the wait
        // below would run out.
        env_->advance(kit::SocialPolicy::kDefaultDelay);
        // A "didLogOut" at the end of the list is passed over, so logging in again after a log-out
        // works. A "didLogIn" left there is not: it would end the wait at once, so empty the list
        // before a repeated log-in.
        return until([&] { return !recorder->calls.empty() && recorder->calls.back() != "didLogOut"; }) &&
               recorder->calls.back() == "didLogIn";
    }
    void tokenShape(kit::Value shape) {
        // Shapes the token answer for the log-ins that follow; an empty value leaves the
        // devserver's usual one.
        server_->withCatalogue([&](devserver::Catalogue& c) { c.extras["weibo_token"] = std::move(shape); });
    }
    static void pointWeiboAt(const std::string& base) { kit::Config::current().root()["hosts"]["weibo"] = base; }

    // The session does not keep its delegate alive, so the fixture has to own the recorder for as
    // long as callbacks are expected.
    std::shared_ptr<WeiboRecorder> recorder;
};

TEST_F(SinaWeiboTest, TheTokenRequestAndTheLifetimeItGives) {
    struct Case {
        const char* name;
        kit::Value shape;
        std::optional<double> lifetime; // seconds from now; none: no expiry at all
    };
    // Zero and no value are different answers: remind_in 0 means a token that never expires, an
    // empty remind_in hands the decision to expires_in, and with both empty there is no date at
    // all.
    kit::Dictionary never{{"remind_in", kit::Value(0)}};
    kit::Dictionary expiresOnly{{"remind_in", kit::Value()}, {"expires_in", kit::Value(7200)}};
    kit::Dictionary neither{{"remind_in", kit::Value()}, {"expires_in", kit::Value()}};
    // Lifetimes count from now. For the token without an end the present time is taken off
    // kDistantFuture because the check below adds it again, which leaves kDistantFuture as the
    // expected date.
    const Case cases[] = {
        {"remind_in", kit::Value(), double(devserver::kWeiboTokenLifetime)},
        {"remind_in 0: never expires", kit::Value(never), SinaWeibo::kDistantFuture - env_->now()},
        {"expires_in alone", kit::Value(expiresOnly), 7200.0},
        {"no lifetime", kit::Value(neither), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        tokenShape(c.shape);
        auto session = makeSession();
        ASSERT_TRUE(logIn(*session));
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didLogIn"}));
        EXPECT_EQ(session->userID(), devserver::kWeiboDefaultUid);
        EXPECT_EQ(session->accessToken().rfind("2.00", 0), 0u);
        if (c.lifetime) {
            ASSERT_TRUE(session->expirationDate());
            EXPECT_NEAR(session->expirationDate()->seconds, env_->now() + *c.lifetime, 1);
            EXPECT_TRUE(session->isAuthValid());
        } else {
            // A token without a date is not taken as endless: the session has logged in, yet it
            // does not count as valid.
            EXPECT_FALSE(session->expirationDate());
            EXPECT_FALSE(session->isAuthValid());
        }
    }
    // The form the token request carries, with the build's client and a fresh code.
    const auto sent = server_->requests(kTokenPath).back();
    const auto& config = kit::Config::current();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.formValue("client_id"), config.text("sina_app_key"));
    EXPECT_EQ(sent.formValue("client_secret"), config.text("sina_app_secret"));
    EXPECT_EQ(sent.formValue("grant_type"), "authorization_code");
    EXPECT_EQ(sent.formValue("redirect_uri"), config.text("sina_redirect_uri"));
    EXPECT_FALSE(sent.formValue("code").value_or("").empty());
    EXPECT_EQ(log_.find(config.text("sina_app_secret")), std::string::npos);
}

TEST_F(SinaWeiboTest, DeclinedAndFailedAuthorizations) {
    auto session = makeSession();
    // The two answers below are handed straight to the session, so the page only serves as their
    // argument. The error code comes once as text and once as a number, and both have to be read.
    auto page = kit::WeiboAuthorizePage::make({}, session);
    // 21330 is the person saying no: a cancel, not a failure.
    session->authorizeDidFail(*page, {{"error_code", kit::Value("21330")}, {"error", kit::Value("access_denied")}});
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"cancel"}));
    recorder->calls.clear();
    const kit::Dictionary info{{"error_code", kit::Value(21327)}, {"error_description", kit::Value("expired")}};
    session->authorizeDidFail(*page, info);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"fail 21327"}));
    EXPECT_EQ(recorder->error.domain, SinaWeibo::kErrorDomain);
    EXPECT_EQ(recorder->error.description, "expired");
    EXPECT_EQ(recorder->error.userInfo.at("error"), kit::Value(info));

    // The stand-in page's own answers.
    const std::pair<kit::SocialAnswer, const char*> answers[] = {{kit::SocialAnswer::Cancel, "cancel"},
                                                                 {kit::SocialAnswer::Fail, "fail 21324"}};
    for (const auto& [answer, heard] : answers) {
        recorder->calls.clear();
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, answer);
        session->logIn();
        env_->advance(kit::SocialPolicy::kDefaultDelay);
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{heard}));
    }
    EXPECT_EQ(sent(kTokenPath), 0u);
    // A token request the server refuses is a failed log-in.
    recorder->calls.clear();
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Approve);
    // The code reported is the error_code of the body, 21324, and not the HTTP status 400.
    server_->setFaultForPath(kTokenPath, devserver::Fault::httpStatus(
                                             400, R"({"error":"invalid_client","error_code":21324})").once());
    session->logIn();
    env_->advance(kit::SocialPolicy::kDefaultDelay);
    ASSERT_TRUE(until([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"fail 21324"}));
    EXPECT_TRUE(session->accessToken().empty());
}

TEST_F(SinaWeiboTest, LogOutEmptiesTheThreeKeysAndTheWeiboHostsCookies) {
    // The cookie store ignores ports: the Weibo host gets a name of its own here.
    pointWeiboAt("http://localhost:" + std::to_string(server_->port()));
    auto session = makeSession();
    ASSERT_TRUE(logIn(*session));
    session->storeAuthData();
    auto cookies = kit::CookieStore::shared();
    // One cookie for each name: log-out has to take the first and leave the second, although both
    // names reach the same devserver.
    cookies->setCookie({"SUB", "weibo-session", "localhost"});
    cookies->setCookie({"qsid", "site-session", "127.0.0.1"});

    recorder->calls.clear();
    session->logOut();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didLogOut"}));
    for (const char* key : {"sina_access_token", "sina_userID", "sina_expirationDate"})
        EXPECT_EQ(StorageTools::stringForKey(key), "") << key;
    EXPECT_EQ(kit::Keychain::shared().get("sina_access_token"), "");
    EXPECT_TRUE(cookies->cookiesForHost("localhost").empty());
    EXPECT_EQ(cookies->cookiesForHost("127.0.0.1").size(), 1u);

    // Nothing is restored from the emptied keys; the next log-in asks again.
    EXPECT_FALSE(makeSession()->isAuthValid());
    EXPECT_FALSE(session->isAuthValid());
    ASSERT_TRUE(logIn(*session));
    // One request from the first log-in and one from this; a count of 1 would mean that no new
    // token had been asked for.
    EXPECT_EQ(sent(kTokenPath), 2u);

    // A delegate that went away (a panel released meanwhile) is simply not told: neither the
    // session's nor a request's.
    auto gone = std::make_shared<WeiboRecorder>();
    session->setDelegate(gone);
    // The request starts while its recorder still lives, and the last reference is dropped before
    // the test waits for an answer. The request has to leave the in-flight count all the same.
    ASSERT_TRUE(session->requestWithURL("users/show.json", std::nullopt, "GET", gone));
    gone.reset();
    session->logOut();
    ASSERT_TRUE(until([&] { return session->requestsInFlight() == 0; }));
    EXPECT_FALSE(session->delegate());
}

TEST_F(SinaWeiboTest, ASavedSessionIsRestoredAndItsRequestsCarryTheToken) {
    // Sixty seconds keep the token good for the first requests and let the later step of 61 put it
    // past its end.
    tokenShape(kit::Dictionary{{"remind_in", kit::Value(60)}});
    auto first = makeSession();
    ASSERT_TRUE(logIn(*first));
    first->storeAuthData();

    // A new session (a new launch) takes what was saved.
    auto session = makeSession();
    ASSERT_TRUE(session->isAuthValid());
    EXPECT_EQ(session->accessToken(), first->accessToken());
    recorder->calls.clear();
    EXPECT_TRUE(session->requestWithURL("users/show.json", kit::Dictionary{{"uid", kit::Value(session->userID())}},
                                        "GET", recorder));
    ASSERT_TRUE(until([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished users/show.json " +
                                                          std::string(devserver::kWeiboDefaultName)}));
    // The caller passed uid alone. The session adds the token, here to the query of a GET and
    // further down to the form of a POST.
    EXPECT_EQ(server_->requests(kShowPath).back().queryValue("access_token"), session->accessToken());
    EXPECT_EQ(session->requestsInFlight(), 0u);

    // Past its expiry nothing is sent; both delegates hear of it on the next turn.
    env_->advance(61);
    recorder->calls.clear();
    // The refusal is returned at once, but the callbacks wait for the next turn, so the list stays
    // empty until settle. The recorder is delegate of both the session and the request and hears
    // two entries, the session's first. The request has no address, hence the "-".
    EXPECT_FALSE(session->requestWithURL("users/show.json", std::nullopt, "GET", recorder));
    EXPECT_TRUE(recorder->calls.empty());
    env_->settle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"invalid 21315", "failed - 21315"}));
    EXPECT_EQ(server_->requests(kShowPath).size(), 1u);
    // The share post only wants a token: it still goes (the service judges it).
    recorder->calls.clear();
    // The token's time has passed by now, so a true result shows that this call does not go by the
    // date.
    EXPECT_TRUE(session->requestWithURLForTamsoShare("statuses/upload_url_text.json",
                                                     kit::Dictionary{{"status", kit::Value("hi")}}, "POST", recorder));
    ASSERT_TRUE(until([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished statuses/upload_url_text.json "}));
    EXPECT_EQ(server_->requests("/2/statuses/upload_url_text.json").back().formValue("access_token"),
              session->accessToken());

    // A token the service does not know is reported as invalid.
    StorageTools::saveValueWithKey("sina_access_token", kit::Value("2.00unknown"));
    // A date an hour ahead gets the token past the session's own check, so the refusal has to come
    // from the service.
    StorageTools::saveValueWithKey("sina_expirationDate", kit::Value(kit::Date{env_->now() + 3600}));
    auto stale = makeSession();
    recorder->calls.clear();
    EXPECT_TRUE(stale->requestWithURLForTamso("users/show.json", std::nullopt, "GET", recorder));
    // Two entries are due, one for each role of the recorder; waiting for just one could end too
    // early.
    ASSERT_TRUE(until([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"invalid 21332", "failed users/show.json 21332"}));
    // Without a token the share post sends nothing and says nothing.
    stale->removeAuthData();
    EXPECT_FALSE(stale->requestWithURLForTamsoShare("statuses/upload_url_text.json", std::nullopt, "POST", recorder));
    EXPECT_FALSE(stale->requestWithURLForTamso("users/show.json", std::nullopt, "GET", recorder));
}

TEST_F(SinaWeiboTest, PlainHttpHostsNeverGetTheSecretOrTheToken) {
    pointWeiboAt("http://api.weibo.example");
    auto session = makeSession();
    session->logIn();
    env_->advance(kit::SocialPolicy::kDefaultDelay);
    env_->settle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"fail -1022"}));
    EXPECT_NE(log_.find("api.weibo.example"), std::string::npos);

    // Logging in does not succeed against this host, so the token is put into the storage by hand.
    // Its date lies ahead, which rules out a refusal for expiry and leaves the host as the reason.
    StorageTools::saveValueWithKey("sina_access_token", kit::Value("2.00keepmesecret"));
    StorageTools::saveValueWithKey("sina_userID", kit::Value("1"));
    StorageTools::saveValueWithKey("sina_expirationDate", kit::Value(kit::Date{env_->now() + 3600}));
    recorder->calls.clear();
    EXPECT_FALSE(session->requestWithURL("users/show.json", std::nullopt, "GET", recorder));
    env_->settle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"failed users/show.json -1022"}));
    EXPECT_EQ(log_.find("keepmesecret"), std::string::npos);
    EXPECT_EQ(log_.find(kit::Config::current().text("sina_app_secret")), std::string::npos);
    EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(SinaWeiboTest, ARedirectOffTheTrustedHostsGetsNeitherTheSecretNorTheToken) {
    const std::string token = "2.00keepmesecret";
    // The session is already made when the keys are saved; the check at the end confirms that it
    // takes them up.
    auto holdToken = [&](SinaWeibo& session) {
        StorageTools::saveValueWithKey("sina_access_token", kit::Value(token));
        StorageTools::saveValueWithKey("sina_userID", kit::Value("1"));
        StorageTools::saveValueWithKey("sina_expirationDate", kit::Value(kit::Date{env_->now() + 3600}));
        EXPECT_TRUE(session.isAuthValid());
    };
    struct Case {
        const char* method;
        std::string path;
        int status;
        std::function<void(SinaWeibo&)> start;
        std::string heard; // the request's own transport failure
    };
    // 307 and 308 tell a client to repeat the same method and body, so following them would hand
    // on the form with the secret or token in it. The start functions read the recorder member
    // when they run and so use the one made for their case.
    const std::vector<Case> cases = {
        // The client secret and the code: before any token is held.
        {"POST", kTokenPath, 307,
         [&](SinaWeibo& session) {
             session.logIn();
             env_->advance(kit::SocialPolicy::kDefaultDelay);
         },
         "fail -1004"},
        {"GET", kShowPath, 302,
         [&](SinaWeibo& session) {
             holdToken(session);
             EXPECT_TRUE(session.requestWithURL("users/show.json", std::nullopt, "GET", recorder));
         },
         "failed users/show.json -1004"},
        {"POST", "/2/statuses/upload_url_text.json", 308,
         [&](SinaWeibo& session) {
             holdToken(session);
             EXPECT_TRUE(session.requestWithURLForTamsoShare("statuses/upload_url_text.json",
                                                             kit::Dictionary{{"status", kit::Value("分享")}},
                                                             "POST", recorder));
         },
         "failed statuses/upload_url_text.json -1004"},
    };
    const std::string secret = kit::Config::current().text("sina_app_secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ElsewhereListener elsewhere; // one each: a case that went there shows on its own
        ASSERT_TRUE(elsewhere.valid());
        elsewhere.redirectFrom(*server_, c.method, c.path, c.status);
        recorder = std::make_shared<WeiboRecorder>(); // a request of an earlier case is heard no more
        const std::size_t before = sent(c.path);
        // Marks where this case's log begins, so the searches below do not find an entry of an
        // earlier case.
        const std::size_t logFrom = log_.size();
        // Made after the recorder is replaced, since the session is given its delegate here.
        auto session = makeSession();
        c.start(*session);
        // Ends on either outcome: if the redirect were followed, the test would go on to the
        // checks below and they would name what went wrong.
        ASSERT_TRUE(until([&] { return !recorder->calls.empty() || elsewhere.reached(); }));
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{c.heard}));
        EXPECT_EQ(sent(c.path), before + 1);
        EXPECT_FALSE(elsewhere.reached()) << "nothing went to 0.0.0.0";
        EXPECT_NE(log_.find("net: refused a redirect from " + server_->baseUrl().substr(7) + " to " +
                                elsewhere.host() + "\n",
                            logFrom),
                  std::string::npos)
            << log_.substr(logFrom);
        EXPECT_EQ(log_.find("keepmesecret", logFrom), std::string::npos);
        EXPECT_EQ(log_.find(secret, logFrom), std::string::npos);
    }
}

TEST_F(SinaWeiboTest, SingleSignOnAnswers) {
    auto session = makeSession();
    const std::string callback = "sinaweibosso." + kit::Config::current().text("sina_app_key") + "://";
    EXPECT_EQ(session->ssoCallbackScheme(), callback);
    // No Weibo app here: the kit opens no sign-on scheme, so the authorization page is used.
    ASSERT_TRUE(logIn(*session));
    EXPECT_FALSE(session->isSSOLoggingIn());
    // An answer while no sign-on is under way is ignored, yet taken.
    recorder->calls.clear();
    // True means the address was recognised as the session's own, not that its token was accepted.
    EXPECT_TRUE(session->handleOpenURL(callback + "?access_token=2.00forged&uid=666&remind_in=100"));
    EXPECT_TRUE(recorder->calls.empty());

    // A Weibo app (a test says one is installed) answers through the callback scheme.
    auto& app = kit::Application::shared();
    app.setInstalledScheme("sinaweibohdsso", true);
    struct Case {
        std::string query;
        std::vector<std::string> heard;
    };
    // A person's refusal is a cancel in both its forms, the flag and code 21330; the other errors
    // are failures, the invalid-parameters flag with code 202. The successful answer stands last
    // because its user and date are checked after the loop.
    const Case cases[] = {
        {"sso_error_user_cancelled=1", {"cancel"}},
        {"sso_error_invalid_params=1", {"fail 202"}},
        {"error_code=21330&error=access_denied", {"cancel"}},
        {"error_code=21338&error_description=sso%20failed", {"fail 21338"}},
        {"access_token=2.00viasso&uid=4242&remind_in=0&expires_in=0", {"didLogIn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        app.clearOpenedURLs();
        // Ends the session of the round before. Its "didLogOut" has to be cleared away before the
        // answer's entries are compared.
        session->logOut();
        recorder->calls.clear();
        session->logIn();
        ASSERT_TRUE(session->isSSOLoggingIn());
        const std::string opened = app.openedURLs().back();
        EXPECT_EQ(opened.rfind("sinaweibohdsso://login?", 0), 0u);
        EXPECT_EQ(kit::WeiboRequest::paramValueFromURL(opened, "callback_uri"), callback);
        EXPECT_EQ(kit::WeiboRequest::paramValueFromURL(opened, "client_id"),
                  kit::Config::current().text("sina_app_key"));
        // The delegate is called before this returns, so the list can be compared without a wait.
        EXPECT_TRUE(session->handleOpenURL(callback + "?" + c.query));
        EXPECT_EQ(recorder->calls, c.heard);
        EXPECT_FALSE(session->isSSOLoggingIn());
    }
    EXPECT_EQ(session->userID(), "4242");
    // remind_in=0 means no end here just as in the token request's answer, even with expires_in=0
    // beside it.
    EXPECT_EQ(session->expirationDate()->seconds, SinaWeibo::kDistantFuture);

    // The application delegate hands every URL the app is opened with to its own session.
    auto own = qelu::AppDelegate::shared()->sinaWeibo();
    own->setDelegate(recorder);
    own->logIn();
    ASSERT_TRUE(own->isSSOLoggingIn());
    recorder->calls.clear();
    EXPECT_TRUE(app.handOffURL(callback + "?sso_error_user_cancelled=1"));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"cancel"}));
}

} // namespace
} // namespace account_test
