#include "src/app/MVRootViewController.h"

#include "src/account/AccountLogicView.h"
#include "src/app/AppDelegate.h"
#include "src/app/RootPages.h"
#include "src/browse/BootFigure.h"
#include "src/browse/ImageLaucher.h"
#include "src/browse/NavToolsLogic.h"
#include "src/browse/NavToolsView.h"
#include "src/browse/NavUI.h"
#include "src/browse/NavView.h"
#include "src/browse/SearchLogic.h"
#include "src/browse/SearchView.h"
#include "src/offline/OfflineViewController.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/services/AppUpdateTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/NoNetView.h"

#include "kit/device/Device.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The start-up no-network view: the no-network placeholder over the whole screen, its
// refresh button wired to the owner's fresh and its offline button to gotoOffline.
InterfaceObjects buildNoNetworkView(const std::shared_ptr<MVRootViewController>& owner) {
    auto view = NoNetView::fromInterface(owner);
    view->setFrame(MVRootViewController::kOverlayFrame);
    if (owner) {
        std::weak_ptr<MVRootViewController> weak = owner;
        view->refreshBtn()->addTarget(
            weak, "fresh:",
            [weak](Control&, const Touch*) {
                if (auto root = weak.lock()) root->fresh();
            },
            ControlEventTouchUpInside);
        view->downloadBtn()->addTarget(
            weak, "gotoOffline:",
            [weak](Control&, const Touch*) {
                if (auto root = weak.lock()) root->gotoOffline();
            },
            ControlEventTouchUpInside);
    }
    return {{view}};
}

const bool kRegistered = [] {
    InterfaceBuilder::registerFor<MVRootViewController>("NoNetworkView", &buildNoNetworkView);
    return true;
}();

} // namespace

MVRootViewController::MVRootViewController() = default;

// Observations end with the controller: the centre drops those of a gone owner.
MVRootViewController::~MVRootViewController() = default;

std::shared_ptr<MVRootViewController> MVRootViewController::shared() {
    auto app = AppDelegate::shared();
    return app ? std::dynamic_pointer_cast<MVRootViewController>(app->rootViewController()) : nullptr;
}

std::shared_ptr<MVRootViewController> MVRootViewController::self() {
    return std::static_pointer_cast<MVRootViewController>(sharedFromThis());
}

int MVRootViewController::landscapeOrientation() {
    return kit::Device::current().interfaceOrientation() == 4 ? 3 : 4;
}

// ---- Life cycle

void MVRootViewController::viewDidLoad() {
    (void)kRegistered;
    // No tab bar: the pages cover the whole screen, 20 points of it under the top edge
    // where the status bar was.
    tabBar()->setHidden(true);
    auto content = contentView();
    const Rect f = content->frame();
    content->setFrame({0, -20, f.width(), f.height() + 69});
    // The search toolbar's and the main menu's logic.
    searchLogic_ = SearchLogic::create(self());
    navToolsLogic_ = NavToolsLogic::initWithViewController(self());
    noNetWorkView_ = InterfaceBuilder::loadFirst("NoNetworkView", self());
    navUI_ = NavUI::fromInterface(self());
    navUI_->setFrame(kNavUIFrame);
    // Nothing to show at all: no network and no home page kept from an earlier run.
    if (noNetWorkView_ && !Tools::isNetworkAvailable() && !StorageTools::valueForKey("recommend_cache")) {
        noNetWorkView_->setFrame(kOverlayFrame);
        view()->addSubview(noNetWorkView_);
    }
    orientation_ = landscapeOrientation();
    if (!StorageTools::valueForKey("applicationFirstCome")) showBootFigure();
    // The home-page guide: not shown until the home page has its first page.
    navView_ = NavView::fromInterface(self());
    if (navView_) navView_->setFrame(kOverlayFrame);
    // The launch pictures, once per launch.
    imageLaucher_ = ImageLaucher::make();
    if (StorageTools::stringForKey("isfirstMv") == "yes") {
        imageLaucher_->imageLaucher();
        imageLaucher_->showViewJudge(*this);
        StorageTools::saveValueWithKey("isfirstMv", Value("no"));
    }
}

void MVRootViewController::viewWillAppear(bool) {
    stopObserving();
    observe("hideNavTool", &MVRootViewController::hideNavTool);
    observe("showNavTool", &MVRootViewController::showNavTool);
    observe(kit::ApplicationDidEnterBackgroundNotification, &MVRootViewController::enterBackground);
    observe("showHaoping", &MVRootViewController::showHaoping);
    observe("showNavView", &MVRootViewController::showNavView);
    std::weak_ptr<MVRootViewController> weak = self();
    observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
        std::shared_ptr<const void>(self()), "handleGesture", nullptr, [weak](const kit::Notification& n) {
            if (auto root = weak.lock()) root->handleGesture(n.userInfo);
        }));
    // Also ends a refresh state that no page request ended.
    SearchView::sharedInstance()->freshUI(SearchView::kLayoutBrowse);
    if (searchLogic_) searchLogic_->setSearchViewDelegate();
}

void MVRootViewController::viewWillDisappear(bool) {
    stopObserving();
    if (searchLogic_) searchLogic_->removeSearchViewDelegate();
    if (navToolsLogic_) navToolsLogic_->action(false);
}

void MVRootViewController::observe(const char* name, void (MVRootViewController::*handler)()) {
    std::weak_ptr<MVRootViewController> weak = self();
    observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
        std::shared_ptr<const void>(self()), name, nullptr, [weak, handler](const kit::Notification&) {
            if (auto root = weak.lock()) ((*root).*handler)();
        }));
}

void MVRootViewController::stopObserving() {
    auto& center = kit::NotificationCenter::defaultCenter();
    for (auto id : observers_)
        center.removeObserver(id);
    observers_.clear();
}

void MVRootViewController::viewDidUnload() {
    if (navToolsLogic_) navToolsLogic_->navToolsView()->removeFromSuperview();
    navToolsLogic_.reset();
    searchLogic_.reset();
    imageLaucher_.reset();
    noNetWorkView_.reset();
    navUI_.reset();
    bootFigure_.reset();
    navView_.reset();
}

void MVRootViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    orientation_ = int(from);
}

void MVRootViewController::touchesEnded(const Touch&) {
    // A touch that reaches the root missed the menu: it closes.
    if (navToolsLogic_) navToolsLogic_->action(false);
}

// ---- Pages

void MVRootViewController::setSelectedIndex(int index) {
    // The wrapped index is what is stored: the indicator and the next swipe start from the
    // page actually shown.
    if (index < 0) index = kRootPageCount - 1;
    if (index >= kRootPageCount) index = 0;
    currentIndex_ = index;
    TabBarController::setSelectedIndex(index);
    // A song-list popup never survives a page change.
    SongListManager::sharedInstance()->dismissSongListView();
}

void MVRootViewController::handleGesture(const kit::Dictionary& userInfo) {
    orientation_ = landscapeOrientation();
    // Only a number counts as a direction; a missing or malformed one moves no page.
    const Value* value = kit::find(userInfo, "direction");
    const std::int64_t direction = value && value->isNumber() ? value->integerValue() : 0;
    if (direction == 1 || direction == 2) {
        if (navUI_) {
            navUI_->layer().removeAllAnimations();
            navUI_->removeFromSuperview();
        }
        const bool next = direction == 2;
        const bool flipped = orientation_ == 4;
        const char* subtype = next == flipped ? "fromTop" : "fromBottom";
        view()->layer().addAnimation(
            Tools::getCATransition(0.5, "moveIn", subtype, std::weak_ptr<LayerAnimationDelegate>(self())),
            "show");
        setSelectedIndex(currentIndex_ + (next ? 1 : -1));
    }
    if (navUI_) view()->addSubview(navUI_);
    showNavView();
}

void MVRootViewController::animationDidStop(LayerAnimation&, bool finished) {
    if (!finished || !navUI_) return;
    navUI_->freshUI(currentIndex_);
}

// ---- Page indicator

void MVRootViewController::addNavView() {
    if (!navUI_) return;
    auto v = view();
    v->addSubview(navUI_);
    v->bringSubviewToFront(navUI_.get());
    // Replaces a running fade-out under the same key: full opacity at once.
    navUI_->layer().addAnimation(Tools::animationOpen("opacity", {}, 1, 1, 1), "1");
}

void MVRootViewController::removeNavView() {
    if (!navUI_) return;
    navUI_->layer().addAnimation(Tools::animationOpen("opacity", {}, 1, 0, 1), "1");
}

// ---- Main menu

void MVRootViewController::showNavTool() {
    if (navToolsLogic_) navToolsLogic_->navToolsView()->setHidden(false);
}

void MVRootViewController::hideNavTool() {
    if (navToolsLogic_) navToolsLogic_->navToolsView()->setHidden(true);
}

void MVRootViewController::enterBackground() {
    if (!navToolsLogic_) return;
    // Back at a side edge, open or closed as it was.
    const Point origin = navToolsLogic_->navToolsView()->frame().origin;
    navToolsLogic_->showEndView({origin.x, origin.y + 42});
    navToolsLogic_->action(navToolsLogic_->isExpand());
}

// ---- The no-network view

void MVRootViewController::gotoOffline() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

void MVRootViewController::fresh() {
    if (Tools::isNetworkAvailable() && noNetWorkView_) noNetWorkView_->removeFromSuperview();
    if (auto page = selectedViewController()) freshPageData(*page);
}

// ---- Prompts

void MVRootViewController::clickAlert(MyAlertView& alertView, int type) {
    const bool cancel = type == MyAlertClickCancel;
    switch (alertView.tagAlert()) {
    case kUpdateTag:
        if (cancel)
            StorageTools::saveValueWithKey("last_update_reject_time", Value(kit::RunLoop::main().now()));
        if (auto app = AppDelegate::shared()) {
            const auto& update = app->appUpdateTools();
            if (!cancel) update->update();
            // Either answer lets the update service prompt again.
            update->setIsDialogShowed(false);
        }
        break;
    case kRatingTag:
        if (!cancel) Tools::evaluateApp();
        break;
    case kLoginTag:
        if (!cancel) AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(), 0);
        break;
    default:
        break;
    }
}

void MVRootViewController::showHaoping() {
    const auto times = StorageTools::valueForKey("start_times");
    if (times && times->integerValue() >= kRatingLaunches) {
        MyAlertView::fromInterface()->initUIWithMsg(kRatingMessage, self(), kRatingTag, MyAlertTypeRate);
        StorageTools::saveValueWithKey("start_times", Value(0));
    } else {
        StorageTools::saveValueWithKey("start_times", times);
    }
}

// ---- First-run guide and the home page's first-use guide

void MVRootViewController::showBootFigure() {
    auto guide = BootFigure::fromInterface(self());
    if (!guide) return;
    if (bootFigure_) bootFigure_->removeFromSuperview();
    bootFigure_ = guide;
    guide->freshUI();
    guide->setFrame(kOverlayFrame);
    view()->addSubview(guide);
    guide->scrollView()->setContentSize(kBootFigureContentSize);
}

void MVRootViewController::showRootViewController() {
    if (bootFigure_) {
        bootFigure_->layer().addAnimation(Tools::getCATransition(0.5, "fade", "fromBottom", {}), "show");
        bootFigure_->removeFromSuperview();
        bootFigure_.reset();
    }
    StorageTools::saveValueWithKey("applicationFirstCome", Value("true"));
}

void MVRootViewController::showNavView() {
    if (!navView_ || selectedIndex() != 0) return;
    if (!StorageTools::valueForKey("recommend_cache") || StorageTools::valueForKey("showNavView")) return;
    navView_->initUI();
    auto v = view();
    // The home-page guide waits under the first-run guide and the launch pictures.
    if (bootFigure_ && bootFigure_->superviewPtr() == v.get()) {
        v->insertSubviewBelow(navView_, bootFigure_.get());
        return;
    }
    auto launch = imageLaucher_ ? imageLaucher_->view() : nullptr;
    if (launch && launch->superviewPtr() == v.get()) {
        v->insertSubviewBelow(navView_, launch.get());
        return;
    }
    v->addSubview(navView_);
}

} // namespace qelu
