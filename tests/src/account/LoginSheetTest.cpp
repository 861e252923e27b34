// The login form of the sheet, driven by touches and the kit keyboard over the devserver's
// partner pages.

#include "tests/src/account/AccountFixture.h"

#include "kit/base/Config.h"
#include "kit/base/Url.h"
#include "kit/ui/Animation.h"

namespace account_test {
namespace {

const char* kLoginPath = "/t-signin2";
// Requests to this path also serve as a signal: a failed login triggers a new captcha check, and
// untilAnswered waits for that.
const char* kCaptchaCheckPath = "/ajax/showQeluCaptcha";

// Drives the form through its own fields and buttons, so the checks cover the whole way from a
// touch to the request and back to what the form shows.
class LoginSheetTest : public AccountTest {
protected:
    // Both fields are emptied first because a form reopened or prefilled may still hold text. The
    // captcha field is left alone, so a code typed before this call goes out with the login.
    void loginWith(const std::string& account, const std::string& password) {
        login().accountTextField()->setText("");
        login().passwordTextField()->setText("");
        // An empty value skips the typing altogether, which leaves that field untouched by the
        // keyboard, as when a person goes past it.
        if (!account.empty()) type(*login().accountTextField(), account);
        if (!password.empty()) type(*login().passwordTextField(), password);
        tap(*login().loginButton());
    }
    [[nodiscard]] std::string errorText() const {
        // A hidden label counts as no error even if it still holds old text, because the person
        // sees nothing.
        return login().normalerror()->isHidden() ? "" : login().normalerror()->text();
    }
    // The answer of the login is in: the overlay is gone and the captcha was checked again.
    bool untilAnswered(std::size_t checksBefore) {
        // The overlay is also absent before a login begins, so its absence alone proves nothing.
        // The caller must therefore count the checks before logging in; the higher count shows
        // that this login was answered.
        return until([&] { return sent(kCaptchaCheckPath) > checksBefore && overlayText().empty(); });
    }
};

TEST_F(LoginSheetTest, TheFormChecksItsFieldsBeforeAnythingIsSent) {
    struct Case {
        std::string account, password;
        int network;
        const char* error; // localized key, or nullptr
        const char* toast;
    };
    // An account of blanks counts as missing, so trimming happens before the check. The last row
    // has valid fields but no network, and the person is told by a toast instead of the form's
    // error label.
    const Case cases[] = {
        {"", "", 2, "loging_nonamepsw", nullptr},
        {"", "secret1", 2, "loging_noname", nullptr},
        {"listener1@qelulyrio.test", "", 2, "loging_nopsw", nullptr},
        {"   ", "secret1", 2, "loging_noname", nullptr},
        {"listener1@qelulyrio.test", "secret1", 0, nullptr, "nonetwork"},
    };
    open(0);
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.account + "\" / " + std::to_string(c.password.size()) + " net " + std::to_string(c.network));
        clearToasts();
        // Error, toast and network state are reset for each case, or the message of the case
        // before could pass for this one's.
        login().showErrorView(qelu::LoginView::kHideErrors);
        setReachability(c.network);
        loginWith(c.account, c.password);
        EXPECT_EQ(errorText(), c.error ? kit::localizedString(c.error) : "");
        EXPECT_EQ(toastText(), c.toast ? kit::localizedString(c.toast) : "");
        EXPECT_EQ(overlayText(), "");
        EXPECT_FALSE(login().accountTextField()->isFirstResponder()) << "the fields let the keyboard go";
        // The network is put back after the checks, so the final count of requests is not zero
        // merely because the last case left it switched off.
        setReachability(2);
    }
    env_->settle();
    EXPECT_EQ(sent(kLoginPath), 0u);
}

TEST_F(LoginSheetTest, OpeningForLoginPrefillsTheLastAccountAndChecksItsCaptcha) {
    const std::string account = "listener2@qelulyrio.test";
    StorageTools::saveValueWithKey("username", kit::Value(account));
    // Stands for a password left from an earlier use. Opening the form must clear it while filling
    // in the saved account.
    login().passwordTextField()->setText("left over");
    open(AccountLogicView::kTypeLogin);
    EXPECT_TRUE(isShown());
    EXPECT_FALSE(login().isHidden());
    EXPECT_TRUE(reg().isHidden());
    EXPECT_EQ(login().accountTextField()->text(), account);
    EXPECT_EQ(login().passwordTextField()->text(), "");
    ASSERT_TRUE(untilSent(kCaptchaCheckPath, 1));
    const auto check = server_->requests(kCaptchaCheckPath).front();
    const auto& config = kit::Config::current();
    // The raw query is compared as a whole, which fixes the order of its parameters and the
    // escaping of the account, not just their decoded values.
    EXPECT_EQ(check.query, "callback=loginForm.checkUserSafeStatusResult&email=" + kit::url::encodeComponent(account) +
                               "&rand=" + config.text("captcha_rand"));
    EXPECT_EQ(check.header("referer"), config.text("site_home_url"));

    // Without a saved account nothing is checked.
    sheet->dismiss();
    StorageTools::removeValueForKey("username");
    open(AccountLogicView::kTypeLogin);
    // Settling gives an unwanted check time to arrive. The count then stays at 1, the request made
    // by the first opening.
    env_->settle();
    EXPECT_EQ(sent(kCaptchaCheckPath), 1u);
    EXPECT_EQ(opener->dismissed, 1);
}

TEST_F(LoginSheetTest, AFailedLoginShowsItsTextAndChecksTheCaptchaAgain) {
    struct Case {
        std::string account, password;
        std::optional<devserver::Fault> fault;
        const char* error;
    };
    // A wrong password and an unknown account each have their own text. A dropped connection and a
    // reply that is not JSON are both technical failures and share the general one.
    const Case cases[] = {
        {"listener1@qelulyrio.test", "wrong-one", std::nullopt, "loging_errornameorpsw"},
        {"nobody@qelulyrio.test", "secret1", std::nullopt, "loging_nouser"},
        {"listener1@qelulyrio.test", "secret1", devserver::Fault::reset(), "loging_error"},
        {"listener1@qelulyrio.test", "secret1", devserver::Fault::notJson(), "loging_error"},
    };
    open(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Removed before each login, so the value found below was written by this attempt and not
        // by the previous one.
        StorageTools::removeValueForKey("logintype");
        if (c.fault) server_->setFaultForPath(kLoginPath, c.fault->once());
        const std::size_t logins = sent(kLoginPath), checks = sent(kCaptchaCheckPath);
        // Holding the answer keeps the login in flight, so the overlay and the early save can be
        // seen for certain. It must be in place before the button is tapped.
        server_->holdAnswers(kLoginPath);
        loginWith(c.account, c.password);
        EXPECT_EQ(overlayText(), kit::localizedString("loging_loging"));
        // Saved before the login left: even a failed one changes it.
        EXPECT_EQ(StorageTools::stringForKey("logintype"), "Qelurenren");
        server_->releaseAnswers();
        ASSERT_TRUE(untilAnswered(checks));
        EXPECT_EQ(sent(kLoginPath), logins + 1);
        EXPECT_EQ(errorText(), kit::localizedString(c.error));
        // The form has two error labels, and a failure that does not concern the captcha must
        // leave the captcha's label hidden.
        EXPECT_TRUE(login().vericoderror()->isHidden());
        EXPECT_EQ(server_->requests(kCaptchaCheckPath).back().queryValue("email"), c.account);
        EXPECT_TRUE(isShown());
        EXPECT_FALSE(AccountTools::isLogin());
    }
    // The login's form, in order, as typed; an empty captcha field still sends "icode".
    const auto form = server_->requests(kLoginPath).front().form;
    // The form examined belongs to the first case, which is why "wrong-one" is expected as its
    // password. The size is asserted before the entries are indexed.
    ASSERT_EQ(form.size(), 6u);
    const char* keys[] = {"e", "p", "d", "u", "icode", "captcha_type"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(form[i].first, keys[i]);
    EXPECT_EQ(form[1].second, "wrong-one");
    EXPECT_EQ(form[2].second, kit::Config::current().text("site_domain"));
    EXPECT_EQ(form[3].second.rfind("json|{", 0), 0u);
    EXPECT_EQ(form[4].second, "");
    EXPECT_EQ(form[5].second, "Qelu_login");
    // Nothing typed into a password field reaches the log.
    EXPECT_EQ(log_.find("wrong-one"), std::string::npos);
}

TEST_F(LoginSheetTest, ThePartnerAsksForACaptchaAndAWrongOneBringsANewPicture) {
    // With animations finishing at once, the frame compared below is the final one and not a
    // position on the way. The setting outlasts this form, so the test switches it back at its
    // end.
    kit::ui::ViewAnimation::setCompletesInstantly(true);
    const auto& user = demoUser();
    open(0);
    // Two wrong passwords: the partner now asks for a captcha, and the row comes.
    for (int i = 0; i < devserver::kCaptchaAfterFailures; ++i) {
        // Taken anew in each round, because every failed login adds a check and an old count would
        // let the wait end too early.
        const std::size_t checks = sent(kCaptchaCheckPath);
        loginWith(user.username, "wrong-one");
        ASSERT_TRUE(untilAnswered(checks));
    }
    ASSERT_TRUE(until([&] { return !login().verificationCodeView()->isHidden(); }));
    // The captcha row takes room in the form, so the part below it must have moved to its other
    // frame once the row is visible.
    EXPECT_EQ(login().belowView()->frame(), qelu::LoginView::kBelowFrameWithCaptcha);
    ASSERT_TRUE(untilSent(kCaptchaPath, 1));
    const auto first = server_->requests(kCaptchaPath).back();
    EXPECT_EQ(first.queryValue("t"), "Qelu_login");
    ASSERT_TRUE(until([&] { return login().verificationCode()->image() != nullptr; }));

    // A wrong captcha: the captcha error, a new check, a new picture with a new "rnd".
    type(*login().verificationCodeTextField(), "zzzz");
    // The code typed just above survives loginWith, which clears the account and password only.
    // The password is right this time, so the failure can come from nothing but the captcha.
    const std::size_t checks = sent(kCaptchaCheckPath);
    loginWith(user.username, user.password);
    ASSERT_TRUE(untilAnswered(checks));
    EXPECT_FALSE(login().vericoderror()->isHidden());
    EXPECT_TRUE(login().normalerror()->isHidden());
    ASSERT_TRUE(untilSent(kCaptchaPath, 2));
    // A fresh "rnd" makes each picture's address different, so a cached copy of the old picture
    // cannot be shown with the new code.
    EXPECT_NE(server_->requests(kCaptchaPath).back().queryValue("rnd"), first.queryValue("rnd"));
    EXPECT_EQ(login().verificationCodeTextField()->text(), "");

    // The code of the picture shown lets the login through.
    ASSERT_TRUE(until([&] { return !captchaCode("Qelu_login").empty(); }));
    // The code is read after the second picture has been requested, since the one belonging to the
    // first picture has been replaced.
    type(*login().verificationCodeTextField(), captchaCode("Qelu_login"));
    loginWith(user.username, user.password);
    ASSERT_TRUE(until([&] { return !isShown(); }));
    EXPECT_TRUE(AccountTools::isLogin());
    kit::ui::ViewAnimation::setCompletesInstantly(false);
}

TEST_F(LoginSheetTest, ARightLoginSavesTheRecordAndClosesTheSheet) {
    const auto user = demoUser();
    // Two leftovers of the signed-out time and a queued play record are set up before the login.
    // Afterwards the two values must be gone and the record must have been uploaded under the new
    // user.
    StorageTools::saveValueWithKey("fav_like_video_dbid", kit::Value("17"));
    StorageTools::saveValueWithKey("delete_like_video_dbid", kit::Value("18"));
    queueSignedOutPlayRecord();
    open(0);
    // The blanks around the name are deliberate: the saved user name must come out without them.
    loginWith("  " + user.username + " ", user.password);
    ASSERT_TRUE(until([&] { return !isShown(); }));
    // The sheet closes before the follow-up work is certain to be done, so the test settles before
    // it looks at uploads, events and posts.
    env_->settle();

    EXPECT_EQ(StorageTools::stringForKey("userid"), user.userid);
    EXPECT_EQ(StorageTools::stringForKey("nickname"), user.nickname);
    EXPECT_TRUE(StorageTools::stringForKey("ufaceurl"));
    EXPECT_EQ(StorageTools::stringForKey("username"), user.username) << "trimmed";
    EXPECT_EQ(StorageTools::stringForKey("logintype"), "Qelurenren");
    // The session token only in the keychain; neither it nor the password in the defaults or a log.
    EXPECT_EQ(kit::Keychain::shared().get("user_hex"), user.userHex);
    // Checks the defaults in memory; the loop below also searches the file they are written to,
    // along with the log.
    EXPECT_FALSE(kit::UserDefaults::standard().object("user_hex"));
    for (const std::string& secret : {user.userHex, user.password}) {
        EXPECT_EQ(defaultsFile().find(secret), std::string::npos);
        EXPECT_EQ(log_.find(secret), std::string::npos);
    }
    EXPECT_EQ(toastText(), kit::localizedString("loging_success"));
    const auto logins = events("login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].label, "Qelurenren");
    EXPECT_FALSE(StorageTools::valueForKey("fav_like_video_dbid"));
    EXPECT_FALSE(StorageTools::valueForKey("delete_like_video_dbid"));
    EXPECT_EQ(loginPosts, 1);
    EXPECT_EQ(offlineUploads(), std::vector<std::string>{user.userid})
        << "the signed-out record, under this user";
    EXPECT_FALSE(qelu::PlayRecordManager::sharedInstance()->offlineRecord());
    EXPECT_EQ(opener->dismissed, 1);
    EXPECT_EQ(overlayText(), "");
    EXPECT_EQ(login().passwordTextField()->text(), "") << "no password outlives the sheet";
    // Closing the sheet must also release it as the service's delegate, or a late reply would
    // reach a form that is no longer shown.
    EXPECT_FALSE(AccountTools::sharedInstance()->delegate());
}

TEST_F(LoginSheetTest, AnUntrustedReplySavesNothing) {
    // A user id that could climb out of a file name, and codes that are no number or text.
    const std::vector<std::string> replies = {
        R"({"code": "1", "userid": "../../etc", "user_hex": "abc"})",
        R"({"code": 1, "userid": "a/b", "user_hex": "abc"})",
        R"({"code": true, "userid": "80001", "user_hex": "abc"})",
        R"({"code": [1], "userid": "80001", "user_hex": "abc"})",
        R"([{"code": 1, "userid": "80001", "user_hex": "abc"}])",
    };
    // One route serves all the replies: its handler reads the current text through this shared
    // pointer when a request comes. Sharing the ownership keeps the string alive for as long as
    // the route exists.
    auto current = std::make_shared<std::string>();
    server_->route("POST", kLoginPath, [current](const devserver::Request&) {
        return devserver::Reply::text(*current, "application/json; charset=utf-8");
    });
    open(0);
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        *current = reply;
        // The wait below ends at any visible error, so the text from the previous reply must be
        // hidden first or it would end before this login was answered.
        login().showErrorView(qelu::LoginView::kHideErrors);
        loginWith("listener1@qelulyrio.test", "secret1");
        ASSERT_TRUE(until([&] { return !errorText().empty(); }));
        EXPECT_EQ(errorText(), kit::localizedString("loging_error"));
        EXPECT_FALSE(StorageTools::valueForKey("userid"));
        EXPECT_FALSE(AccountTools::isLogin());
        EXPECT_TRUE(isShown());
    }
    // Login posts are counted over all replies together, so a single one treated as a success
    // would show here.
    EXPECT_EQ(loginPosts, 0);
}

TEST_F(LoginSheetTest, QQLoginBindsTheIdentityOnTheSite) {
    auto& policy = kit::SocialPolicy::shared();
    policy.qqUserInfo["nickname"] = "QQ用户";
    StorageTools::saveValueWithKey("username", kit::Value("listener3@qelulyrio.test"));
    open(0);
    tap(*login().qqButton());
    // The two waits separate two answers. After the first the identity is known but not the user
    // info, and the overlay must already cover the form; after the second the binding can be sent.
    kit::ui::TouchDriver::wait(0.6); // the QQ client's answer: the sheet waits for the binding
    EXPECT_EQ(overlayText(), kit::localizedString("loging_loging"));
    kit::ui::TouchDriver::wait(0.6); // the user info
    ASSERT_TRUE(until([&] { return !isShown(); }));

    const auto bind = server_->requests(kBindPath).back();
    auto& client = AccountTools::sharedInstance()->qqLoginClient();
    EXPECT_EQ(bind.method, "POST");
    // The values travel in the query even though the method is POST, so the body has to be empty.
    EXPECT_EQ(bind.body, "");
    EXPECT_EQ(bind.queryValue("tag"), "qzone");
    EXPECT_EQ(bind.queryValue("uid"), client.openId());
    EXPECT_EQ(bind.queryValue("name"), "QQ用户");
    EXPECT_EQ(bind.queryValue("token"), AccountTools::getToken("qzone", client.openId(), "QQ用户"));
    EXPECT_TRUE(AccountTools::isLogin());
    EXPECT_EQ(StorageTools::stringForKey("logintype"), "qq");
    // The open id, expiry and display name go to the defaults, while the access token is looked
    // for in the keychain.
    EXPECT_EQ(StorageTools::stringForKey("qzone_openid"), client.openId());
    ASSERT_TRUE(StorageTools::valueForKey("qzone_expirationDate"));
    EXPECT_TRUE(StorageTools::valueForKey("qzone_expirationDate")->isDate());
    EXPECT_EQ(kit::Keychain::shared().get("qzone_access_token"), client.accessToken());
    EXPECT_EQ(StorageTools::stringForKey("ThirdLibShare_QQZone_UserName"), "QQ用户");
    // The login field held a pre-filled name; a QQ login does not make it the site account's.
    EXPECT_EQ(StorageTools::stringForKey("username"), "listener3@qelulyrio.test");
    EXPECT_EQ(events("thirdAccountBind").at(0).label, "qq");
    EXPECT_EQ(events("login").at(0).label, "qq");
    EXPECT_EQ(loginPosts, 1);
    for (const std::string& secret : {client.accessToken(), bind.queryValue("token").value_or("?")})
        EXPECT_EQ(log_.find(secret), std::string::npos);
}

TEST_F(LoginSheetTest, AQQExpiryIsKeptWheneverTheClientHasOneTheOpenIdOnlyWhenItIsOne) {
    // Both spellings mean that there is no open id: an empty string, and the literal text
    // "(null)". Neither may be saved, though the expiry that came with it is.
    for (const char* openId : {"", "(null)"}) {
        SCOPED_TRACE(openId);
        // Both values are removed before each pass, so what is found afterwards was written by
        // this login.
        StorageTools::removeValueForKey("qzone_openid");
        StorageTools::removeValueForKey("qzone_expirationDate");
        kit::SocialPolicy::shared().qqOpenId = openId;
        // The sheet may or may not have closed during the pass before, so it is opened again only
        // if needed.
        if (!isShown()) open(0);
        tap(*login().qqButton());
        kit::ui::TouchDriver::wait(1.2); // the QQ client's answer, then the user info
        // Makes sure the client does have an expiry, since otherwise a missing saved one would say
        // nothing about the saving.
        ASSERT_TRUE(AccountTools::sharedInstance()->qqLoginClient().expirationDate());
        const auto expiry = StorageTools::valueForKey("qzone_expirationDate");
        ASSERT_TRUE(expiry);
        EXPECT_TRUE(expiry->isDate());
        EXPECT_FALSE(StorageTools::valueForKey("qzone_openid"));
        // Lets the requests and callbacks of this pass finish, so that none of them arrives in the
        // next one with a different open id.
        ASSERT_TRUE(env_->drainNetwork());
        kit::ui::TouchDriver::wait(1);
    }
}

TEST_F(LoginSheetTest, AQQLoginThatEndsWithoutABindingLeavesTheSheetUsable) {
    struct Case {
        kit::SocialAnswer answer;
        int userInfoCode;
        const char* error;
    };
    // A person who cancels sees no message, and neither does a failed authorization. An error
    // appears when the authorization succeeded but the user info came back with a nonzero code.
    const Case cases[] = {
        {kit::SocialAnswer::Cancel, 0, ""},
        {kit::SocialAnswer::Fail, 0, ""},
        {kit::SocialAnswer::Approve, 100030, "loging_error"},
    };
    open(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfoCode);
        login().showErrorView(qelu::LoginView::kHideErrors);
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::QQ, c.answer);
        kit::SocialPolicy::shared().qqUserInfoCode = c.userInfoCode;
        tap(*login().qqButton());
        kit::ui::TouchDriver::wait(2);
        EXPECT_EQ(overlayText(), "") << "no overlay is left up";
        EXPECT_EQ(errorText(), *c.error ? kit::localizedString(c.error) : "");
        EXPECT_TRUE(isShown());
        // In none of these cases is there a complete identity to bind, so the site must not have
        // been asked. The count covers all cases so far.
        EXPECT_EQ(sent(kBindPath), 0u);
        // The sheet still answers: its close button closes it.
    }
    // One sheet went through all three endings without being reopened, so a close button that
    // still works, and an opener told once, show that nothing was left blocking it.
    tap(*login().closeButton());
    EXPECT_FALSE(isShown());
    EXPECT_EQ(opener->dismissed, 1);
}

TEST_F(LoginSheetTest, TheSheetLetsGoOfAnOpenerThatWentAway) {
    auto other = std::make_shared<Opener>();
    window->setRootViewController(other);
    sheet->initAccountLogicViewWithController(other, 0);
    env_->settle();
    // The window holds its root controller, so it gets another root before the test drops its own
    // reference. In the other order the opener would still be alive at the reset.
    window->setRootViewController(opener);
    other.reset();
    // Shows that the sheet does not keep its opener alive: once the last owner is gone, the
    // reference it had reads as empty.
    EXPECT_FALSE(sheet->controller());
    sheet->dismiss(); // nothing to tell, and no crash
    EXPECT_EQ(opener->dismissed, 0);
}

// A second screen may open the sheet while the first one's is still up; the first is told when
// the sheet finally closes, whichever way, and each opener hears it once.
TEST_F(LoginSheetTest, EveryScreenThatOpenedTheSheetHearsItClose) {
    const auto user = demoUser();
    auto menu = std::make_shared<Opener>();
    for (const std::string ending : {"cancelled", "signed in", "dismissed"}) {
        SCOPED_TRACE(ending);
        // Both counters start from zero for each ending, so an expected 1 means exactly one call
        // for that close.
        opener->dismissed = menu->dismissed = 0;
        // Five openings by two screens, in the order menu, opener, opener, menu, opener. Each
        // screen must still be told once, so repeated openings may not add up, and an earlier
        // screen may not be forgotten when another takes over.
        sheet->initAccountLogicViewWithController(menu, 0);
        open(0);
        open(0);
        sheet->initAccountLogicViewWithController(menu, 0);
        open(0);
        ASSERT_TRUE(isShown());
        EXPECT_EQ(opener->dismissed + menu->dismissed, 0) << "the sheet is still up";
        if (ending == "cancelled") {
            tap(*login().closeButton());
        } else if (ending == "signed in") {
            loginWith(user.username, user.password);
            // Signing in closes the sheet by itself after the reply, so this ending needs a wait,
            // unlike the two that close it directly.
            ASSERT_TRUE(until([&] { return sheet->superview() == nullptr; }));
            EXPECT_TRUE(AccountTools::isLogin());
        } else {
            sheet->dismiss();
        }
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(opener->dismissed, 1);
        EXPECT_EQ(menu->dismissed, 1);
    }
    // A sheet that closed owes its earlier openers nothing more.
    sheet->dismiss();
    EXPECT_EQ(opener->dismissed, 2) << "the last opener hears every close";
    EXPECT_EQ(menu->dismissed, 1);
}

TEST_F(LoginSheetTest, TheKeyboardLiftsTheForms) {
    open(0);
    tap(*login().passwordTextField());
    // The form slides along with the keyboard, so both frames are compared after a pause long
    // enough for the movement to end.
    kit::ui::TouchDriver::wait(0.5);
    EXPECT_EQ(login().frame(), AccountLogicView::kFormFrameWithKeyboard);
    touches.tap(60, 400); // a tap beside the forms lets the keyboard go
    kit::ui::TouchDriver::wait(0.5);
    EXPECT_EQ(login().frame(), AccountLogicView::kFormFrame);
    // The frame alone would not prove that the keyboard is gone, so the field must have given up
    // its focus as well.
    EXPECT_FALSE(login().passwordTextField()->isFirstResponder());
}

} // namespace
} // namespace account_test
