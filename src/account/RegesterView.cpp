/*
 * Builds the sign-up form in code and runs its small interactions: the error labels, the agreement
 * box and the captcha picture. A registered build function lays out the rows in a scroll view,
 * fills the form's outlets and wires the buttons, with register, login, close and agreement text
 * going to the sheet, and the agreement box and captcha going to the form itself. The error
 * methods share one row number, which picks both the label and its height on the page. The methods
 * use the outlets without null checks, so the form has to come from fromInterface before they are
 * called.
 */
#include "src/account/RegesterView.h"

#include "src/account/AccountFormParts.h"
#include "src/account/AccountLogicView.h"
#include "src/browse/RemoteImage.h"

#include "kit/base/Strings.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface "RegesterView": a title bar over a scroll view of 633 x 546 holding the rows.
const Rect kMainFrame{0, account_form::kTitleBarHeight, 633, 546};
// The text rows repeat at steps of 65 points: 22, 87, 152, 217 and 282. A field takes 44 of them
// and leaves 21, into which the 16 point error label must fit.
constexpr double kRowX = 136;
constexpr double kRowWidth = 359;
constexpr double kFieldHeight = 44;
const Rect kAccountFrame{kRowX, 22, kRowWidth, kFieldHeight};
const Rect kPasswordFrame{kRowX, 87, kRowWidth, kFieldHeight};
const Rect kRepeatFrame{kRowX, 152, kRowWidth, kFieldHeight};
const Rect kNickFrame{kRowX, 217, kRowWidth, kFieldHeight};
// The captcha row splits the shared width: the field ends at 336, the picture spans 348 to 448 and
// the refresh button 454 to 486, inside the row's right edge at 495.
const Rect kCaptchaFrame{kRowX, 282, 200, kFieldHeight};
const Rect kCaptchaImageFrame{kRowX + 212, 282, 100, kFieldHeight};
const Rect kCaptchaRefreshFrame{kRowX + 318, 288, 32, 32};
const Rect kCheckBoxFrame{kRowX, 356, 24, 24};
const Rect kAgreeCaptionFrame{kRowX + 30, 356, 110, 24};
const Rect kAgreementLinkFrame{kRowX + 136, 353, 130, 30};
const Rect kRegisterButtonFrame{kRowX, 420, kRowWidth, 48};
const Rect kLoginLinkFrame{kRowX, 478, kRowWidth, 30};
// Error labels: x, width and height as built; y by row (h is the label's own height).
constexpr double kErrorHeight = 16;
// With the built height of 16 a label starts one point below its field: the password field ends at
// 87 + 44 = 131 and its label starts at 116 + 16 = 132. Lower rows add more multiples of h, so
// taller labels move them further down. The agreement row takes the default branch and stays at
// 390, between the box ending at 380 and the register button at 420. Moving a field frame means
// changing these numbers too.
double errorLabelY(int type, double h) {
    switch (type) {
    case RegisterRowAccount: return 67;
    case RegisterRowPassword: return 116 + h;
    case RegisterRowRepeatPassword: return 165 + 2 * h;
    case RegisterRowNick: return 214 + 3 * h;
    case RegisterRowCaptcha: return 263 + 4 * h;
    default: return 390;
    }
}

using Sheet = AccountLogicView;



} // namespace

// Stands outside the unnamed namespaces because the header befriends it under this name, which
// lets it fill the private outlets.
struct RegesterViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& owner) {
        using namespace account_form;
        auto form = std::make_shared<RegesterView>(Rect(0, 0, kWidth, kHeight));
        auto strongSheet = std::dynamic_pointer_cast<Sheet>(owner);
        // Wiring uses weak pointers, since the form holds its buttons and a strong pointer back
        // from a button would form a cycle.
        std::weak_ptr<Sheet> sheet = strongSheet;
        std::weak_ptr<RegesterView> self = form;

        form->closeButton_ = addPanel(*form, "注册");
        auto main = std::make_shared<ScrollView>(kMainFrame);
        main->setBackgroundColor(Color::clear());
        main->setContentSize(RegesterView::kContentSize);
        main->setClipsToBounds(true);
        form->mainView_ = main;
        form->addSubview(main);

        form->account_ = addField(*main, kAccountFrame, "邮箱", false);
        form->password_ = addField(*main, kPasswordFrame, "密码（6-20位）", true);
        form->repeat_ = addField(*main, kRepeatFrame, "确认密码", true);
        form->nick_ = addField(*main, kNickFrame, "昵称", false);
        form->code_ = addField(*main, kCaptchaFrame, "验证码", false);
        form->code_->returnKeyType = ReturnKeyType::Go;
        form->codeImage_ = std::make_shared<ImageView>(kCaptchaImageFrame);
        form->codeImage_->setBackgroundColor(Color::rgb255(236, 238, 241));
        main->addSubview(form->codeImage_);
        // This button lies on the same frame as the captcha image, so a tap on the picture asks
        // for a new one just as the refresh button does.
        auto imageTap = Button::buttonWithType(ButtonType::Custom);
        imageTap->setFrame(kCaptchaImageFrame);
        main->addSubview(imageTap);
        auto refresh = addPictureButton(*main, kCaptchaRefreshFrame, "login_btn_refresh");
        wire(*imageTap, self, "getVerification:", &RegesterView::getVerification);
        wire(*refresh, self, "getVerification:", &RegesterView::getVerification);

        form->agreement_ = Button::buttonWithType(ButtonType::Custom);
        form->agreement_->setFrame(kCheckBoxFrame);
        form->agreement_->setImage(Image::named("enroll_checkbox_selected"), ControlStateNormal);
        main->addSubview(form->agreement_);
        wire(*form->agreement_, self, "isAgreement:", &RegesterView::isAgreement);
        addCaption(*main, kAgreeCaptionFrame, "我已阅读并同意", 15)->setTextAlignment(TextAlignment::Left);
        form->agreementLink_ = addLinkButton(*main, kAgreementLinkFrame, "《用户服务协议》");

        form->registerButton_ = addPictureButton(*main, kRegisterButtonFrame, "login_btn_register");
        form->loginButton_ = addLinkButton(*main, kLoginLinkFrame, "已有帐号？返回登录");

        // The index is both the RegisterRow value and the place in errorLabels_, so a new row
        // needs the enum, the array size and errorLabelY changed together.
        for (int type = RegisterRowAccount; type <= RegisterRowAgreement; ++type)
            form->errorLabels_[std::size_t(type)] =
                addErrorLabel(*main, {kRowX, errorLabelY(type, kErrorHeight), kRowWidth, kErrorHeight});

        for (const auto& field : {form->account_, form->password_, form->repeat_, form->nick_, form->code_})
            field->setDelegate(strongSheet);
        wire(*form->registerButton_, sheet, "registe:", &Sheet::registe);
        wire(*form->loginButton_, sheet, "loginAction:", &Sheet::loginAction);
        wire(*form->closeButton_, sheet, "closeRegister:", &Sheet::closeRegister);
        wire(*form->agreementLink_, sheet, "onClickWithShowAgreementButton:", &Sheet::onClickWithShowAgreementButton);
        return {{form}};
    }
};

namespace {
// The name given here must match the one fromInterface loads.
const InterfaceRegistration kRegistration("RegesterView", &RegesterViewOutlets::build);
}

RegesterView::RegesterView(const Rect& frame) : View(frame) {}

std::shared_ptr<RegesterView> RegesterView::fromInterface(const std::shared_ptr<AccountLogicView>& owner) {
    // The cast yields nullptr when the first loaded object is not a RegesterView.
    return std::dynamic_pointer_cast<RegesterView>(InterfaceBuilder::loadFirst("RegesterView", owner));
}

std::shared_ptr<Label> RegesterView::errorTipLabel(int type) const {
    // Testing the range before the cast matters: a negative type would turn into a huge unsigned
    // index.
    if (type < RegisterRowAccount || type > RegisterRowAgreement) return nullptr;
    return errorLabels_[std::size_t(type)];
}

void RegesterView::refresh() {
    // Flag and picture are reset together, because isAgreement flips the flag and derives the
    // picture from it; resetting one alone would leave the box showing the opposite state.
    isNotAgreement_ = false;
    agreement_->setImage(Image::named("enroll_checkbox_selected"), ControlStateNormal);
    for (const auto& label : errorLabels_)
        label->setHidden(true);
    for (const auto& field : {account_, password_, repeat_, nick_, code_})
        field->setText("");
}

void RegesterView::hiddenKeybord() {
    for (const auto& field : {account_, password_, repeat_, nick_, code_})
        field->resignFirstResponder();
}

void RegesterView::showErrorMessage(const std::string& text, int type) {
    auto label = errorTipLabel(type);
    if (!label) return;
    const Rect f = label->frame();
    // The place is worked out again from the label's present height, while x and width are kept. A
    // nick label of height 20 would go to 214 + 60 = 274.
    label->setFrame({f.x(), errorLabelY(type, f.height()), f.width(), f.height()});
    label->setText(text);
    label->setHidden(false);
}

void RegesterView::startEidtTextWithType(int type) {
    if (auto label = errorTipLabel(type)) label->setHidden(true);
}

bool RegesterView::isAnyErrorShown() const {
    // The agreement label counts as well, so an unticked box makes this true until it is ticked
    // again or refresh runs.
    for (const auto& label : errorLabels_)
        if (!label->isHidden()) return true;
    return false;
}

void RegesterView::isAgreement() {
    // The flag is true while the user has not agreed. It starts false, so the first tap unticks
    // the box and shows the message, and the second hides it again.
    isNotAgreement_ = !isNotAgreement_;
    if (isNotAgreement_) {
        showErrorMessage(kit::localizedString("register_read_agreement"), RegisterRowAgreement);
        agreement_->setImage(Image::named("enroll_checkbox_normal"), ControlStateNormal);
    } else {
        startEidtTextWithType(RegisterRowAgreement);
        agreement_->setImage(Image::named("enroll_checkbox_selected"), ControlStateNormal);
    }
}

void RegesterView::getVerification() {
    // An empty result leaves the previous captchaURL_ in place.
    if (auto url = account_form::loadCaptcha(captchaLoad_, codeImage_, kCaptchaType); !url.empty())
        captchaURL_ = std::move(url);
}

std::string RegesterView::getRegisterAuthCodeDownloadUrl() {
    return account_form::captchaURL(kCaptchaType);
}

} // namespace qelu
