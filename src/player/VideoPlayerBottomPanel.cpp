#include "src/player/VideoPlayerBottomPanel.h"

#include "src/player/PlayListManager.h"
#include "src/player/PlayMode.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerPanelDelegate.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kScreenWidth = 1024;
constexpr double kScreenHeight = 768;
const Rect kProgressFrame{-2, 36, 1030, 10};
constexpr double kButtonY = 54;
constexpr double kButtonSide = 48;
constexpr double kEndMargin = 1.0; // seconds before the end that count as the end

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

std::int64_t wholeSeconds(double seconds) {
    return std::isfinite(seconds) ? static_cast<std::int64_t>(seconds) : 0;
}
} // namespace

VideoPlayerBottomPanel::VideoPlayerBottomPanel(const Rect& frame) : View(frame) {
    setBackgroundColor(Color(0.08, 0.07, 0.06, 0.85));
}

std::shared_ptr<VideoPlayerBottomPanel> VideoPlayerBottomPanel::make() {
    auto panel =
        std::make_shared<VideoPlayerBottomPanel>(Rect(0, kScreenHeight - kHeight, kScreenWidth, kHeight));
    auto& p = *panel;
    p.playModeButton_ =
        makeButton(150, "movie_btn_order_listcycle_normal", "movie_btn_order_listcycle_pressed");
    p.qualityButton_ = makeButton(210, "movie_btn_clarity_hd_normal", "movie_btn_clarity_hd_pressed");
    p.moodButton_ = makeButton(270, "movie_btn_tag_normal", "movie_btn_tag_pressed");
    p.favoriteButton_ = makeButton(330, "movie_btn_favorite_normal", "movie_btn_favorite_pressed");
    p.playButton_ = makeButton(488, "movie_btn_play_normal", "movie_btn_play_pressed");
    p.nextButton_ = makeButton(548, "movie_btn_next_normal", "movie_btn_next_pressed");
    p.muteButton_ = makeButton(760, "movie_icon_volume_middle", "movie_icon_volume_middle");
    p.currentTimeLabel_ = makeTimeLabel({20, 68, 110, 20}, TextAlignment::Left);
    p.totalTimeLabel_ = makeTimeLabel({894, 68, 110, 20}, TextAlignment::Right);
    p.progressSlider_ = std::make_shared<Slider>(kProgressFrame);
    p.progressSlider_->continuous = false;
    for (const auto& b : {p.playModeButton_, p.qualityButton_, p.moodButton_, p.favoriteButton_,
                          p.playButton_, p.nextButton_, p.muteButton_})
        p.addSubview(b);
    p.addSubview(p.currentTimeLabel_);
    p.addSubview(p.totalTimeLabel_);
    p.addSubview(p.progressSlider_);

    std::weak_ptr<VideoPlayerBottomPanel> weak = panel;
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name,
                    void (VideoPlayerBottomPanel::*fn)()) {
        button->addTarget(
            panel, name,
            [weak, fn](Control&, const Touch*) {
                if (auto self = weak.lock()) ((*self).*fn)();
            },
            ControlEventTouchUpInside);
    };
    wire(p.playButton_, "playButtonPressed:", &VideoPlayerBottomPanel::playButtonPressed);
    wire(p.nextButton_, "nextButtonPressed:", &VideoPlayerBottomPanel::nextButtonPressed);
    wire(p.playModeButton_, "playModeButtonPressed:", &VideoPlayerBottomPanel::playModeButtonPressed);
    wire(p.qualityButton_, "qualityButtonPressed:", &VideoPlayerBottomPanel::qualityButtonPressed);
    wire(p.moodButton_, "moodButtonPressed:", &VideoPlayerBottomPanel::moodButtonPressed);
    wire(p.favoriteButton_, "favoriteButtonPressed:", &VideoPlayerBottomPanel::favoriteButtonPressed);
    wire(p.muteButton_, "muteButtonPressed:", &VideoPlayerBottomPanel::muteButtonPressed);
    // The seek when the finger lifts off the progress bar.
    p.progressSlider_->addTarget(
        panel, "progressValueChanged:",
        [weak](Control& control, const Touch*) {
            auto self = weak.lock();
            if (!self) return;
            const double value = static_cast<Slider&>(control).value();
            auto engine = VideoPlayer::sharedInstance();
            engine->seekTo(self->videoDuration() * value);
            engine->endSeek();
            if (auto d = self->delegate_.lock()) d->autoHideControlPanel();
        },
        ControlEventValueChanged);
    p.progressSlider_->addTarget(
        panel, "progressDragged:",
        [weak](Control&, const Touch*) {
            auto self = weak.lock();
            if (!self) return;
            VideoPlayer::sharedInstance()->beginSeek();
            if (auto d = self->delegate_.lock()) d->cancelHideControlPanel();
        },
        ControlEventTouchDragInside | ControlEventTouchDragOutside);
    return panel;
}

void VideoPlayerBottomPanel::viewDidLoad() {
    std::weak_ptr<VideoPlayerBottomPanel> weak =
        std::static_pointer_cast<VideoPlayerBottomPanel>(sharedFromThis());
    kit::NotificationCenter::defaultCenter().addObserver(
        weak, PlayListManager::kTotalcountFetchedNotification, nullptr, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->checkLast();
        });
    updateQualityButton();
    updatePlayModeButton();
    updatePlayerUI();
}

void VideoPlayerBottomPanel::viewDidUnload() {
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

double VideoPlayerBottomPanel::videoDuration() const {
    auto video = PlayListManager::sharedInstance()->playingVideo();
    if (!video || !video->duration) return 0;
    return kit::text::doubleValue(*video->duration) * 0.001;
}

void VideoPlayerBottomPanel::updatePlayerUI() {
    totalTimeLabel_->setText(Tools::formatTime(wholeSeconds(videoDuration())));
    currentTimeLabel_->setText("00:00:00");
    progressSlider_->setValue(0);
    checkLast();
    setPictures(*moodButton_, "movie_btn_tag_normal", "movie_btn_tag_pressed");
    moodButton_->setUserInteractionEnabled(true);
}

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
    auto engine = VideoPlayer::sharedInstance();
    return engine->hasQuality(stored) ? stored : VideoPlayer::availableQuality(stored);
}

void VideoPlayerBottomPanel::updateQualityButton() {
    qualityButton_->setHighlighted(false);
    if (PlayListManager::sharedInstance()->videoSource() == VideoSourceOffline) {
        qualityButton_->setEnabled(false);
        return;
    }
    qualityButton_->setEnabled(true);
    const std::string quality = currentQuality();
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
    default:
        break;
    }
    setPictures(*playModeButton_, std::string("movie_btn_order_") + look + "_normal",
                std::string("movie_btn_order_") + look + "_pressed");
    checkLast();
}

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
    if (auto d = delegate_.lock()) Tools::showToast(text, d->panelHostView());
}

// ---- Buttons

void VideoPlayerBottomPanel::playButtonPressed() {
    VideoPlayer::sharedInstance()->play();
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
}

void VideoPlayerBottomPanel::nextButtonPressed() {
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
    auto queue = PlayListManager::sharedInstance();
    if (queue->isLast()) return;
    VideoPlayer::sharedInstance()->stop();
    queue->nextPlayItem();
    VideoPlayer::sharedInstance()->play();
}

void VideoPlayerBottomPanel::playModeButtonPressed() {
    toggleHighlight(playModeButton_);
    if (auto d = delegate_.lock()) d->showPlayModeView(playModeButton_->frame().x());
}

void VideoPlayerBottomPanel::qualityButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    toggleHighlight(qualityButton_);
    if (auto d = delegate_.lock()) d->showQualityView(qualityButton_->frame().x());
}

void VideoPlayerBottomPanel::moodButtonPressed() {
    toggleHighlight(moodButton_);
    // SEAM(song-list store): the mood tags are fetched again here.
    if (auto d = delegate_.lock()) d->showMoodSelectView();
}

void VideoPlayerBottomPanel::favoriteButtonPressed() {
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // SEAM(control panel issue): login sheet, add to the one list, or the drag-to-list panel.
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
}

void VideoPlayerBottomPanel::muteButtonPressed() {
    // SEAM(control panel issue): mute and unmute through the music player's volume.
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
}

// ---- Engine callbacks

void VideoPlayerBottomPanel::onPlayerEnterGettingUrlState() {
    if (auto d = delegate_.lock()) {
        d->showLoadingView();
        d->addPlayerView();
    }
}

void VideoPlayerBottomPanel::onPlayerEnterLoadingState() {
    onPlayerEnterGettingUrlState();
}

void VideoPlayerBottomPanel::onPlayerEnterPlayState() {
    setPictures(*playButton_, "movie_btn_suspend_normal", "movie_btn_suspend_pressed");
    if (auto d = delegate_.lock()) d->enterPlayState();
}

void VideoPlayerBottomPanel::onPlayerEnterPauseState() {
    setPictures(*playButton_, "movie_btn_play_normal", "movie_btn_play_pressed");
    if (auto d = delegate_.lock()) d->enterPauseState();
}

void VideoPlayerBottomPanel::onPlaybackTimeChange(double seconds) {
    const double duration = videoDuration();
    if (duration > 0) progressSlider_->setValue(seconds / duration);
    currentTimeLabel_->setText(Tools::formatTime(wholeSeconds(seconds)));
    totalTimeLabel_->setText(Tools::formatTime(wholeSeconds(duration)));
    // An MV without a known length never counts as ended by its first report.
    if (duration <= 0 || !std::isfinite(seconds) || duration - seconds > kEndMargin) return;
    auto queue = PlayListManager::sharedInstance();
    if (queue->playMode() == PlayModeRepeatOne) {
        VideoPlayer::sharedInstance()->repeat();
        return;
    }
    VideoPlayer::sharedInstance()->stop();
    if (queue->nextPlayItem()) {
        VideoPlayer::sharedInstance()->play();
    } else if (auto d = delegate_.lock()) {
        d->exit();
    }
}

void VideoPlayerBottomPanel::onPlayCacheDurationChange(double seconds) {
    const double duration = videoDuration();
    cacheValue_ = duration > 0 ? seconds / duration : 0;
}

void VideoPlayerBottomPanel::onFailGetPlayUrl(int type) {
    if (type == 0)
        showToast(kit::localizedString("nonetwork"));
    else if (type == 2 || type == 3)
        showToast("网络异常，请检查您的网络");
    if (auto d = delegate_.lock()) d->endLoading();
}

void VideoPlayerBottomPanel::onNetworkDisable() {
    if (!Tools::isNetworkAvailable()) showToast(kit::localizedString("nonetwork"));
}

void VideoPlayerBottomPanel::onVideoUnavailable() {
    VideoPlayer::sharedInstance()->stop();
    if (PlayListManager::sharedInstance()->nextPlayItem()) {
        Tools::showToastInWindow(kit::localizedString("video_unavailable"));
        VideoPlayer::sharedInstance()->play();
    } else {
        Tools::showToastInWindow(kit::localizedString("video_error"));
        if (auto d = delegate_.lock()) d->exit();
    }
}

void VideoPlayerBottomPanel::exit() {
    if (auto d = delegate_.lock()) d->exit();
}

} // namespace qelu
