#pragma once
// The modal full-screen player every play entry presents. The engine's video view lies at the
// back; the top panel, the control panel and the sliding queue panel lie over it; the loading
// animation covers the screen while the engine fetches or loads. The panels hide 5 s after the
// last touch or action (never while the animation shows) and come back on a touch. The screen
// hosts the popups the panels open (quality, play mode, mood tags, the song-list panel and the
// share panel; at most one at a time), starts playback when it comes on screen, follows the
// queue's "playingVideoChanaged", pauses for the sleep timer and, on exit, ends the engine
// before it goes.

#include "src/account/AccountLogicView.h"
#include "src/player/MoodSelectView.h"
#include "src/player/VideoPlayerPanelDelegate.h"
#include "src/share/ShareView.h"
#include "src/songlists/SongListManager.h"

#include "kit/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class View;
} // namespace kit::ui

namespace qelu {

class PlayerLoadingView;
class VideoPlayerBottomPanel;
class VideoPlayerPlaylistPanel;
class VideoPlayerTopPanel;

class VideoPlayerViewController : public kit::ui::ViewController,
                                  public VideoPlayerPanelDelegate,
                                  public AccountLogicViewDelegate,
                                  public MoodSelectViewDelegate,
                                  public ShareViewDelegate,
                                  public SongListManagerDelegate {
public:
    static constexpr const char* kNibName = "VideoPlayerViewController";
    static constexpr double kAutoHideDelay = 5.0;
    static constexpr double kPanelAnimationDuration = 0.5;
    static constexpr double kCheckVideoInterval = 1.0;
    static constexpr double kSongListBottomOffset = 108;
    static constexpr double kPopupBottom = 668;
    // How far the mood popup reaches down into the control panel.
    static constexpr double kMoodPopupOverlap = 50;
    // The names of the delayed calls and panel animations.
    static constexpr const char* kHideControlPanel = "hideControlPanel";
    static constexpr const char* kShowControlPanel = "showControlPanel";
    static constexpr const char* kShowPlaylistPanel = "showPlaylistPanel";
    static constexpr const char* kCheckVideo = "checkVideo";

    // Which popup is open (floatView).
    enum class Popup { None, Quality, PlayMode, Mood, SongList, Share };

    VideoPlayerViewController();
    ~VideoPlayerViewController() override;
    [[nodiscard]] std::string className() const override { return "VideoPlayerViewController"; }

    // Makes a player and presents it modally, animated, from `from`.
    static std::shared_ptr<VideoPlayerViewController>
    presentFrom(const std::shared_ptr<kit::ui::ViewController>& from);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void touchesBegan(const kit::ui::Touch& touch) override;

    // VideoPlayerPanelDelegate (autoHideControlPanel is also the share panel's and the song-list
    // store's callback)
    void exit() override;
    void autoHideControlPanel() override;
    void cancelHideControlPanel() override;
    void showLoadingView() override;
    void endLoading() override;
    void addPlayerView() override;
    void enterPlayState() override;
    void enterPauseState() override;
    void showQualityView(double buttonX) override;
    void showPlayModeView(double buttonX) override;
    void showMoodSelectView() override;
    void showSongListView() override;
    void resetFloatView() override;
    // The login sheet opens over the screen: touches are ignored until it closes, and the
    // engine pauses, remembering whether it was playing.
    void clickCollect() override;
    void showShareView() override;
    void showPlaylistPanel() override;
    void hidePlaylistPanel() override;
    [[nodiscard]] bool isLoadingViewShown() const override;
    [[nodiscard]] std::shared_ptr<kit::ui::View> panelHostView() override { return view(); }

    void hideControlPanel();
    void showControlPanel();
    void removeLoadingView();
    // Plays once the queue has a playing MV; asks again every second until then.
    void checkVideo();
    void centerPlayButtonPressed();
    // A quality from the popup ("wvga", "vga", "qvga").
    void selectQuality(const std::string& quality);
    // A play mode from the popup.
    void selectPlayMode(int mode);
    // The mood popup's choice: one mood per MV.
    void moodSelected() override;
    // The song-list store's callback when its panel closes.
    void songlistViewDismissed() override;
    // The login sheet closed: touches count again; the MV plays on only if it played before.
    void loginViewDismiss() override;

    // The modes the play-mode popup offers now, in button order.
    [[nodiscard]] static std::vector<int> offeredPlayModes(int currentMode, int source);
    // The qualities of the quality popup's two buttons.
    [[nodiscard]] static std::vector<std::string> otherQualities(const std::string& current);

    [[nodiscard]] const std::shared_ptr<VideoPlayerTopPanel>& topPanel() const { return topPanel_; }
    [[nodiscard]] const std::shared_ptr<VideoPlayerBottomPanel>& bottomPanel() const { return bottomPanel_; }
    [[nodiscard]] const std::shared_ptr<VideoPlayerPlaylistPanel>& playlistPanel() const {
        return playlistPanel_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& qualityView() const { return qualityView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& playModeLongView() const { return playModeLongView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& playModeShortView() const {
        return playModeShortView_;
    }
    [[nodiscard]] std::shared_ptr<kit::ui::View> playModeView() const { return playModeView_.lock(); }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& centerPlayButton() const {
        return centerPlayButton_;
    }
    [[nodiscard]] const std::shared_ptr<PlayerLoadingView>& loadingView() const { return loadingView_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> floatView() const { return floatView_.lock(); }
    [[nodiscard]] Popup openPopup() const { return floatKind_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> highlightButton() const { return highlightButton_.lock(); }
    [[nodiscard]] bool isShowLoginView() const { return isShowLoginView_; }
    [[nodiscard]] bool isPanelsShown() const;
    [[nodiscard]] bool hasExited() const { return exited_; }

private:
    friend struct VideoPlayerViewControllerOutlets;

    void observe();
    void playingVideoChanged();
    void startPlaying();
    void scheduleCheckVideo();
    void refreshQualityView();
    void refreshPlayModeView();
    // Opens a popup view at (x, 668 - its height) after closing the open one.
    void openPopup(Popup kind, const std::shared_ptr<kit::ui::View>& popup, double x,
                   const std::shared_ptr<kit::ui::Button>& button);
    void openPopup(Popup kind, const std::shared_ptr<kit::ui::View>& popup, kit::ui::Point origin,
                   const std::shared_ptr<kit::ui::Button>& button);
    // A second press on the open popup's button closes it.
    void closeToggledPopup();
    // Takes the open popup away (any kind, the share panel only when `includingShare`).
    void closeFloatView(bool includingShare);
    // Un-highlights the popup button; `flipTag` puts its open flag back (it was not pressed).
    void clearHighlight(bool flipTag);
    void scheduleHide();
    void didEnterBackground();

    std::shared_ptr<VideoPlayerTopPanel> topPanel_;
    std::shared_ptr<VideoPlayerBottomPanel> bottomPanel_;
    std::shared_ptr<VideoPlayerPlaylistPanel> playlistPanel_;
    std::shared_ptr<MoodSelectView> moodSelectView_;
    std::shared_ptr<kit::ui::View> qualityView_;
    std::shared_ptr<kit::ui::View> playModeLongView_;
    std::shared_ptr<kit::ui::View> playModeShortView_;
    std::shared_ptr<kit::ui::Button> centerPlayButton_;
    std::shared_ptr<PlayerLoadingView> loadingView_;
    std::weak_ptr<kit::ui::View> playModeView_;
    std::weak_ptr<kit::ui::View> floatView_;
    Popup floatKind_ = Popup::None;
    std::weak_ptr<kit::ui::Button> highlightButton_;
    bool firstLoading_ = true;
    bool autoPause_ = false;
    bool resumeAfterLogin_ = false;
    bool isShowLoginView_ = false;
    bool exited_ = false;
};

} // namespace qelu
