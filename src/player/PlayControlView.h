#pragma once
// The random-watch page's control bar: play/pause, add to a song list, the elapsed and total
// time, and the system volume with its slider and mute button. The page forwards the engine's
// states and times to it.
//
// The slider follows the system volume (the hardware buttons too) and always carries exactly
// one tap recogniser: a tap sets the volume where it lands. The mute button remembers the
// volume it silenced and brings it back, 0.2 when that was nothing.

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class Responder;
class Slider;
} // namespace kit::ui

namespace kit {
struct Notification;
}

namespace qelu {

// Every operation is required.
class PlayControlViewDelegate {
public:
    virtual ~PlayControlViewDelegate() = default;
    virtual void clickPlayBtnINPlayControlView() = 0;
    virtual void clickLikeBtnINPlayControlView() = 0;
    // The volume slider is being dragged (NO) or was let go (YES).
    virtual void onVoiceChangedIsEnd(bool isEnd) = 0;
};

class PlayControlView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "PlayControlView";
    static constexpr float kDefaultVoice = 0.2f;

    explicit PlayControlView(const kit::ui::Rect& frame);
    ~PlayControlView() override;
    [[nodiscard]] std::string className() const override { return "PlayControlView"; }
    [[nodiscard]] static std::shared_ptr<PlayControlView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Once, after the delegate is set: fonts and colours, actions, the volume slider.
    void initUI();
    void initVoiceUI();
    void playButtonWithPlay();
    void playButtonWithPause();

    // The engine's reports, from the page.
    void onPlayerEnterIdleState() { playButtonWithPlay(); }
    void onPlayerEnterGettingUrlState() { playButtonWithPause(); }
    void onPlayerEnterLoadingState() { playButtonWithPause(); }
    void onPlayerEnterPlayState() { playButtonWithPause(); }
    void onPlayerEnterPauseState() { playButtonWithPlay(); }
    // The elapsed time, and the playing MV's length.
    void onPlaybackTimeChange(double seconds);

    void dragVoiceSlider();
    void voiceChangeEnd();
    // A finished tap at x in the slider: that share of its width, within 0 and 1.
    void tapSlider(double x);
    void volumeChanged(const kit::Notification& notification);
    void updateVolumeView();
    void clickVoice();

    void setPlayControlViewDelegate(std::weak_ptr<PlayControlViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playBtn() const { return playBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& likeBtn() const { return likeBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& currentTime() const { return currentTime_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& totalTime() const { return totalTime_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& voiceBtn() const { return voiceBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& voiceIcon() const { return voiceIcon_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Slider>& voiceSlider() const { return voiceSlider_; }
    [[nodiscard]] float currentVoice() const { return currentVoice_; }
    [[nodiscard]] bool isSilcent() const { return isSilcent_; }

private:
    friend struct PlayControlViewOutlets;
    [[nodiscard]] std::shared_ptr<PlayControlView> self();
    void addTapRecognizer();

    std::shared_ptr<kit::ui::Button> playBtn_, likeBtn_, voiceBtn_;
    std::shared_ptr<kit::ui::Label> currentTime_, totalTime_;
    std::shared_ptr<kit::ui::ImageView> voiceIcon_;
    std::shared_ptr<kit::ui::Slider> voiceSlider_;
    std::weak_ptr<PlayControlViewDelegate> delegate_;
    float currentVoice_ = kDefaultVoice;
    bool isSilcent_ = false;
};

} // namespace qelu
