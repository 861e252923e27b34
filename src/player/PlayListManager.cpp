/*
 * Holds the play queue and fetches it page by page. Moving the position announces the new item and
 * may start a page request, whose parameters depend on the source and on how much is loaded. The
 * reply is appended to the list, corrects the total and is announced in turn. One flag keeps a
 * second request from starting while one is out, and the generation number that travels with each
 * request decides whether its answer still counts.
 */
#include "src/player/PlayListManager.h"

#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Json.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"

#include <array>

namespace qelu {

namespace {

// Must match the "type" values pageParams() sends, or bumpGeneration() would leave a request of
// the old queue running.
constexpr std::array kPageRequests = {"get_guess_videos", "get_songlist_videos", "get_record_videos"};

void post(const char* name) {
    kit::NotificationCenter::defaultCenter().post(name);
}

} // namespace

PlayListManager::PlayListManager() = default;

PlayListManager::~PlayListManager() {
    if (protocolUtils_) protocolUtils_->cancelAllProtocolRequest();
}

std::shared_ptr<PlayListManager> PlayListManager::sharedInstance() {
    auto queue = kit::shared<PlayListManager>();
    // Not done in the constructor: weak_from_this() is empty until a shared_ptr owns the object.
    if (!queue->started_) queue->start();
    return queue;
}

void PlayListManager::start() {
    started_ = true;
    protocolUtils_ = ProtocolTools::sharedProtocolTools();
    protocolUtils_->setDelegate(weak_from_this());
    std::weak_ptr<PlayListManager> weak = weak_from_this();
    kit::NotificationCenter::defaultCenter().addObserver(
        weak, kit::Reachability::kReachabilityChangedNotification, nullptr,
        [weak](const kit::Notification& n) {
            // The observer holds the queue weakly, so observing does not keep it alive.
            auto self = weak.lock();
            const kit::Value* status = kit::find(n.userInfo, "status");
            // Status 0 asks for nothing; any other status retries a page that may have failed
            // earlier.
            if (self && status && status->intValue() != 0) self->updatePlayList();
        });
}

void PlayListManager::setPlayingItemIndex(int index) {
    // Stored before the post, so an observer that calls playingVideo() gets the new item.
    playingItemIndex_ = index;
    post(kPlayingVideoChanagedNotification);
    // Summed in 64 bits so a large index can't overflow. With 40 items loaded, index 20 asks for
    // nothing (40 > 40 is false) and index 21 asks for a page.
    if (videoSource_ != VideoSourceOffline &&
        std::int64_t(index) + kPageSize > std::int64_t(playList_.size()))
        updatePlayList();
}

VideoPtr PlayListManager::playingVideo() const {
    // The index is signed: a negative one is as far outside the list as one past its end.
    if (playingItemIndex_ < 0 || std::size_t(playingItemIndex_) >= playList_.size()) return nullptr;
    return playList_[std::size_t(playingItemIndex_)];
}

VideoPtr PlayListManager::nextPlayItem() {
    if (isLast()) return nullptr;
    const auto count = std::int64_t(playList_.size());
    std::int64_t next = 0;
    switch (playMode_) {
    case PlayModeRepeatAll:
        next = std::int64_t(playingItemIndex_) + 1;
        // Wraps at the server's total, not at the loaded count. With 45 in total and 40 loaded,
        // index 39 leads to 40, which is not loaded, so the answer is nullptr; index 44 leads to
        // 45 and wraps to 0.
        if (next > std::int64_t(totalcount_) - 1) next = 0;
        if (next < 0 || next >= count) return nullptr;
        break;
    case PlayModeRandom:
        // isLast() is false in this mode even for an empty queue, so that case has to be caught
        // here.
        if (count == 0) return nullptr;
        next = kit::randomUniform(std::uint32_t(count));
        break;
    default:
        next = std::int64_t(playingItemIndex_) + 1;
        if (next < 0 || next >= count) return nullptr; // no next item loaded
        break;
    }
    // Goes through the setter so that a step also posts the change and can fetch the next page.
    setPlayingItemIndex(int(next));
    return playingVideo();
}

bool PlayListManager::isLast() const {
    if (playMode_ == PlayModeRepeatAll || playMode_ == PlayModeRandom) return false;
    // With a total of 20, index 19 is not yet the last for this source but index 20 is; for the
    // others index 19 is.
    if (videoSource_ == VideoSourceRecommend) return playingItemIndex_ >= totalcount_;
    return std::int64_t(playingItemIndex_) >= std::int64_t(totalcount_) - 1;
}

std::optional<kit::Dictionary> PlayListManager::pageParams() {
    const auto count = std::int64_t(playList_.size());
    auto userid = StorageTools::stringForKey("userid");
    switch (videoSource_) {
    case VideoSourceRecommend: {
        VideoPtr playing = playingVideo();
        // Without the MV the guesses are for, "start" and "num" would be cut off and the
        // server would answer its first page again: better no page at all.
        if (!playing || !playing->flvid) return std::nullopt;
        // One loaded item is left out of the offset: a queue of 1 asks from 0, a queue of 21 from
        // 20.
        return kit::Params{{"type", kit::Value("get_guess_videos")},
                           {"app_type", kit::Value("ipad")},
                           {"flvid", kit::Value(*playing->flvid)},
                           {"start", kit::Value(count - 1)},
                           {"num", kit::Value(kPageSize)}}
            .dictionary();
    }
    case VideoSourceSongList: {
        if (!songlist_) {
            std::optional<kit::Value> stored = userid ? std::optional<kit::Value>(*userid) : std::nullopt;
            // Kept in the member, so later pages ask for the same list.
            songlist_ = SongList::defaultSonglist(stored ? &*stored : nullptr);
        }
        auto text = [](const std::optional<std::string>& s) {
            return s ? std::optional<kit::Value>(*s) : std::nullopt;
        };
        // The two values that may be missing come last, so a gap there can't cut off "start" and
        // "num".
        return kit::Params{{"type", kit::Value("get_songlist_videos")},
                           {"app_type", kit::Value("ipad")},
                           {"start", kit::Value(count)},
                           {"num", kit::Value(kPageSize)},
                           {"songlist_id", text(songlist_->songlistId)},
                           {"user_id", text(songlist_->owner)}}
            .dictionary();
    }
    case VideoSourceHistory:
        if (!userid) return std::nullopt; // "start" and "num" would be cut off with it
        return kit::Params{{"type", kit::Value("get_record_videos")},
                           {"app_type", kit::Value("ipad")},
                           {"user_id", kit::Value(*userid)},
                           {"start", kit::Value(count)},
                           {"num", kit::Value(kPageSize)}}
            .dictionary();
    default:
        return std::nullopt;
    }
}

void PlayListManager::updatePlayList() {
    if (!started_) start();
    if (std::int64_t(totalcount_) <= std::int64_t(playList_.size()) || isGettingData_) return;
    auto params = pageParams();
    if (!params) return;
    // The dereference relies on every dictionary pageParams() returns having a "type".
    kit::Dictionary info{{"protocol", *kit::find(*params, "type")},
                         {kGenerationKey, kit::Value(std::int64_t(generation_))}};
    // Set before sending: an answer that arrives inside the call clears it, and setting it
    // afterwards would block all further pages.
    isGettingData_ = true;
    // Keep this queue alive through a no-network answer, which arrives before the call returns.
    auto self = shared_from_this();
    auto client = protocolUtils_;
    client->requestProtocolSignWithParams(*params, info);
}

bool PlayListManager::isCurrent(const kit::Dictionary& info) const {
    const kit::Value* g = kit::find(info, kGenerationKey);
    // An answer without an integer generation counts as stale too.
    return g && g->isInt() && std::uint64_t(*g->integer()) == generation_;
}

void PlayListManager::protocolFinish(const kit::Dictionary& result) {
    // A stale answer must not clear the flag, which may by now belong to a newer request.
    if (!isCurrent(result)) return;
    isGettingData_ = false;
    if (Tools::isDataAvailable(result)) {
        const kit::Value* reply = kit::find(result, "result");
        for (VideoPtr& v : Video::videosWithDictionary(reply->find("data")))
            playList_.push_back(std::move(v));
        const kit::Value* num = reply->find("num");
        // Without a numeric "num" the total becomes the loaded count, which makes updatePlayList()
        // stop asking.
        totalcount_ = num && (num->isInt() || num->isDouble()) ? num->intValue() : int(playList_.size());
        post(kTotalcountFetchedNotification);
        post(kPlaylistChangedNotification);
    } else if (Tools::getErrorCode(result) == -3) {
        // A total of 0 ends the paging while the loaded items stay. Other error codes leave the
        // total alone, so a later trigger can ask again.
        totalcount_ = 0;
        post(kTotalcountFetchedNotification);
    }
}

void PlayListManager::protocolError(const kit::Dictionary& error) {
    if (!isCurrent(error)) return;
    isGettingData_ = false;
    ProtocolTools::recordProtocolError(error);
}

void PlayListManager::bumpGeneration() {
    ++generation_;
    // A page still in flight belongs to the old queue: drop it, and let the new queue ask.
    if (protocolUtils_)
        for (const char* name : kPageRequests)
            protocolUtils_->cancelProtocolRequest(name);
    // The old answer would be dropped before it could clear this flag, so it is cleared here.
    isGettingData_ = false;
}

void PlayListManager::clearForEnd() {
    // The position, total and source keep their values.
    playList_.clear();
    playMode_ = PlayModeOrder;
    bumpGeneration();
}

void PlayListManager::replacePlayList(std::vector<VideoPtr> videos) {
    // Posts nothing and leaves the position and total as they were; the caller sets those.
    playList_ = std::move(videos);
    bumpGeneration();
}

} // namespace qelu
