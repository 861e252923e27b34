#pragma once
// The one login and registration sheet. A screen whose action needs a logged-in user lays it
// over its own view (type 0 login, type 1 registration); the sheet checks the input, drives
// the account service, saves the account record on success (the site session token in the
// keychain), posts "loginSuccess" and closes, telling the opener through
// AccountLogicViewDelegate. Nothing it shows, logs or keeps holds a password in the clear.

#include "src/account/AccountTools.h"

#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
struct Notification;
}
namespace kit::ui {
class ProgressHUD;
class ViewController;
class WebView;
class Button;
} // namespace kit::ui

namespace qelu {

class LoginView;
class RegesterView;

// The opening controller hears when the sheet closes.
class AccountLogicViewDelegate {
public:
    virtual ~AccountLogicViewDelegate() = default;
    virtual void loginViewDismiss() {}
};

class AccountLogicView : public kit::ui::View, public AccountToolsDelegate, public kit::ui::TextFieldDelegate {
public:
    static constexpr int kTypeLogin = 0;
    static constexpr int kTypeRegister = 1;
    static inline const kit::ui::Rect kSheetFrame{0, 0, 1024, 788};
    static inline const kit::ui::Rect kFormFrame{195, 81, 633, 605};
    static inline const kit::ui::Rect kFormFrameWithKeyboard{195, 21, 633, 605};
    static constexpr double kKeyboardAnimation = 0.2;
    static constexpr double kCaptchaRowAnimation = 1.25;
    static constexpr int kMaxNickLength = 14; // UTF-16 units
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kMaxPasswordLength = 20;
    static constexpr const char* kLoginSuccessNotification = "loginSuccess";
    static constexpr const char* kRegisterSuccessToast = "注册成功";
    static constexpr const char* kServerErrorToast = "服务器异常";
    static constexpr const char* kTermsPath = "/info/mvfwtk.html";

    AccountLogicView();
    ~AccountLogicView() override;
    [[nodiscard]] std::string className() const override { return "AccountLogicView"; }

    [[nodiscard]] static std::shared_ptr<AccountLogicView> sharedInstance();

    // Lays the sheet over the controller's view; type 0 opens the login form, type 1 the
    // registration form. The controller is held weakly.
    void initAccountLogicViewWithController(const std::shared_ptr<kit::ui::ViewController>& controller, int type);
    // Closes the sheet: overlay and password fields cleared, the account service let go, the
    // opener told (when it is still there).
    void dismiss();

    // ---- Buttons
    void Login();
    void registerAction();
    void qqthirdLogin();
    void sinathirdLogin();
    void onClickWithShowAgreementButton();
    void removeAgreementView();
    void registe();
    void loginAction();
    void cancleLogin() { dismiss(); }
    void closeRegister() { dismiss(); }
    void handleSingleFingerEvent();

    // ---- The account service's answers
    void showLoginning() override;
    void isShowAuthCode(const std::string& answer) override;
    void loginSuccess(const std::optional<kit::Dictionary>& reply) override;
    void registerResult(const std::optional<kit::Dictionary>& reply) override;
    void registerNameAvailable(const std::string& answer) override;

    // ---- The registration fields
    void textFieldDidBeginEditing(kit::ui::TextField& field) override;
    bool textFieldShouldReturn(kit::ui::TextField& field) override;
    void textFieldDidEndEditing(kit::ui::TextField& field) override;

    // ---- Overlay
    void showHUD(const std::string& text);
    void hiddenHUD();

    [[nodiscard]] const std::shared_ptr<LoginView>& loginView() const { return loginView_; }
    [[nodiscard]] const std::shared_ptr<RegesterView>& regesterView() const { return regesterView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& agrementView() const { return agrementView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::WebView>& web() const { return web_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& agreementCloseButton() const { return agreementClose_; }
    [[nodiscard]] std::shared_ptr<kit::ui::ProgressHUD> HUD() const { return hud_.lock(); }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> controller() const { return controller_.lock(); }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& maskView() const { return maskView_; }

    // A user id a reply may give: a non-empty text that can become part of a file name.
    [[nodiscard]] static bool isAcceptableUserId(const std::string& userid);

private:
    friend struct AgrementViewOutlets;
    void setUp();
    void keyboardWillShow();
    void keyboardWillHide();
    int registrationRow(const kit::ui::TextField& field) const;
    // Saves "userid", "nickname", "ufaceurl" and "user_hex" of a successful reply (each when
    // present) and "username"; false, with nothing saved, when the reply's user id is unusable.
    bool saveAccountRecord(const kit::Dictionary& reply, const std::string& username);

    std::shared_ptr<LoginView> loginView_;
    std::shared_ptr<RegesterView> regesterView_;
    std::shared_ptr<kit::ui::View> agrementView_;
    std::shared_ptr<kit::ui::WebView> web_;
    std::shared_ptr<kit::ui::Button> agreementClose_;
    std::shared_ptr<AccountTools> accountTools_;
    std::weak_ptr<kit::ui::ProgressHUD> hud_;
    std::weak_ptr<kit::ui::ViewController> controller_;
    // Screens the sheet was taken from by another opening while it was up; told when it closes.
    std::vector<std::weak_ptr<kit::ui::ViewController>> waiting_;
    bool shown_ = false; // between an opening and dismiss
    std::shared_ptr<kit::ui::View> maskView_;
    bool setUp_ = false;
};

} // namespace qelu
