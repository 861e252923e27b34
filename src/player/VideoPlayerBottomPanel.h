#pragma once
// The full-screen player's control bar and, while that screen lives, the engine's delegate:
// it turns the engine's states and times into the play button, the time labels and the
// progress bar, steps the queue at the end of an MV, answers failures with toasts, and hands
// the popups, the loading animation and the exit to the screen.
//
// The four popup buttons (play mode, quality, mood, favourite) keep "their popup is open" in
// their tag: each press flips it, the screen's resetFloatView flips it back.
//
// SEAM(control panel issue): the scrubbing progress slider with its buffered range, the volume
// slider and mute, and the favourite button's song-list and login paths land with the
// panel's own issue.

#include "src/player/VideoPlayerDelegate.h"

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class Label;
class Slider;
} // namespace kit::ui

namespace qelu {

class VideoPlayerPanelDelegate;

class VideoPlayerBottomPanel : public kit::ui::View, public VideoPlayerDelegate {
public:
    static constexpr double kHeight = 110;

    explicit VideoPlayerBottomPanel(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "VideoPlayerBottomPanel"; }
    // Makes the bar with its buttons, labels and progress bar, actions wired to itself.
    [[nodiscard]] static std::shared_ptr<VideoPlayerBottomPanel> make();

    void viewDidLoad();
    void viewDidUnload();
    // A new MV: its length, the time back to 0, the next button, the mood button usable again.
    void updatePlayerUI();
    void updateQualityButton();
    void updatePlayModeButton();
    void checkLast();

    void playButtonPressed();
    void nextButtonPressed();
    void playModeButtonPressed();
    void qualityButtonPressed();
    void moodButtonPressed();
    void favoriteButtonPressed();
    void muteButtonPressed();

    // VideoPlayerDelegate
    void onPlayerEnterGettingUrlState() override;
    void onPlayerEnterLoadingState() override;
    void onPlayerEnterPlayState() override;
    void onPlayerEnterPauseState() override;
    void onPlaybackTimeChange(double seconds) override;
    void onPlayCacheDurationChange(double seconds) override;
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
    [[nodiscard]] const std::shared_ptr<kit::ui::Slider>& progressSlider() const { return progressSlider_; }
    void setDelegate(std::weak_ptr<VideoPlayerPanelDelegate> delegate) { delegate_ = std::move(delegate); }

    // The quality the screen shows as current: the stored one, or the next lower one when the
    // MV's streams lack it.
    [[nodiscard]] static std::string currentQuality();

private:
    // Flips the popup-open flag now and sets the highlight after the touch is handled.
    void toggleHighlight(const std::shared_ptr<kit::ui::Button>& button);
    void showToast(const std::string& text);
    [[nodiscard]] double videoDuration() const;

    std::shared_ptr<kit::ui::Button> playButton_, nextButton_, playModeButton_, qualityButton_, moodButton_,
        favoriteButton_, muteButton_;
    std::shared_ptr<kit::ui::Label> currentTimeLabel_, totalTimeLabel_;
    std::shared_ptr<kit::ui::Slider> progressSlider_;
    std::weak_ptr<VideoPlayerPanelDelegate> delegate_;
    double cacheValue_ = 0;
};

} // namespace qelu
