// The registration form of the sheet, driven by touches and the kit keyboard over the
// devserver's partner pages.

#include "tests/src/account/AccountFixture.h"

#include "kit/base/Config.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/ui/ScrollView.h"

namespace account_test {
namespace {

// Drives the form as a person would, then compares the visible error labels, the overlay, the
// toasts and the requests the devserver has counted. Those counts run on through a whole test, so
// a test reads them before the tap and waits for them to rise. Most values come from a Form, but a
// captcha code that is to be accepted belongs to one picture: openWithPicture has to succeed
// before captchaCode is asked.
const char* kRegisterPath = "/sb/comQelu-reg";
const char* kNameCheckPath = "/AjaxRegisterAuth.do";

// The defaults pass the form's own checks, so a case names just the field it spoils. The code 0000
// is made up, and the partner refuses it.
struct Form {
    std::string account = "newcomer@qelulyrio.test";
    std::string password = "abcdef";
    std::optional<std::string> repeat; // the password when not given
    std::string nick = "新人";
    std::string code = "0000";
    bool agree = true;
};

class RegisterSheetTest : public AccountTest {
protected:
    void fill(const Form& f) {
        auto& r = reg();
        // Set, not typed: the name check a typed account brings is a test of its own.
        r.accountTextField()->setText(f.account);
        type(*r.passwordTextField(), f.password);
        // Following the password keeps a length case on one row: with 5 letters in both fields row
        // 1 complains and row 2 does not.
        type(*r.repeatPasswordTextField(), f.repeat.value_or(f.password));
        type(*r.nickTextField(), f.nick);
        type(*r.verificationCodeTextField(), f.code);
        // The form opens with the agreement given, so a single tap clears it; fill therefore
        // expects a freshly opened form.
        if (!f.agree) tap(*r.agreeMentButton());
    }
    // The shown error labels as "row: text".
    [[nodiscard]] std::vector<std::string> errors() const {
        // Rows run from the account (0) over password, repeat, nick and captcha to the agreement
        // (5). An expected list has to be in that order too.
        std::vector<std::string> out;
        for (int row = 0; row <= 5; ++row) {
            auto label = reg().errorTipLabel(row);
            if (!label->isHidden()) out.push_back(std::to_string(row) + ": " + label->text());
        }
        return out;
    }
    // Opens the registration form and waits until its captcha picture has been made, so
    // captchaCode() reads the code of the picture it shows.
    bool openWithPicture() {
        // Read before opening, since opening asks for the picture; a count taken afterwards could
        // already include it and the wait would run out.
        const std::size_t pictures = sent(kCaptchaPath);
        open(AccountLogicView::kTypeRegister);
        return untilSent(kCaptchaPath, pictures + 1);
    }
    static std::string row(int r, const char* key) { return std::to_string(r) + ": " + kit::localizedString(key); }
    // The registration's answer is in: the overlay is gone and the name was checked again.
    bool untilAnswered(std::size_t nameChecksBefore) {
        // Both halves are needed: the overlay is also empty before the tap, and the name check may
        // be counted while the overlay still stands.
        return until([&] { return sent(kNameCheckPath) > nameChecksBefore && overlayText().empty(); });
    }
};

TEST_F(RegisterSheetTest, TheFormChecksEveryRowBeforeItSends) {
    // The limits are tried from both sides. Fourteen of these characters take 42 bytes in UTF-8,
    // so a nick limit counted in bytes would show up here.
    std::string p20(20, 'p'), p21(21, 'p'), nick14, nick15;
    for (int i = 0; i < 14; ++i) nick14 += "名";
    nick15 = nick14 + "字";
    struct Case {
        const char* name;
        Form form;
        std::vector<std::string> errors; // empty: sent
    };
    // A password may have 6 to 20 characters; "abc de f" has 8 as typed and 6 once its spaces are
    // gone. Each failing case breaks one rule, so one row is expected.
    const Case cases[] = {
        {"6 passes", {.password = "abcdef"}, {}},
        {"20 passes", {.password = p20}, {}},
        {"spaces typed go", {.password = "abc de f"}, {}},
        {"5 fails", {.password = "abcde"}, {row(1, "register_password_length_limited")}},
        {"21 fails", {.password = p21}, {row(1, "register_password_length_limited")}},
        {"nick 14 passes", {.nick = nick14}, {}},
        {"nick 15 fails", {.nick = nick15}, {row(3, "register_nick_error")}},
        {"agreement cleared", {.agree = false}, {row(5, "register_read_agreement")}},
        {"repeat differs", {.repeat = "abcdeg"}, {row(2, "register_password_not_equal")}},
        {"no account", {.account = ""}, {row(0, "register_username_not_nil")}},
        {"no nick", {.nick = ""}, {row(3, "register_nick_not_nil")}},
        {"no captcha", {.code = ""}, {row(4, "register_authcode_not_nil")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(AccountLogicView::kTypeRegister);
        fill(c.form);
        const std::size_t registrations = sent(kRegisterPath), checks = sent(kNameCheckPath);
        // Keeps the answer back so the overlay can be read while the request is under way;
        // otherwise the answer could clear it first.
        server_->holdAnswers(kRegisterPath);
        tap(*reg().registerButton());
        if (c.errors.empty()) {
            // Sent: the partner refuses the made-up captcha, and a new picture comes.
            EXPECT_EQ(overlayText(), kit::localizedString("register_ing"));
            server_->releaseAnswers();
            ASSERT_TRUE(untilAnswered(checks));
            EXPECT_EQ(sent(kRegisterPath), registrations + 1);
            EXPECT_EQ(errors(), std::vector<std::string>{row(4, "register_authcode_error")});
            EXPECT_EQ(server_->requests(kRegisterPath).back().formValue("pwd"),
                      kit::text::replaceAll(c.form.password, " ", ""));
        } else {
            EXPECT_EQ(errors(), c.errors);
            // While an error shows the button does nothing.
            tap(*reg().registerButton());
            env_->settle();
            EXPECT_EQ(sent(kRegisterPath), registrations);
            EXPECT_EQ(overlayText(), "");
        }
        // Lifts the hold for the failing cases too, so it does not reach into the next round.
        server_->releaseAnswers();
        sheet->dismiss();
    }
}

TEST_F(RegisterSheetTest, EditingARowHidesItsErrorAndTheButtonWorksAgain) {
    open(AccountLogicView::kTypeRegister);
    fill({.password = "abcde", .repeat = "abcde"});
    tap(*reg().registerButton());
    ASSERT_EQ(errors(), std::vector<std::string>{row(1, "register_password_length_limited")});
    EXPECT_EQ(reg().errorTipLabel(1)->frame().y(), 116 + reg().errorTipLabel(1)->frame().height());
    tap(*reg().passwordTextField());
    EXPECT_TRUE(errors().empty());
    // Adds to the five letters already there, giving "abcdef". The repeat gets the same letter
    // below, or row 2 would complain.
    reg().passwordTextField()->insertText("f");
    tap(*reg().repeatPasswordTextField());
    reg().repeatPasswordTextField()->insertText("f");
    const std::size_t checks = sent(kNameCheckPath);
    tap(*reg().registerButton());
    ASSERT_TRUE(untilAnswered(checks));
    EXPECT_EQ(sent(kRegisterPath), 1u);
}

TEST_F(RegisterSheetTest, TheNameCheckTellsOfATakenOrBadAccount) {
    struct Case {
        std::string account;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {demoUser().username, {row(0, "register_already")}},
        {"not-an-address", {row(0, "register_errortype")}},
        {"free@qelulyrio.test", {}},
    };
    open(AccountLogicView::kTypeRegister);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        reg().refresh();
        const std::size_t checks = sent(kNameCheckPath);
        type(*reg().accountTextField(), " " + c.account);
        tap(*reg().passwordTextField()); // the account field ends editing
        ASSERT_TRUE(untilSent(kNameCheckPath, checks + 1));
        EXPECT_EQ(server_->requests(kNameCheckPath).back().formValue("value"), c.account) << "trimmed";
        EXPECT_EQ(reg().accountTextField()->text(), c.account) << "spaces removed";
        if (!c.errors.empty()) {
            // The request is counted before its answer has reached the form, so the label needs a
            // wait of its own.
            ASSERT_TRUE(until([&] { return !errors().empty(); }));
        }
        EXPECT_EQ(errors(), c.errors);
    }
}

TEST_F(RegisterSheetTest, EachRefusalOfThePartnerShowsItsOwnWord) {
    struct Case {
        const char* name;
        Form form;
        bool rightCode;
        std::optional<devserver::Fault> fault;
        std::string toast;
        std::vector<std::string> errors;
        int newPictures;
    };
    // The transport case stands last because it leaves the default account registered on the
    // server; a later case with that account would be told it is taken.
    const Case cases[] = {
        {"wrong captcha", {}, false, std::nullopt, "", {row(4, "register_authcode_error")}, 1},
        {"taken account", {.account = "listener1@qelulyrio.test"}, true, std::nullopt, "帐号已存在",
         {row(0, "register_already")}, 0},
        {"not json", {}, true, devserver::Fault::notJson(), "服务器异常", {}, 0},
        // The partner answers a new account with a redirect to the callback: that one is cut.
        // The account was made all the same, and the name check after the answer says so.
        {"transport", {}, true, devserver::Fault::reset(), "网络异常", {row(0, "register_already")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openWithPicture());
        Form form = c.form;
        if (c.rightCode) form.code = captchaCode("Qelutamso_reg");
        // The toast text picks out the transport case, whose fault belongs on the callback and not
        // on the registration itself. A fault is used up by one answer, so it does not reach a
        // later case.
        if (c.fault) server_->setFaultForPath(c.rightCode && c.toast == "网络异常" ? "/reg/callback_json" : kRegisterPath,
                                              c.fault->once());
        fill(form);
        clearToasts();
        const std::size_t pictures = sent(kCaptchaPath), checks = sent(kNameCheckPath);
        tap(*reg().registerButton());
        ASSERT_TRUE(untilAnswered(checks));
        if (!c.errors.empty()) {
            // The name check is counted when it is sent; its answer may put the label up a little
            // later.
            ASSERT_TRUE(until([&] { return errors() == c.errors; }));
        }
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(errors(), c.errors);
        EXPECT_TRUE(untilSent(kCaptchaPath, pictures + std::size_t(c.newPictures)));
        EXPECT_TRUE(isShown());
        EXPECT_FALSE(AccountTools::isLogin());
        sheet->dismiss();
    }
}

TEST_F(RegisterSheetTest, AGoodRegistrationSavesTheRecordButIsNoLogin) {
    // Signed-out leftovers: the checks further down want this value unchanged and the queued play
    // record not uploaded.
    StorageTools::saveValueWithKey("fav_like_video_dbid", kit::Value("17"));
    queueSignedOutPlayRecord();
    ASSERT_TRUE(openWithPicture());
    // Left bare in a form body, '&' would end the value after "p@ss+w" and '+' would be read as a
    // space.
    const std::string password = "p@ss+w&=1";
    fill({.account = "fresh@qelulyrio.test", .password = password, .nick = "新 人", .code = captchaCode("Qelutamso_reg")});
    tap(*reg().registerButton());
    ASSERT_TRUE(until([&] { return !isShown(); }));
    env_->settle();

    // The form as the partner expects it: escaped leniently, then once more by the form.
    const auto sentForm = server_->requests(kRegisterPath).back();
    EXPECT_EQ(sentForm.formValue("account"), "fresh@qelulyrio.test");
    EXPECT_EQ(sentForm.formValue("pwd"), password) << "'@', '+', '&', '=' are left as they are";
    EXPECT_EQ(sentForm.formValue("accType"), "2");
    EXPECT_EQ(sentForm.formValue("icodetype"), "tamso");
    EXPECT_EQ(sentForm.formValue("callback"), kit::Config::current().host("user") + "/reg/callback_json");
    // formValue takes off one layer of escaping and this decode the next. The nickname stays
    // escaped because it was escaped by itself before it joined the other parts.
    const auto attach = kit::url::decode(sentForm.formValue("attach").value_or(""));
    ASSERT_TRUE(attach);
    // A search from 0 that returns 0 means "starts with"; the device details behind it are left
    // open. The space typed in the nick is gone: %E6%96%B0 is 新 and %E4%BA%BA is 人.
    EXPECT_EQ(attach->rfind("page=appReg&nickname=%E6%96%B0%E4%BA%BA&client_info={\"model\":", 0), 0u) << *attach;

    const auto& user = server_->catalogue().users.back();
    EXPECT_EQ(user.username, "fresh@qelulyrio.test");
    EXPECT_EQ(user.password, password) << "the partner stores the password that was typed";
    EXPECT_EQ(kit::Keychain::shared().get("user_hex"), user.userHex);
    EXPECT_EQ(StorageTools::stringForKey("userid"), user.userid);
    EXPECT_EQ(StorageTools::stringForKey("username"), "fresh@qelulyrio.test");
    EXPECT_EQ(defaultsFile().find(user.userHex), std::string::npos);
    EXPECT_EQ(log_.find(password), std::string::npos);
    EXPECT_EQ(toastText(), "注册成功");
    EXPECT_EQ(loginPosts, 1);
    EXPECT_EQ(opener->dismissed, 1);
    EXPECT_EQ(events("register").size(), 1u);
    EXPECT_TRUE(events("login").empty());
    EXPECT_EQ(StorageTools::stringForKey("fav_like_video_dbid"), "17");
    EXPECT_TRUE(offlineUploads().empty());

    // The login later sends the same password, unescaped, and the partner takes it.
    StorageTools::cleanCurrentUserInfo();
    open(AccountLogicView::kTypeLogin);
    type(*login().passwordTextField(), password);
    tap(*login().loginButton());
    ASSERT_TRUE(until([&] { return !isShown(); }));
    EXPECT_TRUE(AccountTools::isLogin());
}

TEST_F(RegisterSheetTest, ReturnKeysWalkTheRowsAndTheLastOneSends) {
    open(AccountLogicView::kTypeRegister);
    auto& r = reg();
    tap(*r.accountTextField());
    r.accountTextField()->insertText("walker@qelulyrio.test");
    // A pass types into the field in focus and presses return, which moves the focus on. The
    // account is already filled in, so typing skips it.
    for (auto* field : {r.accountTextField().get(), r.passwordTextField().get(), r.repeatPasswordTextField().get(),
                        r.nickTextField().get()}) {
        if (field != r.accountTextField().get()) field->insertText(field == r.nickTextField().get() ? "走" : "abcdef");
        field->pressReturn();
    }
    EXPECT_TRUE(r.verificationCodeTextField()->isFirstResponder());
    // 184 is the difference between the two content heights checked below: 730 with the keyboard,
    // 546 without.
    EXPECT_EQ(r.mainView()->contentOffset(), (Point{0, 184}));
    kit::ui::TouchDriver::wait(0.5);
    EXPECT_EQ(r.frame(), AccountLogicView::kFormFrameWithKeyboard);
    EXPECT_EQ(r.mainView()->contentSize(), (Size{633, 730}));
    r.verificationCodeTextField()->insertText("0000");
    // The made-up code is refused, so the sheet stays open and its frame can still be read.
    r.verificationCodeTextField()->pressReturn();
    // The account's own check when it ended editing, and one after the registration's answer.
    ASSERT_TRUE(until([&] { return sent(kRegisterPath) == 1 && overlayText().empty() && sent(kNameCheckPath) >= 2; }));
    kit::ui::TouchDriver::wait(0.5);
    EXPECT_EQ(r.frame(), AccountLogicView::kFormFrame);
    EXPECT_EQ(r.mainView()->contentSize(), (Size{633, 546}));
}

} // namespace
} // namespace account_test
