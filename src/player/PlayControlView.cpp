/*
 * Builds the player's control bar and keeps its volume slider, mute button and time labels in step
 * with the music player and the playing MV. The outlets struct creates the views, and initUI()
 * must then run once the bar is held by a shared pointer, to wire the handlers. Play and add taps
 * only go to the delegate, while volume gestures also set the player's volume. System volume
 * notifications come back the other way and move the slider, whose value picks the mute button's
 * picture.
 */
#include "src/player/PlayControlView.h"

#include "src/player/PlayListManager.h"
#include "src/player/VolumeLook.h"
#include "src/protocol/Tools.h"

#include "kit/base/Text.h"
#include "kit/media/MusicPlayer.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qelu {

using namespace kit::ui;

namespace {
// The bar: play and add at the left, the mute button and volume at the right, the times under
// them at the two ends of the progress bar the page lays over it (at y 74 of the bar).
const Rect kFrame{0, 0, 1024, 120};
const Rect kPlayFrame{24, 12, 52, 52};
const Rect kLikeFrame{90, 12, 52, 52};
const Rect kVoiceButtonFrame{796, 14, 48, 48};
// Centred on the same line as the buttons: 31.5 plus half of 13 is 38, as is 14 plus half of 48
// for the mute button and 12 plus half of 52 for play.
const Rect kVoiceSliderFrame{852, 31.5, 150, 13};
// The two time labels mirror each other: this one ends at 120 and the other starts at 904, which
// is 1024 less 120. Their alignments turn both texts towards the middle.
const Rect kCurrentTimeFrame{16, 73, 104, 22};
const Rect kTotalTimeFrame{904, 73, 104, 22};
const Color kBarColor{0.08, 0.07, 0.06, 0.85};

std::shared_ptr<Button> makeButton(const Rect& frame) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    return button;
}

std::shared_ptr<Label> makeTimeLabel(const Rect& frame, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame);
    label->setTextAlignment(alignment);
    label->setText("00:00:00");
    return label;
}

void setBackgrounds(Button& button, const char* normal, const char* pressed) {
    button.setBackgroundImage(Image::named(normal), ControlStateNormal);
    button.setBackgroundImage(Image::named(pressed), ControlStateHighlighted);
}

// Drops the fraction, so 59.9 gives 59. NaN, infinity and negative times give 0; the check comes
// first because converting a non-finite double to an integer is undefined.
std::int64_t wholeSeconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

kit::MusicPlayer& musicPlayer() {
    return kit::MusicPlayer::applicationMusicPlayer();
}
} // namespace

// Stands in for an interface file: it creates the bar, fills its outlet fields and returns it as
// the first object. Handlers and the volume range are left to initUI().
struct PlayControlViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto bar = std::make_shared<PlayControlView>(kFrame);
        bar->setBackgroundColor(kBarColor);
        bar->playBtn_ = makeButton(kPlayFrame);
        setBackgrounds(*bar->playBtn_, "casual_btn_play_normal", "casual_btn_play_pressed");
        bar->likeBtn_ = makeButton(kLikeFrame);
        setBackgrounds(*bar->likeBtn_, "casual_btn_add_normal", "casual_btn_add_pressed");
        // Shares the mute button's frame and starts hidden; the volume picture is drawn as the
        // button's own background.
        bar->voiceIcon_ = std::make_shared<ImageView>(kVoiceButtonFrame);
        bar->voiceIcon_->setHidden(true);
        bar->voiceBtn_ = makeButton(kVoiceButtonFrame);
        bar->voiceSlider_ = std::make_shared<Slider>(kVoiceSliderFrame);
        bar->currentTime_ = makeTimeLabel(kCurrentTimeFrame, TextAlignment::Right);
        bar->totalTime_ = makeTimeLabel(kTotalTimeFrame, TextAlignment::Left);
        for (const std::shared_ptr<View>& v :
             {std::shared_ptr<View>(bar->playBtn_), std::shared_ptr<View>(bar->likeBtn_),
              std::shared_ptr<View>(bar->voiceIcon_), std::shared_ptr<View>(bar->voiceBtn_),
              std::shared_ptr<View>(bar->voiceSlider_), std::shared_ptr<View>(bar->currentTime_),
              std::shared_ptr<View>(bar->totalTime_)})
            bar->addSubview(v);
        return {{bar}};
    }
};

namespace {
// Runs during static initialization, so the builder is registered under the nib name before a page
// asks for the bar.
const InterfaceRegistration kRegistration(PlayControlView::kNibName, &PlayControlViewOutlets::build);
} // namespace

PlayControlView::PlayControlView(const Rect& frame) : View(frame) {}

PlayControlView::~PlayControlView() {
    // No volume change may reach a view that is gone.
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

std::shared_ptr<PlayControlView> PlayControlView::fromInterface(const std::shared_ptr<Responder>& owner) {
    // The cast gives null when nothing was loaded or the first object is of another class; the bar
    // is then built directly.
    auto view = std::dynamic_pointer_cast<PlayControlView>(InterfaceBuilder::loadFirst(kNibName, owner));
    if (!view)
        view = std::dynamic_pointer_cast<PlayControlView>(PlayControlViewOutlets::build(owner).first());
    return view;
}

// Works only once a shared pointer owns the view, so neither the constructor nor the destructor
// may call it.
std::shared_ptr<PlayControlView> PlayControlView::self() {
    return std::static_pointer_cast<PlayControlView>(sharedFromThis());
}

// ---- Setting up

void PlayControlView::initUI() {
    // Until the first mute there is no remembered volume, so unmuting a player that began at zero
    // uses this one.
    currentVoice_ = kDefaultVoice;
    currentTime_->setTextColor(Color::rgb255(255, 90, 0));
    totalTime_->setTextColor(Color::rgb255(188, 188, 188));
    currentTime_->setFont(Tools::fontWithHeitiMediumSize(15));
    totalTime_->setFont(Tools::fontWithHeitiMediumSize(15));

    // The handlers hold the bar weakly: it owns the controls that store them, and a strong pointer
    // would keep it alive for good.
    std::weak_ptr<PlayControlView> weak = self();
    auto wire = [&](const std::shared_ptr<Control>& control, const char* name, void (PlayControlView::*fn)(),
                    unsigned events) {
        control->addTarget(
            weak, name,
            [weak, fn](Control&, const Touch*) {
                if (auto v = weak.lock()) ((*v).*fn)();
            },
            events);
    };
    // The bar does not switch its own picture on a tap; that takes a call to playButtonWithPlay()
    // or playButtonWithPause().
    playBtn_->addTarget(
        weak, "clickPlayBtn",
        [weak](Control&, const Touch*) {
            auto v = weak.lock();
            if (auto d = v ? v->delegate_.lock() : nullptr) d->clickPlayBtnINPlayControlView();
        },
        ControlEventTouchUpInside);
    likeBtn_->addTarget(
        weak, "clickLikeBtn",
        [weak](Control&, const Touch*) {
            auto v = weak.lock();
            if (auto d = v ? v->delegate_.lock() : nullptr) d->clickLikeBtnINPlayControlView();
        },
        ControlEventTouchUpInside);
    addTapRecognizer();
    wire(voiceSlider_, "dragVoiceSlider:", &PlayControlView::dragVoiceSlider, ControlEventValueChanged);
    // A finger may slide off the slider before it lifts, so both kinds of release end the change.
    wire(voiceSlider_, "voiceChangeEnd", &PlayControlView::voiceChangeEnd,
         ControlEventTouchUpInside | ControlEventTouchUpOutside);
    voiceSlider_->setValue(musicPlayer().volume());
    initVoiceUI();

    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing the earlier registration first keeps a repeated initUI() from leaving two
    // observers.
    center.removeObserver(static_cast<const void*>(this), kit::SystemVolumeDidChangeNotification);
    center.addObserver(weak, kit::SystemVolumeDidChangeNotification, nullptr,
                       [weak](const kit::Notification& n) {
                           if (auto v = weak.lock()) v->volumeChanged(n);
                       });
}

void PlayControlView::initVoiceUI() {
    setVolumeSliderPictures(*voiceSlider_);
    voiceSlider_->setBackgroundColor(Color::clear());
    voiceSlider_->setMinimumValue(0);
    voiceSlider_->setMaximumValue(1);
    voiceSlider_->continuous = true;
    voiceSlider_->setValue(musicPlayer().volume());
    updateVolumeView();
    std::weak_ptr<PlayControlView> weak = self();
    voiceBtn_->addTarget(
        weak, "clickVoice",
        [weak](Control&, const Touch*) {
            if (auto v = weak.lock()) v->clickVoice();
        },
        ControlEventTouchUpInside);
    // At zero volume the bar starts out muted, so the first press on the button brings sound back.
    isSilcent_ = musicPlayer().volume() == 0.0f;
}

void PlayControlView::addTapRecognizer() {
    auto tap = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<PlayControlView> weak = self();
    tap->addTarget(weak, "tapSlider:", [weak](GestureRecognizer& r) {
        auto v = weak.lock();
        if (!v || r.state() != GestureState::Ended) return;
        // The position is taken in the slider's own coordinates, since tapSlider() divides it by
        // the slider's width.
        v->tapSlider(r.locationInView(v->voiceSlider_.get()).x);
    });
    voiceSlider_->addGestureRecognizer(tap);
}

// ---- The play button and the times

void PlayControlView::playButtonWithPlay() {
    setBackgrounds(*playBtn_, "casual_btn_play_normal", "casual_btn_play_pressed");
}

void PlayControlView::playButtonWithPause() {
    setBackgrounds(*playBtn_, "casual_btn_suspend_normal", "casual_btn_suspend_pressed");
}

void PlayControlView::onPlaybackTimeChange(double seconds) {
    currentTime_->setText(Tools::formatTime(wholeSeconds(seconds)));
    auto video = PlayListManager::sharedInstance()->playingVideo();
    // The duration is in milliseconds: 245300 shows as 245 seconds. It is looked up on each call,
    // so the total follows a change of MV, and it is 0 without a playing MV or a duration.
    const int duration = video && video->duration ? kit::text::intValue(*video->duration) : 0;
    totalTime_->setText(Tools::formatTime(duration > 0 ? duration / 1000 : 0));
}

// ---- Volume

void PlayControlView::dragVoiceSlider() {
    // The delegate hears of the change before the volume is set; false means that the finger is
    // still down.
    if (auto d = delegate_.lock()) d->onVoiceChangedIsEnd(false);
    musicPlayer().setVolume(float(voiceSlider_->value()));
    updateVolumeView();
}

void PlayControlView::voiceChangeEnd() {
    if (auto d = delegate_.lock()) d->onVoiceChangedIsEnd(true);
}

void PlayControlView::tapSlider(double x) {
    const double width = voiceSlider_->bounds().width();
    // No width means no layout yet, and dividing by it would give no usable share.
    if (!(width > 0)) return;
    // A tap on the slider's edge may land a little outside its track.
    musicPlayer().setVolume(float(std::clamp(x / width, 0.0, 1.0)));
    updateVolumeView();
    // A tap reports only this end, with no change in progress before it.
    voiceChangeEnd();
}

void PlayControlView::volumeChanged(const kit::Notification& notification) {
    // The first recognizer comes off here and a new tap recognizer goes on at the end, so their
    // number does not grow with each notification.
    if (!voiceSlider_->gestureRecognizers().empty())
        voiceSlider_->removeGestureRecognizer(voiceSlider_->gestureRecognizers().front().get());
    const kit::Value* v = kit::find(notification.userInfo, kit::AudioVolumeNotificationParameter);
    // Only the slider is set, not the player, so handling a volume change does not cause another.
    // Without a number in the notification the slider stays where it is.
    if (v && v->isNumber()) voiceSlider_->setValue(v->doubleValue());
    updateVolumeView();
    addTapRecognizer();
}

void PlayControlView::updateVolumeView() {
    // The picture follows the slider, not the player's volume, which is why clickVoice() and
    // volumeChanged() set the slider before they call this.
    voiceBtn_->setBackgroundImage(Image::named(volumeIconName(float(voiceSlider_->value()))),
                                  ControlStateNormal);
}

void PlayControlView::clickVoice() {
    if (isSilcent_) {
        isSilcent_ = false;
        // Muting with the slider already at 0 remembers 0, and restoring that would leave the
        // player silent.
        if (currentVoice_ == 0.0f) currentVoice_ = kDefaultVoice;
        voiceSlider_->setValue(currentVoice_);
        musicPlayer().setVolume(float(voiceSlider_->value()));
    } else {
        isSilcent_ = true;
        // Remembered before the slider goes to 0: muting at 0.4 stores 0.4, and the next press
        // puts both slider and player back to 0.4.
        currentVoice_ = float(voiceSlider_->value());
        musicPlayer().setVolume(0.0f);
        voiceSlider_->setValue(0);
    }
    updateVolumeView();
}

} // namespace qelu
