/*
 * Runs the full-screen player: it lays the video, two control bars, a queue panel and one floating
 * popup over each other and decides when each is visible. The interface builder creates the parts,
 * viewDidLoad stacks them, and once the queue has a playing MV the shared engine is started if
 * idle. Touches, delegate calls and notifications then meet in a few shared fields: floatKind_,
 * floatView_ and highlightButton_ describe the open popup, and a named delayed call hides the
 * panels. Opening a popup first closes the previous one and then drops the pending hide, so the
 * order of those steps matters. exit() sets exited_ before it takes anything down, and the late
 * callbacks test that flag.
 */
#include "src/player/VideoPlayerViewController.h"

#include "src/player/AutoScrollLabel.h"
#include "src/player/MoodSelectView.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayMode.h"
#include "src/player/PlayerLoadingView.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerPlaylistPanel.h"
#include "src/player/VideoPlayerState.h"
#include "src/player/VideoPlayerTopPanel.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/share/ShareView.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Layer.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;

namespace {
// The layout is in fixed coordinates: each off-screen position below is reckoned from this width
// and height, not from the view's present size.
constexpr double kScreenWidth = 1024;
constexpr double kScreenHeight = 768;
constexpr const char* kPageName = "VideoPlayerViewController";
constexpr const char* kStopTimer = "stopTimer";
// Saved as "no" when the screen loads and read back on exit; the exit event is sent if it still
// says "no" by then.
constexpr const char* kPickedSongAdded = "pickedSongAdded";
constexpr const char* kUserSelectQuality = "user_select_quality";

// The popups: a column of 100 x 40 buttons on a dark rounded plate.
constexpr double kPopupButtonWidth = 100;
constexpr double kPopupButtonHeight = 40;
constexpr double kPopupPadding = 5;
const Size kCenterPlaySize{120, 120};

// Height is one padding plus a button and a padding for each row: two buttons give 5 + 2 * 45 =
// 95, three give 140. The width is 100 + 2 * 5 = 110. The buttons come out blank; the refresh
// methods give them pictures and actions before the popup opens.
std::shared_ptr<View> makePopup(int buttons) {
    const double height = kPopupPadding + buttons * (kPopupButtonHeight + kPopupPadding);
    auto popup = std::make_shared<View>(Rect(0, 0, kPopupButtonWidth + 2 * kPopupPadding, height));
    popup->setBackgroundColor(Color(0.08, 0.07, 0.06, 0.92));
    popup->layer().setCornerRadius(6);
    for (int i = 0; i < buttons; ++i) {
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame({kPopupPadding, kPopupPadding + i * (kPopupButtonHeight + kPopupPadding),
                          kPopupButtonWidth, kPopupButtonHeight});
        // Tags count from 1, and the refresh methods find the buttons by them, mapping tag n to
        // entry n - 1 of their list.
        button->setTag(i + 1);
        popup->addSubview(button);
    }
    return popup;
}

// Any quality other than "wvga" and "vga" falls through to the smooth picture, so "qvga" needs no
// case of its own.
const char* qualityPicture(const std::string& quality) {
    if (quality == "wvga") return "movie_pop_clarity_sd";
    if (quality == "vga") return "movie_pop_clarity_hd";
    return "movie_pop_clarity_smooth";
}

// One row for each play mode: the button picture's base name, the name its action is registered
// under, the toast shown to the listener and the label sent to analytics.
struct ModeInfo {
    int mode;
    const char* picture;
    const char* action;
    const char* toast;
    const char* label;
};
constexpr ModeInfo kModes[] = {
    {PlayModeOrder, "movie_pop_order_listcycle", "orderModeSelected:", "顺序播放", "order"},
    {PlayModeRepeatOne, "movie_pop_order_roundone", "repeatOneModeSelected:", "单曲循环", "repeatOne"},
    {PlayModeRepeatAll, "movie_pop_order_round", "repeatAllModeSelected:", "循环全部", "repeatAll"},
    {PlayModeRandom, "movie_pop_order_random", "randomModeSelected:", "随机播放", "random"},
};

// Gives null for a mode outside the table. selectPlayMode tests for that; refreshPlayModeView need
// not, since its modes come from offeredPlayModes, which lists just the four modes found here.
const ModeInfo* modeInfo(int mode) {
    for (const auto& info : kModes)
        if (info.mode == mode) return &info;
    return nullptr;
}

// Each picture needs a partner with the suffix "_pressed": "movie_pop_order_round" goes with
// "movie_pop_order_round_pressed".
void setButtonPictures(Button& button, const std::string& picture) {
    button.setImage(Image::named(picture), ControlStateNormal);
    button.setImage(Image::named(picture + "_pressed"), ControlStateHighlighted);
}
} // namespace

// The interface: the screen's view, its three panels, the popups and the centre play button.
struct VideoPlayerViewControllerOutlets {
    // Fills the owner's fields and returns the bare root; viewDidLoad adds the panels to it later,
    // because their stacking depends on the order. Without an owner there is nothing to fill, and
    // just the black root comes back.
    static InterfaceObjects build(const std::shared_ptr<VideoPlayerViewController>& owner) {
        auto root = std::make_shared<View>(Rect(0, 0, kScreenWidth, kScreenHeight));
        root->setBackgroundColor(Color::black());
        if (!owner) return {{root}};
        auto& vc = *owner;
        vc.topPanel_ = VideoPlayerTopPanel::make();
        vc.bottomPanel_ = VideoPlayerBottomPanel::make();
        // Starts with its left edge on the screen's right edge, so it is out of sight until it
        // slides in. Its height is what the two bars leave free.
        vc.playlistPanel_ = std::make_shared<VideoPlayerPlaylistPanel>(
            Rect(kScreenWidth, 0, VideoPlayerPlaylistPanel::kWidth,
                 kScreenHeight - VideoPlayerTopPanel::kHeight - VideoPlayerBottomPanel::kHeight));
        vc.qualityView_ = makePopup(2);
        vc.playModeLongView_ = makePopup(3);
        vc.playModeShortView_ = makePopup(1);
        vc.moodSelectView_ = MoodSelectView::make();

        auto center = Button::buttonWithType(ButtonType::Custom);
        center->setFrame({0, 0, kCenterPlaySize.width, kCenterPlaySize.height});
        // A 120 x 120 button centred at (512, 384) has its origin at (452, 324).
        center->setCenter({kScreenWidth / 2, kScreenHeight / 2});
        center->setImage(Image::named("movie_btn_bigplay_normal"), ControlStateNormal);
        center->setImage(Image::named("movie_btn_bigplay_pressed"), ControlStateHighlighted);
        // The controller holds this button, so a strong pointer in the action would form a cycle
        // and neither would be freed.
        std::weak_ptr<VideoPlayerViewController> weak = owner;
        center->addTarget(
            owner, "centerPlayButtonPressed:",
            [weak](Control&, const Touch*) {
                if (auto self = weak.lock()) self->centerPlayButtonPressed();
            },
            ControlEventTouchUpInside);
        vc.centerPlayButton_ = center;
        return {{root}};
    }
};

namespace {
// Runs during static initialisation, before any player is made. An owner of another type becomes
// null in the cast, and build then returns the bare root.
const InterfaceRegistration
    kRegistration(VideoPlayerViewController::kNibName, [](const std::shared_ptr<Responder>& owner) {
        return VideoPlayerViewControllerOutlets::build(
            std::dynamic_pointer_cast<VideoPlayerViewController>(owner));
    });
} // namespace

VideoPlayerViewController::VideoPlayerViewController() : ViewController(kNibName) {}

// Both the delayed calls and the observers are filed under this object's address, so they must go
// before the address can be reused.
VideoPlayerViewController::~VideoPlayerViewController() {
    kit::RunLoop::main().cancelDelayedCalls(this);
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// With a null presenter the player is still made and returned, but not put on the screen.
std::shared_ptr<VideoPlayerViewController>
VideoPlayerViewController::presentFrom(const std::shared_ptr<ViewController>& from) {
    auto player = std::make_shared<VideoPlayerViewController>();
    if (from) from->presentViewController(player, true);
    return player;
}

void VideoPlayerViewController::loadView() {
    auto self = std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    // The builder lives in this file; build directly should a test have emptied the registry.
    auto root = InterfaceBuilder::has(kNibName) ? InterfaceBuilder::loadFirst(kNibName, self)
                                                : VideoPlayerViewControllerOutlets::build(self).first();
    setView(root);
}

// ---- Loading and appearing

void VideoPlayerViewController::viewDidLoad() {
    // Must be set before showLoadingView at the end of this method, which reads it to choose how
    // much the animation covers.
    firstLoading_ = true;
    isShowLoginView_ = false;
    autoPause_ = false;
    observe();
    auto self = std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    auto root = view();

    // The engine's delegate is the bottom bar, and the bottom bar's delegate is this screen, so
    // what the engine reports reaches the screen by way of the bar.
    VideoPlayer::sharedInstance()->setDelegate(bottomPanel_);
    addPlayerView();

    Rect f = bottomPanel_->frame();
    bottomPanel_->setFrame({f.x(), kScreenHeight - f.height(), f.width(), f.height()});
    bottomPanel_->setDelegate(self);
    root->addSubview(bottomPanel_);
    bottomPanel_->viewDidLoad();

    moodSelectView_->setDelegate(self);

    f = playlistPanel_->frame();
    // Parked beyond the right edge, a quarter point below the top bar; sliding it in later changes
    // x alone.
    playlistPanel_->setFrame({kScreenWidth, topPanel_->frame().height() + 0.25, f.width(), f.height()});
    playlistPanel_->setDelegate(self);
    root->addSubview(playlistPanel_);
    playlistPanel_->viewDidLoad();

    topPanel_->setDelegate(self);
    topPanel_->setPlaylistPanel(playlistPanel_);
    // Added last so that it lies above the bottom bar and the queue panel. The first loading
    // animation goes in just below it and so covers those two while the top bar stays in reach.
    root->addSubview(topPanel_);
    topPanel_->viewDidLoad();

    // The popup is picked once, by the source at load time. A recommendation queue offers two
    // modes, so besides the current one there is one left to choose; other queues have four modes
    // and need three buttons.
    playModeView_ = PlayListManager::sharedInstance()->videoSource() != VideoSourceRecommend
                        ? playModeLongView_
                        : playModeShortView_;
    showLoadingView();
    StorageTools::saveValueWithKey(kPickedSongAdded, kit::Value("no"));
}

void VideoPlayerViewController::observe() {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Handlers hold the screen weakly and lock it for each call, so being registered with the
    // centre does not keep a closed screen alive.
    std::weak_ptr<VideoPlayerViewController> weak =
        std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    auto on = [&](const char* name, auto handler) {
        center.addObserver(weak, name, nullptr, [weak, handler](const kit::Notification&) {
            if (auto self = weak.lock()) handler(*self);
        });
    };
    on(PlayListManager::kPlayingVideoChanagedNotification,
       [](VideoPlayerViewController& self) { self.playingVideoChanged(); });
    on(kStopTimer, [](VideoPlayerViewController&) { VideoPlayer::sharedInstance()->pause(); });
    on(kit::ApplicationDidEnterBackgroundNotification,
       [](VideoPlayerViewController& self) { self.didEnterBackground(); });
    on(kit::ApplicationDidBecomeActiveNotification,
       [](VideoPlayerViewController& self) { self.topPanel_->titleLabel()->readjustLabels(); });
    on(ShareView::kRemovedNotification, [](VideoPlayerViewController& self) {
        self.clearHighlight(true);
        // The kind is tested because closeFloatView may have cleared these fields already, or
        // another popup may have taken the share panel's place.
        if (self.floatKind_ == Popup::Share) {
            self.floatView_.reset();
            self.floatKind_ = Popup::None;
        }
        // Only an MV the panel paused plays on (play would pause a running one), and never
        // on a screen that is leaving.
        auto engine = VideoPlayer::sharedInstance();
        if (self.autoPause_ && !self.exited_ && engine->state() == VideoPlayerStatePause) engine->play();
        // Cleared whether or not the MV resumed, so a later removal notice cannot start it a
        // second time.
        self.autoPause_ = false;
    });
}

void VideoPlayerViewController::viewWillAppear(bool /*animated*/) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    // Keeps the display from dimming while an MV is watched; viewWillDisappear gives the normal
    // behaviour back.
    kit::Application::shared().setIdleTimerDisabled(true);
}

void VideoPlayerViewController::viewDidAppear(bool /*animated*/) {
    kit::Application::shared().setIdleTimerDisabled(true);
    // A screen that has begun to exit may still get this callback; it must not restart the engine
    // or the polling.
    if (exited_) return;
    if (PlayListManager::sharedInstance()->playingVideo())
        startPlaying();
    else
        scheduleCheckVideo();
    SongListManager::sharedInstance()->getSongListsIfMissing();
    if (!isLoadingViewShown()) autoHideControlPanel();
}

void VideoPlayerViewController::viewWillDisappear(bool /*animated*/) {
    kit::Analytics::shared().endLogPageView(kPageName);
    kit::Application::shared().setIdleTimerDisabled(false);
}

// The three panels are dropped together, which is why several methods test topPanel_ alone before
// they use the bottom bar or the queue panel as well.
void VideoPlayerViewController::viewDidUnload() {
    topPanel_.reset();
    bottomPanel_.reset();
    playlistPanel_.reset();
    centerPlayButton_.reset();
    playModeShortView_.reset();
}

void VideoPlayerViewController::startPlaying() {
    topPanel_->viewDidLoad();
    bottomPanel_->updatePlayerUI();
    // Appearing again (after a sheet over the screen) must not toggle a running MV: only an
    // idle engine is started.
    auto engine = VideoPlayer::sharedInstance();
    if (engine->state() == VideoPlayerStateIdle) engine->play();
}

// Asks for one later look at the queue. checkVideo calls this again while no MV is there, so the
// two form a polling loop that ends when an MV appears or the screen exits.
void VideoPlayerViewController::scheduleCheckVideo() {
    std::weak_ptr<VideoPlayerViewController> weak =
        std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    kit::RunLoop::main().performAfterDelay(weak, kCheckVideo, kCheckVideoInterval, [weak] {
        if (auto self = weak.lock()) self->checkVideo();
    });
}

void VideoPlayerViewController::checkVideo() {
    if (exited_) return;
    // Drops any other check still due, so that two requests cannot grow into two polling loops
    // running side by side.
    kit::RunLoop::main().cancelDelayedCalls(this, kCheckVideo);
    if (PlayListManager::sharedInstance()->playingVideo())
        startPlaying();
    else
        scheduleCheckVideo();
}

// ---- The loading animation

bool VideoPlayerViewController::isLoadingViewShown() const {
    // The view is kept for reuse after it is taken down, so holding it is not enough; it counts as
    // shown while it has a superview.
    return loadingView_ && loadingView_->superviewPtr();
}

// May be called again while the animation is up: it then just cancels the hide and sets the
// download button once more, without inserting the view twice.
void VideoPlayerViewController::showLoadingView() {
    cancelHideControlPanel();
    if (!isLoadingViewShown()) {
        if (!loadingView_) loadingView_ = PlayerLoadingView::loadingView();
        // The first time it covers the control panel too; later the panels stay usable.
        if (firstLoading_) {
            view()->insertSubviewBelow(loadingView_, topPanel_.get());
            firstLoading_ = false;
        } else {
            view()->insertSubviewBelow(loadingView_, bottomPanel_.get());
        }
        topPanel_->shareButton()->setUserInteractionEnabled(false);
        topPanel_->playlistButton()->setUserInteractionEnabled(false);
    }
    topPanel_->setDownloadButtonStatus(true);
}

// The animation comes off before the hide is armed, because autoHideControlPanel does nothing
// while it is shown. The buttons that showLoadingView blocked take touches again here.
void VideoPlayerViewController::removeLoadingView() {
    if (loadingView_) loadingView_->remove();
    autoHideControlPanel();
    if (!topPanel_) return;
    topPanel_->setDownloadButtonStatus(false);
    topPanel_->shareButton()->setUserInteractionEnabled(true);
    topPanel_->playlistButton()->setUserInteractionEnabled(true);
}

void VideoPlayerViewController::endLoading() {
    removeLoadingView();
}

void VideoPlayerViewController::addPlayerView() {
    auto playerView = VideoPlayer::sharedInstance()->view();
    // The engine's one view is left alone if it already has a superview, so repeated calls, such
    // as one for each change of MV, do no harm.
    if (!playerView || playerView->superviewPtr()) return;
    playerView->setFrame({0, 0, kScreenWidth, kScreenHeight});
    // Index 0 puts the picture beneath the panels, popups and loading animation.
    view()->insertSubview(playerView, 0);
}

// Counterpart of enterPauseState: it takes the centre button away. The quality popup is refreshed
// too, because which of its buttons are enabled depends on what the engine has for this MV.
void VideoPlayerViewController::enterPlayState() {
    removeLoadingView();
    centerPlayButton_->removeFromSuperview();
    bottomPanel_->updateQualityButton();
    refreshQualityView();
}

// The button belongs directly above the picture and thus below the panels. If the picture is not
// in this view, the button goes to the very bottom instead.
void VideoPlayerViewController::enterPauseState() {
    auto playerView = VideoPlayer::sharedInstance()->view();
    if (playerView && playerView->superviewPtr() == view().get())
        view()->insertSubviewAbove(centerPlayButton_, playerView.get());
    else
        view()->insertSubview(centerPlayButton_, 0);
}

// While the share panel is open a press closes it and does not call play itself; the panel's
// removal notice resumes the MV if opening the panel had paused it.
void VideoPlayerViewController::centerPlayButtonPressed() {
    if (floatKind_ == Popup::Share) {
        closeFloatView(true);
        return;
    }
    VideoPlayer::sharedInstance()->play();
}

// ---- Panels and the auto-hide

bool VideoPlayerViewController::isPanelsShown() const {
    // hideControlPanel moves the bar to minus its own height and showControlPanel to 0, so the
    // sign of y tells the two states apart.
    return topPanel_ && topPanel_->frame().y() >= 0;
}

// Adds a hide without removing an earlier one; callers that want the wait to start afresh cancel
// first.
void VideoPlayerViewController::scheduleHide() {
    std::weak_ptr<VideoPlayerViewController> weak =
        std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    kit::RunLoop::main().performAfterDelay(weak, kHideControlPanel, kAutoHideDelay, [weak] {
        if (auto self = weak.lock()) self->hideControlPanel();
    });
}

void VideoPlayerViewController::autoHideControlPanel() {
    // While loading, no hide is armed at all; removeLoadingView calls this again once the
    // animation is gone.
    if (exited_ || isLoadingViewShown()) return;
    // Opening a popup dropped the pending hide, so an open popup keeps the panels up until an
    // action arms the hide again; an action while it is open adds its hide to any still due.
    if (floatKind_ == Popup::None) cancelHideControlPanel();
    scheduleHide();
}

void VideoPlayerViewController::cancelHideControlPanel() {
    kit::RunLoop::main().cancelDelayedCalls(this, kHideControlPanel);
}

// Slides each panel over its nearest edge: the top bar to -height, the bottom bar to y 768, the
// queue panel to x 1024. Their other coordinates stay, so showControlPanel can bring them back
// from the frames alone.
void VideoPlayerViewController::hideControlPanel() {
    if (!topPanel_) return;
    ViewAnimation::beginAnimations(kHideControlPanel);
    ViewAnimation::setAnimationDuration(kPanelAnimationDuration);
    Rect f = topPanel_->frame();
    topPanel_->setFrame({f.x(), -f.height(), f.width(), f.height()});
    f = bottomPanel_->frame();
    bottomPanel_->setFrame({f.x(), kScreenHeight, f.width(), f.height()});
    f = playlistPanel_->frame();
    playlistPanel_->setFrame({kScreenWidth, f.y(), f.width(), f.height()});
    ViewAnimation::commitAnimations();
    // The popup goes with the panels, and its button with it, so the next press opens it.
    if (floatKind_ != Popup::None && floatKind_ != Popup::Share) {
        closeFloatView(false);
        clearHighlight(true);
    }
}

void VideoPlayerViewController::showControlPanel() {
    if (!topPanel_) return;
    ViewAnimation::beginAnimations(kShowControlPanel);
    ViewAnimation::setAnimationDuration(kPanelAnimationDuration);
    Rect f = topPanel_->frame();
    topPanel_->setFrame({f.x(), 0, f.width(), f.height()});
    f = bottomPanel_->frame();
    bottomPanel_->setFrame({f.x(), kScreenHeight - f.height(), f.width(), f.height()});
    // The queue panel comes back with the bars just when it reports itself as showing; otherwise
    // it remains beyond the right edge.
    if (playlistPanel_->showing()) {
        f = playlistPanel_->frame();
        playlistPanel_->setFrame({kScreenWidth - f.width() - 5, f.y(), f.width(), f.height()});
    }
    ViewAnimation::commitAnimations();
}

void VideoPlayerViewController::showPlaylistPanel() {
    if (!playlistPanel_) return;
    ViewAnimation::beginAnimations(kShowPlaylistPanel);
    ViewAnimation::setAnimationDuration(kPanelAnimationDuration);
    const Rect f = playlistPanel_->frame();
    // Leaves a gap of 5 at the right edge: a panel 300 wide would stand at x 1024 - 300 - 5 = 719.
    playlistPanel_->setFrame({kScreenWidth - f.width() - 5, f.y(), f.width(), f.height()});
    ViewAnimation::commitAnimations();
    kit::Analytics::shared().event("showPlaylistPanel");
    autoHideControlPanel();
    playlistPanel_->updateFocus();
    auto& list = *topPanel_->playlistButton();
    // Both states get the same picture, so the button looks held down for as long as the panel is
    // out; hidePlaylistPanel puts the normal picture back in both.
    list.setImage(Image::named("btn_menu_pressed"), ControlStateNormal);
    list.setImage(Image::named("btn_menu_pressed"), ControlStateHighlighted);
}

void VideoPlayerViewController::hidePlaylistPanel() {
    if (!playlistPanel_) return;
    ViewAnimation::beginAnimations("hidePlaylistPanel");
    ViewAnimation::setAnimationDuration(kPanelAnimationDuration);
    const Rect f = playlistPanel_->frame();
    playlistPanel_->setFrame({kScreenWidth, f.y(), f.width(), f.height()});
    ViewAnimation::commitAnimations();
    autoHideControlPanel();
    auto& list = *topPanel_->playlistButton();
    list.setImage(Image::named("btn_menu_normal"), ControlStateNormal);
    list.setImage(Image::named("btn_menu_normal"), ControlStateHighlighted);
}

void VideoPlayerViewController::touchesBegan(const Touch& touch) {
    if (exited_ || isLoadingViewShown() || isShowLoginView_ || !topPanel_) return;
    // With the bars hidden, a touch anywhere just brings them back and starts the wait; it does
    // not also act on what lies under the finger.
    if (topPanel_->frame().y() < 0) {
        showControlPanel();
        autoHideControlPanel();
        return;
    }
    const Point p = touch.locationInView(view().get());
    // The video area starts 5 below the top bar and reaches 35 into the bottom bar. With a top bar
    // 60 high and the bottom bar at y 668, it runs from above 65 to below 703. Touches outside it
    // just restart the wait.
    const bool inVideoArea = p.y > topPanel_->frame().height() + 5 && p.y < bottomPanel_->frame().y() + 35;
    if (!inVideoArea) {
        autoHideControlPanel();
        return;
    }
    clearHighlight(true);
    // With no popup, the touch hides the panels at once, and the pending hide is dropped as no
    // longer needed. An open popup takes the touch instead: it closes and the panels stay for
    // another wait. The share panel is left as it is.
    switch (floatKind_) {
    case Popup::None:
        cancelHideControlPanel();
        hideControlPanel();
        break;
    case Popup::Share:
        break;
    default:
        closeFloatView(false);
        autoHideControlPanel();
        break;
    }
}

// ---- Popups

void VideoPlayerViewController::clearHighlight(bool flipTag) {
    // The button's tag serves as its pressed flag. Setting it to 0 makes the next press count as
    // an opening one; a caller passes false when the press itself has already changed the flag.
    // The button is held weakly and may be gone.
    if (auto button = highlightButton_.lock()) {
        button->setHighlighted(false);
        if (flipTag) button->setTag(0);
    }
    highlightButton_.reset();
}

// Does nothing without a popup, and leaves the share panel open unless the caller asks for it too.
// Afterwards floatView_ and floatKind_ are both empty, which the opening methods rely on.
void VideoPlayerViewController::closeFloatView(bool includingShare) {
    const Popup kind = floatKind_;
    if (kind == Popup::None || (kind == Popup::Share && !includingShare)) return;
    switch (kind) {
    case Popup::SongList: {
        // The store lets go of this screen first: the panel's own close callbacks would come
        // back into this close. The panel shrinks away by itself.
        auto store = SongListManager::sharedInstance();
        // The delegate is cleared only if it is still this screen, so that a link set by someone
        // else survives.
        if (store->delegate().get() == static_cast<SongListManagerDelegate*>(this)) store->setDelegate({});
        store->dismissSongListView();
        floatView_.reset();
        floatKind_ = Popup::None;
        return;
    }
    case Popup::Share:
        // The panel drops its link to this screen and says so ("shareViewRemoveFromSuperview").
        ShareView::sharedInstance()->setCurrentState(0);
        break;
    default:
        break;
    }
    // The removal notice for the share panel may already have emptied floatView_, in which case
    // there is nothing left to detach here.
    if (auto popup = floatView_.lock()) popup->removeFromSuperview();
    floatView_.reset();
    floatKind_ = Popup::None;
}

void VideoPlayerViewController::resetFloatView() {
    closeFloatView(false);
    clearHighlight(true);
    autoHideControlPanel();
}

void VideoPlayerViewController::closeToggledPopup() {
    // The press already flipped the button's flag; only its look and the popup go.
    clearHighlight(false);
    closeFloatView(false);
    autoHideControlPanel();
}

void VideoPlayerViewController::openPopup(Popup kind, const std::shared_ptr<View>& popup, double x,
                                          const std::shared_ptr<Button>& button) {
    // Keeps the bottom edge fixed whatever the number of buttons: a popup 95 high gets y =
    // kPopupBottom - 95, one 140 high starts 45 further up.
    openPopup(kind, popup, {x, kPopupBottom - popup->frame().height()}, button);
}

void VideoPlayerViewController::openPopup(Popup kind, const std::shared_ptr<View>& popup, Point origin,
                                          const std::shared_ptr<Button>& button) {
    // Comes before the new popup is recorded, since it clears the same three fields. It also arms
    // the hide, which is why the hide is cancelled at the end of this method.
    resetFloatView();
    const Rect f = popup->frame();
    // Placed before it is added: the mood popup fits its height to the moods as it is added.
    popup->setFrame({origin.x, origin.y, f.width(), f.height()});
    view()->addSubview(popup);
    floatView_ = popup;
    floatKind_ = kind;
    highlightButton_ = button;
    cancelHideControlPanel();
}

std::vector<std::string> VideoPlayerViewController::otherQualities(const std::string& current) {
    std::vector<std::string> out;
    for (const char* q : {"wvga", "vga", "qvga"})
        if (current != q) out.emplace_back(q);
    // A known quality leaves two others: "vga" gives "wvga" and "qvga". An unknown or empty one
    // matches none, so three are collected and "qvga" is cut off to fit the popup's two buttons.
    out.resize(2);
    return out;
}

void VideoPlayerViewController::refreshQualityView() {
    if (!qualityView_) return;
    auto engine = VideoPlayer::sharedInstance();
    const auto qualities = otherQualities(VideoPlayerBottomPanel::currentQuality());
    std::weak_ptr<VideoPlayerViewController> weak =
        std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    for (int tag = 1; tag <= 2; ++tag) {
        auto button = std::dynamic_pointer_cast<Button>(qualityView_->viewWithTag(tag));
        if (!button) continue;
        const std::string quality = qualities[static_cast<std::size_t>(tag - 1)];
        setButtonPictures(*button, qualityPicture(quality));
        // The same buttons are refreshed again and again; without this, one press would also fire
        // the actions of earlier refreshes and select several qualities.
        button->removeAllTargets();
        button->addTarget(
            weak, quality + "Selected:",
            [weak, quality](Control&, const Touch*) {
                if (auto self = weak.lock()) self->selectQuality(quality);
            },
            ControlEventTouchUpInside);
        // A quality the engine lacks for this MV keeps its place in the popup but cannot be
        // chosen.
        button->setEnabled(engine->hasQuality(quality));
    }
}

void VideoPlayerViewController::showQualityView(double buttonX) {
    // A second press on the button closes the popup instead of reopening it; the play mode, mood
    // and song list popups start with the same test.
    if (floatKind_ == Popup::Quality) {
        closeToggledPopup();
        return;
    }
    refreshQualityView();
    openPopup(Popup::Quality, qualityView_, buttonX, bottomPanel_->qualityButton());
}

void VideoPlayerViewController::selectQuality(const std::string& quality) {
    resetFloatView();
    // The popup is already closed by now, but without a network the choice is neither stored nor
    // passed to the engine.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    StorageTools::saveValueWithKey(kUserSelectQuality, kit::Value(quality));
    bottomPanel_->updateQualityButton();
    VideoPlayer::sharedInstance()->changeQuality(quality);
    kit::Analytics::shared().event("qualityChange", quality);
}

// Lists the modes other than the current one, in a fixed order. From in order, a normal queue
// offers repeat one, repeat all and random; a recommendation queue offers repeat one alone.
std::vector<int> VideoPlayerViewController::offeredPlayModes(int currentMode, int source) {
    std::vector<int> out;
    for (int mode : {PlayModeOrder, PlayModeRepeatOne, PlayModeRepeatAll, PlayModeRandom}) {
        if (mode == currentMode) continue;
        // Recommendation queues offer only in order and repeat one.
        if (source == VideoSourceRecommend && (mode == PlayModeRepeatAll || mode == PlayModeRandom)) continue;
        out.push_back(mode);
    }
    return out;
}

void VideoPlayerViewController::refreshPlayModeView() {
    auto popup = playModeView_.lock();
    if (!popup) return;
    auto queue = PlayListManager::sharedInstance();
    const auto modes = offeredPlayModes(queue->playMode(), queue->videoSource());
    std::weak_ptr<VideoPlayerViewController> weak =
        std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis());
    // Ends at the first tag without a button, so the same loop serves the popup with three buttons
    // and the one with a single button.
    for (int tag = 1;; ++tag) {
        auto button = std::dynamic_pointer_cast<Button>(popup->viewWithTag(tag));
        if (!button) break;
        button->removeAllTargets();
        const std::size_t i = static_cast<std::size_t>(tag - 1);
        // The popup was picked at load time while the modes are read afresh, so there can be
        // buttons to spare. If one mode is offered in the popup of three, tags 2 and 3 are hidden,
        // their old actions already removed.
        button->setHidden(i >= modes.size());
        if (i >= modes.size()) continue;
        const ModeInfo& info = *modeInfo(modes[i]);
        setButtonPictures(*button, info.picture);
        const int mode = info.mode;
        button->addTarget(
            weak, info.action,
            [weak, mode](Control&, const Touch*) {
                if (auto self = weak.lock()) self->selectPlayMode(mode);
            },
            ControlEventTouchUpInside);
    }
}

void VideoPlayerViewController::showPlayModeView(double buttonX) {
    if (floatKind_ == Popup::PlayMode) {
        closeToggledPopup();
        return;
    }
    auto popup = playModeView_.lock();
    if (!popup) return;
    refreshPlayModeView();
    openPopup(Popup::PlayMode, popup, buttonX, bottomPanel_->playModeButton());
}

void VideoPlayerViewController::selectPlayMode(int mode) {
    const ModeInfo* info = modeInfo(mode);
    // An unknown mode is dropped before anything changes, so the popup, the queue and the button
    // stay as they were.
    if (!info) return;
    resetFloatView();
    PlayListManager::sharedInstance()->setPlayMode(mode);
    bottomPanel_->updatePlayModeButton();
    Tools::showToast(info->toast, view());
    kit::Analytics::shared().event("playModeSelected", info->label);
}

void VideoPlayerViewController::showMoodSelectView() {
    if (floatKind_ == Popup::Mood) {
        closeToggledPopup();
        return;
    }
    kit::Analytics::shared().event("showMoodSelectView");
    auto mood = bottomPanel_->moodButton();
    // The button lies inside the bottom bar, while the popup is added to the screen's view, so its
    // place must be converted first.
    const Rect button = mood->convertRectTo(mood->bounds(), view().get());
    const Rect popup = moodSelectView_->frame();
    moodSelectView_->setDelegate(std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis()));
    // The right edges are aligned: a button ending at x 900 and a popup 200 wide give x 700. The
    // popup's lower edge reaches kMoodPopupOverlap into the bottom bar.
    openPopup(Popup::Mood, moodSelectView_,
              {button.maxX() - popup.width(), bottomPanel_->frame().y() - popup.height() + kMoodPopupOverlap},
              mood);
}

void VideoPlayerViewController::moodSelected() {
    auto mood = bottomPanel_->moodButton();
    mood->setImage(Image::named("movie_btn_tag_disable"), ControlStateNormal);
    mood->setImage(Image::named("movie_btn_tag_disable"), ControlStateHighlighted);
    // The button gets the disabled picture in both states and takes no more touches, so the mood
    // popup cannot be opened from it again after a choice.
    mood->setUserInteractionEnabled(false);
    mood->setHighlighted(false);
    // Tested because the popup may have closed, or another may have opened, by the time the choice
    // is reported.
    if (floatKind_ == Popup::Mood) closeFloatView(false);
    clearHighlight(true);
    Tools::showToast("心情选取完成", view());
    autoHideControlPanel();
    kit::Analytics::shared().event("moodTagSelected");
}

void VideoPlayerViewController::showSongListView() {
    if (floatKind_ == Popup::SongList) {
        closeToggledPopup();
        return;
    }
    // The song list is shown by its store and not through openPopup, so this method does the same
    // steps itself: close the old popup, record the new one, cancel the hide.
    resetFloatView();
    auto store = SongListManager::sharedInstance();
    store->setDelegate(std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis()));
    store->showSongListView(view(), kSongListBottomOffset);
    auto video = PlayListManager::sharedInstance()->playingVideo();
    // An MV may have no id or an empty one; the list is then shown without checking the MV against
    // it.
    if (video && video->flvid && !video->flvid->empty()) store->doCheckVideo(*video->flvid);
    floatView_ = store->contentView();
    floatKind_ = Popup::SongList;
    highlightButton_ = bottomPanel_->favoriteButton();
    cancelHideControlPanel();
}

// Reached when the list closes by itself. When closeFloatView dismisses it, the store's link to
// this screen is cut beforehand. The kind is tested so that a popup opened since is not forgotten.
void VideoPlayerViewController::songlistViewDismissed() {
    if (floatKind_ == Popup::SongList) {
        floatView_.reset();
        floatKind_ = Popup::None;
    }
    clearHighlight(true);
}

void VideoPlayerViewController::showShareView() {
    if (floatKind_ == Popup::Share) {
        // The share button again: the panel closes (its notification resumes the MV).
        clearHighlight(false);
        closeFloatView(true);
        autoHideControlPanel();
        return;
    }
    auto engine = VideoPlayer::sharedInstance();
    // Has to be read before the pause below, after which the state no longer tells whether this
    // method stopped the MV. The removal notice resumes it by this flag.
    autoPause_ = engine->state() != VideoPlayerStatePause;
    engine->pause();
    closeFloatView(false);
    clearHighlight(true);
    cancelHideControlPanel();
    auto panel = ShareView::sharedInstance();
    panel->showWithViewControllerWithUIType(std::static_pointer_cast<VideoPlayerViewController>(sharedFromThis()),
                                            ShareView::kUIPlayer);
    floatView_ = panel->shareView();
    floatKind_ = Popup::Share;
    highlightButton_ = topPanel_->shareButton();
}

// ---- The login sheet

void VideoPlayerViewController::clickCollect() {
    auto engine = VideoPlayer::sharedInstance();
    // Read before the pause for the same reason, but stricter than the share panel's flag: only a
    // state of playing counts, so an idle engine is not started when the sheet goes.
    resumeAfterLogin_ = engine->state() == VideoPlayerStatePlay;
    engine->pause();
    // While this is set, touchesBegan ignores touches, so the panels do not come and go behind the
    // sheet.
    isShowLoginView_ = true;
}

void VideoPlayerViewController::loginViewDismiss() {
    isShowLoginView_ = false;
    auto engine = VideoPlayer::sharedInstance();
    // Only an MV the sheet interrupted plays on; one the listener had paused stays paused.
    if (resumeAfterLogin_ && engine->state() == VideoPlayerStatePause) engine->play();
    resumeAfterLogin_ = false;
}

// ---- Notifications

void VideoPlayerViewController::playingVideoChanged() {
    if (exited_ || !topPanel_) return;
    // Ordinary popups belong to the old MV and close first; the share panel is left until the bars
    // and the queue show the new one.
    closeFloatView(false);
    clearHighlight(true);
    addPlayerView();
    topPanel_->updateUI();
    bottomPanel_->updatePlayerUI();
    playlistPanel_->updateFocus();
    showControlPanel();
    showPlaylistPanel();
    closeFloatView(true);
    // showPlaylistPanel has just armed a hide; dropping it keeps the panels up until something
    // arms it again, such as the end of loading.
    cancelHideControlPanel();
    auto queue = PlayListManager::sharedInstance();
    // Indexes start at 0, so the first recommended MV is not reported, but each one from index 1
    // on is.
    if (queue->videoSource() == VideoSourceRecommend && queue->playingItemIndex() >= 1)
        kit::Analytics::shared().event("recommendVideoIsPlayedInPlayer");
}

void VideoPlayerViewController::didEnterBackground() {
    // The share panel stays open over a trip to the background, and during loading nothing is
    // touched; any other popup closes and its button is reset.
    if (floatKind_ == Popup::Share || isLoadingViewShown()) return;
    if (floatKind_ != Popup::None) {
        closeFloatView(false);
        clearHighlight(true);
    }
}

// ---- Exit

void VideoPlayerViewController::exit() {
    if (exited_) return;
    // Set first: closing the share panel below sends a notice whose handler would otherwise start
    // the MV again, and autoHideControlPanel would arm new hides.
    exited_ = true;
    // Every popup goes, the share and song-list panels included, so no shared panel keeps a
    // link to this screen.
    closeFloatView(true);
    clearHighlight(true);
    if (topPanel_) topPanel_->viewDidUnload();
    if (bottomPanel_) bottomPanel_->viewDidUnload();
    if (playlistPanel_) playlistPanel_->viewDidUnload();
    if (loadingView_) loadingView_->remove();
    // Taken off before the engine is ended, so that no notification sent while it stops comes back
    // to a half-closed screen.
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    VideoPlayer::sharedInstance()->end();
    // A missing key reads as empty and is not reported; just an untouched "no" from viewDidLoad
    // sends the event.
    if (StorageTools::stringForKey(kPickedSongAdded).value_or("") == "no")
        kit::Analytics::shared().event("pickedSongIsFavorited", "no");
    // Drops whatever hide or queue check is still due, so neither fires while the screen animates
    // away.
    kit::RunLoop::main().cancelDelayedCalls(this);
    dismissViewController(true);
}

} // namespace qelu
