/*
 * Builds the player's top bar: a scrolling title with back, download, share and queue buttons.
 * make() creates the buttons and wires them; the constructor alone makes just the title, so the
 * button members stay null without make(). Back, share and queue presses go to the screen through
 * a weak delegate, while a download goes to DataManager. Highlight state lives in button tags, and
 * highlight or panel changes caused by a press are posted to the main loop. updateUI has to run
 * again when the MV changes, or the title and download button keep describing the old one.
 */
#include "src/player/VideoPlayerTopPanel.h"

#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/player/AutoScrollLabel.h"
#include "src/player/PlayListManager.h"
#include "src/player/VideoPlayerPanelDelegate.h"
#include "src/player/VideoPlayerPlaylistPanel.h"
#include "src/protocol/Tools.h"

#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"

namespace qelu {

using namespace kit::ui;

namespace {
const Rect kTitleFrame{170, 17, 550, 22};
constexpr double kTitlePause = 2.0;
constexpr int kTitleGap = 200;
constexpr double kScreenWidth = 1024;

void setPictures(Button& button, const char* normal, const char* pressed) {
    button.setImage(Image::named(normal), ControlStateNormal);
    button.setImage(Image::named(pressed), ControlStateHighlighted);
}

std::shared_ptr<Button> makeButton(const Rect& frame, const char* normal, const char* pressed) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    setPictures(*button, normal, pressed);
    return button;
}
} // namespace

VideoPlayerTopPanel::VideoPlayerTopPanel(const Rect& frame) : View(frame) {
    setBackgroundColor(Color(0.08, 0.07, 0.06, 0.85));
    titleLabel_ = std::make_shared<AutoScrollLabel>(kTitleFrame);
    titleLabel_->setFont(Tools::fontWithHeitiMediumSize(21));
    titleLabel_->setBufferSpaceBetweenLabels(kTitleGap);
    titleLabel_->setPauseInterval(kTitlePause);
    addSubview(titleLabel_);
}

std::shared_ptr<VideoPlayerTopPanel> VideoPlayerTopPanel::make() {
    auto panel = std::make_shared<VideoPlayerTopPanel>(Rect(0, 0, kScreenWidth, kHeight));
    panel->backButton_ = makeButton({10, 8, 64, 44}, "btn_back_normal", "btn_back_pressed");
    // The three right-hand buttons stand 74 apart, and the last ends at 952 + 64 = 1016, 8 short
    // of the screen's edge.
    panel->downloadButton_ = makeButton({804, 8, 64, 44}, "btn_download_normal", "btn_download_pressed");
    panel->shareButton_ = makeButton({878, 8, 64, 44}, "btn_share_normal", "btn_share_pressed");
    panel->playlistButton_ = makeButton({952, 8, 64, 44}, "btn_menu_normal", "btn_menu_pressed");
    for (const auto& b :
         {panel->backButton_, panel->downloadButton_, panel->shareButton_, panel->playlistButton_})
        panel->addSubview(b);

    // The panel owns the buttons and they hold these handlers, so a strong capture would be a
    // cycle that keeps the panel alive.
    std::weak_ptr<VideoPlayerTopPanel> weak = panel;
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name,
                    void (VideoPlayerTopPanel::*fn)(), unsigned events) {
        button->addTarget(
            panel, name,
            [weak, fn](Control&, const Touch*) {
                if (auto self = weak.lock()) ((*self).*fn)();
            },
            events);
    };
    wire(panel->backButton_, "backButtonPressed:", &VideoPlayerTopPanel::backButtonPressed,
         ControlEventTouchUpInside);
    wire(panel->downloadButton_, "downloadButtonPressed:", &VideoPlayerTopPanel::downloadButtonPressed,
         ControlEventTouchUpInside);
    wire(panel->shareButton_, "shareButtonPressed:", &VideoPlayerTopPanel::shareButtonPressed,
         ControlEventTouchUpInside);
    wire(panel->playlistButton_, "playlistButtonPressed:", &VideoPlayerTopPanel::playlistButtonPressed,
         ControlEventTouchUpInside);
    // This button listens twice: touch down picks the picture shown under the finger, and the
    // release toggles the queue panel.
    wire(panel->playlistButton_, "playlistButtonTouchDown:", &VideoPlayerTopPanel::playlistButtonTouchDown,
         ControlEventTouchDown);
    return panel;
}

void VideoPlayerTopPanel::viewDidLoad() {
    updateUI();
}

// With nothing playing the old title stays, but the download button is still worked out again. A
// missing delegate counts as not loading.
void VideoPlayerTopPanel::updateUI() {
    if (auto video = PlayListManager::sharedInstance()->playingVideo())
        titleLabel_->setSongName(video->title.value_or(""), video->singer.value_or(""));
    auto delegate = delegate_.lock();
    setDownloadButtonStatus(delegate && delegate->isLoadingViewShown());
}

// Being downloaded outranks loading: such an MV gets the disabled picture and no touches in either
// case. Otherwise the picture is the normal one and only touches are blocked while loading, so
// this must be called again with false once loading ends, or the button stays dead.
void VideoPlayerTopPanel::setDownloadButtonStatus(bool loading) {
    if (!downloadButton_) return;
    bool downloaded = false;
    if (auto video = PlayListManager::sharedInstance()->playingVideo()) {
        // An id that could not name a file was never downloaded.
        if (video->flvid && isSafeVideoId(*video->flvid))
            downloaded = DataManager::sharedInstance()->isVideoAlreadyDownload(*video->flvid);
    }
    if (downloaded) {
        downloadButton_->setUserInteractionEnabled(false);
        downloadButton_->setImage(Image::named("btn_download_disable"), ControlStateNormal);
        return;
    }
    downloadButton_->setImage(Image::named("btn_download_normal"), ControlStateNormal);
    downloadButton_->setUserInteractionEnabled(!loading);
}

void VideoPlayerTopPanel::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // A negative y means the bar is sliding off the top, so the queue button is reset and comes
    // back unlit. The null check serves a bar built without make().
    if (frame.y() < 0 && playlistButton_) {
        setPictures(*playlistButton_, "btn_menu_normal", "btn_menu_pressed");
        playlistButton_->setTag(0);
    }
}

void VideoPlayerTopPanel::backButtonPressed() {
    if (auto delegate = delegate_.lock()) delegate->exit();
}

void VideoPlayerTopPanel::downloadButtonPressed() {
    if (auto delegate = delegate_.lock()) delegate->autoHideControlPanel();
    // The engine refuses an MV without a safe id, one already downloaded or queued, asks
    // first on a mobile network, and tells the listener by toast.
    DataManager::sharedInstance()->insertPlayingVideo();
    // Counts presses, including those insertPlayingVideo turns down.
    kit::Analytics::shared().event("download");
}

// The tag flips at once and the highlight follows later, so a second press before the posted step
// still sees the right state. The first press takes the tag from 0 to 1 and lights the button, the
// next takes it back to 0 and unlights it; showShareView is called both times.
void VideoPlayerTopPanel::shareButtonPressed() {
    const bool gain = shareButton_->tag() == 0;
    shareButton_->setTag(gain ? 1 : 0);
    // After the touch is handled, so the button's own highlight clearing doesn't undo it.
    std::weak_ptr<Button> button = shareButton_;
    kit::RunLoop::main().post([button, gain] {
        if (auto b = button.lock()) b->setHighlighted(gain);
    });
    if (auto delegate = delegate_.lock()) delegate->showShareView();
}

void VideoPlayerTopPanel::playlistButtonPressed() {
    auto panel = playlistPanel_.lock();
    auto delegate = delegate_.lock();
    if (!panel || !delegate) return;
    // Only a panel resting exactly at x 1024 counts as out; one caught halfway, say at x 900,
    // counts as in, so the press hides it.
    const bool in = panel->frame().x() != kScreenWidth;
    // The wish is recorded before the slide is posted, so code that reads showing() in between
    // already sees the new choice.
    panel->setShowing(!in);
    std::weak_ptr<VideoPlayerPanelDelegate> weak = delegate;
    // The direction is fixed at the press, not read again later, and the weak delegate makes the
    // step do nothing if the screen has gone by then.
    kit::RunLoop::main().post([weak, in] {
        if (auto d = weak.lock()) in ? d->hidePlaylistPanel() : d->showPlaylistPanel();
    });
}

// The picture is chosen afresh on each touch because the tag may have changed since the last one:
// 0 gives the pressed picture, any other value the normal one.
void VideoPlayerTopPanel::playlistButtonTouchDown() {
    playlistButton_->setImage(
        Image::named(playlistButton_->tag() != 0 ? "btn_menu_normal" : "btn_menu_pressed"),
        ControlStateHighlighted);
}

} // namespace qelu
