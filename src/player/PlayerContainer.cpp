/*
 * Hosts the engine's video view and passes the engine's reports on to the page's delegate.
 * Becoming the engine's delegate is followed by a state query, so the page catches up with
 * whatever the engine is doing. Lookup and loading put the animation up; play, pause, idle and an
 * unavailable MV take it down. Time reports are also turned into fractions with the duration of
 * the MV that PlayListManager names as playing. The page is held weakly, so reports that arrive
 * without one reach nobody.
 */
#include "src/player/PlayerContainer.h"

#include "src/player/PlayListManager.h"
#include "src/player/PlayerLoadingView.h"
#include "src/player/VideoPlayer.h"
#include "src/protocol/Tools.h"

#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

namespace {
const Rect kFrame{0, 0, 1024, 642};
} // namespace

// The interface: the black video area with a clear picture over the video.
struct PlayerContainerOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto container = std::make_shared<PlayerContainer>(kFrame);
        container->setBackgroundColor(Color::black());
        container->setClipsToBounds(true);
        auto background = std::make_shared<ImageView>(Rect(0, 0, kFrame.width(), kFrame.height()));
        // Lies over the video, so it must let touches through.
        background->setUserInteractionEnabled(false);
        container->addSubview(background);
        container->backgroundView_ = background;
        return {{container}};
    }
};

namespace {
// Runs during static initialisation and ties the interface name to the build function, which
// InterfaceBuilder can then find by name.
const InterfaceRegistration kRegistration(PlayerContainer::kNibName, &PlayerContainerOutlets::build);

VideoPtr playingVideo() {
    return PlayListManager::sharedInstance()->playingVideo();
}
} // namespace

PlayerContainer::PlayerContainer(const Rect& frame) : View(frame) {
    // Created here but not added, so the other methods can use it without a null check.
    loadingView_ = std::make_shared<PlayerLoadingView>(Rect(0, 0, frame.width(), frame.height()));
}

std::shared_ptr<PlayerContainer> PlayerContainer::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<PlayerContainer>(InterfaceBuilder::loadFirst(kNibName, owner));
    if (!view)
        view = std::dynamic_pointer_cast<PlayerContainer>(PlayerContainerOutlets::build(owner).first());
    return view;
}

// ---- The engine

void PlayerContainer::becomeEngineDelegate() {
    auto engine = VideoPlayer::sharedInstance();
    engine->setDelegate(std::static_pointer_cast<PlayerContainer>(sharedFromThis()));
    // Must follow setDelegate, or the replayed state would not reach this view.
    engine->queryState();
}

void PlayerContainer::viewLoad() {
    becomeEngineDelegate();
}

void PlayerContainer::viewAppear() {
    placePlayerView();
    becomeEngineDelegate();
}

void PlayerContainer::placePlayerView() {
    auto playerView = VideoPlayer::sharedInstance()->view();
    // The engine may have no view yet; onPlayerEnterPlayState tries again once playback starts.
    if (!playerView) return;
    playerView->setFrame({0, 0, bounds().width(), bounds().height()});
    // Inserting below the picture works only while it is a child of this view. Otherwise the video
    // goes to the very back, still under the loading animation.
    if (backgroundView_ && backgroundView_->superviewPtr() == this)
        insertSubviewBelow(playerView, backgroundView_.get());
    else
        insertSubview(playerView, 0);
}

// ---- The loading animation

void PlayerContainer::showLoadingView() {
    // Lookup and loading both call this in turn, so the parent check keeps the animation from
    // being added twice.
    if (!loadingView_->superviewPtr()) addSubview(loadingView_);
}

void PlayerContainer::removeLoadingView() {
    if (loadingView_->superviewPtr()) loadingView_->remove();
}

// ---- Engine reports

bool PlayerContainer::answers(Callback which) const {
    return which != Callback::exit && which != Callback::onPlaybackDidFinish;
}

void PlayerContainer::onPlayerEnterIdleState() {
    removeLoadingView();
    if (auto d = delegate_.lock()) d->onPlayerEnterIdleState();
}

void PlayerContainer::onPlayerEnterGettingUrlState() {
    if (auto d = delegate_.lock()) d->onPlayerEnterGettingUrlState();
    showLoadingView();
}

void PlayerContainer::onPlayerEnterLoadingState() {
    if (auto d = delegate_.lock()) d->onPlayerEnterLoadingState();
    showLoadingView();
}

void PlayerContainer::onPlayerEnterPlayState() {
    if (auto d = delegate_.lock()) d->onPlayerEnterPlayState();
    removeLoadingView();
    // The engine's stop takes its view out; the next MV's view comes back here.
    auto playerView = VideoPlayer::sharedInstance()->view();
    if (playerView && !playerView->superviewPtr()) placePlayerView();
}

void PlayerContainer::onPlayerEnterPauseState() {
    if (auto d = delegate_.lock()) d->onPlayerEnterPauseState();
    removeLoadingView();
}

void PlayerContainer::onPlaybackTimeChange(double seconds) {
    auto d = delegate_.lock();
    if (!d) return;
    d->onPlaybackTimeChange(seconds);
    auto video = playingVideo();
    // The duration is text in milliseconds, and a missing one counts as 0. With "215600" the
    // integer division gives 215 seconds, so 43 seconds played is a fraction of 0.2.
    const int duration = video && video->duration ? kit::text::intValue(*video->duration) : 0;
    // Whole seconds: an MV shorter than one never reports a fraction.
    if (duration >= 1000) d->obtainPlayTimePersent(float(seconds / double(duration / 1000)));
}

void PlayerContainer::onPlayCacheDurationChange(double seconds) {
    auto d = delegate_.lock();
    if (!d) return;
    d->onPlayCacheDurationChange(seconds);
    auto video = playingVideo();
    // Divides as a double, so "215600" gives 215.6 seconds and 107.8 buffered seconds make 0.5. A
    // missing or zero duration sends no fraction.
    const double length = video && video->duration ? kit::text::doubleValue(*video->duration) / 1000 : 0;
    if (length > 0) d->obtainPlayableDurationPersent(float(seconds / length));
}

void PlayerContainer::toast(const char* key) {
    // Shown in the parent view, so the toast isn't clipped to the video area.
    Tools::showToast(kit::localizedString(key), superview());
}

void PlayerContainer::onFailGetPlayUrl(int type) {
    if (auto d = delegate_.lock()) d->onFailGetPlayUrl(type);
    toast("nonetwork");
}

void PlayerContainer::onNetworkDisable() {
    if (auto d = delegate_.lock()) d->onNetworkDisable();
    toast("nonetwork");
}

void PlayerContainer::onVideoUnavailable() {
    // The animation goes before the page is told, because the page may start the next MV at once,
    // and removing it afterwards would hide that MV's loading.
    removeLoadingView();
    toast("video_unavailable");
    if (auto d = delegate_.lock()) d->onVideoUnavailable();
}

} // namespace qelu
