/*
 * Runs a floating navigation bar that is either a small closed button, draggable and snapping to
 * the left or right side, or an open row of four buttons. While it is closed, one long-press
 * recognizer without delay hears its touches: longPressedOncell moves the bar and at the end
 * either snaps it through showEndView or, if it never moved, opens it through switchAction. action
 * switches between the two states, changing recognizer, cover, frame and button places together.
 * The side stored by showEndView decides how the next opening is laid out.
 */
#include "src/browse/NavToolsLogic.h"

#include "src/account/AccountLogicView.h"
#include "src/browse/NavToolsView.h"
#include "src/songlists/MyViewController.h"
#include "src/offline/OfflineViewController.h"
#include "src/protocol/Tools.h"
#include "src/settings/SettingViewController.h"

#include "kit/base/Strings.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TabBarController.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {

// mainMenuClicked's label: the page the host shows.
const char* pageLabel(int index) {
    switch (index) {
    case 0:
        return "recommend";
    case 1:
        return "top";
    case 2:
        return "category";
    case 3:
        return "random";
    // Other tabs have no label, and switchAction then sends no event.
    default:
        return nullptr;
    }
}

// Moves the button and keeps its size, but for a width cut to whole points (75.5 becomes 75).
void placeButton(Button& button, Point origin, bool shown) {
    const Size size = button.frame().size;
    button.setFrame({origin, {std::floor(size.width), size.height}});
    button.setHidden(!shown);
}

} // namespace

// Done in two steps because setUp calls weak_from_this, which is still empty inside a constructor.
std::shared_ptr<NavToolsLogic>
NavToolsLogic::initWithViewController(const std::shared_ptr<ViewController>& host) {
    auto logic = std::make_shared<NavToolsLogic>();
    logic->setUp(host);
    return logic;
}

NavToolsLogic::~NavToolsLogic() = default;

void NavToolsLogic::setUp(const std::shared_ptr<ViewController>& host) {
    host_ = host;
    navToolsView_ = NavToolsView::fromInterface();
    std::weak_ptr<NavToolsLogic> weak = weak_from_this();
    // The buttons hold only a weak reference, so they do not keep the logic alive, and a tap after
    // it is gone does nothing.
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name, void (NavToolsLogic::*fn)()) {
        button->addTarget(
            weak, name,
            [weak, fn](Control&, const Touch*) {
                if (auto self = weak.lock()) ((*self).*fn)();
            },
            ControlEventTouchUpInside);
    };
    wire(navToolsView_->switchButton(), "switchAction:", &NavToolsLogic::switchAction);
    wire(navToolsView_->myButton(), "gotoMy:", &NavToolsLogic::gotoMy);
    wire(navToolsView_->offlineButton(), "gotoOffline:", &NavToolsLogic::gotoOffline);
    wire(navToolsView_->moreButton(), "goToMore:", &NavToolsLogic::goToMore);

    // The cover catches touches beside the open bar; they travel up to the host, which closes it.
    masterView_ = std::make_shared<View>(kMasterFrame);
    masterView_->setBackgroundColor(Color::clear());
    masterView_->setHidden(true);
    navToolsView_->setFrame({kStartOrigin, {kCollapsedWidth, kHeight}});
    if (host) {
        auto view = host->view();
        // The cover goes in first, so that the bar lies above it and its buttons can still be
        // tapped while the cover shows.
        view->addSubview(masterView_);
        view->addSubview(navToolsView_);
    }
    isExpand_ = false;
    navToolsLogicType_ = kLeft;

    // Begins at the first touch: every tap and drag of the closed button is its.
    longPress_ = std::make_shared<LongPressGestureRecognizer>();
    longPress_->allowableMovement = 0;
    longPress_->minimumPressDuration = 0;
    longPress_->addTarget(weak, "longPressedOncell:", [weak](GestureRecognizer& r) {
        if (auto self = weak.lock()) self->longPressedOncell(r);
    });
    addPressGesture(*navToolsView_);
}

void NavToolsLogic::addPressGesture(View& view) {
    view.setExclusiveTouch(true);
    view.addGestureRecognizer(longPress_);
}

void NavToolsLogic::removePressGesture(View& view) {
    view.setExclusiveTouch(true);
    view.removeGestureRecognizer(longPress_.get());
}

// May run inside the recognizer's own Ended callback, when a tap on the closed bar opens it. Only
// opening posts the notification, after the frame and buttons are in place.
void NavToolsLogic::action(bool expand) {
    isExpand_ = expand;
    const Rect f = navToolsView_->frame();
    if (expand) {
        // Open, the buttons take their touches themselves.
        removePressGesture(*navToolsView_);
        masterView_->setHidden(false);
        if (navToolsLogicType_ == kLeft) {
            navToolsView_->setFrame({f.x(), f.y(), kExpandedWidth, kHeight});
            changeLocation(kExpandedLeft);
        } else {
            // On the right the open bar has an x of its own, and closing must put kRightCollapsedX
            // back; on the left x is the same open or closed.
            navToolsView_->setFrame({kRightExpandedX, f.y(), kExpandedWidth, kHeight});
            changeLocation(kExpandedRight);
        }
        kit::NotificationCenter::defaultCenter().post(kExpandNotification, nullptr);
        return;
    }
    // Puts back the recognizer that opening removed; without it the closed bar could not be
    // dragged.
    addPressGesture(*navToolsView_);
    masterView_->setHidden(true);
    changeLocation(kCollapsed);
    const double x = navToolsLogicType_ == kRight ? kRightCollapsedX : f.x();
    navToolsView_->setFrame({x, f.y(), kCollapsedWidth, kHeight});
}

// The event goes out on closing as well as opening, but only when the host is a tab bar
// controller: tab 2 sends "category".
void NavToolsLogic::switchAction() {
    action(!isExpand_);
    auto tabs = std::dynamic_pointer_cast<TabBarController>(host_.lock());
    if (!tabs) return;
    if (const char* label = pageLabel(tabs->selectedIndex()))
        kit::Analytics::shared().event(kClickedEvent, label);
}

void NavToolsLogic::present(const std::shared_ptr<ViewController>& screen) {
    auto host = host_.lock();
    if (host && screen) host->presentViewController(screen, true);
}

void NavToolsLogic::goToMore() {
    present(std::make_shared<SettingViewController>());
}

void NavToolsLogic::gotoOffline() {
    present(std::make_shared<OfflineViewController>());
}

// The network is checked before the login, so a user who is both offline and logged out sees only
// the toast. The account view opens only when online and logged out.
void NavToolsLogic::gotoMy() {
    if (!Tools::isNetworkAvailable()) {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        return;
    }
    if (!Tools::isLogined()) {
        if (auto host = host_.lock())
            AccountLogicView::sharedInstance()->initAccountLogicViewWithController(host, 0);
        return;
    }
    present(std::make_shared<MyViewController>());
}

void NavToolsLogic::longPressedOncell(GestureRecognizer& recognizer) {
    auto host = host_.lock();
    const Point point = recognizer.locationInView(host ? host->view().get() : nullptr);
    switch (recognizer.state()) {
    case GestureState::Began:
        // The count covers this touch alone; a zero at Ended makes it a tap, however long the
        // finger stayed.
        changeNumber_ = 0;
        break;
    case GestureState::Changed: {
        if (isExpand_) break;
        // Kept on the screen while it moves: a panel let go off screen would still be
        // snapped back, but never leaves a finger nothing to hold.
        const Size size = navToolsView_->frame().size;
        // The bar's centre follows the finger but stays half a bar from each edge: a bar 90 wide
        // has cx of at least 45, so its x is never below 0. std::clamp needs its low bound not
        // above its high one, so the bar must not be larger than the screen.
        const double cx = std::clamp(point.x, size.width / 2, kScreenWidth - size.width / 2);
        const double cy = std::clamp(point.y, size.height / 2, kScreenHeight - size.height / 2);
        navToolsView_->setFrame({cx - size.width / 2, cy - size.height / 2, size.width, size.height});
        ++changeNumber_;
        break;
    }
    case GestureState::Ended:
        if (changeNumber_ != 0)
            showEndView(point);
        else
            switchAction();
        kit::Analytics::shared().event(kDraggedEvent);
        break;
    default:
        break;
    }
}

// Snaps to the side where the finger is, not the bar; a finger exactly on the middle goes left.
// The y is held so that the bar stays on the screen: with h = 80 and point.y = 10, cy is 40 and
// the top is 0.
void NavToolsLogic::showEndView(Point point) {
    const Rect f = navToolsView_->frame();
    const double h = f.height();
    const double cy = std::min(std::max(point.y, h / 2), kScreenHeight - h / 2);
    const bool right = point.x > kScreenWidth / 2;
    // Kept for action, which picks the open layout and the closed x by this side.
    navToolsLogicType_ = right ? kRight : kLeft;
    const Point origin{right ? kRightCollapsedX : 0, cy - h / 2};
    AnimationOptions options;
    options.curve = AnimationCurve::EaseInOut;
    ViewAnimation::animate(kSnapSeconds, options, [&] { navToolsView_->setFrame({origin, f.size}); });
}

// Places are in the bar's own coordinates. The right layout reverses the order, so the switch
// button sits at the right end, x = 281. Closed, only the switch button stays visible, at the
// origin. An unknown layout changes nothing.
void NavToolsLogic::changeLocation(int layout) {
    struct Place {
        Point switchAt, myAt, offlineAt, moreAt;
        bool shown;
    };
    Place place;
    switch (layout) {
    case kExpandedLeft:
        place = {{0, 0}, {94, 19}, {189, 19}, {284, 19}, true};
        break;
    case kExpandedRight:
        place = {{281, 0}, {225, 19}, {125, 19}, {20, 19}, true};
        break;
    case kCollapsed:
        place = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, false};
        break;
    default:
        return;
    }
    placeButton(*navToolsView_->switchButton(), place.switchAt, true);
    placeButton(*navToolsView_->myButton(), place.myAt, place.shown);
    placeButton(*navToolsView_->offlineButton(), place.offlineAt, place.shown);
    placeButton(*navToolsView_->moreButton(), place.moreAt, place.shown);
    navToolsView_->backgroudImageView()->setHidden(!place.shown);
}

} // namespace qelu
