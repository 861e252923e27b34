#pragma once
// The registration form of the login sheet: account, password twice, nickname, captcha and
// the agreement box, each row with its error label, in a scroll view that makes room for the
// keyboard. Built from the interface "RegesterView" with the sheet as owner: the sheet is
// the delegate of its fields and hears its buttons.

#include "kit/ui/View.h"

#include <array>
#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class TextField;
} // namespace kit::ui

namespace qelu {

class AccountLogicView;
class RemoteImage;

// The rows of the form, as showErrorMessage and startEidtTextWithType name them.
enum RegisterRow : int {
    RegisterRowAccount = 0,
    RegisterRowPassword = 1,
    RegisterRowRepeatPassword = 2,
    RegisterRowNick = 3,
    RegisterRowCaptcha = 4,
    RegisterRowAgreement = 5,
};

class RegesterView : public kit::ui::View {
public:
    static constexpr const char* kCaptchaType = "Qelutamso_reg";
    static constexpr kit::ui::Size kContentSize{633, 546};
    static constexpr kit::ui::Size kContentSizeWithKeyboard{633, 730};
    static constexpr kit::ui::Point kCaptchaOffset{0, 184};

    explicit RegesterView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "RegesterView"; }
    [[nodiscard]] static std::shared_ptr<RegesterView> fromInterface(const std::shared_ptr<AccountLogicView>& owner);

    // Agreement set, every error label hidden, every field emptied.
    void refresh();
    void hiddenKeybord();
    // The row's error label shows the text at the row's place; other types do nothing.
    void showErrorMessage(const std::string& text, int type);
    // Hides the row's error label.
    void startEidtTextWithType(int type);
    void isAgreement();
    void getVerification();
    [[nodiscard]] static std::string getRegisterAuthCodeDownloadUrl();
    [[nodiscard]] bool isAnyErrorShown() const;

    [[nodiscard]] bool isNotAgreement() const { return isNotAgreement_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& accountTextField() const { return account_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& passwordTextField() const { return password_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& repeatPasswordTextField() const { return repeat_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& nickTextField() const { return nick_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextField>& verificationCodeTextField() const { return code_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& verificationCodeImageView() const { return codeImage_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& agreeMentButton() const { return agreement_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ScrollView>& mainView() const { return mainView_; }
    // The error label of a row (RegisterRow), or nullptr.
    [[nodiscard]] std::shared_ptr<kit::ui::Label> errorTipLabel(int type) const;
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& registerButton() const { return registerButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& loginButton() const { return loginButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& closeButton() const { return closeButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& agreementLinkButton() const { return agreementLink_; }
    [[nodiscard]] const std::string& captchaURL() const { return captchaURL_; }

private:
    friend struct RegesterViewOutlets;
    std::shared_ptr<kit::ui::TextField> account_, password_, repeat_, nick_, code_;
    std::shared_ptr<kit::ui::ImageView> codeImage_;
    std::shared_ptr<kit::ui::Button> agreement_, agreementLink_, registerButton_, loginButton_, closeButton_;
    std::shared_ptr<kit::ui::ScrollView> mainView_;
    std::array<std::shared_ptr<kit::ui::Label>, 6> errorLabels_;
    std::shared_ptr<RemoteImage> captchaLoad_;
    std::string captchaURL_;
    bool isNotAgreement_ = false;
};

} // namespace qelu
