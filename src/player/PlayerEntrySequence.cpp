/*
 * Carries a screen's entry to the player through two shared objects: VideoPlayer is ended,
 * PlayListManager is filled, then the full-screen player comes up over the caller. perform joins
 * the two halves; fillQueueWithOne does the filling half for one MV after an offline check. The
 * presenter sits in a shared slot.
 */
#include "src/player/PlayerEntrySequence.h"

#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/player/PlayListManager.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerViewController.h"
#include "src/protocol/Tools.h"

#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/ui/ViewController.h"

namespace qelu {

namespace {
struct PresenterSlot {
    PlayerEntrySequence::Presenter presenter;
};
} // namespace

void PlayerEntrySequence::fillQueue(const Entry& entry) {
    VideoPlayer::sharedInstance()->end();
    auto queue = PlayListManager::sharedInstance();
    queue->setTotalcount(entry.totalcount);
    queue->playList() = entry.videos;
    queue->setVideoSource(entry.source);
    // Other sources leave the queue's songlist as it was, so read it together with the source.
    if (entry.source == VideoSourceSongList) queue->setSonglist(entry.songlist);
    queue->setPlayingItemIndex(entry.index);
}

void PlayerEntrySequence::presentPlayer(const std::shared_ptr<kit::ui::ViewController>& from) {
    if (auto presenter = kit::shared<PresenterSlot>()->presenter)
        presenter(from);
    else
        VideoPlayerViewController::presentFrom(from);
}

bool PlayerEntrySequence::canEnterFrom(const std::shared_ptr<kit::ui::ViewController>& from) {
    return !from || from->canPresentNow();
}

bool PlayerEntrySequence::isPlayableNow(const Video& video) {
    if (Tools::isNetworkAvailable()) return true;
    // isSafeVideoId comes before the download lookup, so an id it refuses does not reach
    // DataManager; an MV without an flvid is not playable offline.
    return video.flvid && isSafeVideoId(*video.flvid) &&
           DataManager::sharedInstance()->isVideoAlreadyDownload(*video.flvid);
}

bool PlayerEntrySequence::fillQueueWithOne(const VideoPtr& video, int source, int totalcount) {
    if (!isPlayableNow(*video)) {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        return false;
    }
    Entry entry;
    entry.source = source;
    entry.totalcount = totalcount;
    entry.videos = {video};
    entry.index = 0;
    fillQueue(entry);
    return true;
}

void PlayerEntrySequence::perform(const Entry& entry, const std::shared_ptr<kit::ui::ViewController>& from) {
    // Asked before fillQueue, because that ends the running engine: a refused entry leaves the
    // current playback and queue alone.
    if (!canEnterFrom(from)) return;
    fillQueue(entry);
    presentPlayer(from);
}

void PlayerEntrySequence::setPresenter(Presenter presenter) {
    kit::shared<PresenterSlot>()->presenter = std::move(presenter);
}

} // namespace qelu
