/*
 * Builds the control bar of the MV screen and ties it to the playback engine. Touches go to the
 * shared engine, the queue or the song-list store, and popups, loading views and exit are asked of
 * a weakly held delegate. The engine answers through the callbacks near the end, which repaint the
 * buttons, times and progress bar. An MV's end can show up as a time report near its length or as
 * a finish notice, and one shared flag lets a single one of them move the queue on. The panel has
 * to come from make(), and viewDidLoad() must run before there is a progress bar or any reaction
 * to volume notices.
 */
#include "src/player/VideoPlayerBottomPanel.h"

#include "src/account/AccountLogicView.h"

#include "src/player/CustomSlider.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayMode.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerPanelDelegate.h"
#include "src/player/VideoSource.h"
#include "src/player/VolumeLook.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MusicPlayer.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {
// The bar is placed by these fixed sizes: make() puts its top at 768 - kHeight, so its lower edge
// meets the bottom of the screen.
constexpr double kScreenWidth = 1024;
constexpr double kScreenHeight = 768;

// The bar: the times above the two ends of the progress bar, a row of buttons under it.
const Rect kProgressFrame{-2, 36, 1030, 10};
constexpr double kButtonY = 58;
constexpr double kButtonSide = 48;
const Rect kCurrentTimeFrame{16, 14, 96, 20};
const Rect kTotalTimeFrame{912, 14, 96, 20};
// Neighbours in a group are 56 apart, the 48 of a button plus a gap of 8: 130, 186, 242, 298, and
// likewise 460 and 516.
constexpr double kPlayModeX = 130, kQualityX = 186, kMoodX = 242, kFavoriteX = 298;
constexpr double kPlayX = 460, kNextX = 516;
constexpr double kMuteX = 740;
// The slider is centred on the button row: 75.5 + 13 / 2 = 82, and 58 + 48 / 2 = 82.
// styleVolumeSlider() later replaces the height but keeps the top edge.
const Rect kVolumeFrame{796, 75.5, 104, 13};

// Changes the look for the normal and highlighted states and nothing else, so a button keeps its
// handler, its tag and its enabled flag when its picture is swapped.
void setPictures(Button& button, const std::string& normal, const std::string& pressed) {
    button.setImage(Image::named(normal), ControlStateNormal);
    button.setImage(Image::named(pressed), ControlStateHighlighted);
}

std::shared_ptr<Button> makeButton(double x, const std::string& normal, const std::string& pressed) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({x, kButtonY, kButtonSide, kButtonSide});
    setPictures(*button, normal, pressed);
    return button;
}

std::shared_ptr<Label> makeTimeLabel(const Rect& frame, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::rgb255(232, 227, 211));
    label->setTextAlignment(alignment);
    label->setText("00:00:00");
    return label;
}

// The volume is read from the application music player, not from the movie player. The panel
// stores no level of its own, so the mute picture follows what this returns at that moment.
float musicVolume() {
    return kit::MusicPlayer::applicationMusicPlayer().volume();
}

void setMusicVolume(float volume) {
    kit::MusicPlayer::applicationMusicPlayer().setVolume(volume);
}
} // namespace

// Sets the background alone. The buttons, labels and volume slider are still null after this,
// because make() creates them once a shared_ptr owns the panel.
VideoPlayerBottomPanel::VideoPlayerBottomPanel(const Rect& frame) : View(frame) {
    setBackgroundColor(Color(0.08, 0.07, 0.06, 0.85));
}

// Observers are removed by the panel's address, the same key viewDidLoad() and viewDidUnload()
// use, so none stays registered under an address that another object may take over.
VideoPlayerBottomPanel::~VideoPlayerBottomPanel() {
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// A factory instead of constructor work, because the handlers need a weak_ptr to the panel and
// that exists only after a shared_ptr owns it.
std::shared_ptr<VideoPlayerBottomPanel> VideoPlayerBottomPanel::make() {
    auto panel =
        std::make_shared<VideoPlayerBottomPanel>(Rect(0, kScreenHeight - kHeight, kScreenWidth, kHeight));
    auto& p = *panel;
    p.playModeButton_ =
        makeButton(kPlayModeX, "movie_btn_order_listcycle_normal", "movie_btn_order_listcycle_pressed");
    p.qualityButton_ = makeButton(kQualityX, "movie_btn_clarity_hd_normal", "movie_btn_clarity_hd_pressed");
    p.moodButton_ = makeButton(kMoodX, "movie_btn_tag_normal", "movie_btn_tag_pressed");
    p.favoriteButton_ = makeButton(kFavoriteX, "movie_btn_favorite_normal", "movie_btn_favorite_pressed");
    p.playButton_ = makeButton(kPlayX, "movie_btn_play_normal", "movie_btn_play_pressed");
    p.nextButton_ = makeButton(kNextX, "movie_btn_next_normal", "movie_btn_next_pressed");
    p.muteButton_ = Button::buttonWithType(ButtonType::Custom);
    p.muteButton_->setFrame({kMuteX, kButtonY, kButtonSide, kButtonSide});
    p.muteButton_->setImage(Image::named("movie_icon_volume_middle"), ControlStateNormal);
    p.currentTimeLabel_ = makeTimeLabel(kCurrentTimeFrame, TextAlignment::Left);
    p.totalTimeLabel_ = makeTimeLabel(kTotalTimeFrame, TextAlignment::Right);
    p.volumeSlider_ = std::make_shared<Slider>(kVolumeFrame);
    for (const auto& b : {p.playModeButton_, p.qualityButton_, p.moodButton_, p.favoriteButton_,
                          p.playButton_, p.nextButton_, p.muteButton_})
        p.addSubview(b);
    p.addSubview(p.currentTimeLabel_);
    p.addSubview(p.totalTimeLabel_);
    p.addSubview(p.volumeSlider_);

    // The panel owns the buttons and the buttons own their handlers, so a strong pointer captured
    // here would form a cycle and the panel would never be freed.
    std::weak_ptr<VideoPlayerBottomPanel> weak = panel;
    // Turns a parameterless member function into a control handler. The member pointer is captured
    // by value, since the lambda outlives this call.
    auto wire = [&](const std::shared_ptr<Control>& control, const char* name,
                    void (VideoPlayerBottomPanel::*fn)(), unsigned events) {
        control->addTarget(
            panel, name,
            [weak, fn](Control&, const Touch*) {
                if (auto self = weak.lock()) ((*self).*fn)();
            },
            events);
    };
    const unsigned up = ControlEventTouchUpInside;
    wire(p.playButton_, "playButtonPressed:", &VideoPlayerBottomPanel::playButtonPressed, up);
    wire(p.nextButton_, "nextButtonPressed:", &VideoPlayerBottomPanel::nextButtonPressed, up);
    wire(p.playModeButton_, "playModeButtonPressed:", &VideoPlayerBottomPanel::playModeButtonPressed, up);
    wire(p.qualityButton_, "qualityButtonPressed:", &VideoPlayerBottomPanel::qualityButtonPressed, up);
    wire(p.moodButton_, "moodButtonPressed:", &VideoPlayerBottomPanel::moodButtonPressed, up);
    wire(p.favoriteButton_, "favoriteButtonPressed:", &VideoPlayerBottomPanel::favoriteButtonPressed, up);
    wire(p.muteButton_, "muteButtonPressed:", &VideoPlayerBottomPanel::muteButtonPressed, up);
    wire(p.volumeSlider_, "volumeSliderValueChanged:", &VideoPlayerBottomPanel::volumeSliderValueChanged,
         ControlEventValueChanged);
    return panel;
}

// ---- Setting up

void VideoPlayerBottomPanel::viewDidLoad() {
    // Requires a panel already owned by a shared_ptr. The progress bar is made before
    // updatePlayerUI() so that its value and cache are reset along with the labels.
    std::weak_ptr<VideoPlayerBottomPanel> weak =
        std::static_pointer_cast<VideoPlayerBottomPanel>(sharedFromThis());
    auto& center = kit::NotificationCenter::defaultCenter();
    // Clearing first keeps a second viewDidLoad() from registering the same observers twice and
    // handling a notice twice.
    center.removeObserver(static_cast<const void*>(this));
    center.addObserver(weak, kit::SystemVolumeDidChangeNotification, nullptr,
                       [weak](const kit::Notification& n) {
                           auto self = weak.lock();
                           if (!self) return;
                           // The slider takes the level carried by the notice and stays put if
                           // that is missing or not a number. The mute picture is refreshed either
                           // way, from the music player's own level.
                           const kit::Value* v = kit::find(n.userInfo, kit::AudioVolumeNotificationParameter);
                           if (v && (v->isDouble() || v->isInt()))
                               self->volumeSlider_->setValue(v->doubleValue());
                           self->updateMuteButton();
                       });
    // The total count can change whether the playing item is the last one, so the Next button's
    // look is decided again.
    center.addObserver(weak, PlayListManager::kTotalcountFetchedNotification, nullptr,
                       [weak](const kit::Notification&) {
                           if (auto self = weak.lock()) self->checkLast();
                       });
    makeProgressSlider();
    styleVolumeSlider();
    updateQualityButton();
    updatePlayModeButton();
    updatePlayerUI();
    updateMuteButton();
}

void VideoPlayerBottomPanel::viewDidUnload() {
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

void VideoPlayerBottomPanel::makeProgressSlider() {
    // The bar survives a repeated viewDidLoad(); making another would stack a second slider with
    // its own handlers over the first.
    if (progressSlider_) return;
    progressSlider_ = std::make_shared<CustomSlider>(kProgressFrame);
    progressSlider_->setShowCache(true);
    progressSlider_->setCacheValue(0);
    addSubview(progressSlider_);

    std::weak_ptr<VideoPlayerBottomPanel> weak =
        std::static_pointer_cast<VideoPlayerBottomPanel>(sharedFromThis());
    // While the finger is down the engine holds its time reports, so the thumb follows the
    // finger and the labels hold.
    progressSlider_->addTarget(
        weak, "progressDraggedInside:",
        [weak](Control&, const Touch*) {
            auto self = weak.lock();
            if (!self) return;
            // Drag events arrive repeatedly, but this just sets a flag, so calling it again does
            // no harm.
            VideoPlayer::sharedInstance()->beginSeek();
            if (auto d = self->delegate_.lock()) {
                // Closing a popup re-arms the hide; the drag then drops it again.
                d->resetFloatView();
                d->cancelHideControlPanel();
            }
        },
        ControlEventTouchDragInside);
    progressSlider_->addTarget(
        weak, "progressDraggedOutside:",
        [weak](Control&, const Touch*) {
            auto self = weak.lock();
            if (!self) return;
            VideoPlayer::sharedInstance()->beginSeek();
            if (auto d = self->delegate_.lock()) d->cancelHideControlPanel();
        },
        ControlEventTouchDragOutside);
    // Sent once, when the finger lifts.
    progressSlider_->addTarget(
        weak, "progressValueChanged:",
        [weak](Control& control, const Touch*) {
            auto self = weak.lock();
            if (!self) return;
            // The slider runs from 0 to 1 as a share of the length: 0.25 of a 240-second MV seeks
            // to 60. With an unknown length the product is 0, so the seek goes to the start.
            const double value = static_cast<Slider&>(control).value();
            auto engine = VideoPlayer::sharedInstance();
            engine->seekTo(videoDuration() * value);
            // The engine ends the seek itself once the new position is buffered; with no movie
            // player to seek it would never hear of it, and time reports would stay held.
            if (!engine->player()) engine->endSeek();
            if (auto d = self->delegate_.lock()) d->autoHideControlPanel();
        },
        ControlEventValueChanged);
}

// Finishes what make() left plain. The tap recogniser is added here because its weak pointer comes
// from sharedFromThis(), which needs an owned panel.
void VideoPlayerBottomPanel::styleVolumeSlider() {
    const Rect f = volumeSlider_->frame();
    volumeSlider_->setFrame({f.x(), f.y(), f.width(), kVolumeSliderHeight});
    setVolumeSliderPictures(*volumeSlider_);
    addVolumeTap();
}

void VideoPlayerBottomPanel::addVolumeTap() {
    // The slider holds one tap recogniser at a time; a leftover one would set the volume a second
    // time for the same tap.
    if (volumeTap_) volumeSlider_->removeGestureRecognizer(volumeTap_.get());
    volumeTap_ = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<VideoPlayerBottomPanel> weak =
        std::static_pointer_cast<VideoPlayerBottomPanel>(sharedFromThis());
    // Acts when the tap has ended and ignores other states. The position is taken in the slider's
    // own coordinates, so 0 is its left edge whatever its place in the bar.
    volumeTap_->addTarget(weak, "volumeSliderTapped:", [weak](GestureRecognizer& r) {
        auto self = weak.lock();
        if (!self || r.state() != GestureState::Ended) return;
        self->volumeSliderTapped(r.locationInView(self->volumeSlider_.get()).x);
    });
    volumeSlider_->addGestureRecognizer(volumeTap_);
}

// ---- Displays

double VideoPlayerBottomPanel::videoDuration() {
    // The MV's duration is text in milliseconds, so "240000" becomes 240 seconds. A missing MV or
    // duration counts as 0 and falls through to the stream's length.
    auto video = PlayListManager::sharedInstance()->playingVideo();
    double d = video && video->duration ? kit::text::doubleValue(*video->duration) * 0.001 : 0;
    if (std::isfinite(d) && d > 0) return d;
    // Without a stated length, the stream's own once the movie player knows it.
    auto engine = kit::shared<VideoPlayer>();
    if (auto player = engine->player()) {
        // The movie player's figure gets the same test, so NaN, infinity, zero and negatives never
        // leave this method. A result of 0 means the length is unknown, and callers rely on that.
        d = player->duration();
        if (std::isfinite(d) && d > 0) return d;
    }
    return 0;
}

double VideoPlayerBottomPanel::fraction(double seconds, double duration) {
    // Written as !(duration > 0) so that NaN is refused along with zero and negatives, before the
    // division. For example 60 of 240 gives 0.25, and 250 of 240 is held at 1.
    if (!(duration > 0) || !std::isfinite(duration) || !std::isfinite(seconds)) return 0;
    return std::clamp(seconds / duration, 0.0, 1.0);
}

// Puts the bar back to the start of an MV without asking the engine for its position; the next
// time report fills in the real values.
void VideoPlayerBottomPanel::updatePlayerUI() {
    totalTimeLabel_->setText(Tools::formatTime(Tools::wholeSeconds(videoDuration())));
    currentTimeLabel_->setText("00:00:00");
    if (progressSlider_) {
        progressSlider_->setValue(0);
        progressSlider_->setCacheValue(0);
    }
    checkLast();
    volumeSlider_->setValue(musicVolume());
    setPictures(*moodButton_, "movie_btn_tag_normal", "movie_btn_tag_pressed");
    moodButton_->setUserInteractionEnabled(true);
}

// Changes the pictures alone; the button still takes touches, which is why its handler asks the
// queue again. Under repeat all the last item keeps the normal look.
void VideoPlayerBottomPanel::checkLast() {
    auto queue = PlayListManager::sharedInstance();
    if (queue->isLast() && queue->playMode() != PlayModeRepeatAll)
        setPictures(*nextButton_, "movie_btn_next_disable", "movie_btn_next_disable");
    else
        setPictures(*nextButton_, "movie_btn_next_normal", "movie_btn_next_pressed");
}

std::string VideoPlayerBottomPanel::currentQuality() {
    // Start-up stores "vga" when nothing is set; the engine reads a missing value the same way.
    const std::string stored = StorageTools::stringForKey("user_select_quality").value_or("vga");
    // The stored choice is left as it is; this works out what to show. With "wvga" stored and
    // streams for "vga" and "qvga" alone, the result is "vga".
    auto engine = VideoPlayer::sharedInstance();
    return engine->hasQuality(stored) ? stored : VideoPlayer::availableQuality(stored);
}

void VideoPlayerBottomPanel::updateQualityButton() {
    qualityButton_->setHighlighted(false);
    // Offline the button is just disabled and keeps its last picture. It must be enabled again
    // below, as the source can differ the next time this runs.
    if (PlayListManager::sharedInstance()->videoSource() == VideoSourceOffline) {
        qualityButton_->setEnabled(false);
        return;
    }
    qualityButton_->setEnabled(true);
    const std::string quality = currentQuality();
    // The picture names have their own scale: "wvga", the highest quality, uses "sd", "vga" uses
    // "hd", and anything else, "qvga" included, uses "smooth".
    const std::string look = quality == "wvga" ? "sd" : quality == "vga" ? "hd" : "smooth";
    setPictures(*qualityButton_, "movie_btn_clarity_" + look + "_normal",
                "movie_btn_clarity_" + look + "_pressed");
}

void VideoPlayerBottomPanel::updatePlayModeButton() {
    playModeButton_->setHighlighted(false);
    const char* look = "listcycle";
    switch (PlayListManager::sharedInstance()->playMode()) {
    case PlayModeRepeatAll:
        look = "round";
        setPictures(*nextButton_, "movie_btn_next_normal", "movie_btn_next_pressed");
        break;
    case PlayModeRepeatOne:
        look = "roundone";
        break;
    case PlayModeRandom:
        look = "random";
        break;
    // A mode outside the three cases keeps the "listcycle" look chosen above.
    default:
        break;
    }
    setPictures(*playModeButton_, std::string("movie_btn_order_") + look + "_normal",
                std::string("movie_btn_order_") + look + "_pressed");
    // Must follow a mode change, because the mode decides whether Next is dimmed on the last item.
    checkLast();
}

// Reads the current level, so it has to be called after the volume is set, not before.
void VideoPlayerBottomPanel::updateMuteButton() {
    muteButton_->setImage(Image::named(volumeIconName(musicVolume())), ControlStateNormal);
}

// The tag remembers the state between presses: the first press finds 0, stores 1 and lights the
// button; the second finds 1, stores 0 and clears it.
void VideoPlayerBottomPanel::toggleHighlight(const std::shared_ptr<Button>& button) {
    const bool gain = button->tag() == 0;
    button->setTag(gain ? 1 : 0);
    // The control clears its own highlight when the touch ends; ours comes after that.
    std::weak_ptr<Button> weak = button;
    kit::RunLoop::main().post([weak, gain] {
        if (auto b = weak.lock()) b->setHighlighted(gain);
    });
}

void VideoPlayerBottomPanel::showToast(const std::string& text) {
    // The toast needs the delegate's view to sit on, so without a delegate the message is dropped.
    if (auto d = delegate_.lock()) Tools::showToast(text, d->panelHostView());
}

// ---- Buttons

void VideoPlayerBottomPanel::playButtonPressed() {
    // One call serves both looks of the button, since play() pauses a playing MV and resumes a
    // paused one. The picture is left alone here and changes when the engine reports its new
    // state.
    VideoPlayer::sharedInstance()->play();
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
}

void VideoPlayerBottomPanel::nextButtonPressed() {
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
    auto queue = PlayListManager::sharedInstance();
    if (queue->isLast()) return;
    // The engine is stopped while the queue still points at the MV being left. Moving the queue
    // first would leave the old MV running against the new item.
    VideoPlayer::sharedInstance()->stop();
    // Without a next item loaded the same MV starts again.
    queue->nextPlayItem();
    VideoPlayer::sharedInstance()->play();
}

void VideoPlayerBottomPanel::playModeButtonPressed() {
    toggleHighlight(playModeButton_);
    // The button's x goes along so the popup can be placed by the button that opened it.
    if (auto d = delegate_.lock()) d->showPlayModeView(playModeButton_->frame().x());
}

void VideoPlayerBottomPanel::qualityButtonPressed() {
    // Tested before the highlight is toggled, so a refused press does not leave the button lit
    // with no popup open.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    toggleHighlight(qualityButton_);
    if (auto d = delegate_.lock()) d->showQualityView(qualityButton_->frame().x());
}

void VideoPlayerBottomPanel::moodButtonPressed() {
    toggleHighlight(moodButton_);
    SongListManager::sharedInstance()->doGetMoodTags();
    if (auto d = delegate_.lock()) d->showMoodSelectView();
}

// Works through the conditions in order: network, login, then the number of song lists. None asks
// for the lists, one takes the MV directly, and more let the user choose.
void VideoPlayerBottomPanel::favoriteButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    auto d = delegate_.lock();
    auto store = SongListManager::sharedInstance();
    if (!Tools::isLogined()) {
        // Casting a null delegate gives null as well, so this one test also covers the uses of d
        // below it.
        auto host = std::dynamic_pointer_cast<ViewController>(d);
        if (!host) return;
        AccountLogicView::sharedInstance()->initAccountLogicViewWithController(host, AccountLogicView::kTypeLogin);
        d->resetFloatView();
        // The screen pauses the MV for the sheet and ignores touches until it closes.
        d->clickCollect();
        return;
    }
    const std::size_t lists = store->songlists().size();
    if (lists == 0) {
        // This press adds nothing; it starts fetching the lists and says so, and the MV can be
        // added by a later press once they are there.
        store->doGetAllSongList();
        showToast(kFetchingSongListsToast);
    } else if (lists == 1) {
        auto video = PlayListManager::sharedInstance()->playingVideo();
        // With a single list there is nothing to choose. The step is skipped when no MV is playing
        // or the MV has no id.
        if (video && video->flvid) store->doAddSongToDefaultSongList(*video->flvid);
        if (d) d->resetFloatView();
    } else {
        // Lit in this branch alone, because it is the one that opens a list to choose from.
        toggleHighlight(favoriteButton_);
        if (d) d->showSongListView();
    }
}

void VideoPlayerBottomPanel::muteButtonPressed() {
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
    auto engine = VideoPlayer::sharedInstance();
    const float volume = musicVolume();
    // An exact comparison works because muting writes exactly 0. From 0.6 the first press stores
    // 0.6 and sets 0, and the next finds 0 and restores 0.6.
    if (volume != 0.0f) {
        engine->setLastVolume(volume);
        setMusicVolume(0.0f);
    } else {
        // If the level reached 0 by the slider, nothing was stored at that point, so this brings
        // back the level of the last mute, or the engine's starting 0.2.
        setMusicVolume(engine->lastVolume());
    }
    updateMuteButton();
}

void VideoPlayerBottomPanel::volumeSliderValueChanged() {
    // A fresh tap recogniser after each drag, so the drag's end never reads as a tap.
    volumeSlider_->removeGestureRecognizer(volumeTap_.get());
    setMusicVolume(float(volumeSlider_->value()));
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
    // Already taken off the slider above, so it is dropped here to keep addVolumeTap() from
    // removing it again.
    volumeTap_.reset();
    addVolumeTap();
}

// The tap's share of the width becomes the volume: 26 on a width of 104 sets 0.25.
void VideoPlayerBottomPanel::volumeSliderTapped(double x) {
    const double width = volumeSlider_->bounds().width();
    // A slider without a width has no meaningful position, and the division below would give
    // infinity or NaN.
    if (!(width > 0)) return;
    // A tap just past either end of the slider still lands inside the volume's range.
    setMusicVolume(float(std::clamp(x / width, 0.0, 1.0)));
    updateMuteButton();
}

// ---- The end of an MV

void VideoPlayerBottomPanel::checkEndOfVideo(double seconds) {
    // Runs on each time report and treats the last kEndMargin seconds as the end, so the step can
    // come before the finish notice. Several reports may fall inside that margin, hence the armed
    // flag.
    const double duration = videoDuration();
    // An unknown length is no end: the finish notice ends such an MV.
    if (!endRuleArmed_ || duration <= 0 || !std::isfinite(seconds) || duration - seconds > kEndMargin) return;
    // Cleared before the engine is touched, because play() can call back into this panel and arm
    // the rule for the next MV. Clearing it afterwards would undo that.
    endRuleArmed_ = false;
    if (PlayListManager::sharedInstance()->playMode() == PlayModeRepeatOne) {
        // The same MV again is a new pass with its own end.
        endRuleArmed_ = true;
        // repeat() leaves the engine's state as it is, so no state callback arms the rule for the
        // new pass; that is why it is set by hand just before.
        VideoPlayer::sharedInstance()->repeat();
        return;
    }
    stepToNext();
}

// Shared by both ways an MV can end. The old MV is closed first, then the queue decides: an item
// to play starts a new lookup, none leaves the screen.
void VideoPlayerBottomPanel::stepToNext() {
    VideoPlayer::sharedInstance()->stop();
    if (PlayListManager::sharedInstance()->nextPlayItem()) {
        VideoPlayer::sharedInstance()->play();
    } else if (auto d = delegate_.lock()) {
        d->exit();
    }
}

void VideoPlayerBottomPanel::onPlaybackDidFinish() {
    // A stream that ended before its stated length: the engine is idle now, so repeat one
    // looks the MV up again instead of rewinding a movie player that is gone.
    if (!endRuleArmed_) return;
    // A notice that follows a step already taken by the time rule was turned away above. From here
    // this notice owns the end.
    endRuleArmed_ = false;
    if (PlayListManager::sharedInstance()->playMode() == PlayModeRepeatOne) {
        // An idle engine starts afresh on play(), and its state callbacks arm the rule again, so
        // nothing is armed here as it is for repeat().
        VideoPlayer::sharedInstance()->play();
        return;
    }
    stepToNext();
}

// ---- Engine callbacks

void VideoPlayerBottomPanel::onPlayerEnterIdleState() {
    // Nothing plays (a failed or finished MV, a prompt before loading): the button offers to
    // play, which looks the MV up again.
    setPictures(*playButton_, "movie_btn_play_normal", "movie_btn_play_pressed");
}

// A new lookup means a new MV or a new attempt, so its end may be acted on again.
void VideoPlayerBottomPanel::onPlayerEnterGettingUrlState() {
    endRuleArmed_ = true;
    if (auto d = delegate_.lock()) {
        d->showLoadingView();
        d->addPlayerView();
    }
}

void VideoPlayerBottomPanel::onPlayerEnterLoadingState() {
    // An MV with something to play ends a row of unavailable ones.
    unavailableInARow_.clear();
    // Loading needs the same steps as the lookup, so the delegate can be asked for the loading
    // view twice during one start and must cope with that.
    onPlayerEnterGettingUrlState();
}

// Also reached when a paused MV goes on, so resuming arms the end rule again.
void VideoPlayerBottomPanel::onPlayerEnterPlayState() {
    endRuleArmed_ = true;
    setPictures(*playButton_, "movie_btn_suspend_normal", "movie_btn_suspend_pressed");
    if (auto d = delegate_.lock()) d->enterPlayState();
}

void VideoPlayerBottomPanel::onPlayerEnterPauseState() {
    setPictures(*playButton_, "movie_btn_play_normal", "movie_btn_play_pressed");
    if (auto d = delegate_.lock()) d->enterPauseState();
}

void VideoPlayerBottomPanel::onPlaybackTimeChange(double seconds) {
    const double duration = videoDuration();
    // While the finger holds the thumb a report must not pull it away; the labels and the end
    // check below still run.
    if (progressSlider_ && !progressSlider_->isTracking())
        progressSlider_->setValue(fraction(seconds, duration));
    currentTimeLabel_->setText(Tools::formatTime(Tools::wholeSeconds(seconds)));
    // Written again with each report because the length may be unknown at first and come from the
    // stream later.
    totalTimeLabel_->setText(Tools::formatTime(Tools::wholeSeconds(duration)));
    // Kept last, since it can stop the engine, change the queue or close the screen, after which
    // the values above would belong to another MV.
    checkEndOfVideo(seconds);
}

void VideoPlayerBottomPanel::onPlayCacheDurationChange(double seconds) {
    // Uses the same scale as the thumb, so the two line up: 120 buffered seconds of 240 fill half.
    // An unknown length shows no buffer.
    if (progressSlider_) progressSlider_->setCacheValue(float(fraction(seconds, videoDuration())));
}

void VideoPlayerBottomPanel::onFailGetPlayUrl(int type) {
    // Types outside 0, 2 and 3 show no toast here, but the loading view is ended for each type so
    // it cannot stay on screen.
    if (type == 0)
        showToast(kit::localizedString("nonetwork"));
    else if (type == 2 || type == 3)
        showToast(kNetworkErrorToast);
    if (auto d = delegate_.lock()) d->endLoading();
}

void VideoPlayerBottomPanel::onNetworkDisable() {
    // Asks for the network again at this moment, so the toast is skipped if the connection is
    // back.
    if (!Tools::isNetworkAvailable()) showToast(kit::localizedString("nonetwork"));
}

void VideoPlayerBottomPanel::onVideoUnavailable() {
    // The step waits for the main loop: the next MV may be refused inside its own play (an id
    // refused without a request), which would step again from in here, and on for ever.
    auto queue = PlayListManager::sharedInstance();
    // Generation and index together identify the item that failed, and the posted step compares
    // both with the queue before it acts.
    const std::uint64_t generation = queue->generation();
    const int index = queue->playingItemIndex();
    // Indexes are kept rather than a plain count, so meeting the same MV twice does not make the
    // queue look exhausted early.
    unavailableInARow_.insert(index);
    std::weak_ptr<VideoPlayerBottomPanel> weak =
        std::static_pointer_cast<VideoPlayerBottomPanel>(sharedFromThis());
    kit::RunLoop::main().post([weak, generation, index] {
        if (auto self = weak.lock()) self->stepPastUnavailable(generation, index);
    });
}

// Runs from the main loop, after the callback that posted it has returned, so stopping and
// starting the engine here does not happen inside its own play().
void VideoPlayerBottomPanel::stepPastUnavailable(std::uint64_t generation, int index) {
    auto queue = PlayListManager::sharedInstance();
    // The listener or a new entry moved the queue meanwhile: that choice stands.
    if (queue->generation() != generation || queue->playingItemIndex() != index) return;
    VideoPlayer::sharedInstance()->stop();
    // Once every MV of the queue was found unavailable in a row, another round would find the
    // same: it ends like an unavailable last MV.
    const bool noneLeft = unavailableInARow_.size() >= queue->playList().size();
    // In a queue of three, two failed indexes still allow a step, while the third makes 3 >= 3 and
    // ends it. An empty queue gives 0 >= 0 and ends at once.
    if (!noneLeft && queue->nextPlayItem()) {
        Tools::showToastInWindow(kit::localizedString("video_unavailable"));
        VideoPlayer::sharedInstance()->play();
    } else {
        // Emptied so that a later entry starts its own count instead of inheriting these failures.
        unavailableInARow_.clear();
        // Shown in the window rather than on the delegate's view, so the message does not depend
        // on the screen that is about to be left.
        Tools::showToastInWindow(kit::localizedString("video_error"));
        if (auto d = delegate_.lock()) d->exit();
    }
}

// Passes the engine's wish to quit, such as the quit answer to the mobile-network prompt, on to
// the screen.
void VideoPlayerBottomPanel::exit() {
    if (auto d = delegate_.lock()) d->exit();
}

} // namespace qelu
