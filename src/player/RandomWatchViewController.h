#pragma once
// The fourth root page: the server picks MVs one at a time ("get_like_video", the visitor known
// by the "cookie_id" it gave) and the page plays each inline in its video area once the
// listener has pressed play. Like (a toggle) and don't-show-again go to the server for a
// signed-in listener; next, pause, seeking and the volume are the page's own. An MV that
// reaches its last second makes way for the next by itself. The control bar, the progress bar
// and the title bar hide 5 s after the last action and come back on a touch on the video.
//
// The page shares the one engine and the one play queue with the full-screen player, so it
// touches them only while it is on screen: leaving drops its pending lookup, and an answer that
// still arrives off screen is only kept for the next play.
//
// An MV without a usable stream is skipped like a press on next; after three such skips in a
// row the page gives up and waits for the listener.

#include "src/account/AccountLogicView.h"
#include "src/model/Video.h"
#include "src/player/MSlider.h"
#include "src/player/PlayControlView.h"
#include "src/player/PlayerContainer.h"
#include "src/player/PlayerControlSongView.h"
#include "src/player/PlayerTitleView.h"
#include "src/protocol/ProtocolTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MyAlertView.h"
#include "src/widgets/NoNetView.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

namespace qelu {


class RandomWatchViewController : public kit::ui::ViewController,
                                  public PlayerContainerDelegate,
                                  public PlayControlViewDelegate,
                                  public MSliderDelegate,
                                  public PlayerControlSongViewDelegate,
                                  public PlayerTitleViewDelegate,
                                  public ProtocolToolsDelegate,
                                  public NoNetViewDelegate,
                                  public MyAlertDelegate,
                                  public AccountLogicViewDelegate,
                                  public kit::ui::GestureRecognizerDelegate,
                                  public kit::ui::LayerAnimationDelegate,
                                  public SongListManagerDelegate {
public:
    static constexpr const char* kNibName = "RandomWatchViewController";
    static constexpr const char* kPageName = "RandomWatchVC";
    static constexpr const char* kGetLikeVideo = "get_like_video";
    static constexpr const char* kFavLikeVideo = "fav_like_video";
    static constexpr const char* kDeleteLikeVideo = "delete_like_video";
    static constexpr const char* kRequestType = "request_type";
    static constexpr double kAutoHideDelay = 5.0;
    static constexpr double kPanelAnimationDuration = 0.3;
    static constexpr double kSongListBottomOffset = 277;
    static constexpr int kLoginAlertTag = 1001;
    static constexpr const char* kLoginAlertText = "您还没有登录哦，\n请先登录";
    // Unavailable MVs skipped in a row before the page stops looking.
    static constexpr int kMaxUnavailableSkips = 3;
    // Panel positions, shown and hidden.
    static constexpr double kBarShownY = 510, kBarHiddenY = 700;
    static constexpr double kSliderShownY = 584, kSliderHiddenY = 780;
    static constexpr double kTitleShownY = 20, kTitleHiddenY = -80;
    static constexpr double kVideoHeight = 642;

    RandomWatchViewController();
    ~RandomWatchViewController() override;
    [[nodiscard]] std::string className() const override { return "RandomWatchViewController"; }

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    void touchesBegan(const kit::ui::Touch& touch) override;

    // ---- The page's own operations
    // The play button, the big button, the cover and the no-network view's refresh.
    void playVideo();
    // Asks for the next MV.
    void loadData();
    void showControlPanel();
    // Also the song-list store's callback.
    void autoHideControlPanel() override;
    void hideControlPanel();
    void onTouchPlay();
    // The song-list popup from the add button: opens it, or closes it when it is up.
    void showSongListView();
    // The store lets go of this page (only when the page is the one it tells).
    void releaseSongListStore();
    // The login sheet over the page (the message and tag are not shown).
    void showAlert(const std::string& message, int tag);
    // The login sheet or the share panel closed: the MV they interrupted plays on.
    void loginViewDismiss() override;
    // The sleep timer ran out.
    void stopTimer();
    void becomeActive();
    void playButtonWithPlay();
    void playButtonWithPause();
    // The big button's first look (true) or its resume look.
    void changeBigIconPlay(bool start);

    // ---- PlayerContainerDelegate
    void obtainPlayTimePersent(float fraction) override;
    void obtainPlayableDurationPersent(float fraction) override;
    void onPlayerEnterIdleState() override;
    void onPlayerEnterGettingUrlState() override;
    void onPlayerEnterLoadingState() override;
    void onPlayerEnterPlayState() override;
    void onPlayerEnterPauseState() override;
    void onPlaybackTimeChange(double seconds) override;
    void onPlayCacheDurationChange(double seconds) override;
    void onFailGetPlayUrl(int type) override;
    void onNetworkDisable() override;
    void onVideoUnavailable() override;

    // ---- PlayControlViewDelegate
    void clickPlayBtnINPlayControlView() override { playVideo(); }
    void clickLikeBtnINPlayControlView() override;
    void onVoiceChangedIsEnd(bool isEnd) override;

    // ---- MSliderDelegate: the fraction reaching the engine stays within 0 and 1.
    void updatePlayPos(float fraction, bool isEnd) override;

    // ---- PlayerControlSongViewDelegate
    void clickGoodBtnDelegate() override;
    void clickDelBtnDelegate() override;
    void clickNextBtnDelegate() override;

    // ---- PlayerTitleViewDelegate
    void clickShare() override;

    // ---- ProtocolToolsDelegate
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    // ---- NoNetViewDelegate
    void clickRefresh() override { playVideo(); }
    void clickDownload() override;

    // ---- MyAlertDelegate (a box with tag 1001: 1 resumes, anything else opens the login sheet)
    void clickAlert(MyAlertView& alertView, int type) override;

    // ---- The cover's tap recogniser: never for touches on a table (the song-list popup's).
    bool gestureRecognizerShouldReceiveTouch(kit::ui::GestureRecognizer& recognizer,
                                             const kit::ui::Touch& touch) override;

    // ---- Parts, for tests and the tour
    [[nodiscard]] const std::shared_ptr<PlayerContainer>& playerContainer() const { return playerContainer_; }
    [[nodiscard]] const std::shared_ptr<PlayControlView>& playControlView() const { return playControlView_; }
    [[nodiscard]] const std::shared_ptr<MSlider>& slider() const { return slider_; }
    [[nodiscard]] const std::shared_ptr<PlayerControlSongView>& playerControlSongView() const {
        return playerControlSongView_;
    }
    [[nodiscard]] const std::shared_ptr<PlayerTitleView>& playerTitleView() const { return playerTitleView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backIV() const { return backIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& firstBtn() const { return firstBtn_; }
    [[nodiscard]] const std::shared_ptr<NoNetView>& noNetView() const { return noNetView_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] const std::vector<VideoPtr>& listVideosArray() const { return listVideosArray_; }
    [[nodiscard]] int totalCount() const { return totalCount_; }
    [[nodiscard]] bool isLoadingOrPlaying() const { return isLoadingOrPlaying_; }
    [[nodiscard]] bool isAllowPlay() const { return isAllowPlay_; }
    [[nodiscard]] bool isShowRandom() const { return isShowRandom_; }
    [[nodiscard]] bool isShowLoginView() const { return isShowLoginView_; }
    [[nodiscard]] bool isPanelShown() const;

private:
    friend struct RandomWatchViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<RandomWatchViewController> self();
    void observe();
    // Fills the play queue with the page's MV (source 2) at the index.
    void setPlayListManager(int index);
    void goodSong();
    void delSong();
    // What next does: the next MV asked for, the playing one stopped.
    void nextVideo();
    void initNoNetView();
    void showHUD(const std::string& text);
    void moveControlPanel(bool shown);
    void scheduleHide();
    void cancelHide();
    void setLikePicture(const Text& isLike);
    void revertLike();
    void send(const char* type, kit::Params params);
    // A setting as stored (a request's parameter list ends where one is missing).
    [[nodiscard]] static std::optional<kit::Value> stored(const char* key);

    std::shared_ptr<PlayerContainer> playerContainer_;
    std::shared_ptr<PlayControlView> playControlView_;
    std::shared_ptr<MSlider> slider_;
    std::shared_ptr<PlayerControlSongView> playerControlSongView_;
    std::shared_ptr<PlayerTitleView> playerTitleView_;
    std::shared_ptr<kit::ui::ImageView> backIV_;
    std::shared_ptr<kit::ui::Button> firstBtn_;
    std::shared_ptr<kit::ui::TapGestureRecognizer> coverTap_;
    std::shared_ptr<NoNetView> noNetView_;
    std::shared_ptr<ProtocolTools> protocolTools_;

    std::vector<VideoPtr> listVideosArray_;
    int totalCount_ = 0;
    bool isLoadingOrPlaying_ = false;
    bool isAllowPlay_ = false;
    bool isPause_ = false;
    bool isOperateSlider_ = false;
    bool isOperateCollect_ = false;
    bool isPauseBeforeAlert_ = false;
    bool isShowLoginView_ = false;
    bool isShowRandom_ = false;
    // The like in flight: its MV and what that MV was before the tap, to put back on failure.
    VideoPtr likeVideo_;
    Text likeBefore_;
    int unavailableSkips_ = 0;
};

} // namespace qelu
