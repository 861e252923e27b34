/*
 * Builds the sleep settings panel in code and keeps its switches in step with the values in
 * StorageTools. The outlets builder makes the bare view, and initUI() must run after it to restore
 * the stored choices, attach the button handlers and listen for "stopTimerUI". Picking a length
 * only changes the panel and time_ (in seconds); StartTimer() is what stores the length and starts
 * the countdown held by the AppDelegate. Switching sleep off, by tap or by the notification,
 * clears the length and cancels a running countdown.
 */
#include "src/player/SleepView.h"

#include "src/app/AppDelegate.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The interface, in the panel's coordinates: the title, the sleep switch, the clock with the
// five lengths on it and the start button under it, then the network switch. The panel's
// toasts stand 80 points below its centre (354 to 398 here), in the gap between the start
// button and the network switch, so "保存成功" never covers the button just pressed.
const Rect kTitleFrame{36, 22, 300, 30};
const Rect kSleepCaptionFrame{60, 70, 160, 32};
// Icons and labels of a row share a centre line: 74 + 12 and 70 + 16 both give 86. Each label
// starts 4 points right of its check box, as 240 + 24 + 4 = 268.
const Rect kSleepOnIconFrame{240, 74, 24, 24};
const Rect kSleepOnLabelFrame{268, 70, 64, 32};
const Rect kSleepOffIconFrame{360, 74, 24, 24};
const Rect kSleepOffLabelFrame{388, 70, 64, 32};
const Rect kClockFrame{60, 114, 792, 170};
// Left edges run from 101 to 101 + 4 * 148 = 693, so the last button ends at 803, inside the clock
// picture, which ends at 852. The gap between buttons is 148 - 110 = 38 points.
constexpr double kMinuteTop = 144, kMinuteSize = 110, kMinuteLeft = 101, kMinuteStep = 148;
const Rect kStartFrame{356, 296, 200, 48};
const Rect kNetIconFrame{60, 420, 48, 48};
const Rect kNetCaptionFrame{120, 428, 300, 32};
const Rect kNetOnIconFrame{460, 432, 24, 24};
const Rect kNetOnLabelFrame{488, 428, 64, 32};
const Rect kNetOffIconFrame{580, 432, 24, 24};
const Rect kNetOffLabelFrame{608, 428, 64, 32};
const Rect kNetNoteFrame{120, 466, 700, 24};

const Color kTitleColor = Color::rgb255(232, 155, 40);
const Color kTextColor = Color::rgb255(243, 223, 204);
const Color kNoteColor = Color::rgb255(196, 182, 169);

// Minute tags and their pictures, in button order.
struct MinuteChoice {
    int minutes;
    const char* picture; // "sleeptime_<picture>_normal" / "_pressed"
};
// The index here is also the index into minuteBtns_, and loops run over either one to read the
// other, so both must have the same length. A new entry also needs its two pictures and room on
// the clock.
constexpr MinuteChoice kMinutes[] = {
    {10, "ten"}, {20, "twenty"}, {30, "thirty"}, {60, "sixty"}, {90, "ninety"}};

std::shared_ptr<Label> makeLabel(const Rect& frame, std::string text, double size, const Color& color) {
    auto label = std::make_shared<Label>(frame);
    label->setText(std::move(text));
    label->setFont(Tools::fontWithHeitiMediumSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    return label;
}

// Both boxes of a pair start unticked; check() later swaps the background picture to show the
// choice.
std::shared_ptr<Button> makeCheckBox(const Rect& frame) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setBackgroundImage(Image::named("checkbox_normal"));
    return b;
}

std::shared_ptr<Button> makeTextButton(const Rect& frame, std::string title) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setTitle(std::move(title));
    b->setTitleColor(kTextColor);
    b->setTitleFont(Tools::fontWithHeitiMediumSize(18));
    b->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    return b;
}

// Index 1 with pressed set gives "sleeptime_twenty_pressed". The index is not checked, so it must
// lie within kMinutes.
std::string minutePicture(std::size_t index, bool pressed) {
    return std::string("sleeptime_") + kMinutes[index].picture + (pressed ? "_pressed" : "_normal");
}

} // namespace

// Creates and places the subviews without handlers or stored state, which initUI() adds. It fills
// the view's own members directly, so each control used later must be assigned here.
struct SleepViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto view = std::make_shared<SleepView>(SleepView::kFrame);
        view->setBackgroundColor(Color::pattern(Image::named("more_bg")));
        view->titleL_ = makeLabel(kTitleFrame, "睡眠设置", 23, kTitleColor);
        view->addSubview(view->titleL_);

        view->addSubview(makeLabel(kSleepCaptionFrame, "定时停止播放", 18, kTextColor));
        view->sleepOnIconBtn_ = makeCheckBox(kSleepOnIconFrame);
        view->sleepOnLBtn_ = makeTextButton(kSleepOnLabelFrame, "开启");
        view->sleepOffIconBtn_ = makeCheckBox(kSleepOffIconFrame);
        view->sleepOffLBtn_ = makeTextButton(kSleepOffLabelFrame, "关闭");
        for (auto* b :
             {&view->sleepOnIconBtn_, &view->sleepOnLBtn_, &view->sleepOffIconBtn_, &view->sleepOffLBtn_})
            view->addSubview(*b);

        view->clockIV_ = std::make_shared<ImageView>(kClockFrame);
        view->clockIV_->setImage(Image::named("sleeptime_bg_on"));
        view->addSubview(view->clockIV_);
        // The buttons are added after the clock picture because their frames lie on top of it.
        for (std::size_t i = 0; i < std::size(kMinutes); ++i) {
            auto b = Button::buttonWithType(ButtonType::Custom);
            b->setFrame({kMinuteLeft + double(i) * kMinuteStep, kMinuteTop, kMinuteSize, kMinuteSize});
            // The tag carries the length in minutes, and clickMinuteBtn() reads it back, so the
            // handler needs no index.
            b->setTag(kMinutes[i].minutes);
            b->setImage(Image::named(minutePicture(i, false)));
            view->minuteBtns_[i] = b;
            view->addSubview(b);
        }
        view->startTimerBtn_ = Button::buttonWithType(ButtonType::Custom);
        view->startTimerBtn_->setFrame(kStartFrame);
        view->startTimerBtn_->setImage(Image::named("sleeptime_btn_start_normal"), ControlStateNormal);
        view->startTimerBtn_->setImage(Image::named("sleeptime_btn_start_pressed"), ControlStateHighlighted);
        view->addSubview(view->startTimerBtn_);

        // No picture is set yet; the network handlers choose it when initUI() restores the
        // setting.
        view->netIV_ = std::make_shared<ImageView>(kNetIconFrame);
        view->addSubview(view->netIV_);
        view->addSubview(makeLabel(kNetCaptionFrame, "移动网络播放提醒", 18, kTextColor));
        view->netOnIconBtn_ = makeCheckBox(kNetOnIconFrame);
        view->netOnLBtn_ = makeTextButton(kNetOnLabelFrame, "开启");
        view->netOffIconBtn_ = makeCheckBox(kNetOffIconFrame);
        view->netOffLBtn_ = makeTextButton(kNetOffLabelFrame, "关闭");
        for (auto* b : {&view->netOnIconBtn_, &view->netOnLBtn_, &view->netOffIconBtn_, &view->netOffLBtn_})
            view->addSubview(*b);
        view->addSubview(
            makeLabel(kNetNoteFrame, "开启后，使用2G/3G网络播放或下载前会先询问您", 14, kNoteColor));
        return {{view}};
    }
};

namespace {
// The name must match the one fromInterface() asks the InterfaceBuilder for.
const InterfaceRegistration kRegistration("SleepView", &SleepViewOutlets::build);
}

SleepView::SleepView(const Rect& frame) : View(frame) {}

// Falls back to calling the builder directly when the lookup gives nothing or an object of another
// type.
std::shared_ptr<SleepView> SleepView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<SleepView>(InterfaceBuilder::loadFirst("SleepView", owner));
    if (!view) view = std::dynamic_pointer_cast<SleepView>(SleepViewOutlets::build(owner).first());
    return view;
}

// The handler holds the view weakly, since the view owns the button and a strong capture would
// keep both alive for good. sharedFromThis() needs a view already owned by a shared_ptr, so this
// cannot run from the constructor.
void SleepView::wire(const std::shared_ptr<Button>& button, const char* name, void (SleepView::*action)()) {
    std::weak_ptr<SleepView> weak = std::static_pointer_cast<SleepView>(sharedFromThis());
    button->addTarget(
        weak, name,
        [weak, action](Control&, const Touch*) {
            if (auto self = weak.lock()) ((*self).*action)();
        },
        ControlEventTouchUpInside);
}

// Restoring goes through the click handlers, so it also writes each setting back: a missing one
// becomes "off", and the network switch reports its analytics event.
void SleepView::initUI() {
    titleL_->setFont(Tools::fontWithHeitiMediumSize(23));
    if (StorageTools::stringForKey("sleep_control") == "on")
        clickSleepOnBtn();
    else
        clickSleepOffBtn();
    if (StorageTools::stringForKey("over_control") == "on")
        clickOverOnBtn();
    else
        clickOverOffBtn();
    if (StorageTools::stringForKey("net_control") == "on")
        clickNetOnBtn();
    else
        clickNetOffBtn();
    // Read after the sleep switch is restored, because the off handler resets the length to 0.
    // With the switch on and 1800 stored, the 30 minute button is marked; with it off, none is.
    // time_ is left alone, and StartTimer() falls back to the store.
    const auto stored = StorageTools::valueForKey("sleep_time");
    changeTimeUI(stored ? int(stored->integerValue()) : 0);

    wire(startTimerBtn_, "StartTimer", &SleepView::StartTimer);
    std::weak_ptr<SleepView> weak = std::static_pointer_cast<SleepView>(sharedFromThis());
    for (auto& b : minuteBtns_)
        b->addTarget(
            weak, "clickMinuteBtn:",
            [weak](Control& sender, const Touch*) {
                if (auto self = weak.lock()) self->clickMinuteBtn(static_cast<Button&>(sender));
            },
            ControlEventTouchUpInside);
    wire(sleepOnIconBtn_, "clickSleepOnBtn", &SleepView::clickSleepOnBtn);
    wire(sleepOnLBtn_, "clickSleepOnBtn", &SleepView::clickSleepOnBtn);
    wire(sleepOffIconBtn_, "clickSleepOffBtn", &SleepView::clickSleepOffBtn);
    wire(sleepOffLBtn_, "clickSleepOffBtn", &SleepView::clickSleepOffBtn);
    // The network labels act like their check boxes, as the sleep labels do.
    wire(netOnIconBtn_, "clickNetOnBtn", &SleepView::clickNetOnBtn);
    wire(netOnLBtn_, "clickNetOnBtn", &SleepView::clickNetOnBtn);
    wire(netOffIconBtn_, "clickNetOffBtn", &SleepView::clickNetOffBtn);
    wire(netOffLBtn_, "clickNetOffBtn", &SleepView::clickNetOffBtn);

    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated initUI() from leaving two observers for the same
    // notification.
    center.removeObserver(this, "stopTimerUI");
    center.addObserver(std::static_pointer_cast<const void>(sharedFromThis()), "stopTimerUI", nullptr,
                       [weak](const kit::Notification&) {
                           if (auto self = weak.lock()) self->stopTimer();
                       });
    // The minute buttons stay usable even when sleep is off, since tapping one switches it on.
    controlClock(true);
}

// Sets both boxes together so that exactly one of the pair looks ticked; first means the on side.
void SleepView::check(Button& on, Button& off, bool first) {
    on.setBackgroundImage(Image::named(first ? "checkbox_selected" : "checkbox_normal"));
    off.setBackgroundImage(Image::named(first ? "checkbox_normal" : "checkbox_selected"));
}

// Choosing a length also switches sleep on. Tag 20 gives time_ = 1200, which marks the second
// button; nothing is stored as the length until StartTimer().
void SleepView::clickMinuteBtn(const Button& button) {
    clickSleepOnBtn();
    time_ = button.tag() * 60;
    changeTimeUI(time_);
}

void SleepView::clickSleepOnBtn() {
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    check(*sleepOnIconBtn_, *sleepOffIconBtn_, true);
    controlClock(true);
}

// Clears the length in time_ and in the store, so a later start needs a new choice. It also serves
// the restore and the timer notification, hence the check that a countdown is running before
// cancelling.
void SleepView::clickSleepOffBtn() {
    StorageTools::saveValueWithKey("sleep_control", Value("off"));
    check(*sleepOnIconBtn_, *sleepOffIconBtn_, false);
    time_ = 0;
    StorageTools::saveValueWithKey("sleep_time", Value(0));
    // -1 matches no length, so every button returns to its normal picture.
    changeTimeUI(-1);
    // Switching off ends a running countdown quietly: playback goes on.
    if (auto app = AppDelegate::shared(); app && app->onTime()) app->cancelTimer();
}

void SleepView::clickNetOnBtn() {
    StorageTools::saveValueWithKey("net_control", Value("on"));
    check(*netOnIconBtn_, *netOffIconBtn_, true);
    netIV_->setImage(Image::named("icon_network_on"));
    kit::Analytics::shared().event("wwanAlertSwitch", "yes");
}

void SleepView::clickNetOffBtn() {
    StorageTools::saveValueWithKey("net_control", Value("off"));
    netIV_->setImage(Image::named("icon_network_off"));
    check(*netOnIconBtn_, *netOffIconBtn_, false);
    kit::Analytics::shared().event("wwanAlertSwitch", "no");
}

// The built panel has no check boxes for this setting, so only the store changes.
void SleepView::clickOverOnBtn() {
    StorageTools::saveValueWithKey("over_control", Value("on"));
}

void SleepView::clickOverOffBtn() {
    StorageTools::saveValueWithKey("over_control", Value("off"));
}

void SleepView::stopTimer() {
    clickSleepOffBtn();
}

// Takes seconds and marks a button only on an exact match: 3600 marks the 60 minute one, while 900
// or 0 marks none. The pressed picture is set for the normal state, so the mark stays after the
// finger lifts.
void SleepView::changeTimeUI(int seconds) {
    for (std::size_t i = 0; i < minuteBtns_.size(); ++i) {
        const bool marked = seconds == kMinutes[i].minutes * 60;
        minuteBtns_[i]->setImage(Image::named(minutePicture(i, false)), ControlStateNormal);
        if (marked) minuteBtns_[i]->setImage(Image::named(minutePicture(i, true)), ControlStateNormal);
    }
}

void SleepView::controlClock(bool on) {
    for (auto& b : minuteBtns_)
        b->setUserInteractionEnabled(on);
    clockIV_->setImage(Image::named(on ? "sleeptime_bg_on" : "sleeptime_bg_off"));
}

// Needs the stored switch on and a length of at least one second; otherwise it shows a toast and
// leaves the store and the countdown untouched.
void SleepView::StartTimer() {
    auto self = sharedFromThis();
    if (StorageTools::stringForKey("sleep_control") != "on") {
        Tools::showToast("请开启睡眠设置", self);
        return;
    }
    // Zero means no length was picked since the view was made or sleep was switched off, so the
    // last stored one is used: with 1800 stored, start works without a new tap.
    if (time_ == 0) {
        const auto stored = StorageTools::valueForKey("sleep_time");
        const std::int64_t seconds = stored ? stored->integerValue() : 0;
        if (seconds < 1) {
            Tools::showToast("请选择睡眠时间", self);
            return;
        }
        // The stored value is 64-bit and time_ is an int, so 3000000000 is capped at 2147483647
        // instead of being narrowed to a wrong length.
        time_ = int(std::min<std::int64_t>(seconds, INT32_MAX));
    }
    // Stored before the countdown starts, as startTimer() is not handed the length.
    StorageTools::saveValueWithKey("sleep_time", Value(time_));
    if (auto app = AppDelegate::shared()) {
        // Elapsed time goes back to 0 before the start, so pressing start again does not carry
        // over the earlier count.
        app->setCurrentTime(0);
        app->startTimer();
    }
    Tools::showToast("保存成功", self);
    kit::Analytics::shared().event("sleepTimerUse");
}

} // namespace qelu
