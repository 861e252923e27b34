/*
 * Runs the share panel, a shared object that builds its views once and lays them over a page to
 * send the playing video or the app itself to a service. WeChat and QQ are handed the content
 * directly; Renren and Weibo first log in when needed, then open the compose view, whose Send
 * button posts. Answers come back through delegate callbacks, which close the panel, open the
 * compose view or make it usable again. The status (video or app) and the type (service) steer
 * these paths, so both must be set before a service is started.
 */
#include "src/share/ShareView.h"

#include "src/account/AccountLogicView.h"
#include "src/app/AppDelegate.h"
#include "src/model/Video.h"
#include "src/player/PlayListManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewController.h"

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The Renren permissions a connection asks for, in the order the client expects them.
const std::vector<std::string> kRenrenPermissions = {"read_user_album", "status_update", "photo_upload",
                                                     "publish_feed",    "create_album",  "operate_like"};

// The compose view's parts, in its own coordinates.
const Rect kTitleFrame{24, 16, 300, 28};
const Rect kCloseFrame{486, 10, 44, 44};
const Rect kUserNameFrame{24, 50, 330, 22};
const Rect kChangeUserFrame{396, 48, 120, 26};
const Rect kTextFrame{24, 82, 492, 150};
const Rect kCounterFrame{24, 246, 200, 36};
const Rect kLoadingFrame{356, 254, 20, 20};
const Rect kSendFrame{396, 244, 120, 40};
// The service buttons of the choose row, 64 points square, 8 apart.
constexpr double kServiceButtonSize = 64;
// The step is the button's 64 points plus the gap of 8, so the fifth button starts at 9 + 4 * 72 =
// 297 and ends at 361.
constexpr double kServiceButtonStep = 72;
constexpr double kServiceButtonInset = 9;

std::string localized(const char* key) {
    return kit::localizedString(key);
}

void post(const char* name) {
    kit::NotificationCenter::defaultCenter().post(name);
}

void toast(const std::string& text) {
    Tools::showToastInWindow(text);
}

// Lengths are counted in UTF-16 units, the same unit prefix() cuts by, so a check and the cut that
// follows agree. A character outside the basic plane, such as most emoji, counts as two.
std::size_t length(const std::string& text) {
    return kit::text::utf16Length(text);
}

std::string prefix(const std::string& text, std::size_t units) {
    return std::string(kit::text::prefixUtf16(text, units));
}

// A text or a number of an answer, as text; anything else counts as missing.
std::optional<std::string> textAt(const Value& dict, const char* key) {
    const Value* v = dict.find(key);
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringWithObject();
}

// The binding reply's "code", from a number or a text; 0 when it is neither.
int replyCode(const std::optional<kit::Dictionary>& reply) {
    // Only 1 means success to loginSuccess(), so a missing reply or an odd code ends up as a
    // failure there.
    if (!reply) return 0;
    const Value* code = kit::find(*reply, "code");
    if (!code || !(code->isNumber() || code->isString())) return 0;
    return code->intValue();
}

// The service's own error code of a failed Weibo request ("error" -> "error_code").
int weiboErrorCode(const kit::ServiceError& error) {
    // Both levels are optional; when either is absent the result is 0 instead of a failed lookup.
    const Value* info = kit::find(error.userInfo, "error");
    const Value* code = info ? info->find("error_code") : nullptr;
    return code ? code->intValue() : 0;
}

void setPictures(Button& button, const std::string& normal, const std::string& pressed) {
    button.setImage(Image::named(normal), ControlStateNormal);
    button.setImage(Image::named(pressed), ControlStateHighlighted);
}

// The panel's root: as large as the page beneath, but a touch counts only where the panel
// shows something; elsewhere it reaches the page.
class ShareRootView : public View {
public:
    using View::View;
    [[nodiscard]] std::string className() const override { return "ShareView"; }
    // Hidden children are skipped, so with the service row and the compose view both hidden the
    // root lets every touch through, although it is still attached to the page. The point and the
    // children's frames are both in the root's coordinates.
    [[nodiscard]] bool pointInside(Point p) const override {
        for (const auto& sub : subviews())
            if (!sub->isHidden() && sub->frame().contains(p)) return true;
        return false;
    }
};

} // namespace

// ---- The interface "ShareView": the root, the row of service buttons and the compose view.
struct ShareViewOutlets {
    // Makes a button that calls a member function of the panel. The handler holds the panel
    // weakly, because the panel owns the button and a strong reference would keep both alive
    // forever; a tap after the panel is gone does nothing.
    template <class Action>
    static std::shared_ptr<Button> button(View& parent, const Rect& frame, const std::weak_ptr<ShareView>& owner,
                                          const char* name, Action action) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setFrame(frame);
        b->addTarget(
            owner, name,
            [owner, action](Control&, const Touch*) {
                if (auto o = owner.lock()) ((*o).*action)();
            },
            ControlEventTouchUpInside);
        parent.addSubview(b);
        return b;
    }
    static std::shared_ptr<Label> label(View& parent, const Rect& frame, const Font& font, const Color& color) {
        auto l = std::make_shared<Label>(frame);
        l->setFont(font);
        l->setTextColor(color);
        l->setBackgroundColor(Color::clear());
        parent.addSubview(l);
        return l;
    }

    // Fills the panel's members with the views it creates and returns the root, which the caller
    // has to keep. It needs a shared owner for the weak references in the handlers, so it cannot
    // run from the panel's constructor.
    static std::shared_ptr<View> build(const std::shared_ptr<ShareView>& owner) {
        auto& p = *owner;
        std::weak_ptr<ShareView> weak = owner;
        auto root = std::make_shared<ShareRootView>(ShareView::kRootFrame);
        root->setBackgroundColor(Color::clear());

        // The service buttons, on the dark plate of the player's popups.
        p.chooseView_ = std::make_shared<View>(ShareView::kChooseFramePlayer);
        p.chooseView_->setBackgroundColor(Color(0.08, 0.07, 0.06, 0.92));
        p.chooseView_->layer().setCornerRadius(6);
        root->addSubview(p.chooseView_);
        // Centres the row vertically on the plate.
        const double y = (ShareView::kChooseFramePlayer.height() - kServiceButtonSize) / 2;
        // Slot i starts at 9 + i * 72, so slot 2, for Renren, lies at 153.
        auto slot = [&](int i) {
            return Rect(kServiceButtonInset + i * kServiceButtonStep, y, kServiceButtonSize, kServiceButtonSize);
        };
        p.weixinButton_ = button(*p.chooseView_, slot(0), weak, "shareVideoForWeixin:", &ShareView::shareVideoForWeixin);
        setPictures(*p.weixinButton_, "share_btn_weixin_normal", "share_btn_weixin_pressed");
        p.weixinFriendsButton_ = button(*p.chooseView_, slot(1), weak, "shareVideoForWeixinFriends:",
                                        &ShareView::shareVideoForWeixinFriends);
        setPictures(*p.weixinFriendsButton_, "share_btn_pengyou_normal", "share_btn_pengyou_pressed");
        // Renren and Weibo get no pictures here: theirs depend on whether an account is bound,
        // which showUI() looks up each time the row is shown.
        p.renrenButton_ = button(*p.chooseView_, slot(2), weak, "shareVideoForRenRen:", &ShareView::shareVideoForRenRen);
        p.sinaButton_ = button(*p.chooseView_, slot(3), weak, "shareVideoForSina:", &ShareView::shareVideoForSina);
        p.qqButton_ = button(*p.chooseView_, slot(4), weak, "shareVideoForQQ:", &ShareView::shareVideoForQQ);
        setPictures(*p.qqButton_, "share_btn_qq_normal", "share_btn_qq_pressed");

        // The compose view.
        auto& compose = p.shareContentView_;
        compose = std::make_shared<View>(ShareView::kComposeFrame);
        compose->setBackgroundColor(Color::clear());
        // The background goes in first so that the controls added later are drawn over it.
        auto background = std::make_shared<ImageView>(Rect(0, 0, ShareView::kComposeFrame.width(),
                                                           ShareView::kComposeFrame.height()));
        background->setImage(Image::named("share_bg"));
        compose->addSubview(background);
        p.shareViewTitle_ = label(*compose, kTitleFrame, Font::boldSystemFont(20), Color::rgb255(48, 52, 60));
        p.closeButton_ = button(*compose, kCloseFrame, weak, "setCurrentState:", &ShareView::closeFromButton);
        setPictures(*p.closeButton_, "share_btn_close_normal", "share_btn_close_pressed");
        p.userName_ = label(*compose, kUserNameFrame, Font::systemFont(15), Color::rgb255(120, 126, 136));
        p.changeUserButton_ =
            button(*compose, kChangeUserFrame, weak, "changeUser:", &ShareView::changeUser);
        p.changeUserButton_->setTitle("换个帐号");
        p.changeUserButton_->setTitleFont(Font::systemFont(15));
        p.changeUserButton_->setTitleColor(Color::rgb255(232, 69, 92));
        p.changeUserButton_->setTitleColor(Color::rgb255(190, 50, 70), ControlStateHighlighted);
        p.changeUserButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);

        p.shareViewContent_ = std::make_shared<TextView>(kTextFrame);
        p.shareViewContent_->setFont(Font::systemFont(17));
        p.shareViewContent_->textColor = Color::rgb255(48, 52, 60);
        p.shareViewContent_->setBackgroundColor(Color::rgb255(247, 248, 250));
        p.shareViewContent_->layer().setCornerRadius(6);
        p.shareViewContent_->layer().setBorderWidth(1);
        p.shareViewContent_->layer().setBorderColor(Color::rgb255(204, 209, 217));
        // The panel is the text view's delegate, which is how the length limit and the counter are
        // enforced while typing.
        p.shareViewContent_->setTextDelegate(weak);
        compose->addSubview(p.shareViewContent_);
        p.contentSizeLabel_ = label(*compose, kCounterFrame, Font::systemFont(15), Color::rgb255(120, 126, 136));
        p.loadingView_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
        p.loadingView_->setFrame(kLoadingFrame);
        compose->addSubview(p.loadingView_);
        p.shareButton_ = button(*compose, kSendFrame, weak, "shareAction:", &ShareView::shareAction);
        p.shareButton_->setBackgroundImage(Image::named("share_btn_send_normal"), ControlStateNormal);
        p.shareButton_->setBackgroundImage(Image::named("share_btn_send_pressed"), ControlStateHighlighted);
        root->addSubview(compose);
        return root;
    }
};

ShareView::ShareView() = default;

ShareView::~ShareView() = default;

// Finishes the set-up on first use, since the constructor cannot yet hand out shared or weak
// references to the object, and the views and delegates need them.
std::shared_ptr<ShareView> ShareView::sharedInstance() {
    auto panel = kit::shared<ShareView>();
    if (!panel->setUp_) panel->setUp();
    return panel;
}

void ShareView::setUp() {
    // Set before anything else, so a call to sharedInstance() from within the set-up does not
    // start it again.
    setUp_ = true;
    shareView_ = ShareViewOutlets::build(shared_from_this());
    if (auto app = AppDelegate::shared()) sinaWeibo_ = app->sinaWeibo();
    if (sinaWeibo_) sinaWeibo_->setDelegate(weak_from_this());
    // Any mode that is neither the compose view nor a service row hides both, so the panel starts
    // out invisible.
    showUI(-1);
}

// The client is shared, and the panel passes itself weakly with each call that expects an answer;
// closing therefore has nothing to clear here, unlike with Weibo.
kit::RenrenClient& ShareView::renren() {
    return kit::RenrenClient::shared();
}

// Being attached to a page is what counts as open; the views themselves outlive a closing and are
// used again.
bool ShareView::isOpen() const {
    return shareView_ && shareView_->superviewPtr();
}

// ---- Opening and closing

void ShareView::open(const std::shared_ptr<ViewController>& controller, int uiType) {
    // Takes over the account callbacks first, which setCurrentState() gives back on closing.
    addNotification();
    initShareView();
    shareViewStatus_ = kStatusVideo;
    shareViewUIType_ = uiType;
    // Forgets which service the text was written for, so the next compose view starts from a fresh
    // default text rather than the last session's draft.
    composedFor_.reset();
    showUI(uiType);
    registerKeyboardEvent();
    if (controller && controller->view()) controller->view()->addSubview(shareView_);
    parentVC_ = controller;
}

void ShareView::showWithViewControllerWithUIType(const std::shared_ptr<ViewController>& controller, int uiType) {
    open(controller, uiType);
}

// Shares the app itself from the settings page, going straight to one service without the row of
// buttons. The status has to be set after open(), which resets it to a video share, and before the
// service call, which reads it to choose the content.
void ShareView::showWithViewControllerWithType(const std::shared_ptr<ViewController>& controller, int type) {
    initShareView();
    open(controller, kUISettings);
    shareViewStatus_ = kStatusApp;
    switch (type) {
    case kServiceWeixin: shareVideoForWeixin(); break;
    case kServiceQQ: shareVideoForQQ(); break;
    case kServiceWeixinFriends: shareVideoForWeixinFriends(); break;
    case kServiceRenren: shareVideoForRenRen(); break;
    case kServiceSina: shareVideoForSina(); break;
    default: break;
    }
}

// Closes the panel; the argument is not used. The keyboard observers go before editing ends, so
// the keyboard's hiding no longer moves the compose view; showUI(0) puts it back at its resting
// height next time. The controller is asked for its delegate before the reference to it is
// dropped, and the notification is posted last, when isOpen() is already false.
void ShareView::setCurrentState(int) {
    unregisterKeyboardEvent();
    shareView_->endEditing(true);
    if (auto delegate = std::dynamic_pointer_cast<ShareViewDelegate>(parentVC_.lock()))
        delegate->autoHideControlPanel();
    parentVC_.reset();
    composedFor_.reset();
    removeNotification();
    removeShareViewDelegate();
    shareView_->removeFromSuperview();
    post(kRemovedNotification);
}

void ShareView::addNotification() {
    AccountTools::sharedInstance()->setDelegate(weak_from_this());
}

void ShareView::removeNotification() {
    auto tools = AccountTools::sharedInstance();
    // Gives up the account callbacks only if they still belong to the panel, so another object
    // that has become the delegate meanwhile keeps its place.
    if (tools->delegate().get() == this) tools->setDelegate({});
}

void ShareView::removeShareViewDelegate() {
    if (sinaWeibo_) sinaWeibo_->clearDelegate(this);
}

// ---- Layout

void ShareView::initShareView() {
    // The application delegate's session, once there is one (a panel made before launch).
    if (!sinaWeibo_)
        if (auto app = AppDelegate::shared()) sinaWeibo_ = app->sinaWeibo();
    // Set again on each reset, because closing the panel gives the Weibo delegate up.
    if (sinaWeibo_) sinaWeibo_->setDelegate(weak_from_this());
    // Undoes the sending state that shareAction() enters. Spinner, Send button and text go back
    // together, so each failure path needs only this one call.
    loadingView_->stopAnimating();
    loadingView_->setHidden(true);
    shareButton_->setEnabled(true);
    shareViewContent_->editable = true;
}

// Shows one of three states: 0 is the compose view, the player and random modes show the service
// row at their own place, and anything else hides both.
void ShareView::showUI(int mode) {
    if (mode == 0) {
        chooseView_->setHidden(true);
        shareContentView_->setHidden(false);
        // The keyboard may have left the view raised when the panel was last closed.
        moveComposeView(kComposeY);
        return;
    }
    if (mode == kUIPlayer || mode == kUIRandom) {
        chooseView_->setHidden(false);
        shareContentView_->setHidden(true);
        // Looked up on each showing, as a log-in or log-out may have changed the binding since;
        // without a Weibo session the account counts as unbound.
        const bool renrenBound = renren().isSessionValid();
        const bool sinaBound = sinaWeibo_ && sinaWeibo_->isAuthValid();
        setPictures(*renrenButton_, renrenBound ? "share_btn_renren_normal" : "share_btn_renren_unbound_normal",
                    renrenBound ? "share_btn_renren_pressed" : "share_btn_renren_unbound_pressed");
        setPictures(*sinaButton_, sinaBound ? "share_btn_sina_normal" : "share_btn_sina_unbound_normal",
                    sinaBound ? "share_btn_sina_pressed" : "share_btn_sina_unbound_pressed");
        chooseView_->setFrame(mode == kUIPlayer ? kChooseFramePlayer : kChooseFrameRandom);
        return;
    }
    chooseView_->setHidden(true);
    shareContentView_->setHidden(true);
}

// Changes only the vertical position. It starts no animation itself, so inside the keyboard
// handler's animation block the move is animated and elsewhere it is immediate.
void ShareView::moveComposeView(double y) {
    const Rect f = shareContentView_->frame();
    shareContentView_->setFrame({f.x(), y, f.width(), f.height()});
}

void ShareView::showShareContentView() {
    // Whatever brought the compose view up (a connection, a binding, a new log-in after an
    // expired token), Send is usable again; a text composed for this service stays.
    initShareView();
    showUI(0);
    // The default text is written only when the service differs from the one last composed for.
    // Coming back to Weibo after a new log-in keeps the draft, while going from Weibo to Renren
    // replaces it.
    if (composedFor_ != shareViewType_) {
        if (shareViewStatus_ == kStatusApp) {
            post(kFreshNotification);
            shareViewContent_->setText(localized("share_content"));
        } else {
            auto video = playingVideo();
            shareViewContent_->setText(defaultVideoText(video ? video->title.value_or("") : ""));
        }
    }
    composedFor_ = shareViewType_;
    // Counts the text whether it was just written or kept from before.
    setCounter(length(shareViewContent_->text()));
    // The names are read from storage, so the answers that bring a user's name have to save it
    // before they open this view.
    switch (shareViewType_) {
    case kTypeRenren:
        shareViewTitle_->setText("分享至人人网");
        userName_->setText(StorageTools::stringForKey("ThirdLibShare_RenRen_UserName").value_or(""));
        break;
    case kTypeSina:
        shareViewTitle_->setText("分享至新浪微博");
        userName_->setText(StorageTools::stringForKey("ThirdLibShare_Sina_UserName").value_or(""));
        break;
    case kTypeQQ:
        shareViewTitle_->setText("分享至QQ空间");
        userName_->setText(StorageTools::stringForKey("ThirdLibShare_QQZone_UserName").value_or(""));
        break;
    default:
        break;
    }
}

void ShareView::setCounter(std::size_t n) {
    contentSizeLabel_->setText(kit::text::format(kCounterFormat, int(n)));
}

// Shown instead of a number when text had to be cut at the limit.
void ShareView::setCounterFull() {
    contentSizeLabel_->setText(kCounterFull);
}

// ---- The keyboard

void ShareView::registerKeyboardEvent() {
    // The number itself has no meaning; the object is the identity the observers are registered
    // under, and dropping it is all unregisterKeyboardEvent() does. Each opening makes a new one.
    keyboardObservation_ = std::make_shared<int>(0);
    std::weak_ptr<ShareView> weak = weak_from_this();
    auto& center = kit::NotificationCenter::defaultCenter();
    // Makes a handler for one target height. The height is captured by value because the handler
    // outlives this function, and the panel weakly so that the notification center does not keep
    // it alive.
    auto follow = [weak](double y) {
        return [weak, y](const kit::Notification&) {
            auto self = weak.lock();
            if (!self) return;
            ViewAnimation::beginAnimations("shareViewKeyboard");
            ViewAnimation::setAnimationDuration(kKeyboardAnimation);
            self->moveComposeView(y);
            ViewAnimation::commitAnimations();
        };
    };
    center.addObserver(keyboardObservation_, KeyboardWillChangeFrameNotification, nullptr,
                       follow(kComposeYWithKeyboard));
    center.addObserver(keyboardObservation_, KeyboardWillShowNotification, nullptr, follow(kComposeYWithKeyboard));
    center.addObserver(keyboardObservation_, KeyboardWillHideNotification, nullptr, follow(kComposeY));
}

void ShareView::unregisterKeyboardEvent() {
    keyboardObservation_.reset();
}

// ---- The text limit

bool ShareView::textViewShouldChangeText(TextView& view, TextRange, const std::string& replacement) {
    // The Return key puts the keyboard away instead of adding a line. Only a replacement that is
    // exactly one line break is caught; breaks inside a longer pasted text go through the length
    // check below.
    if (replacement == "\n") {
        view.resignFirstResponder();
        return false;
    }
    const std::size_t current = length(view.text());
    // A text already over the limit is cut back and the change refused. This also keeps the
    // subtraction further down from wrapping below zero, as the lengths are unsigned.
    if (current > kMaxLength) {
        view.setText(prefix(view.text(), kMaxLength));
        setCounterFull();
        return false;
    }
    if (current + length(replacement) <= kMaxLength) {
        // This is still the length before the change; textViewDidChange() puts in the new one once
        // the change is applied.
        setCounter(current);
        return true;
    }
    // What fits is appended: a paste fills the text up to exactly the limit.
    view.setText(view.text() + prefix(replacement, kMaxLength - current));
    // With 5 units left and 8 pasted, the first 5 have been added above and the other 3 dropped.
    // The text view must not apply the change itself as well, hence the false.
    setCounterFull();
    return false;
}

void ShareView::textViewDidChange(TextView& view) {
    setCounter(length(view.text()));
}

void ShareView::textViewDidEndEditing(TextView& view) {
    setCounter(length(view.text()));
}

void ShareView::textViewDidChangeSelection(TextView& view) {
    // Catches a text that got past the limit without being stopped earlier. The same test ends a
    // nested call, should setting the cut text cause one.
    if (length(view.text()) <= kMaxLength) return;
    view.setText(prefix(view.text(), kMaxLength));
    setCounterFull();
}

// ---- The services

std::shared_ptr<Video> ShareView::playingVideo() const {
    return PlayListManager::sharedInstance()->playingVideo();
}

// Names the page for the statistics: an app share counts as "more" wherever the panel was opened,
// and a video share counts as "random" unless it came from the player.
std::string ShareView::analyticsPage() const {
    if (shareViewStatus_ == kStatusApp) return "more";
    return shareViewUIType_ == kUIPlayer ? "player" : "random";
}

void ShareView::recordShare(const char* type) const {
    kit::Analytics::shared().event("share", kit::Dictionary{{"type", Value(type)}, {"page", Value(analyticsPage())}});
}

// Sends the app or the playing video to WeChat; the scene is WeChat's own number, 0 for a chat and
// 1 for Moments. The compose view is not involved.
void ShareView::shareToWeixin(int scene) {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    initShareView();
    auto app = AppDelegate::shared();
    if (!app) return;
    // Stays false for a video share with nothing playing; the panel then remains open, since only
    // an unsent app share closes it.
    bool sent = false;
    if (shareViewStatus_ == kStatusApp) {
        sent = app->sendAppMessageWithType(scene);
    } else if (auto video = playingVideo()) {
        sent = app->sendVideoContent(*video, scene);
    }
    // No answer will come for an app share WeChat never got; the panel, with nothing of it
    // on screen, must not stay over the settings page.
    if (!sent && shareViewStatus_ == kStatusApp) setCurrentState(0);
}

void ShareView::shareVideoForWeixin() {
    shareToWeixin(0);
}

void ShareView::shareVideoForWeixinFriends() {
    shareToWeixin(1);
}

void ShareView::shareVideoForRenRen() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    initShareView();
    // Set before the log-in starts, because showShareContentView() reads it when the answer
    // arrives much later. Without a valid session the way there leads through renrenDidLogin() and
    // the request for the user's info.
    shareViewType_ = kTypeRenren;
    if (!renren().isSessionValid())
        renren().authorize(kRenrenPermissions, weak_from_this());
    else
        showShareContentView();
}

void ShareView::shareVideoForSina() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    initShareView();
    shareViewType_ = kTypeSina;
    if (!sinaWeibo_) return;
    if (!sinaWeibo_->isAuthValid()) {
        // The old session is dropped before the new log-in. The compose view then opens only after
        // the user's name has been fetched, and for someone not logged in to the app after
        // loginSuccess() as well.
        sinaWeibo_->logOut();
        sinaWeibo_->logIn();
    } else {
        showShareContentView();
    }
}

void ShareView::shareVideoForQQ() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // QQ shares are counted at the tap, whereas Renren and Weibo shares are counted once the
    // service confirms them.
    recordShare("qq");
    initShareView();
    shareViewType_ = kTypeQQ;
    auto tools = AccountTools::sharedInstance();
    if (shareViewStatus_ == kStatusApp) {
        tools->qqShareApp();
        // QQ reports no result of an app share: the invisible panel closes now.
        setCurrentState(0);
    } else if (auto video = playingVideo()) {
        tools->qqShareVideo(*video, weak_from_this());
    }
}

// Logs the current account out and asks for another, and meanwhile returns to the mode the panel
// was opened in. The compose view comes back with the new account's answer, and a draft for the
// same service survives because the record of what it was composed for is untouched.
void ShareView::changeUser() {
    if (shareViewType_ == kTypeSina && sinaWeibo_) {
        sinaWeibo_->logOut();
        sinaWeibo_->logIn();
    } else if (shareViewType_ == kTypeRenren) {
        renren().logout(weak_from_this());
        renren().authorize(kRenrenPermissions, weak_from_this());
    }
    post(kFreshNotification);
    showUI(shareViewUIType_);
}

// ---- Sending

void ShareView::shareAction() {
    // The network and the empty text are checked before anything is locked, so these two exits
    // leave the compose view as it was.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    if (shareViewContent_->text().empty()) {
        shareViewContent_->resignFirstResponder();
        toast(kEmptyText);
        return;
    }
    // Locks the compose view until an answer comes, which prevents sending the same text twice;
    // initShareView() unlocks it.
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
    shareButton_->setEnabled(false);
    shareViewContent_->editable = false;
    shareViewContent_->resignFirstResponder();
    if (shareViewType_ == kTypeSina) {
        if (!sinaWeibo_) return;
        // An expired session leads to a log-in instead of a post. Nothing is sent afterwards by
        // itself: the compose view returns with the text kept, and the user presses Send again.
        if (!sinaWeibo_->isAuthValid()) {
            sinaWeibo_->logOut();
            sinaWeibo_->logIn();
            return;
        }
        shareInfoForSina();
    } else if (shareViewType_ == kTypeRenren) {
        if (!renren().isSessionValid()) {
            renren().logout(weak_from_this());
            renren().authorize(kRenrenPermissions, weak_from_this());
            return;
        }
        shareInfoForRenRen();
    }
}

// Cuts a title only when it is over Renren's limit, without adding an ellipsis.
std::string ShareView::renrenFeedName(const std::string& title) {
    return length(title) > kRenrenTitleLength ? prefix(title, kRenrenTitleLength) : title;
}

std::string ShareView::defaultVideoText(const std::string& title) {
    return kit::text::format(kVideoTextFormat, title.c_str());
}

kit::Dictionary ShareView::renrenFeed(const std::string& message) const {
    const bool app = shareViewStatus_ == kStatusApp;
    // An app share does not look at the player at all. For a video share with nothing playing, the
    // address, name and picture become empty strings.
    auto video = app ? nullptr : playingVideo();
    kit::Dictionary feed;
    feed["url"] = app ? localized("share_appurl") : video ? video->Web_url.value_or("") : "";
    feed["name"] = app ? "QeluMV,乐享不断" : renrenFeedName(video ? video->title.value_or("") : "");
    feed["action_name"] = "下载QeluLyrio";
    // The action link leads to the app's store address for both kinds of share, while "url" is the
    // video's page when a video is shared.
    feed["action_link"] = localized("share_appurl");
    feed["description"] = "来自" + kit::Config::current().text("site_domain");
    feed["caption"] = "欢迎使用QeluLyrio";
    feed["image"] = app ? localized("share_iconurl") : video ? video->pic.value_or("") : "";
    feed["message"] = message;
    return feed;
}

// Builds the fields of a Weibo post. The page and store addresses are written into the status text
// itself, while "url" carries the address of the picture. The compose view's limit covers only the
// user's words, not what is added here.
kit::Dictionary ShareView::sinaStatus(const std::string& text) const {
    const std::string appURL = localized("share_appurl");
    if (shareViewStatus_ == kStatusApp) {
        return {{"status", Value(kit::text::format("%s App Store 下载地址:%s", text.c_str(), appURL.c_str()))},
                {"url", Value(localized("share_iconurl"))}};
    }
    auto video = playingVideo();
    const std::string page = video ? video->Web_url.value_or("") : "";
    return {{"status", Value(kit::text::format("%s %s  App Store 下载地址:%s", text.c_str(), page.c_str(),
                                               appURL.c_str()))},
            {"url", Value(video ? video->bpic.value_or("") : "")}};
}

void ShareView::shareInfoForRenRen() {
    // The answer comes to renrenRequestDidReturn() as a PublishFeed, or to renrenRequestFailed().
    renren().publishFeed(renrenFeed(shareViewContent_->text()), weak_from_this());
}

void ShareView::shareInfoForSina() {
    // Needs a Weibo session, which shareAction() has checked. A request that could not be started
    // brings no callback, so the compose view is unlocked right here.
    if (!sinaWeibo_->requestWithURLForTamsoShare(kStatusesPath, sinaStatus(shareViewContent_->text()), "POST",
                                                 weak_from_this()))
        initShareView(); // nothing was sent: Send stays usable
}

// ---- Sina Weibo answers

bool ShareView::isSinaRequest(const kit::WeiboRequest& request, const char* path) const {
    // The panel receives the answers of two kinds of Weibo request, and the end of the address
    // tells them apart. An empty address matches neither.
    return !request.url().empty() && kit::text::hasSuffix(request.url(), path);
}

// Saves the new session, then asks for the user's profile; the compose view waits for that answer
// because it shows the name.
void ShareView::sinaweiboDidLogIn(SinaWeibo& session) {
    kit::Analytics::shared().event("thirdAccountBind", "sina");
    session.storeAuthData();
    session.requestWithURL(kUsersShowPath, kit::Dictionary{{"uid", Value(session.userID())}}, "GET",
                           weak_from_this());
}

void ShareView::sinaweiboDidLogOut(SinaWeibo&) {
    kit::Analytics::shared().event("thirdAccountUnbind", "sina");
}

void ShareView::sinaweiboLogInDidCancel(SinaWeibo&) {
    // The log-in may have been started by Send, in which case the compose view is still locked.
    initShareView();
}

void ShareView::sinaweiboLogInDidFailWithError(SinaWeibo&, const kit::ServiceError&) {
    initShareView();
}

// The draft stays in the text view during the new log-in, and the compose view shows it again
// afterwards.
void ShareView::sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& session, const kit::ServiceError&) {
    session.logOut();
    session.logIn();
}

void ShareView::requestDidFinishLoading(kit::WeiboRequest& request, const Value& result) {
    if (isSinaRequest(request, kStatusesPath)) {
        toast(kSinaSuccess);
        setCurrentState(0);
        // Recording after the closing works because the page name comes from the status and the
        // mode, which closing leaves unchanged.
        recordShare("sinaweibo");
        return;
    }
    if (!isSinaRequest(request, kUsersShowPath)) return;
    const auto name = textAt(result, "name");
    const bool logined = Tools::isLogined();
    // Someone not logged in to the app takes the Weibo name as nickname, and a missing name is
    // passed on as no value. A logged-in user's nickname is left alone.
    if (!logined) StorageTools::saveValueWithKey("nickname", name ? std::optional<Value>(Value(*name)) : std::nullopt);
    if (name) StorageTools::saveValueWithKey("ThirdLibShare_Sina_UserName", Value(*name));
    // For a logged-in user the Weibo account is all that was needed. Otherwise an app log-in with
    // the Weibo id comes first, and loginSuccess() opens the compose view.
    if (logined) {
        showShareContentView();
        return;
    }
    AccountTools::sharedInstance()->protocol_outerLogin("sina", sinaWeibo_ ? sinaWeibo_->userID() : "",
                                                        name.value_or(""));
}

void ShareView::requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) {
    // A failed profile request only unlocks the view, without a message; the messages below are
    // for failed posts.
    if (isSinaRequest(request, kUsersShowPath)) {
        initShareView();
        return;
    }
    if (!isSinaRequest(request, kStatusesPath)) return;
    const int code = weiboErrorCode(error);
    initShareView();
    // Weibo's refusal of a repeated post is reported as success, since the text is already there.
    // Unlike a real success it leaves the panel open and is not counted.
    if (code == kSinaDuplicateCode || code == kSinaRepeatCode)
        toast(kSinaSuccess);
    else if (code == kSinaTooFastCode)
        toast(kTooFrequent);
    else
        toast(localized("share_errortype"));
}

// ---- Renren answers

void ShareView::renrenDidLogin(kit::RenrenClient& client) {
    kit::Analytics::shared().event("thirdAccountBind", "renren");
    // The compose view waits for this answer, which carries the name it shows.
    client.requestUserInfo(weak_from_this());
}

void ShareView::renrenDidLogout(kit::RenrenClient&) {
    kit::Analytics::shared().event("thirdAccountUnbind", "renren");
}

void ShareView::renrenLoginFailed(kit::RenrenClient&, const kit::ServiceError&) {
    initShareView();
}

void ShareView::renrenDialogDidCancel(kit::RenrenClient&) {
    initShareView();
}

void ShareView::renrenRequestDidReturn(kit::RenrenClient&, const kit::RenrenResponse& response) {
    // One callback serves both requests: a published post closes the panel and is counted, while
    // any other answer is taken as the user's info. The count again comes after the closing.
    if (response.kind == kit::RenrenRequestKind::PublishFeed) {
        toast(kRenrenSuccess);
        setCurrentState(0);
        recordShare("renren");
        return;
    }
    // The user's info: the compose view opens (only for this answer, never on a closed panel).
    if (const kit::Array* users = response.rootObject.array(); users && !users->empty())
        if (auto name = textAt(users->front(), "name"))
            StorageTools::saveValueWithKey("ThirdLibShare_RenRen_UserName", Value(*name));
    // Opens even when the answer held no usable name; the one saved earlier, or an empty one, is
    // shown then.
    showShareContentView();
}

// Serves a failed post and a failed request for the user's info alike. The panel stays open, so
// the user can try again.
void ShareView::renrenRequestFailed(kit::RenrenClient&, const kit::ServiceError&) {
    initShareView();
    toast(localized("share_errortype"));
}

// ---- The binding and QQ

void ShareView::loginSuccess(const std::optional<kit::Dictionary>& reply) {
    // A missing reply becomes an empty value, so the id can be looked up before the reply is
    // checked.
    const Value whole = reply ? Value(*reply) : Value();
    const auto userid = textAt(whole, "userid");
    // Only code 1 passes, and an id that came along must be acceptable too; a reply without an id
    // is let through.
    if (replyCode(reply) != 1 || (userid && !AccountLogicView::isAcceptableUserId(*userid))) {
        // A failed binding leaves no posting state behind.
        initShareView();
        return;
    }
    if (auto loginType = StorageTools::stringForKey("logintype"))
        kit::Analytics::shared().event("login", *loginType);
    else
        kit::Analytics::shared().event("login");
    // Only fields present in the reply are saved; an absent one leaves the stored value as it was.
    for (const char* key : {"userid", "ufaceurl", "user_hex"})
        if (auto value = textAt(whole, key)) StorageTools::saveValueWithKey(key, Value(*value));
    StorageTools::cleanDBIDCache();
    // Posted after the account's data is stored, so observers that read the storage find the new
    // account.
    post(kLoginSuccessNotification);
    showShareContentView();
}

// Reached for video shares only, as an app share through QQ closes the panel without waiting for a
// result.
void ShareView::qqShareSuccess() {
    toast(kQQSuccess);
    setCurrentState(0);
}

void ShareView::qqShareFailed(int) {
    // The panel stays open after a failure, so another service can be chosen.
    initShareView();
    toast(localized("share_errortype"));
}

} // namespace qelu
