/*
 * Runs a page where a column of buttons swaps panels in one area. A press goes through choose(),
 * which resets the column and lights the pressed button, then to an init method that builds a
 * fresh panel and hands it to present(). The promotion wall is built once and reused instead, and
 * the update button leaves the panels alone. Between viewWillAppear() and viewWillDisappear()
 * notifications rebuild or refresh the account panel, end the update notice and open or close the
 * disclaimer. The outlets must be loaded before initUI() wires them.
 */
#include "src/settings/SettingViewController.h"

#include "src/account/AccountFormParts.h"
#include "src/account/AccountTools.h"
#include "src/player/SleepView.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/services/SwitchManager.h"
#include "src/settings/About.h"
#include "src/settings/EvaluateView.h"
#include "src/settings/SuggestView.h"
#include "src/settings/UMGridView.h"

#include "kit/base/Config.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/services/PromotionWall.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/WebView.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The page: the back button and the title over the column of seven buttons, 85 points apart
// from the panels' top edge down; the panels fill the area to the right.
const Rect kPageFrame{0, 0, 1024, 768};
const Rect kBackFrame{20, 40, 64, 44};
const Rect kTitleFrame{100, 44, 400, 36};
constexpr double kColumnX = 10, kColumnTop = 118, kColumnStep = 85, kButtonSize = 80;
// Same origin as kPanelOrigin and same size as the wall, so the guide covers the panel area.
const Rect kGuideFrame{100, 118, 912, 592};
// The disclaimer's web view under its title bar, as in the terms page.
const Rect kDisclaimerWebFrame{20, account_form::kTitleBarHeight, 593, 526};
const Color kTitleColor = Color::rgb255(232, 155, 40);

// Row 0 starts at y 118 and row 6 at 118 + 85 * 6 = 628, ending at 708, just above the panel
// area's bottom at 710. The 80-point buttons leave gaps of 5.
Rect columnFrame(int row) {
    return {kColumnX, kColumnTop + kColumnStep * row, kButtonSize, kButtonSize};
}

struct ButtonPictures {
    const char* normal;
    const char* selected; // nullptr: the button has no selected look
};
constexpr ButtonPictures kAccount{"more_icon_account_normal", "more_icon_account_pressed"};
constexpr ButtonPictures kSleep{"more_icon_time_normal", "more_icon_time_pressed"};
constexpr ButtonPictures kSuggest{"more_icon_proposal_normal", "more_icon_proposal_pressed"};
constexpr ButtonPictures kAbout{"more_icon_about_normal", "more_icon_about_pressed"};
constexpr ButtonPictures kGood{"more_icon_comment_normal", "more_icon_comment_pressed"};
constexpr ButtonPictures kRecommend{"more_icon_recommend_normal", "more_icon_recommend_pressed"};
constexpr ButtonPictures kUpdate{"more_icon_updates_normal", nullptr};

// The button comes back without an action; initUI() wires it once the outlets are assigned.
std::shared_ptr<Button> columnButton(View& page, int row, const ButtonPictures& pictures) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(columnFrame(row));
    button->setImage(Image::named(pictures.normal));
    page.addSubview(button);
    return button;
}

// With a null selected name the plain picture is used even when selected is true, so kUpdate keeps
// one look.
void show(Button& button, const ButtonPictures& pictures, bool selected) {
    button.setImage(Image::named(selected && pictures.selected ? pictures.selected : pictures.normal));
}

} // namespace

struct SettingViewControllerOutlets {
    // Without an owner the view is still built, but no outlets are kept, so nothing can wire its
    // buttons later.
    static InterfaceObjects build(const std::shared_ptr<SettingViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(Color::pattern(Image::named("more_bg")));
        auto back = account_form::addPictureButton(*view, kBackFrame, "btn_back");
        auto title = std::make_shared<Label>(kTitleFrame);
        title->setText("设置");
        title->setFont(Tools::fontWithHeitiMediumSize(26));
        title->setTextColor(kTitleColor);
        title->setBackgroundColor(Color::clear());
        view->addSubview(title);
        auto account = columnButton(*view, 0, kAccount);
        auto sleep = columnButton(*view, 1, kSleep);
        auto suggest = columnButton(*view, 2, kSuggest);
        auto about = columnButton(*view, 3, kAbout);
        auto good = columnButton(*view, 4, kGood);
        auto recommend = columnButton(*view, 5, kRecommend);
        auto update = columnButton(*view, 6, kUpdate);
        // Hidden until initSleepUI() shows it. Panels are added to the page later and land above
        // it, which is why that method brings it to the front.
        auto guide = std::make_shared<ImageView>(kGuideFrame);
        guide->setHidden(true);
        view->addSubview(guide);
        if (owner) {
            owner->backBtn_ = back;
            owner->accountBtn_ = account;
            owner->sleepBtn_ = sleep;
            owner->suggestBtn_ = suggest;
            owner->aboutBtn_ = about;
            owner->goodBtn_ = good;
            owner->recommendBtn_ = recommend;
            owner->updateBtn_ = update;
            owner->guideIV_ = guide;
        }
        return {{view}};
    }
};

// ---- The interface "ExplainView": the disclaimer page in a web view under a title bar with
// a close button, the size of the login sheet's forms.
struct ExplainViewOutlets {
    // Fills webV_ and cancelBtn_ on the owner, and showMZSM() uses both right after loading. Each
    // load replaces them with the new page's pair.
    static InterfaceObjects build(const std::shared_ptr<SettingViewController>& owner) {
        auto page = std::make_shared<View>(Rect(0, 0, account_form::kWidth, account_form::kHeight));
        auto close = account_form::addPanel(*page, "免责声明");
        auto web = std::make_shared<WebView>(kDisclaimerWebFrame);
        page->addSubview(web);
        if (owner) {
            owner->webV_ = web;
            owner->cancelBtn_ = close;
        }
        return {{page}};
    }
};

namespace {
// The dynamic cast gives null for an owner of another class, and build() then skips the outlets.
const InterfaceRegistration
    kPage(SettingViewController::kNibName, [](const std::shared_ptr<Responder>& owner) {
        return SettingViewControllerOutlets::build(std::dynamic_pointer_cast<SettingViewController>(owner));
    });
const InterfaceRegistration kExplain("ExplainView", [](const std::shared_ptr<Responder>& owner) {
    return ExplainViewOutlets::build(std::dynamic_pointer_cast<SettingViewController>(owner));
});

// Paired by index with the handlers array in addNotification(): a name added, removed or moved
// here needs the same change there. Index 1, updateProtoFinish, for example, runs
// dismissUpdateAlert().
const char* const kObserved[] = {"loginSuccess",   "updateProtoFinish", "updateProtoFinishNow",
                                 "freshshareview", "showMZSM",          "dismissMZSM"};
} // namespace

SettingViewController::SettingViewController() : ViewController(kNibName) {}

// Repeats most of the clean-up in back() for a page destroyed without it. It works on the raw
// this, because shared_from_this() can no longer give a pointer during destruction.
SettingViewController::~SettingViewController() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    kit::RunLoop::main().cancelDelayedCalls(this);
    if (appUpdateTools_) appUpdateTools_->clearHost();
}

// Needs a controller already owned by a shared_ptr, so it cannot be used in the constructor.
std::shared_ptr<SettingViewController> SettingViewController::self() {
    return std::static_pointer_cast<SettingViewController>(shared_from_this());
}

// ---- Life cycle

void SettingViewController::viewDidLoad() {
    isShowAlert_ = false;
    switchManager_ = SwitchManager::make();
    switchManager_->checkSwitch();
    // The decision stands on the switch saved before: this answer counts from the next page.
    if (!switchManager_->isRecommendAppShow()) {
        // The update button moves up to row 5, at y 118 + 85 * 5 = 543, so the column shows no
        // gap. recommendBtn_ is hidden rather than dropped, because initUI() and recoverBtns()
        // still dereference it.
        recommendBtn_->setHidden(true);
        updateBtn_->setFrame(recommendBtn_->frame());
    }
}

// Each appearance builds a new account panel, so a login state that changed while the observers
// were off is picked up here.
void SettingViewController::viewWillAppear(bool) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    initUI();
    initAccountUI();
    addNotification();
}

void SettingViewController::viewWillDisappear(bool) {
    kit::Analytics::shared().endLogPageView(kPageName);
    removeNotification();
}

// Drops the page's outlets only; the panels and the wall stay held. initUI(), choose() and
// recoverBtns() dereference these buttons, so they need a loaded view.
void SettingViewController::viewDidUnload() {
    accountBtn_.reset();
    sleepBtn_.reset();
    suggestBtn_.reset();
    goodBtn_.reset();
    aboutBtn_.reset();
    recommendBtn_.reset();
    updateBtn_.reset();
    backBtn_.reset();
    guideIV_.reset();
}

void SettingViewController::initUI() {
    // Weak, so that the buttons and the recognizer, which the controller holds, do not own it in
    // return and form a cycle.
    std::weak_ptr<SettingViewController> weak = self();
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name,
                    void (SettingViewController::*action)()) {
        account_form::wire(*button, weak, name, action);
    };
    // Adding the same target twice keeps one, so every appearance may wire again.
    wire(accountBtn_, "clickAccountBtn", &SettingViewController::clickAccountBtn);
    wire(sleepBtn_, "clickSleepBtn", &SettingViewController::clickSleepBtn);
    wire(suggestBtn_, "clickSuggestBtn", &SettingViewController::clickSuggestBtn);
    wire(aboutBtn_, "clickAboutBtn", &SettingViewController::clickAboutBtn);
    wire(goodBtn_, "clickGoodBtn", &SettingViewController::clickGoodBtn);
    wire(recommendBtn_, "clickRecommendBtn", &SettingViewController::clickRecommendBtn);
    wire(updateBtn_, "clickUpdateBtn", &SettingViewController::clickUpdateBtn);
    wire(backBtn_, "back:", &SettingViewController::back);
    // Matches the account panel that viewWillAppear() builds next.
    show(*accountBtn_, kAccount, true);
    if (!wired_) {
        wired_ = true;
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->setDelegate(weak);
        tap->addTarget(weak, "tapSleepGuide", [weak](GestureRecognizer&) {
            if (auto s = weak.lock()) s->tapSleepGuide();
        });
        guideIV_->addGestureRecognizer(tap);
        guideIV_->setUserInteractionEnabled(true);
    }
}

// ---- The buttons

void SettingViewController::choose(Button& button, const char* event) {
    // The feedback panel's fields give up focus, so the keyboard does not stay up over the next
    // panel.
    if (suggestView_) {
        if (auto tv = suggestView_->suggestTV()) tv->resignFirstResponder();
        if (auto tf = suggestView_->connectTF()) tf->resignFirstResponder();
    }
    kit::Analytics::shared().event(event);
    recoverBtns();
    const std::pair<const Button*, const ButtonPictures*> looks[] = {
        {accountBtn_.get(), &kAccount}, {sleepBtn_.get(), &kSleep}, {suggestBtn_.get(), &kSuggest},
        {aboutBtn_.get(), &kAbout},     {goodBtn_.get(), &kGood},   {recommendBtn_.get(), &kRecommend}};
    for (const auto& [b, pictures] : looks)
        if (b == &button) show(button, *pictures, true);
}

// The account panel is the one panel removed here; the others leave when present() replaces them
// with a new instance of their own kind.
void SettingViewController::recoverBtns() {
    show(*accountBtn_, kAccount, false);
    show(*sleepBtn_, kSleep, false);
    show(*suggestBtn_, kSuggest, false);
    show(*aboutBtn_, kAbout, false);
    show(*goodBtn_, kGood, false);
    show(*recommendBtn_, kRecommend, false);
    show(*updateBtn_, kUpdate, false);
    if (accountManager_) accountManager_->removeFromSuperview();
    guideIV_->setHidden(true);
}

void SettingViewController::clickAccountBtn() {
    choose(*accountBtn_, "clickAccountBtn");
    initAccountUI();
}

void SettingViewController::clickSleepBtn() {
    choose(*sleepBtn_, "clickSleepBtn");
    initSleepUI();
}

void SettingViewController::clickSuggestBtn() {
    choose(*suggestBtn_, "clickSuggestBtn");
    initSuggestUI();
}

void SettingViewController::clickAboutBtn() {
    choose(*aboutBtn_, "clickAboutBtn");
    initAboutUI();
}

void SettingViewController::clickGoodBtn() {
    choose(*goodBtn_, "clickGoodBtn");
    initEvaluateUI();
}

void SettingViewController::clickRecommendBtn() {
    choose(*recommendBtn_, "clickRecommendBtn");
    initRecommentUI();
}

void SettingViewController::tapSleepGuide() {
    guideIV_->setHidden(true);
}

void SettingViewController::back() {
    // Nothing may reach the page once it is closed: the wall's late answer, the notice's
    // delayed dismissal, the update check and its toasts.
    if (UMGridView_ && UMGridView_->gridView()) UMGridView_->gridView()->setLoadDelegate({});
    kit::RunLoop::main().cancelDelayedCalls(this);
    if (appUpdateTools_) appUpdateTools_->clearHost();
    dismissViewController(true);
}

// ---- The panels

void SettingViewController::fadeIn() {
    view()->layer().addAnimation(Tools::getCATransition(kPanelTransition, "fade", "fromBottom",
                                                        std::weak_ptr<LayerAnimationDelegate>(self())),
                                 "show");
}

// Only the size of the panel's own frame counts: EvaluateView's 0, 0, 912, 592 becomes 100, 118,
// 912, 592. With a null panel the previous one is still removed, but nothing is added.
void SettingViewController::present(const std::shared_ptr<View>& previous,
                                    const std::shared_ptr<View>& panel) {
    if (previous) previous->removeFromSuperview();
    fadeIn();
    if (!panel) return;
    const Rect f = panel->frame();
    panel->setFrame({kPanelOrigin.x, kPanelOrigin.y, f.width(), f.height()});
    view()->addSubview(panel);
}

void SettingViewController::initAccountUI() {
    // Keeps the old panel reachable once the member is overwritten, so present() can take it off
    // the page. The other panel methods do the same.
    auto previous = accountManager_;
    accountManager_ = AccountManager::fromInterface(self());
    if (accountManager_) {
        accountManager_->setAccountManagerDelegate(std::weak_ptr<AccountManagerDelegate>(self()));
        accountManager_->initUIWithVC(self());
    }
    present(previous, accountManager_);
}

void SettingViewController::initSleepUI() {
    auto previous = sleepView_;
    sleepView_ = SleepView::fromInterface(self());
    sleepView_->initUI();
    present(previous, sleepView_);
    // The guide shows until "no" is stored. Storing it at once, not in tapSleepGuide(), means one
    // showing even if the guide is never tapped.
    if (StorageTools::stringForKey(kSleepGuideKey) != "no") {
        guideIV_->setImage(Image::named("sleep_guide"));
        guideIV_->setHidden(false);
        // present() has just put the panel above the guide, so raising it must come after.
        view()->bringSubviewToFront(guideIV_.get());
        StorageTools::saveValueWithKey(kSleepGuideKey, kit::Value("no"));
    }
}

// choose() reads suggestView_ to release the focus of its fields, so the member must name the
// instance on the page.
void SettingViewController::initSuggestUI() {
    auto previous = suggestView_;
    suggestView_ = SuggestView::fromInterface(self());
    suggestView_->initUI();
    present(previous, suggestView_);
}

void SettingViewController::initAboutUI() {
    auto previous = aboutV_;
    aboutV_ = About::fromInterface(self());
    aboutV_->initUI();
    present(previous, aboutV_);
}

void SettingViewController::initEvaluateUI() {
    auto previous = evaluateView_;
    evaluateView_ = EvaluateView::fromInterface(self());
    evaluateView_->initUI();
    present(previous, evaluateView_);
}

// Keeps one wall and calls update() on it at every visit. Taking it off and adding it again puts
// it above panels opened since.
void SettingViewController::initRecommentUI() {
    if (!UMGridView_)
        UMGridView_ = UMGridView::initWithFrame(kWallFrame, std::weak_ptr<ViewController>(self()));
    else
        UMGridView_->removeFromSuperview();
    fadeIn();
    view()->addSubview(UMGridView_);
    UMGridView_->update();
}

// ---- The update check

void SettingViewController::clickUpdateBtn() {
    kit::Analytics::shared().event("checkVersionInSetting");
    showAlert(kCheckingText, kUpdateNoticeTag);
    if (!appUpdateTools_) appUpdateTools_ = AppUpdateTools::make();
    appUpdateTools_->showWithVC(self());
    appUpdateTools_->checkUpdate();
}

// The flag turns true only when initUIWithMsg() returns true; both dismiss methods test it and do
// nothing while it is false.
void SettingViewController::showAlert(const std::string& message, int tag) {
    alertT_ = MyAlertView::fromInterface();
    alertT_->setMyAlertDelegate(std::weak_ptr<MyAlertDelegate>(self()));
    if (alertT_->initUIWithMsg(message, self(), tag, MyAlertTypeNotice)) isShowAlert_ = true;
}

// Answers updateProtoFinish by leaving the notice up for 3 more seconds, while
// updateProtoFinishNow goes straight to dismissAlert(). The call's name must match the one
// clickAlert() cancels.
void SettingViewController::dismissUpdateAlert() {
    if (!isShowAlert_) return;
    std::weak_ptr<SettingViewController> weak = self();
    kit::RunLoop::main().performAfterDelay(weak, "dismissAlert", kNoticeDismissDelay, [weak] {
        if (auto s = weak.lock()) s->dismissAlert();
    });
}

void SettingViewController::dismissAlert() {
    // Tested again because the notice may have gone during the wait, for instance when
    // updateProtoFinishNow arrived within the 3 seconds.
    if (!isShowAlert_) return;
    if (alertT_) alertT_->dismiss();
    isShowAlert_ = false;
}

// Serves two alerts told apart by tag: the checking notice, 1002, and the update dialog. Other
// tags are ignored, and so is the dialog when appUpdateTools_ is null.
void SettingViewController::clickAlert(MyAlertView& alertView, int type) {
    if (alertView.tagAlert() == kUpdateNoticeTag) {
        if (type != MyAlertClickCancel) return;
        // Cancelling the notice cancels the check as well. The pending dismissal must also go, or
        // it could close a later notice too early.
        if (appUpdateTools_) appUpdateTools_->cancelCheck();
        kit::RunLoop::main().cancelDelayedCalls(this, "dismissAlert");
        isShowAlert_ = false;
        return;
    }
    if (alertView.tagAlert() != AppUpdateTools::kUpdateTag || !appUpdateTools_) return;
    // Cleared for either answer, before the type is looked at. Cancel then stores the current time
    // under the reject key; any other type starts the update.
    appUpdateTools_->setIsDialogShowed(false);
    if (type == MyAlertClickCancel)
        StorageTools::saveValueWithKey(AppUpdateTools::kRejectTimeKey,
                                       kit::Value(kit::RunLoop::main().now()));
    else
        appUpdateTools_->update();
}

// ---- Notifications

void SettingViewController::addNotification() {
    std::weak_ptr<SettingViewController> weak = self();
    auto& center = kit::NotificationCenter::defaultCenter();
    void (SettingViewController::*handlers[])() = {
        &SettingViewController::loginStateChanged, &SettingViewController::dismissUpdateAlert,
        &SettingViewController::dismissAlert,      &SettingViewController::freshShareView,
        &SettingViewController::showMZSM,          &SettingViewController::dismissMZSM};
    for (std::size_t i = 0; i < std::size(kObserved); ++i) {
        // Removing first keeps one registration per name if this runs twice without
        // removeNotification() between; a second one would build the account panel twice for one
        // login.
        center.removeObserver(this, kObserved[i]);
        center.addObserver(weak, kObserved[i], nullptr,
                           [weak, handler = handlers[i]](const kit::Notification&) {
                               if (auto s = weak.lock()) ((*s).*handler)();
                           });
    }
}

void SettingViewController::removeNotification() {
    auto& center = kit::NotificationCenter::defaultCenter();
    for (const char* name : kObserved)
        center.removeObserver(this, name);
}

// Builds a new panel instead of changing the old one, since the two login states load different
// interfaces.
void SettingViewController::loginStateChanged() {
    initAccountUI();
}

void SettingViewController::logoff() {
    initAccountUI();
}

// Changes pictures on the existing panel, even if another button has taken it off the page.
void SettingViewController::freshShareView() {
    if (accountManager_) accountManager_->freshShareUI();
}

// ---- The disclaimer

std::string SettingViewController::disclaimerURL() {
    std::string url = kit::Config::current().host("content") + kDisclaimerPath +
                      "?client_info=" + Tools::urlEncode(Tools::getClientInfo());
    // The page shares the app's cookies: it goes over https unless it is the devserver here.
    if (!AccountTools::isCredentialSafeURL(url) && kit::text::hasPrefix(url, "http://"))
        url = "https://" + url.substr(7);
    return url;
}

void SettingViewController::showMZSM() {
    dismissMZSM(); // asked twice: one page, one backdrop
    // Passing self() as owner is what fills webV_ and cancelBtn_, used below. On a null result the
    // method ends before the backdrop is added, so the page is not left dimmed.
    agrementView_ = InterfaceBuilder::loadFirst("ExplainView", self());
    if (!agrementView_) return;
    // Added before the disclaimer, so it lies under it and over the rest of the page. No action is
    // wired to it: a tap outside the disclaimer does not close it.
    backdrop_ = std::make_shared<Button>(kBackdropFrame);
    backdrop_->setBackgroundColor(Color::black().withAlpha(0.5));
    view()->addSubview(backdrop_);
    account_form::wire(*cancelBtn_, std::weak_ptr<SettingViewController>(self()), "dismissMZSM",
                       &SettingViewController::dismissMZSM);
    agrementView_->setFrame(kDisclaimerFrame);
    webV_->loadRequest(disclaimerURL());
    view()->addSubview(agrementView_);
}

// Can run with nothing showing, as showMZSM() relies on. The pointers are kept, so a non-null
// agrementView_ does not mean the disclaimer is visible.
void SettingViewController::dismissMZSM() {
    if (agrementView_) agrementView_->removeFromSuperview();
    if (backdrop_) backdrop_->removeFromSuperview();
}

} // namespace qelu
