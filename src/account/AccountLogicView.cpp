/*
 * Runs the login and registration sheet from opening to closing. sharedInstance() builds both
 * forms once; an opening picks a form and makes the sheet the account service's delegate, the
 * button handlers check the fields and call the service, and its answers come back through the
 * delegate methods. A code of 1 with a usable user id saves the account record, posts the login
 * notification and closes the sheet through dismiss(), which lets go of the service and tells the
 * waiting screens. The views do not exist until setUp() has run, so the sheet has to be obtained
 * through sharedInstance().
 */
#include "src/account/AccountLogicView.h"

#include "src/account/AccountFormParts.h"
#include "src/account/LoginView.h"
#include "src/account/RegesterView.h"
#include "src/account/TextVerify.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/net/ImageCache.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <utility>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The left margin is 20, and 20 + 593 = 613 leaves another 20 on the right of the 633-wide form
// frame; the top edge starts where the title bar ends.
const Rect kAgreementWebFrame{20, account_form::kTitleBarHeight, 593, 526};

std::string localized(const char* key) {
    return kit::localizedString(key);
}

// The reply's "code" as an integer, from a number or a text; 0 when it is neither.
int codeOf(const std::optional<kit::Dictionary>& reply) {
    if (!reply) return 0;
    const Value* code = kit::find(*reply, "code");
    if (!code || !(code->isInt() || code->isDouble() || code->isString())) return 0;
    // A text code is converted too, so "1" counts as 1 here; registerResult() is stricter and
    // takes numbers alone.
    return code->intValue();
}

// Gives a text or a number of the reply as text; a list, a dictionary or a missing key gives
// nullopt, so callers can skip the value.
std::optional<std::string> textAt(const kit::Dictionary& reply, const char* key) {
    const Value* v = kit::find(reply, key);
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringWithObject();
}

// Removes every space, inner ones too: "ab cd" becomes "abcd". Other white space stays.
std::string withoutSpaces(const std::string& text) {
    return kit::text::replaceAll(text, " ", "");
}

// Counts UTF-16 units, the unit of the length limits: a character outside the basic plane, such as
// most emoji, counts as two, so seven of them fill a nickname of 14.
std::size_t length(const std::string& text) {
    return kit::text::utf16Length(text);
}

// Empty, or nothing but the one space the partner's forms treat as empty.
bool isBlank(const std::string& text) {
    return text.empty() || text == " ";
}

} // namespace

// ---- The interface "AgrementView": the terms page in a web view, with a title and a close
// button, the size of the forms.
struct AgrementViewOutlets {
    // Builds the page and hands its web view and close button to the sheet, which loads and shows
    // them later. With an owner that is not the sheet the page is still built, but the close
    // button gets an empty weak pointer.
    static InterfaceObjects build(const std::shared_ptr<Responder>& owner) {
        auto sheet = std::dynamic_pointer_cast<AccountLogicView>(owner);
        auto page = std::make_shared<View>(Rect(0, 0, account_form::kWidth, account_form::kHeight));
        auto close = account_form::addPanel(*page, "用户服务协议");
        auto web = std::make_shared<WebView>(kAgreementWebFrame);
        web->setTag(1);
        page->addSubview(web);
        // Weak, because the sheet owns the page and the button; a strong pointer in the button's
        // action would form a cycle that keeps them all alive.
        std::weak_ptr<AccountLogicView> weak = sheet;
        account_form::wire(*close, weak, "removeAgreementView:", &AccountLogicView::removeAgreementView);
        if (sheet) {
            sheet->web_ = web;
            sheet->agreementClose_ = close;
        }
        return {{page}};
    }
};

namespace {
// Runs while static objects are constructed; the name must be the one setUp() passes to
// InterfaceBuilder::loadFirst.
const InterfaceRegistration kAgreementRegistration("AgrementView", &AgrementViewOutlets::build);
}

AccountLogicView::AccountLogicView() : View(kSheetFrame) {}

AccountLogicView::~AccountLogicView() = default;

// Set-up is a separate step after construction because it hands out weak pointers to the sheet,
// and those exist only once a shared pointer owns the object. Later calls find setUp_ true and
// skip it.
std::shared_ptr<AccountLogicView> AccountLogicView::sharedInstance() {
    auto sheet = kit::shared<AccountLogicView>();
    if (!sheet->setUp_) sheet->setUp();
    return sheet;
}

void AccountLogicView::setUp() {
    // Set before the work starts: if loading a form asks for sharedInstance(), that call returns
    // the half-built sheet instead of starting set-up again.
    setUp_ = true;
    auto self = std::static_pointer_cast<AccountLogicView>(sharedFromThis());
    std::weak_ptr<AccountLogicView> weak = self;
    setBackgroundColor(Color::black().withAlpha(0.5));

    // Added before the forms, so it lies below them: taps beside a form reach it and hide the
    // keyboard.
    maskView_ = std::make_shared<View>(kSheetFrame);
    maskView_->setBackgroundColor(Color::clear());
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(weak, "handleSingleFingerEvent:", [weak](GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleSingleFingerEvent();
    });
    maskView_->addGestureRecognizer(tap);
    addSubview(maskView_);

    loginView_ = LoginView::fromInterface(self);
    regesterView_ = RegesterView::fromInterface(self);
    // Both forms share one frame and stay in the sheet; switching flips their hidden flags rather
    // than building a form anew.
    for (View* form : {static_cast<View*>(loginView_.get()), static_cast<View*>(regesterView_.get())}) {
        form->setFrame(kFormFrame);
        addSubview(form->sharedFromThis());
    }

    auto& center = kit::NotificationCenter::defaultCenter();
    // Both notifications lead to keyboardWillShow(). It sets fixed frames instead of shifting by
    // an offset, so running twice for one keyboard ends in the same place.
    for (const char* name : {KeyboardWillChangeFrameNotification, KeyboardWillShowNotification}) {
        center.addObserver(weak, name, nullptr, [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->keyboardWillShow();
        });
    }
    center.addObserver(weak, KeyboardWillHideNotification, nullptr, [weak](const kit::Notification&) {
        if (auto s = weak.lock()) s->keyboardWillHide();
    });

    accountTools_ = AccountTools::sharedInstance();
    accountTools_->setDelegate(weak);

    // Loaded now, put on screen later by onClickWithShowAgreementButton(). Building it also fills
    // web_ and agreementClose_.
    agrementView_ = InterfaceBuilder::loadFirst("AgrementView", self);
    if (agrementView_) agrementView_->setFrame(kFormFrame);

    // Captcha pictures change with every load: keep them out of the disk cache.
    kit::ImageCache::shared()->setDiskFilter(
        [](const std::string& url) { return url.find("/getcode.do?") == std::string::npos; });
}

// ---- Opening and closing

void AccountLogicView::initAccountLogicViewWithController(const std::shared_ptr<ViewController>& controller,
                                                          int type) {
    if (controller && controller->view()) controller->view()->addSubview(sharedFromThis());
    auto weak = std::static_pointer_cast<AccountLogicView>(sharedFromThis());
    // A login opening starts from the stored user name and an empty password. If a name is there,
    // the service is asked at once whether it wants a captcha, and the answer arrives in
    // isShowAuthCode().
    if (type == kTypeLogin) {
        loginView_->accountTextField()->setText(StorageTools::stringForKey("username").value_or(""));
        loginView_->passwordTextField()->setText("");
        loginView_->showErrorView(LoginView::kHideErrors);
        // Set again at each opening because dismiss() clears it; without it the captcha answer
        // would reach nobody.
        accountTools_->setDelegate(weak);
        if (!isTextNil(*loginView_->accountTextField()))
            accountTools_->checkAuthCodeWith(loginView_->accountTextField()->text());
        loginView_->setHidden(false);
        regesterView_->setHidden(true);
    } else if (type == kTypeRegister) {
        loginView_->setHidden(true);
        regesterView_->setHidden(false);
        accountTools_->setDelegate(weak);
        regesterView_->refresh();
        regesterView_->getVerification();
    }
    // Another screen may take the sheet while it is still up (the menu's personal page over a
    // page that asked for a login): the screen it was taken from still waits for it to close.
    auto previous = controller_.lock();
    // Example: a first screen opens the sheet, then a second one takes it. The first goes to
    // waiting_ and the second becomes controller_, so closing tells the first, then the second. If
    // the first opens it again instead, the second is put on the list and the first is taken off,
    // because the screen in controller_ must not be told twice.
    if (shown_ && previous && previous != controller &&
        std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.lock() == previous; }))
        waiting_.push_back(previous);
    // Also drops screens that no longer exist, so dead weak pointers do not pile up.
    std::erase_if(waiting_, [&](const auto& w) {
        auto c = w.lock();
        return !c || c == controller;
    });
    controller_ = controller;
    shown_ = true;
}

// The clean-up comes before the screens are told, since loginViewDismiss() may open the sheet
// again at once; clearing the delegate or shown_ after that would undo the new opening.
void AccountLogicView::dismiss() {
    endEditing(true);
    hiddenHUD();
    // A password never outlives the sheet that took it.
    for (const auto& field : {loginView_->passwordTextField(), regesterView_->passwordTextField(),
                              regesterView_->repeatPasswordTextField()})
        field->setText("");
    removeFromSuperview();
    // An answer still on its way now finds no delegate and is dropped, so it cannot change a
    // closed sheet.
    accountTools_->setDelegate({});
    // False before the callbacks, so a screen that reopens the sheet from one starts a new
    // opening, not a takeover that puts the old controller on waiting_.
    shown_ = false;
    // Every screen that opened the sheet gets its state back, the ones it was taken from first.
    // A screen may open the sheet again from its answer: the list is let go before anyone hears.
    for (const auto& opener : std::exchange(waiting_, {}))
        if (auto delegate = std::dynamic_pointer_cast<AccountLogicViewDelegate>(opener.lock()))
            delegate->loginViewDismiss();
    if (auto delegate = std::dynamic_pointer_cast<AccountLogicViewDelegate>(controller_.lock()))
        delegate->loginViewDismiss();
}

void AccountLogicView::handleSingleFingerEvent() {
    loginView_->hiddenkeybord();
    regesterView_->hiddenKeybord();
}

// ---- Login

void AccountLogicView::Login() {
    loginView_->hiddenkeybord();
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // Both are read up front so that an entirely empty form gets its own message instead of a
    // complaint about the name alone.
    const bool noAccount = isTextNil(*loginView_->accountTextField());
    const bool noPassword = isTextNil(*loginView_->passwordTextField());
    if (noAccount && noPassword) {
        loginView_->showErrorView(LoginView::kShowNormalError, localized("loging_nonamepsw"));
        return;
    }
    if (noAccount || noPassword) {
        loginView_->showErrorView(LoginView::kShowNormalError, localized(noAccount ? "loging_noname" : "loging_nopsw"));
        return;
    }
    showHUD(localized("loging_loging"));
    // The captcha text goes along even when its row is hidden or empty; the sheet makes no check
    // of its own on it.
    accountTools_->protocolForLogin(loginView_->accountTextField()->text(), loginView_->passwordTextField()->text(),
                                    loginView_->verificationCodeTextField()->text());
}

// Shows no overlay yet: the QQ client takes over first, and the service calls showLoginning() once
// that log-in has succeeded.
void AccountLogicView::qqthirdLogin() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    accountTools_->loginWithQQZone();
}

// Like the QQ button, leaves the overlay to showLoginning().
void AccountLogicView::sinathirdLogin() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    accountTools_->loginWithSinaWeiBo();
}

void AccountLogicView::showLoginning() {
    showHUD(localized("loging_loging"));
}

// Takes the answer to a captcha check. The text must equal kNeedsCaptchaAnswer to open the captcha
// row; any other text closes it.
void AccountLogicView::isShowAuthCode(const std::string& answer) {
    const bool needed = answer == AccountTools::kNeedsCaptchaAnswer;
    // Begin and commit are a pair, and the changes between them are animated together; an early
    // return in between would leave the animation open.
    ViewAnimation::beginAnimations("View Flip");
    ViewAnimation::setAnimationDuration(kCaptchaRowAnimation);
    ViewAnimation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (needed) {
        // A new picture makes an old entry useless, so the text is cleared along with it.
        loginView_->getVerification();
        loginView_->verificationCodeTextField()->setText("");
        loginView_->verificationCodeView()->setHidden(false);
        loginView_->belowView()->setFrame(LoginView::kBelowFrameWithCaptcha);
    } else {
        loginView_->verificationCodeView()->setHidden(true);
        loginView_->belowView()->setFrame(LoginView::kBelowFrame);
    }
    ViewAnimation::commitAnimations();
}

// Refuses what could lead out of a directory or cut a file name short: both slashes, a zero byte
// and two dots in a row. "1.2" passes; "1..2", "a/b" and an empty id do not.
bool AccountLogicView::isAcceptableUserId(const std::string& userid) {
    return !userid.empty() && userid.find('/') == std::string::npos && userid.find('\\') == std::string::npos &&
           userid.find('\0') == std::string::npos && userid.find("..") == std::string::npos;
}

// The id is checked before the first write, so a refusal leaves the stored record untouched. A
// reply without any id is accepted, and the stored id then stays as it was.
bool AccountLogicView::saveAccountRecord(const kit::Dictionary& reply, const std::string& username) {
    const auto userid = textAt(reply, "userid");
    if (userid && !isAcceptableUserId(*userid)) {
        kit::logWarning("account", "the reply's user id is not usable; nothing saved");
        return false;
    }
    for (const char* key : {"userid", "nickname", "ufaceurl"})
        if (auto v = textAt(reply, key)) StorageTools::saveValueWithKey(key, Value(*v));
    // An empty name means that this login did not name an account, so the stored one is kept.
    if (!username.empty()) StorageTools::saveValueWithKey("username", Value(username));
    // Written last: AccountTools::isLogin() goes by this key, so the other values are in place
    // when it turns true.
    if (auto hex = textAt(reply, "user_hex")) StorageTools::saveValueWithKey("user_hex", Value(*hex));
    return true;
}

// Receives the answers to site logins and to QQ or Sina bindings, and also the made-up code -1 for
// requests that failed. A refusal keeps the sheet open with an error.
void AccountLogicView::loginSuccess(const std::optional<kit::Dictionary>& reply) {
    hiddenHUD();
    const int code = codeOf(reply);
    const std::string account = loginView_->accountTextField()->text();
    // A code of 1 can come only from a reply that is present, since codeOf() gives 0 for an empty
    // one; that is why *reply below needs no test.
    if (code == 1) {
        const auto loginType = StorageTools::stringForKey("logintype");
        // Only a site login names the account: after a QQ or Sina binding the field holds
        // whatever was there before.
        const std::string username =
            loginType == "Qelurenren" ? trimTextWhiteSpace(*loginView_->accountTextField()) : std::string();
        if (!saveAccountRecord(*reply, username)) {
            loginView_->showErrorView(LoginView::kShowNormalError, localized("loging_error"));
            return;
        }
        if (loginType)
            kit::Analytics::shared().event("login", *loginType);
        else
            kit::Analytics::shared().event("login");
        Tools::showToastInWindow(localized("loging_success"));
        // Closes before the notification goes out, so the openers hear loginViewDismiss() ahead of
        // the listeners; registerResult() does it the other way round.
        dismiss();
        StorageTools::cleanDBIDCache();
        kit::NotificationCenter::defaultCenter().post(kLoginSuccessNotification);
        // Comes after the record is saved, so the new account's values are in storage when the
        // upload starts.
        PlayRecordManager::sharedInstance()->uploadOfflinePlayRecord();
        return;
    }
    if (code == -100512) {
        loginView_->showErrorView(LoginView::kShowCaptchaError);
    } else {
        // Two codes have texts of their own; the rest, such as 0 for an unreadable reply or -1 for
        // a failed request, share the general one.
        const char* key = code == -1004 ? "loging_errornameorpsw" : code == -100128 ? "loging_nouser" : "loging_error";
        loginView_->showErrorView(LoginView::kShowNormalError, localized(key));
    }
    // A failed try may change whether the service wants a captcha. AccountTools drops a failed
    // check silently, so being offline cannot make the two call each other in a loop.
    accountTools_->checkAuthCodeWith(account);
}

// ---- Switching forms

void AccountLogicView::registerAction() {
    // Unlike an opening, switching leaves controller_, waiting_ and the delegate alone, because
    // the sheet is already up.
    loginView_->setHidden(true);
    regesterView_->setHidden(false);
    regesterView_->refresh();
    regesterView_->getVerification();
}

// Keeps the account name but clears the password, the captcha text and the errors, so nothing is
// left over from an earlier try.
void AccountLogicView::loginAction() {
    loginView_->setHidden(false);
    regesterView_->setHidden(true);
    loginView_->passwordTextField()->setText("");
    loginView_->verificationCodeTextField()->setText("");
    loginView_->showErrorView(LoginView::kHideErrors);
}

// ---- Registration

int AccountLogicView::registrationRow(const TextField& field) const {
    // Fields are told apart by address, not by content or tag; a field that is not one of this
    // form's gives -1.
    const auto& r = *regesterView_;
    if (&field == r.accountTextField().get()) return RegisterRowAccount;
    if (&field == r.passwordTextField().get()) return RegisterRowPassword;
    if (&field == r.repeatPasswordTextField().get()) return RegisterRowRepeatPassword;
    if (&field == r.nickTextField().get()) return RegisterRowNick;
    if (&field == r.verificationCodeTextField().get()) return RegisterRowCaptcha;
    return -1;
}

void AccountLogicView::textFieldDidBeginEditing(TextField& field) {
    regesterView_->startEidtTextWithType(registrationRow(field));
}

// The return key walks the form in its order, account, password, repeat, nickname, captcha, and
// submits from the last.
bool AccountLogicView::textFieldShouldReturn(TextField& field) {
    auto& r = *regesterView_;
    switch (registrationRow(field)) {
    case RegisterRowAccount:
        r.passwordTextField()->becomeFirstResponder();
        break;
    case RegisterRowPassword:
        r.repeatPasswordTextField()->becomeFirstResponder();
        break;
    case RegisterRowRepeatPassword:
        r.nickTextField()->becomeFirstResponder();
        break;
    case RegisterRowNick:
        r.verificationCodeTextField()->becomeFirstResponder();
        // The keyboard is already up when the user moves on from the nickname, so the form scrolls
        // here rather than waiting for keyboardWillShow().
        r.mainView()->setContentOffset(RegesterView::kCaptchaOffset);
        break;
    case RegisterRowCaptcha:
        registe();
        break;
    default:
        break;
    }
    return true;
}

void AccountLogicView::textFieldDidEndEditing(TextField& field) {
    auto& r = *regesterView_;
    const int row = registrationRow(field);
    // Asks about the name as soon as the field is left; the answer arrives in
    // registerNameAvailable(). An empty name is not sent.
    if (row == RegisterRowAccount && !isTextNil(field)) accountTools_->checkRegisterNameAvailable(trimTextWhiteSpace(field));
    // Relies on the account, password, repeat and nickname rows being consecutive. Fields outside
    // that range keep their text as typed.
    if (row < RegisterRowAccount || row > RegisterRowNick) return;
    field.setText(withoutSpaces(field.text()));
    const std::size_t n = length(field.text());
    // An empty password shows nothing yet and is refused in registe(). 1 to 5 units or 21 and more
    // show the error; 6 and 20 are still accepted.
    if (row == RegisterRowPassword && ((n >= 1 && n < std::size_t(kMinPasswordLength)) || n > std::size_t(kMaxPasswordLength))) {
        r.showErrorMessage(localized("register_password_length_limited"), RegisterRowPassword);
    } else if (row == RegisterRowRepeatPassword && n > 0 && field.text() != r.passwordTextField()->text()) {
        r.showErrorMessage(localized("register_password_not_equal"), RegisterRowRepeatPassword);
    } else if (row == RegisterRowNick && n > std::size_t(kMaxNickLength)) {
        r.showErrorMessage(localized("register_nick_error"), RegisterRowNick);
    }
}

void AccountLogicView::registe() {
    auto& r = *regesterView_;
    r.hiddenKeybord();
    const std::string account = trimTextWhiteSpace(*r.accountTextField());
    const std::string password = trimTextWhiteSpace(*r.passwordTextField());
    const std::string repeat = trimTextWhiteSpace(*r.repeatPasswordTextField());
    const std::string nick = trimTextWhiteSpace(*r.nickTextField());
    const std::string code = trimTextWhiteSpace(*r.verificationCodeTextField());
    // An error still on display, such as a taken account name, blocks the submission before any
    // new test is made.
    if (r.isAnyErrorShown()) return;
    // Shows one error, and the caller returns with it, so the first failing test wins and the rows
    // are judged from top to bottom.
    auto refuse = [&](const char* key, int row) {
        r.showErrorMessage(localized(key), row);
    };
    if (isBlank(account)) return refuse("register_username_not_nil", RegisterRowAccount);
    if (isBlank(password)) return refuse("register_password_not_nil", RegisterRowPassword);
    if (length(password) < std::size_t(kMinPasswordLength) || length(password) > std::size_t(kMaxPasswordLength))
        return refuse("register_password_length_limited", RegisterRowPassword);
    // A space left inside the trimmed password, as in "abc 123", is refused rather than removed,
    // so nobody ends up with a password other than the one typed.
    if (password.find(' ') != std::string::npos) return refuse("no_whitespace", RegisterRowPassword);
    if (password != repeat) return refuse("register_password_not_equal", RegisterRowRepeatPassword);
    if (isBlank(nick)) return refuse("register_nick_not_nil", RegisterRowNick);
    if (length(nick) > std::size_t(kMaxNickLength)) return refuse("register_nick_error", RegisterRowNick);
    if (isBlank(code)) return refuse("register_authcode_not_nil", RegisterRowCaptcha);
    if (r.isNotAgreement()) return refuse("register_read_agreement", RegisterRowAgreement);
    // Tested last, so input errors are reported without a network too.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    showHUD(localized("register_ing"));
    accountTools_->registerAccount(account, nick, password, code);
}

// Accepts a numeric code alone; a code sent as text counts as a server error. Numeric codes other
// than 1 and -3 show the reply's own message, or nothing if it has none.
void AccountLogicView::registerResult(const std::optional<kit::Dictionary>& reply) {
    hiddenHUD();
    const std::string account = trimTextWhiteSpace(*regesterView_->accountTextField());
    const Value* code = reply ? kit::find(*reply, "code") : nullptr;
    if (code && (code->isInt() || code->isDouble())) {
        const auto n = code->integerValue();
        if (n == -3) {
            // Loads another captcha picture along with the error, so the next try does not start
            // from the refused one.
            regesterView_->getVerification();
            regesterView_->showErrorMessage(localized("register_authcode_error"), RegisterRowCaptcha);
        } else if (n == 1) {
            // The typed account is saved as the user name without looking at logintype, since a
            // registration comes from this form.
            if (saveAccountRecord(*reply, account)) {
                kit::Analytics::shared().event("register");
                Tools::showToastInWindow(kRegisterSuccessToast);
                kit::NotificationCenter::defaultCenter().post(kLoginSuccessNotification);
                dismiss();
            } else {
                Tools::showToastInWindow(kServerErrorToast);
            }
        } else if (auto message = textAt(*reply, "message")) {
            Tools::showToastInWindow(*message);
        }
    } else {
        Tools::showToastInWindow(kServerErrorToast);
    }
    // Runs after every kind of answer. The result reaches registerNameAvailable() if the sheet is
    // still the service's delegate when it arrives.
    accountTools_->checkRegisterNameAvailable(account);
}

// The answer is the plain reply body. "OK" must match exactly, while the taken-name text has to
// match at the start, so more words may follow it.
void AccountLogicView::registerNameAvailable(const std::string& answer) {
    if (answer == "OK") return;
    const bool exists = kit::text::hasPrefix(answer, "帐号已存在");
    regesterView_->showErrorMessage(localized(exists ? "register_already" : "register_errortype"), RegisterRowAccount);
}

// ---- The agreement page

void AccountLogicView::onClickWithShowAgreementButton() {
    handleSingleFingerEvent();
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The client info is encoded, so a character such as "&" in it cannot split the query.
    web_->loadRequest(kit::Config::current().host("content") + kTermsPath +
                      "?client_info=" + Tools::urlEncode(Tools::getClientInfo()));
    // The page goes into the opener's view, not into the sheet; added later, it lies on top. Its
    // frame still lines up with the forms because the sheet itself starts at 0, 0. If the opener
    // is gone, nothing is shown.
    auto host = controller_.lock();
    if (host && host->view()) host->view()->addSubview(agrementView_);
}

// Takes the page off the screen; agrementView_ still owns it for the next time.
void AccountLogicView::removeAgreementView() {
    agrementView_->removeFromSuperview();
}

// ---- Overlay

void AccountLogicView::showHUD(const std::string& text) {
    if (isBlank(text)) return;
    // Older overlays on the sheet and the window go first, so a second call replaces the text
    // instead of stacking another overlay.
    ProgressHUD::hideAllHUDsForView(*this, false);
    if (auto window = keyWindow()) ProgressHUD::hideAllHUDsForView(*window, false);
    auto hud = showTextHUD(*this, text);
    hud->removeFromSuperViewOnHide = true;
    // Held weakly because the view tree owns the overlay; one that was removed elsewhere simply
    // reads as gone in hiddenHUD().
    hud_ = hud;
}

// May be called with no overlay up: a successful login calls it twice, directly and through
// dismiss().
void AccountLogicView::hiddenHUD() {
    if (auto hud = hud_.lock()) {
        hud->hide(false);
        hud->removeFromSuperview();
    }
    hud_.reset();
}

// ---- Keyboard

void AccountLogicView::keyboardWillShow() {
    // The forms move up by 60, from y 81 to 21. The login form moves if one of its own fields has
    // the focus; the registration form moves either way and also changes its content size for
    // scrolling.
    ViewAnimation::animate(kKeyboardAnimation, [this] {
        const auto& l = *loginView_;
        if (l.passwordTextField()->isFirstResponder() || l.accountTextField()->isFirstResponder() ||
            l.verificationCodeTextField()->isFirstResponder())
            loginView_->setFrame(kFormFrameWithKeyboard);
        regesterView_->setFrame(kFormFrameWithKeyboard);
        regesterView_->mainView()->setContentSize(RegesterView::kContentSizeWithKeyboard);
        if (regesterView_->verificationCodeTextField()->isFirstResponder())
            regesterView_->mainView()->setContentOffset(RegesterView::kCaptchaOffset);
    });
}

void AccountLogicView::keyboardWillHide() {
    // Both frames are put back whichever form was moved, so switching forms while the keyboard was
    // up leaves neither out of place.
    ViewAnimation::animate(kKeyboardAnimation, [this] {
        loginView_->setFrame(kFormFrame);
        regesterView_->setFrame(kFormFrame);
        regesterView_->mainView()->setContentSize(RegesterView::kContentSize);
    });
}

} // namespace qelu
