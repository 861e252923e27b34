#pragma once
// The login form of the login sheet: account and password, the captcha row the partner may
// ask for, the error labels, and below them the buttons and the social log-ins. Built from
// the interface "LoginView" with the sheet as owner (its buttons reach the sheet).

#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class AccountLogicView;
class RemoteImage;

class LoginView : public kit::ui::View, public kit::ui::TextFieldDelegate {
public:
    // Where the buttons stand without and with the captcha row.
    static inline const kit::ui::Rect kBelowFrame{136, 205, 359, 303};
    static inline const kit::ui::Rect kBelowFrameWithCaptcha{136, 277, 359, 303};
    static constexpr const char* kCaptchaType = "Qelu_login";

    // Error display modes.
    static constexpr int kShowNormalError = 0;
    static constexpr int kShowCaptchaError = 1;
    static constexpr int kHideErrors = 2;

    explicit LoginView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "LoginView"; }
    // The form from its interface, buttons wired to the sheet.
    [[nodiscard]] static std::shared_ptr<LoginView> fromInterface(const std::shared_ptr<AccountLogicView>& owner);

    void showErrorView(int mode, const std::string& text = {});
    void hiddenkeybord();
    // A new captcha picture (with network; else the "nonetwork" toast).
    void getVerification();
    [[nodiscard]] static std::string getLoginAuthCodeDownloadUrl();

    void textFieldDidBeginEditing(kit::ui::TextField& field) override;
    bool textFieldShouldReturn(kit::ui::TextField& field) override;

    // Outlets.
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& accountTextField() const { return account_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& passwordTextField() const { return password_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& verificationCodeTextField() const { return code_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& verificationCode() const { return codeImage_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& verificationCodeView() const { return codeRow_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& normalerror() const { return normalError_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& vericoderror() const { return codeError_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& belowView() const { return below_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& loginButton() const { return loginButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& registerButton() const { return registerButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& qqButton() const { return qqButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sinaButton() const { return sinaButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& closeButton() const { return closeButton_; }
    // The most recent captcha picture's address, empty before the first.
    [[nodiscard]] const std::string& captchaURL() const { return captchaURL_; }

private:
    friend struct LoginViewOutlets;
    std::shared_ptr<kit::ui::TextField> account_, password_, code_;
    std::shared_ptr<kit::ui::ImageView> codeImage_;
    std::shared_ptr<kit::ui::View> codeRow_, below_;
    std::shared_ptr<kit::ui::Label> normalError_, codeError_;
    std::shared_ptr<kit::ui::Button> loginButton_, registerButton_, qqButton_, sinaButton_, closeButton_;
    std::shared_ptr<RemoteImage> captchaLoad_;
    std::string captchaURL_;
};

} // namespace qelu
