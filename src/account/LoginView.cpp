/*
 * Builds the login form in code and runs its local behaviour. A builder registered under the
 * interface name creates the fields, labels and buttons and stores them in the form's private
 * outlets; fromInterface asks the loader for that name and gets the finished form. Actions then
 * split two ways: login, registration, social log-ins and closing go to the owning sheet, while
 * captcha reloads and text field events stay with the form, which also switches its error labels.
 */
#include "src/account/LoginView.h"

#include "src/account/AccountFormParts.h"
#include "src/account/AccountLogicView.h"
#include "src/browse/RemoteImage.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface "LoginView": title bar, the two fields, the error label, the captcha row
// (field, picture, its error label) and the part below it.
const Rect kAccountFrame{136, 85, 359, 44};
const Rect kPasswordFrame{136, 141, 359, 44};
const Rect kNormalErrorFrame{136, 187, 359, 16};
// Starts at the same y as LoginView::kBelowFrame, so showing the row also means moving the lower
// part to kBelowFrameWithCaptcha, or the two overlap: 205 + 72 = 277, the y of that second frame.
const Rect kCaptchaRowFrame{136, 205, 359, 72};
// This frame and the next three are relative to the captcha row, not to the form.
const Rect kCaptchaFieldFrame{0, 0, 200, 44};
const Rect kCaptchaImageFrame{212, 0, 100, 44};
const Rect kCaptchaRefreshFrame{318, 6, 32, 32};
const Rect kCaptchaErrorFrame{0, 48, 359, 16};
// Inside the part below the captcha row.
const Rect kLoginButtonFrame{0, 10, 359, 48};
const Rect kRegisterLinkFrame{0, 68, 359, 30};
const Rect kSocialCaptionFrame{0, 132, 359, 20};
const Rect kQQButtonFrame{40, 168, 130, 44};
const Rect kSinaButtonFrame{189, 168, 130, 44};

using Sheet = AccountLogicView;


} // namespace

// The form names this struct as a friend, which lets it fill the private outlets from outside the
// class.
struct LoginViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& owner) {
        using namespace account_form;
        auto form = std::make_shared<LoginView>(Rect(0, 0, kWidth, kHeight));
        // Empty when the owner is missing or is not an AccountLogicView. Both targets are weak, so
        // the buttons wired below need not keep the sheet or their own form alive.
        std::weak_ptr<Sheet> sheet = std::dynamic_pointer_cast<Sheet>(owner);
        std::weak_ptr<LoginView> self = form;

        form->closeButton_ = addPanel(*form, "登录");
        form->account_ = addField(*form, kAccountFrame, "邮箱/手机号/用户名", false);
        form->password_ = addField(*form, kPasswordFrame, "密码", true);
        form->password_->returnKeyType = ReturnKeyType::Go;
        form->normalError_ = addErrorLabel(*form, kNormalErrorFrame);

        auto row = std::make_shared<View>(kCaptchaRowFrame);
        row->setBackgroundColor(Color::clear());
        // Hidden at first, matching the lower part, which starts at its position without the
        // captcha row.
        row->setHidden(true);
        form->code_ = addField(*row, kCaptchaFieldFrame, "验证码", false);
        form->code_->returnKeyType = ReturnKeyType::Go;
        form->codeImage_ = std::make_shared<ImageView>(kCaptchaImageFrame);
        form->codeImage_->setBackgroundColor(Color::rgb255(236, 238, 241));
        row->addSubview(form->codeImage_);
        // The picture itself and the arrow beside it both ask for a new one.
        auto imageTap = Button::buttonWithType(ButtonType::Custom);
        imageTap->setFrame(kCaptchaImageFrame);
        // Added after the picture and with the same frame, so that it lies over it and receives
        // the tap.
        row->addSubview(imageTap);
        auto refresh = addPictureButton(*row, kCaptchaRefreshFrame, "login_btn_refresh");
        wire(*imageTap, self, "getVerification:", &LoginView::getVerification);
        wire(*refresh, self, "getVerification:", &LoginView::getVerification);
        // The text is fixed here because showErrorView ignores its text argument in captcha mode.
        form->codeError_ = addErrorLabel(*row, kCaptchaErrorFrame, "验证码错误，请重新输入");
        form->codeRow_ = row;
        form->addSubview(row);

        auto below = std::make_shared<View>(LoginView::kBelowFrame);
        below->setBackgroundColor(Color::clear());
        form->loginButton_ = addPictureButton(*below, kLoginButtonFrame, "login_btn_login");
        form->registerButton_ = addLinkButton(*below, kRegisterLinkFrame, "还没有帐号？立即注册");
        addCaption(*below, kSocialCaptionFrame, "—— 使用合作网站帐号登录 ——", 14);
        form->qqButton_ = addPictureButton(*below, kQQButtonFrame, "login_btn_qq");
        form->sinaButton_ = addPictureButton(*below, kSinaButtonFrame, "login_btn_sina");
        form->below_ = below;
        form->addSubview(below);

        for (const auto& field : {form->account_, form->password_, form->code_})
            field->setDelegate(self);
        wire(*form->loginButton_, sheet, "Login:", &Sheet::Login);
        wire(*form->registerButton_, sheet, "registerAction:", &Sheet::registerAction);
        wire(*form->qqButton_, sheet, "qqthirdLogin:", &Sheet::qqthirdLogin);
        wire(*form->sinaButton_, sheet, "sinathirdLogin:", &Sheet::sinathirdLogin);
        wire(*form->closeButton_, sheet, "cancleLogin:", &Sheet::cancleLogin);
        return {{form}};
    }
};

namespace {
// Registers the builder during static initialization; the name has to equal the one fromInterface
// loads.
const InterfaceRegistration kRegistration("LoginView", &LoginViewOutlets::build);
}

// Leaves all outlets null. The methods below dereference them unchecked, so a form must come
// through the builder before they are called.
LoginView::LoginView(const Rect& frame) : View(frame) {}

std::shared_ptr<LoginView> LoginView::fromInterface(const std::shared_ptr<AccountLogicView>& owner) {
    // Null when the first loaded object is not a LoginView.
    return std::dynamic_pointer_cast<LoginView>(InterfaceBuilder::loadFirst("LoginView", owner));
}

// Shows at most one of the two labels; an unknown mode changes nothing. The text is used by
// kShowNormalError alone, and leaving it out there blanks the label.
void LoginView::showErrorView(int mode, const std::string& text) {
    switch (mode) {
    case kShowNormalError:
        normalError_->setText(text);
        normalError_->setHidden(false);
        codeError_->setHidden(true);
        break;
    case kShowCaptchaError:
        // The label is a child of the captcha row, so it can be seen only while that row is shown.
        codeError_->setHidden(false);
        normalError_->setHidden(true);
        break;
    case kHideErrors:
        normalError_->setHidden(true);
        codeError_->setHidden(true);
        break;
    default:
        break;
    }
}

void LoginView::hiddenkeybord() {
    for (const auto& field : {account_, password_, code_})
        field->resignFirstResponder();
}

void LoginView::getVerification() {
    // An empty result keeps the previous address, so captchaURL_ changes only when a new one was
    // returned.
    if (auto url = account_form::loadCaptcha(captchaLoad_, codeImage_, kCaptchaType); !url.empty())
        captchaURL_ = std::move(url);
}

// Returns an address without loading a picture or touching captchaURL_.
std::string LoginView::getLoginAuthCodeDownloadUrl() {
    return account_form::captchaURL(kCaptchaType);
}

void LoginView::textFieldDidBeginEditing(TextField&) {
    showErrorView(kHideErrors);
}

bool LoginView::textFieldShouldReturn(TextField& field) {
    // Return moves on from the account field only; in the other two fields the focus is not moved
    // here.
    if (&field == account_.get()) password_->becomeFirstResponder();
    return true;
}

} // namespace qelu
