/*
 * Sends the store's requests through the shared protocol tools and turns their replies into lists,
 * marks, toasts and delegate calls. Each request passes through send(), which stamps its name into
 * the info and counts it; protocolFinish() or protocolError() reads that name back, lowers the
 * count and picks the handling. An accepted list reply replaces the held lists, refreshes the
 * popup, runs the work that waited for lists and only then tells the delegate. A failed vocabulary
 * request instead schedules its own retry, by timer or by the network's return. sharedInstance()
 * must hand out the object, since start() wires the delegate, popup and observers.
 */
#include "src/songlists/SongListManager.h"

#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListPopView.h"

#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <algorithm>

namespace qelu {

namespace {

// Names the delayed call: scheduleMoodRetry() sets it and doGetMoodTags() cancels it, so both must
// use this same key.
constexpr const char* kMoodRetryCall = "moodTagsRetry";

std::optional<kit::Value> signedInUser() {
    return StorageTools::valueForKey("userid");
}

// Null when "result" or its "data" is absent, so test the pointer before use. It says nothing
// about the type of "data"; a list reply goes through isListReply() first.
const kit::Value* resultData(const kit::Dictionary& callback) {
    const kit::Value* result = kit::find(callback, "result");
    return result ? result->find("data") : nullptr;
}

// A list reply the store takes: a list of lists under "result" -> "data". An empty one says
// the user has no lists; anything else (missing, null, a dictionary, text) changes nothing.
bool isListReply(const kit::Dictionary& callback) {
    const kit::Value* result = kit::find(callback, "result");
    const kit::Value* data = result && result->isDictionary() ? result->find("data") : nullptr;
    return data && data->isArray();
}

} // namespace

SongListManager::SongListManager() = default;

// protocolTools_ is null when start() never ran.
SongListManager::~SongListManager() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

std::shared_ptr<SongListManager> SongListManager::sharedInstance() {
    auto store = kit::shared<SongListManager>();
    // start() is not run from the constructor because weak_from_this() yields an empty pointer
    // until a shared_ptr owns the object.
    if (!store->started_) store->start();
    return store;
}

void SongListManager::start() {
    started_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    protocolTools_->setDelegate(weak_from_this());
    popView_ = SongListPopView::fromInterface();
    contentView_ = popView_;
    // Ready to add from the first show on: a slot tap is never a dead touch.
    setMode(kModeAdd);
    wireCloseButton();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(weak_from_this(), kLoginSuccessNotification, nullptr,
                       [this](const kit::Notification&) { loginSuccess(); });
    center.addObserver(weak_from_this(), kit::Reachability::kReachabilityChangedNotification, nullptr,
                       [this](const kit::Notification&) {
                           // Network changes matter only after a vocabulary request failed for
                           // lack of a network. doGetMoodTags() clears the flag, so a second
                           // notification does not send the request again.
                           if (moodWaitsForNetwork_ && Tools::isNetworkAvailable()) doGetMoodTags();
                       });
}

// ---- Requests

void SongListManager::send(const char* name, kit::Params params, kit::Dictionary info) {
    kit::Params all{{"type", kit::Value(name)}, {"app_type", kit::Value("ipad")}};
    for (const std::string& key : params.keys())
        all.add(key, params.dictionary().at(key));
    // The reply handlers choose their branch by this entry alone, so it is written last and
    // overrides a "protocol" the caller may have put in.
    info["protocol"] = name;
    // Counted before the request goes out. Were an immediate answer handled first, finished()
    // would find 0 and leave it, and this increment would then stay at 1 and keep isGettingData()
    // true.
    ++pending_[name];
    // Without a network the answer comes before this returns.
    protocolTools_->requestProtocolSignWithParams(all.dictionary(), info);
}

void SongListManager::doGetAllSongList() {
    protocolTools_->cancelProtocolRequest(kGetSongList);
    // The count is reset together with the cancel, so send() counts up from 0 and the dropped
    // request does not linger as one under way.
    pending_[kGetSongList] = 0;
    send(kGetSongList, kit::Params{{"user_id", signedInUser()}});
}

void SongListManager::getSongListsIfMissing() {
    // Empty means either not fetched yet or a user without lists, so for such a user each call
    // asks the server again.
    if (!songlists_.empty()) return;
    const auto user = signedInUser();
    if (!user || user->stringWithObject().value_or("").empty()) return;
    doGetAllSongList();
}

void SongListManager::doCreateSongList(const std::string& name) {
    send(kCreateSongList, kit::Params{{"user_id", signedInUser()}, {"songlist_name", kit::Value(name)}});
}

void SongListManager::doUpdateSongList(const std::string& songlistId, const std::string& name, bool isShare) {
    // The flag goes out as 1 or 0 and travels in the info as well, so the handler of the reply can
    // tell which sharing state was asked for.
    const int share = isShare ? 1 : 0;
    send(kUpdateSongList,
         kit::Params{{"user_id", signedInUser()},
                     {"songlist_name", kit::Value(name)},
                     {"is_share", kit::Value(share)},
                     {"id", kit::Value(songlistId)}},
         kit::Dictionary{{"is_share", kit::Value(share)}});
}

void SongListManager::doDeleteSongList(const std::string& songlistId) {
    send(kDeleteSongList, kit::Params{{"user_id", signedInUser()}, {"songlist_id", kit::Value(songlistId)}});
}

void SongListManager::doAddSongToSongList(const std::string& songlistId, const std::string& flvid) {
    send(kAddSong, kit::Params{{"user_id", signedInUser()},
                               {"songlist_id", kit::Value(songlistId)},
                               {"flvid", kit::Value(flvid)}});
}

void SongListManager::doDeleteSongOfSongList(const std::string& songlistId, const std::string& flvids) {
    send(kDeleteSong, kit::Params{{"user_id", signedInUser()},
                                  {"songlist_id", kit::Value(songlistId)},
                                  {"flvid", kit::Value(flvids)}});
}

void SongListManager::doGetSongsOfSongList(const std::string& songlistId,
                                           const std::optional<std::string>& owner, int start, int num) {
    // "isFirstPage" is text, not a number: start 0 gives "1", start 20 gives "0". Without an owner
    // "user_id" has no value; the signed-in user is not put in its place.
    send(kGetSongListVideos,
         kit::Params{{"user_id", owner ? std::optional<kit::Value>(kit::Value(*owner)) : std::nullopt},
                     {"songlist_id", kit::Value(songlistId)},
                     {"start", kit::Value(start)},
                     {"num", kit::Value(num)}},
         kit::Dictionary{{"isFirstPage", kit::Value(start == 0 ? "1" : "0")},
                         {"songlist_id", kit::Value(songlistId)},
                         {"start", kit::Value(start)}});
}

void SongListManager::doPickSongList() {
    send(kGetShareSongList, kit::Params{{"user_id", signedInUser()}});
}

void SongListManager::doGetMoodTags() {
    // An explicit fetch takes over from both waiting retries, the timer and the network flag;
    // otherwise one of them would fire later and ask a second time.
    kit::RunLoop::main().cancelDelayedCalls(this, kMoodRetryCall);
    moodWaitsForNetwork_ = false;
    send(kGetMoodTags, kit::Params{});
}

void SongListManager::doCheckVideo(const std::string& flvid) {
    // The old marks go before the request, so the popup does not show the previous MV's lists
    // while waiting. Cancelling the earlier check keeps its late reply from marking the new MV.
    videoSonglists_.clear();
    reloadImageView();
    protocolTools_->cancelProtocolRequest(kGetVideoSongList);
    pending_[kGetVideoSongList] = 0;
    send(kGetVideoSongList, kit::Params{{"user_id", signedInUser()}, {"flvid", kit::Value(flvid)}});
}

void SongListManager::doAddSongToDefaultSongList(const std::string& flvid) {
    // A first list without an id counts as no list: the MV is queued just as when nothing is
    // loaded.
    if (!songlists_.empty() && songlists_.front()->songlistId) {
        doAddSongToSongList(*songlists_.front()->songlistId, flvid);
        return;
    }
    waitAddSongs_.push_back(flvid);
    task_ = TaskAddToDefault;
    setMode(kModeAdd);
}

void SongListManager::forgetUserLists() {
    // A reply still on its way belongs to the user who left.
    protocolTools_->cancelProtocolRequest(kGetSongList);
    protocolTools_->cancelProtocolRequest(kGetVideoSongList);
    pending_[kGetSongList] = 0;
    pending_[kGetVideoSongList] = 0;
    songlists_.clear();
    videoSonglists_.clear();
    waitAddSongs_.clear();
    task_ = TaskNone;
    reloadData();
}

void SongListManager::loginSuccess() {
    // The lists of whoever was signed in before must never take the new user's MVs.
    songlists_.clear();
    videoSonglists_.clear();
    waitAddSongs_.clear();
    // Only the queued adds are dropped, together with their ids. A waiting quick play survives the
    // login and runs on the new user's lists.
    if (task_ == TaskAddToDefault) task_ = TaskNone;
    doGetAllSongList();
    reloadData();
}

bool SongListManager::isGettingData() const {
    return pendingCount(kGetSongList) > 0 || pendingCount(kGetSongListVideos) > 0 ||
           pendingCount(kGetMoodTags) > 0;
}

int SongListManager::pendingCount(const std::string& protocol) const {
    auto it = pending_.find(protocol);
    return it == pending_.end() ? 0 : it->second;
}

// Never goes below 0, and an unknown name is ignored, so an answer arriving after a reset does no
// harm to the count. With two pages under way the first reply takes 2 to 1, and the store still
// reports that it is fetching.
void SongListManager::finished(const std::string& protocol) {
    auto it = pending_.find(protocol);
    if (it != pending_.end() && it->second > 0) --it->second;
}

// Reorders the held lists in place, which also decides the default list: index 0 becomes the one
// with the smallest timestamp. Lists with equal timestamps keep their order. Entries must not be
// null.
void SongListManager::sortByDate() {
    std::stable_sort(songlists_.begin(), songlists_.end(),
                     [](const SongListPtr& a, const SongListPtr& b) { return a->timestamp < b->timestamp; });
}

// ---- Replies

void SongListManager::protocolFinish(const kit::Dictionary& result) {
    const std::string protocol = kit::stringAt(result, "protocol").value_or("");
    // Lowered before any branch runs, so a delegate that asks isGettingData() in its callback no
    // longer sees this request counted.
    finished(protocol);
    const kit::Value* data = resultData(result);
    auto d = delegate();

    if (protocol == kGetSongList) {
        // A malformed reply leaves the lists, the waiting task and the delegate untouched; the
        // task keeps waiting for the next good reply.
        if (!isListReply(result)) return;
        songlists_ = SongList::songlists(data);
        reloadData();
        processUndoneTask();
        // Fetched again because the popup reload and the waiting task run in between, and the
        // listening screen may have changed or gone by then.
        if ((d = delegate())) d->songlistFetched(result);
    } else if (protocol == kGetMoodTags) {
        // Any answer that arrives here ends the doubling, so the next run of refusals starts again
        // from 5 s.
        moodRetryDelay_ = kMoodRetryDelay;
        if (data) StorageTools::cacheValueWithKey(kMoodTagsKey, *data);
    } else if (protocol == kGetSongListVideos) {
        if (d) d->songsFetched(result);
    } else if (protocol == kCreateSongList) {
        if (d) d->songlistCreated(result);
    } else if (protocol == kUpdateSongList) {
        if (d) d->songlistUpdated(result);
    } else if (protocol == kDeleteSongList) {
        if (d) d->songlistDeleted(result);
    } else if (protocol == kGetShareSongList) {
        if (d) d->songlistPicked(result);
    } else if (protocol == kDeleteSong) {
        if (d) d->songDeleted(result);
    } else if (protocol == kAddSong) {
        // The server's refusal of an add arrives here as a finished request, so the code decides
        // the toast: -5 says the MV is already in the list, -6 that the list is full, and any
        // other non-zero code that adding failed.
        switch (Tools::getErrorCode(result)) {
        case 0:
            Tools::showToastInWindow(kAddedToast);
            break;
        case -5:
            Tools::showToastInWindow(kAlreadyAddedToast);
            break;
        case -6:
            Tools::showToastInWindow(kListFullToast);
            break;
        default:
            Tools::showToastInWindow(kAddFailedToast);
            break;
        }
    } else if (protocol == kGetVideoSongList) {
        // Without an array the marks stay as doCheckVideo() left them. Below, entries that are not
        // dictionaries are skipped, so videoSonglists_ holds dictionaries only.
        if (!data || !data->isArray()) return;
        videoSonglists_.clear();
        for (const kit::Value& entry : *data->array())
            if (entry.isDictionary()) videoSonglists_.push_back(entry);
        reloadImageView();
    }
}

void SongListManager::protocolError(const kit::Dictionary& error) {
    const std::string protocol = kit::stringAt(error, "protocol").value_or("");
    finished(protocol);
    const kit::Value* type = kit::find(error, "NetworkResultType");
    // An error without a type is treated as a failed request: the delegate gets the no-network
    // callback and a vocabulary retry waits the plain 5 s.
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    const bool mood = protocol == kGetMoodTags;
    // The vocabulary is the store's own business: a screen would toast for a request it never made.
    if (!mood && (t == NetworkResultNoNetwork || t == NetworkResultRequestFailed))
        if (auto d = delegate()) d->protocolErrorForNoNetwork(error);
    // The general callback follows the no-network one, so for those two kinds a delegate hears
    // both. It is locked anew because the first callback may have replaced or released it.
    if (!mood)
        if (auto d = delegate()) d->songlistRequestFailed(error);
    if (protocol == kAddSong) Tools::showToastInWindow(kit::localizedString("nonetwork"));
    if (mood) scheduleMoodRetry(t);
    ProtocolTools::recordProtocolError(error);
}

void SongListManager::scheduleMoodRetry(int resultType) {
    if (resultType == NetworkResultNoNetwork) {
        moodWaitsForNetwork_ = true;
        return;
    }
    double delay = kMoodRetryDelay;
    // Only these two kinds lengthen the wait. The current value is used before it is doubled, so
    // successive refusals wait 5, 10, 20, 40, 80, 160 and then 300 s, where 320 is capped. Other
    // failures wait 5 s and leave the stored delay as it is.
    if (resultType == NetworkResultServerError || resultType == NetworkResultNoData) {
        delay = moodRetryDelay_;
        moodRetryDelay_ = std::min(moodRetryDelay_ * 2, kMoodRetryLimit);
    }
    kit::RunLoop::main().performAfterDelay(weak_from_this(), kMoodRetryCall, delay,
                                           [this] { doGetMoodTags(); });
}

void SongListManager::processUndoneTask() {
    if (task_ == TaskQuickPlay) {
        auto controller = presentVC_.lock();
        // A quick play asked for on a screen the user has left is dropped.
        if (!controller || !controller->isViewLoaded() || !controller->view()->window()) {
            task_ = TaskNone;
            presentVC_.reset();
            return;
        }
        quickPlay(controller);
    } else if (task_ == TaskAddToDefault) {
        // An empty reply leaves the MVs waiting for lists to add them to.
        if (songlists_.empty()) return;
        // The queue is moved out before the loop because doAddSongToDefaultSongList() can append
        // to waitAddSongs_, which would invalidate a loop running over it.
        auto queued = std::move(waitAddSongs_);
        waitAddSongs_.clear();
        for (const std::string& flvid : queued)
            doAddSongToDefaultSongList(flvid);
        task_ = TaskNone;
    }
}

} // namespace qelu
