/*
 * Shows the account panel in one of two forms and carries out its taps. fromInterface() picks the
 * form by the log-in state, and initUIWithVC() must follow to keep the page's controller, fill in
 * the texts and wire the buttons. The logged-out form opens the log-in and registration views; the
 * logged-in one logs off, shares the app through ShareView and ends a Renren or Sina connection
 * after a long press. That last path runs from longPressedOncell() through an alert to
 * alertView(), after which freshShareUI() redraws the icons from the sessions' state.
 */
#include "src/settings/AccountManager.h"

#include "src/account/AccountFormParts.h"
#include "src/account/AccountHooks.h"
#include "src/account/AccountLogicView.h"
#include "src/account/SinaWeibo.h"
#include "src/app/AppDelegate.h"
#include "src/browse/RemoteImage.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/settings/SettingsPanelParts.h"
#include "src/share/ShareView.h"

#include "kit/base/Text.h"
#include "kit/services/Analytics.h"
#include "kit/services/RenrenClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace qelu {

using namespace kit::ui;
namespace panel = settings_panel;

namespace {

// Both forms, in the panel's coordinates. Logged in: the avatar with the two lines beside it
// and the log-off button at the right; under them the row of five services to share the app.
const Rect kAvatarFrame{60, 84, 120, 120};
const Rect kNickFrame{210, 104, 440, 30};
const Rect kAccountFrame{210, 150, 440, 30};
const Rect kLogoffFrame{690, 112, 160, 48};
const Rect kShareCaptionFrame{60, 264, 500, 30};
constexpr double kShareTop = 314, kShareLeft = 60, kShareStep = 120, kShareSize = 64;
const Rect kUnbindNoteFrame{60, 404, 700, 24};
// Logged out: a line saying what an account brings, and the two forms' buttons.
const Rect kWelcomeFrame{60, 96, 700, 30};
const Rect kLoginFrame{60, 160, 359, 48};
const Rect kRegisterFrame{60, 228, 359, 48};

// The index counts from 0 at the left: 3 gives x = 60 + 120 * 3 = 420. Neighbouring icons are 120
// - 64 = 56 apart.
Rect shareFrame(int index) {
    return {kShareLeft + kShareStep * index, kShareTop, kShareSize, kShareSize};
}

std::shared_ptr<Button> pictureButton(View& parent, const Rect& frame, const std::string& picture) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    button->setImage(Image::named(picture));
    parent.addSubview(button);
    return button;
}

// Asked of the app on each use instead of being kept, so the result follows the app's current
// session. It is null when there is no app delegate.
std::shared_ptr<SinaWeibo> sinaSession() {
    auto app = AppDelegate::shared();
    return app ? app->sinaWeibo() : nullptr;
}

bool sinaConnected() {
    auto session = sinaSession();
    return session && session->isAuthValid();
}

bool renrenConnected() {
    return ShareView::renren().isSessionValid();
}

} // namespace

// Fills the outlets for both forms. The logged-out builder leaves the avatar, text and share
// outlets unset, so code that may run for either form has to test them. Both builders set
// loginBtn_: it is the log-off button in the first form and the log-in button in the second.
struct AccountManagerOutlets {
    static InterfaceObjects loggedIn(const std::shared_ptr<Responder>&) {
        auto view = std::make_shared<AccountManager>(AccountManager::kFrame);
        panel::paintBackground(*view);
        view->titleL_ = panel::addTitle(*view, "我的帐号");
        view->iconIV_ = std::make_shared<ImageView>(kAvatarFrame);
        view->iconIV_->setClipsToBounds(true);
        view->addSubview(view->iconIV_);
        view->nickL_ = panel::addLine(*view, kNickFrame, "", 20);
        view->accountL_ = panel::addLine(*view, kAccountFrame, "", 20);
        view->loginBtn_ = account_form::addPictureButton(*view, kLogoffFrame, "more_btn_logoff");
        panel::addLine(*view, kShareCaptionFrame, "把QeluLyrio分享给朋友", 20);
        view->weixinBtn_ = pictureButton(*view, shareFrame(0), "share_btn_weixin_normal");
        view->pengyouBtn_ = pictureButton(*view, shareFrame(1), "share_btn_pengyou_normal");
        view->qqBtn_ = pictureButton(*view, shareFrame(2), "share_btn_qq_normal");
        // Renren and Sina start with their "off" pictures; initLoginUI() ends with freshShareUI(),
        // which shows the real state.
        view->renrenBtn_ = pictureButton(*view, shareFrame(3), "icon_renren_off");
        view->sinaBtn_ = pictureButton(*view, shareFrame(4), "icon_sina_off");
        panel::addLine(*view, kUnbindNoteFrame, "长按人人网或新浪微博的图标，可以解除绑定", 15,
                       panel::kNoteColor);
        return {{view}};
    }

    static InterfaceObjects loggedOut(const std::shared_ptr<Responder>&) {
        auto view = std::make_shared<AccountManager>(AccountManager::kFrame);
        panel::paintBackground(*view);
        view->titleL_ = panel::addTitle(*view, "我的帐号");
        panel::addLine(*view, kWelcomeFrame, "登录后，歌单和播放记录随帐号保存", 20);
        view->loginBtn_ = account_form::addPictureButton(*view, kLoginFrame, "login_btn_login");
        view->registerBtn_ = account_form::addPictureButton(*view, kRegisterFrame, "login_btn_register");
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kLoggedIn(AccountManager::kLoggedInNib, &AccountManagerOutlets::loggedIn);
const InterfaceRegistration kLoggedOut(AccountManager::kLoggedOutNib, &AccountManagerOutlets::loggedOut);
} // namespace

AccountManager::AccountManager(const Rect& frame) : View(frame) {}

AccountManager::~AccountManager() = default;

std::shared_ptr<AccountManager> AccountManager::fromInterface(const std::shared_ptr<Responder>& owner) {
    // The form is fixed here by the log-in state of the moment. A later change does not rebuild
    // this panel; a new one has to be loaded.
    const char* nib = Tools::isLogined() ? kLoggedInNib : kLoggedOutNib;
    return std::dynamic_pointer_cast<AccountManager>(InterfaceBuilder::loadFirst(nib, owner));
}

void AccountManager::wire(const std::shared_ptr<Button>& button, const char* name,
                          void (AccountManager::*action)()) {
    // An outlet that the current form lacks is skipped.
    if (!button) return;
    account_form::wire(
        *button, std::weak_ptr<AccountManager>(std::static_pointer_cast<AccountManager>(sharedFromThis())),
        name, action);
}

void AccountManager::initUIWithVC(const std::shared_ptr<ViewController>& vc) {
    vcM_ = vc;
    // The log-in state may have changed since the form was built, and initLoginUI() dereferences
    // iconIV_, nickL_ and accountL_, which only the logged-in form sets. Hence the test of the
    // form as well as the state.
    if (Tools::isLogined() && isLoginForm())
        initLoginUI();
    else
        initUnLoginUI();
}

void AccountManager::initUnLoginUI() {
    titleL_->setFont(Tools::fontWithHeitiMediumSize(panel::kTitleSize));
    wire(loginBtn_, "clickLoginBtn", &AccountManager::clickLoginBtn);
    wire(registerBtn_, "clickRegisterBtn", &AccountManager::clickRegisterBtn);
}

void AccountManager::initLoginUI() {
    titleL_->setFont(Tools::fontWithHeitiMediumSize(panel::kTitleSize));
    // The placeholder goes in first and stays if there is no stored address or the load brings no
    // image.
    iconIV_->setImage(Image::named(kAvatarPlaceholder));
    const std::string face = StorageTools::stringForKey("ufaceurl").value_or("");
    if (!face.empty()) {
        std::weak_ptr<ImageView> icon = iconIV_;
        // The member keeps the loader after this method returns. The callback holds the image view
        // weakly, so a picture that arrives after the view is gone is dropped.
        avatarLoad_ = std::make_shared<RemoteImage>(
            [icon](const std::shared_ptr<const Image>& image) {
                if (auto v = icon.lock(); v && image) v->setImage(image);
            },
            kAvatarFrame.size);
        avatarLoad_->load(face);
    }
    // A value missing from storage becomes an empty string within the format, so the line is still
    // shown.
    nickL_->setText(
        kit::text::format(kNickFormat, StorageTools::stringForKey("nickname").value_or("").c_str()));
    accountL_->setText(
        kit::text::format(kAccountFormat, StorageTools::stringForKey("userid").value_or("").c_str()));

    wire(loginBtn_, "clickLogoffBtn", &AccountManager::clickLogoffBtn);
    wire(weixinBtn_, "clickWeixin", &AccountManager::clickWeixin);
    wire(qqBtn_, "clickQQ", &AccountManager::clickQQ);
    wire(pengyouBtn_, "clickPengyou", &AccountManager::clickPengyou);
    wire(renrenBtn_, "clickRenren", &AccountManager::clickRenren);
    wire(sinaBtn_, "clickSina", &AccountManager::clickSina);
    for (const auto& b : {qqBtn_, renrenBtn_, sinaBtn_})
        addPressGesture(b);
    freshShareUI();
}

void AccountManager::freshShareUI() {
    if (renrenBtn_)
        renrenBtn_->setImage(Image::named(renrenConnected() ? "icon_renren_on" : "icon_renren_off"));
    if (sinaBtn_) sinaBtn_->setImage(Image::named(sinaConnected() ? "icon_sina_on" : "icon_sina_off"));
}

// ---- Log-in, registration, log-off

void AccountManager::clickLoginBtn() {
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(vcM(),
                                                                           AccountLogicView::kTypeLogin);
}

void AccountManager::clickRegisterBtn() {
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(vcM(),
                                                                           AccountLogicView::kTypeRegister);
}

void AccountManager::clickLogoffBtn() {
    // The resume file's path comes from the "userid" the clean-up is about to remove.
    PlayRecordManager::sharedInstance()->clearCache();
    StorageTools::cleanCurrentUserInfo();
    // The next person on this device must not see the previous user's song lists.
    if (auto& forget = accountHooks().forgetUserSongLists) forget();
    // The page replaces this panel: the toast goes on the page, where it stays visible.
    auto page = vcM();
    // logoff() may release this panel, so the steps after it use the local page and no member.
    if (auto d = accountManagerDelegate_.lock()) d->logoff();
    // Without a page the toast goes to the window, so the message is shown either way.
    if (page && page->view())
        Tools::showToast(kLogoffToast, page->view());
    else
        Tools::showToastInWindow(kLogoffToast);
    kit::Analytics::shared().event("logout");
}

// ---- Sharing the app

void AccountManager::share(int service) {
    ShareView::sharedInstance()->showWithViewControllerWithType(vcM(), service);
}

void AccountManager::clickWeixin() {
    share(ShareView::kServiceWeixin);
}

void AccountManager::clickQQ() {
    share(ShareView::kServiceQQ);
}

void AccountManager::clickPengyou() {
    share(ShareView::kServiceWeixinFriends);
}

// The connection is not tested here: ShareView gets the tap whether the icon is on or off.
void AccountManager::clickRenren() {
    share(ShareView::kServiceRenren);
}

void AccountManager::clickSina() {
    share(ShareView::kServiceSina);
}

// ---- Ending a connection

void AccountManager::addPressGesture(const std::shared_ptr<Button>& button) {
    if (!button) return;
    button->setExclusiveTouch(true);
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = kUnbindPress;
    press->allowableMovement = 0;
    // The panel holds the button, the button the recognizer, and the recognizer this closure. A
    // strong pointer would close the circle and keep the panel from being freed.
    std::weak_ptr<AccountManager> weak = std::static_pointer_cast<AccountManager>(sharedFromThis());
    press->addTarget(weak, "longPressedOncell:", [weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->longPressedOncell(g);
    });
    button->addGestureRecognizer(press);
}

void AccountManager::longPressedOncell(GestureRecognizer& press) {
    // A long press passes through several states, from began to ended; acting on the first alone
    // asks the question once per hold.
    if (press.state() != GestureState::Began) return;
    const View* pressed = press.view();
    // The button tells which service is meant, and the question comes up only while that service
    // is connected; holding an unconnected icon does nothing.
    if (pressed == renrenBtn_.get() && renrenConnected())
        showMVAlertView(kRenrenUnbindTag);
    else if (pressed == sinaBtn_.get() && sinaConnected())
        showMVAlertView(kSinaUnbindTag);
}

// The tag carries the chosen service through the alert, and alertView() tells Renren from Sina by
// it. The alert is handed a weak pointer, so the question does not have to keep the panel alive.
void AccountManager::showMVAlertView(int tag) {
    MVAlertView::showWithMessage(
        kUnbindQuestion,
        std::weak_ptr<MVAlertViewDelegate>(std::static_pointer_cast<AccountManager>(sharedFromThis())), tag);
}

void AccountManager::alertView(MVAlertView& alert, int buttonIndex) {
    // Index 1 confirms; with any other index both sessions stay as they are.
    if (buttonIndex == 1) {
        if (alert.tag() == kRenrenUnbindTag) ShareView::renren().logout();
        if (alert.tag() == kSinaUnbindTag)
            if (auto session = sinaSession()) session->logOut();
    }
    // Runs after either answer. The icons are read from the sessions again, so the log-out
    // branches need not change any picture themselves.
    freshShareUI();
}

} // namespace qelu
