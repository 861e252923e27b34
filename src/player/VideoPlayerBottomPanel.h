#pragma once
// The full-screen player's control bar and, while that screen lives, the engine's delegate:
// it turns the engine's states and times into the play button, the time labels and the
// progress bar with its buffered range, steps the queue at the end of an MV, answers failures
// with toasts, and offers play/pause, next, play mode, quality, mood, favourite (add to a song
// list), mute and a volume slider. Popups, the loading animation and the exit are the screen's.
//
// The four popup buttons (play mode, quality, mood, favourite) keep "their popup is open" in
// their tag: each press flips it, the screen's resetFloatView flips it back.
//
// The end of an MV: a time report within 1 s of its length, or the engine's finish notice
// for a stream that ended early, steps once per MV (repeat one plays it again). An MV whose
// length is unknown never ends by a time report.

#include "src/player/VideoPlayerDelegate.h"
#include "src/protocol/Tools.h"

#include "kit/ui/View.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kit::ui {
class Button;
class GestureRecognizer;
class Label;
class Slider;
class TapGestureRecognizer;
class ViewController;
} // namespace kit::ui

namespace qelu {

class CustomSlider;
class VideoPlayerPanelDelegate;

class VideoPlayerBottomPanel : public kit::ui::View, public VideoPlayerDelegate {
public:
    static constexpr double kHeight = 110;
    static constexpr double kVolumeSliderHeight = 13;
    static constexpr double kEndMargin = 1.0; // seconds before the end that count as the end
    static constexpr const char* kFetchingSongListsToast = "正在获取歌单列表，请稍候...";
    static constexpr const char* kNetworkErrorToast = Tools::kNetworkErrorToast;

    explicit VideoPlayerBottomPanel(const kit::ui::Rect& frame);
    ~VideoPlayerBottomPanel() override;
    [[nodiscard]] std::string className() const override { return "VideoPlayerBottomPanel"; }
    // Makes the bar with its buttons, labels and volume slider, actions wired to itself.
    [[nodiscard]] static std::shared_ptr<VideoPlayerBottomPanel> make();

    // Observes the volume and the queue's length, makes the progress bar, styles the volume
    // slider and refreshes every display.
    void viewDidLoad();
    void viewDidUnload();
    // A new MV: its length, the time back to 0, the next button, the volume, the mood button
    // usable again.
    void updatePlayerUI();
    void updateQualityButton();
    void updatePlayModeButton();
    void updateMuteButton();
    void checkLast();

    void playButtonPressed();
    void nextButtonPressed();
    void playModeButtonPressed();
    void qualityButtonPressed();
    void moodButtonPressed();
    void favoriteButtonPressed();
    void muteButtonPressed();
    void volumeSliderValueChanged();
    // A finished tap on the volume slider at x (slider coordinates).
    void volumeSliderTapped(double x);

    // The end-of-MV rule at time t (seconds): within 1 s of the MV's length, repeat one plays
    // it again, other modes step to the next MV or close the player after the last. Runs at
    // most once per MV.
    void checkEndOfVideo(double seconds);

    // VideoPlayerDelegate
    void onPlayerEnterGettingUrlState() override;
    void onPlayerEnterLoadingState() override;
    void onPlayerEnterPlayState() override;
    void onPlayerEnterPauseState() override;
    void onPlaybackTimeChange(double seconds) override;
    void onPlayCacheDurationChange(double seconds) override;
    void onPlaybackDidFinish() override;
    void onFailGetPlayUrl(int type) override;
    void onNetworkDisable() override;
    void onVideoUnavailable() override;
    void exit() override;

    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playButton() const { return playButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& nextButton() const { return nextButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playModeButton() const { return playModeButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& qualityButton() const { return qualityButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& moodButton() const { return moodButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& favoriteButton() const { return favoriteButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& muteButton() const { return muteButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& currentTimeLabel() const {
        return currentTimeLabel_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& totalTimeLabel() const { return totalTimeLabel_; }
    [[nodiscard]] const std::shared_ptr<CustomSlider>& progressSlider() const { return progressSlider_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Slider>& volumeSlider() const { return volumeSlider_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TapGestureRecognizer>& volumeTap() const {
        return volumeTap_;
    }
    void setDelegate(std::weak_ptr<VideoPlayerPanelDelegate> delegate) { delegate_ = std::move(delegate); }

    // The quality the screen shows as current: the stored one, or the next lower one when the
    // MV's streams lack it.
    [[nodiscard]] static std::string currentQuality();
    // The playing MV's length in seconds: its `duration`, else the movie player's own once it
    // knows it; 0 when neither is known.
    [[nodiscard]] static double videoDuration();
    // A time over a length, as the progress bar shows it: 0 when the length is unknown.
    [[nodiscard]] static double fraction(double seconds, double duration);

private:
    void makeProgressSlider();
    void styleVolumeSlider();
    void addVolumeTap();
    // Flips the popup-open flag now and sets the highlight after the touch is handled.
    void toggleHighlight(const std::shared_ptr<kit::ui::Button>& button);
    void showToast(const std::string& text);
    void stepToNext();
    // After an unavailable MV: the next one, unless the queue moved meanwhile (the generation
    // and index of the MV that was unavailable) or every MV of it was unavailable in a row.
    void stepPastUnavailable(std::uint64_t generation, int index);

    std::shared_ptr<kit::ui::Button> playButton_, nextButton_, playModeButton_, qualityButton_, moodButton_,
        favoriteButton_, muteButton_;
    std::shared_ptr<kit::ui::Label> currentTimeLabel_, totalTimeLabel_;
    std::shared_ptr<CustomSlider> progressSlider_;
    std::shared_ptr<kit::ui::Slider> volumeSlider_;
    std::shared_ptr<kit::ui::TapGestureRecognizer> volumeTap_;
    std::weak_ptr<VideoPlayerPanelDelegate> delegate_;
    // The end rule may still run for the MV that plays: on from each new start, off once the
    // rule ran, so a late finish notice or a scroll never steps twice.
    bool endRuleArmed_ = false;
    // The queue positions found unavailable since an MV last had something to play.
    std::set<int> unavailableInARow_;
};

} // namespace qelu
