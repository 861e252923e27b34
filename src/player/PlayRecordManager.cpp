/*
 * Reports play positions to the server and keeps what could not be sent in property lists that map
 * an MV id to its position as text. Each request carries an info dictionary that comes back with
 * the answer, so the handlers can tell a live record from a queued one and find the file it came
 * from. A successful answer removes the queued entry and sends the next one, while a flag keeps a
 * second queued record from going out meanwhile. The resume file shares the same read and write
 * helpers, but clearing it leaves the unlinking to a background queue.
 */
#include "src/player/PlayRecordManager.h"

#include "src/model/VideoId.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/runtime/BackgroundQueue.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

namespace qelu {

namespace {

constexpr const char* kArea = "PlayRecordManager";
constexpr const char* kFlvid = "flvid";
constexpr const char* kIsOffline = "isOffline";
constexpr const char* kCurrentTime = "current_time";
// Local info keys (never sent): the user a record was sent under, and for a queued record the
// queue it came from ("" for the records made signed out).
constexpr const char* kSentUser = "sentUser";
constexpr const char* kQueueOwner = "queueOwner";

// Reverses the value_or("") in uploadOfflinePlayRecord(). The empty text can't clash with a real
// user, because currentUserId() never returns an empty id.
std::optional<std::string> ownerOf(const std::string& queueOwner) {
    if (queueOwner.empty()) return std::nullopt;
    return queueOwner;
}

} // namespace

PlayRecordManager::PlayRecordManager() = default;

PlayRecordManager::~PlayRecordManager() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
    // The queue's destructor finishes the deletions still queued.
}

std::shared_ptr<PlayRecordManager> PlayRecordManager::sharedInstance() {
    auto manager = kit::shared<PlayRecordManager>();
    // start() needs weak_from_this(), which is empty while the constructor runs, so it waits until
    // the shared object exists.
    if (!manager->started_) manager->start();
    return manager;
}

void PlayRecordManager::start() {
    started_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    protocolTools_->setDelegate(weak_from_this());
}

kit::BackgroundQueue& PlayRecordManager::deletionQueue() {
    if (!deletionQueue_) deletionQueue_ = std::make_unique<kit::BackgroundQueue>("play-history");
    return *deletionQueue_;
}

std::optional<std::string> PlayRecordManager::currentUserId() {
    auto id = StorageTools::stringForKey("userid");
    // An empty stored id means signed out; passed on, it would be mistaken for the mark of the
    // signed-out queue.
    if (id && id->empty()) return std::nullopt;
    return id;
}

bool PlayRecordManager::isUsableUserId(const std::string& userid) {
    // The same rule as a video id: no separator, no "..", nothing a file name can't hold.
    return isSafeVideoId(userid);
}

// ---- Records

void PlayRecordManager::addRecord(const std::string& time, const std::string& flvid) {
    if (flvid.empty()) return;
    auto user = currentUserId();
    // A signed-out record goes only to the shared queue, since a resume file needs a user id for
    // its name.
    if (!user) {
        addToOfflineRecord(time, flvid);
        return;
    }
    // Sending live needs no file, so it works even for an id that can't be part of a file name. If
    // the request gets lost, protocolError() queues the record.
    if (Tools::isNetworkAvailable())
        doUploadPlayRecord(time, flvid, std::nullopt);
    else if (isUsableUserId(*user))
        addToOfflineRecord(time, flvid, user);
    else
        kit::logWarning(kArea, "a play record of a user id unfit for a file name was not queued");
    // The resume position is stored whether the record was sent or queued; for an id unfit for a
    // file name this does nothing.
    addCacheRecord(time, flvid);
}

void PlayRecordManager::uploadOfflinePlayRecord() {
    // While one queued record is out, a second call would pick the same entry and send it twice.
    if (draining_ || !Tools::isNetworkAvailable()) return;
    auto user = currentUserId();
    if (!user) return;
    // The user's own records first; then those made signed out, which this user adopts.
    // Another user's queue waits for its own user.
    std::optional<std::string> owner;
    auto records = isUsableUserId(*user) ? offlineRecord(user) : std::nullopt;
    // The owner is set only for the user's own queue. Left empty, it tells protocolFinish() to
    // remove the entry from the signed-out file.
    if (records && !records->empty())
        owner = user;
    else
        records = offlineRecord();
    if (!records || records->empty()) return;
    // Takes whichever entry the dictionary yields first, not the oldest. readRecords() lets only
    // text through, so string() has a value.
    const auto& [flvid, time] = *records->begin();
    doUploadPlayRecord(*time.string(), flvid, owner.value_or(""));
}

void PlayRecordManager::doUploadPlayRecord(const std::string& time, const std::string& flvid,
                                           const std::optional<std::string>& queueOwner) {
    auto user = currentUserId();
    // Callers need a signed-in user, as both in this class check: a missing "user_id" would cut
    // off the MV id and the position that follow it.
    kit::Dictionary params = kit::Params{
        {"type", kit::Value(kProtocol)},
        {"app_type", kit::Value("ipad")},
        {"user_id", user ? std::optional<kit::Value>(*user) : std::nullopt},
        {kFlvid, kit::Value(flvid)},
        {kCurrentTime,
         kit::Value(time)}}.dictionary();
    // The id and position travel along so that the answer alone is enough to remove or queue the
    // record.
    kit::Dictionary info{{"protocol", kProtocol}, {kFlvid, flvid}, {kCurrentTime, time}};
    // Remembered here because another user may have signed in by the time a failure arrives.
    if (user) info[kSentUser] = *user;
    if (queueOwner) {
        info[kIsOffline] = "yes";
        info[kQueueOwner] = *queueOwner;
        // Set before the request: an answer given inside the call clears it, and setting it later
        // would block the queue for good.
        draining_ = true;
    }
    // Without a network the answer comes before this returns.
    protocolTools_->requestProtocolSignWithParams(params, info);
}

void PlayRecordManager::protocolFinish(const kit::Dictionary& result) {
    // Answers to other protocols are none of this class's business.
    if (kit::stringAt(result, "protocol") != kProtocol) return;
    if (kit::stringAt(result, kIsOffline) == "yes") {
        draining_ = false;
        auto flvid = kit::stringAt(result, kFlvid);
        auto owner = kit::stringAt(result, kQueueOwner).value_or("");
        // A newer position of the same MV queued meanwhile stays to be sent.
        if (flvid)
            removeEntry(offlineRecordFilePath(ownerOf(owner)), *flvid, kit::stringAt(result, kCurrentTime));
    }
    // Runs after live records too, so one successful upload also starts on a waiting queue. The
    // chain ends when both files are empty or a request fails.
    uploadOfflinePlayRecord();
}

void PlayRecordManager::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kProtocol) return;
    if (kit::stringAt(error, kIsOffline) == "yes") {
        // It stays first in its queue for the next trigger.
        draining_ = false;
        // Nothing more is sent from here, so a failing connection is not tried in a loop.
        return;
    }
    const kit::Value* type = kit::find(error, "NetworkResultType");
    // An error without a type counts as a failed request, so its record is kept rather than
    // dropped.
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    // Unsent or lost on the way: it waits in the queue of the user it belongs to. A server's
    // refusal drops it.
    if (t != NetworkResultNoNetwork && t != NetworkResultRequestFailed) return;
    auto user = kit::stringAt(error, kSentUser);
    if (!user || !isUsableUserId(*user)) return;
    // A missing time or id is passed on as it is; setEntry() then writes nothing.
    addToOfflineRecord(kit::stringAt(error, kCurrentTime), kit::stringAt(error, kFlvid), user);
}

// ---- The files

std::optional<kit::Dictionary> PlayRecordManager::readRecords(const std::string& path) {
    auto file = kit::readStoreFile(path);
    // Nothing there, or something that is no file of ours, moved aside unread: no records.
    if (file.state == kit::StoreFile::State::Missing || file.state == kit::StoreFile::State::SetAside)
        return std::nullopt;
    std::optional<kit::Value> stored;
    // Any other state leaves `stored` empty and ends in the same branch as a failed parse.
    if (file.state == kit::StoreFile::State::Usable) stored = kit::plist::parse(file.bytes);
    if (!stored || !stored->isDictionary()) {
        kit::logWarning(kArea, "unreadable play-history file counts as empty: " + path);
        // An empty dictionary, unlike nothing, says that a file exists. The next setEntry()
        // replaces its contents.
        return kit::Dictionary{};
    }
    kit::Dictionary out;
    // Numbers become text, so a stored 95 reads as "95". Booleans are ruled out explicitly, and so
    // are empty ids.
    for (const auto& [key, value] : *stored->dictionary())
        if (auto text = value.stringWithObject(); text && !key.empty() && !value.isBool()) out[key] = *text;
    return out;
}

void PlayRecordManager::writeRecords(const std::string& path, const kit::Dictionary& records) {
    // An empty dictionary is never written, so taking out the last entry also removes the file.
    if (records.empty()) {
        kit::Files::remove(path);
        return;
    }
    std::string why;
    // A failed write is only logged; callers carry on as if the entry had been stored.
    if (!kit::plist::writeFile(path, kit::Value(records), kit::plist::Format::Xml, &why))
        kit::logWarning(kArea, "could not write " + path + ": " + why);
}

void PlayRecordManager::setEntry(const std::optional<std::string>& path,
                                 const std::optional<std::string>& time,
                                 const std::optional<std::string>& flvid) {
    // No path means an unusable user id or, for the resume file, possibly no user at all. Such
    // calls do nothing.
    if (!path || !time || !flvid || flvid->empty()) return;
    kit::Dictionary records = readRecords(*path).value_or(kit::Dictionary{});
    // Replaces an earlier position of the same MV, so a file holds at most one entry per id.
    records[*flvid] = *time;
    writeRecords(*path, records);
}

void PlayRecordManager::removeEntry(const std::optional<std::string>& path, const std::string& flvid,
                                    const std::optional<std::string>& onlyIfTime) {
    if (!path) return;
    auto records = readRecords(*path);
    if (!records) return;
    auto it = records->find(flvid);
    if (it == records->end()) return;
    // If "30" was sent and "95" was queued before the answer came, the texts differ and the entry
    // stays. Without `onlyIfTime` any position is removed.
    if (onlyIfTime && it->second.string() && *it->second.string() != *onlyIfTime) return;
    records->erase(it);
    writeRecords(*path, *records);
}

// ---- The queues

std::optional<std::string> PlayRecordManager::offlineRecordFilePath(const std::optional<std::string>& owner) {
    if (!owner) return kit::Home::documents() + "/" + kOfflineFileName;
    // Reading, adding and removing all treat a missing path as nothing to do, so this check keeps
    // an unfit id away from the file system.
    if (!isUsableUserId(*owner)) return std::nullopt;
    return kit::Home::documents() + "/" + *owner + "_" + kOfflineFileName;
}

std::optional<kit::Dictionary>
PlayRecordManager::offlineRecord(const std::optional<std::string>& owner) const {
    auto path = offlineRecordFilePath(owner);
    return path ? readRecords(*path) : std::nullopt;
}

void PlayRecordManager::addToOfflineRecord(const std::optional<std::string>& time,
                                           const std::optional<std::string>& flvid,
                                           const std::optional<std::string>& owner) {
    setEntry(offlineRecordFilePath(owner), time, flvid);
}

void PlayRecordManager::deleteOfflineRecord(const std::string& flvid,
                                            const std::optional<std::string>& owner) {
    // Passes no time, so the entry goes whatever position it holds.
    removeEntry(offlineRecordFilePath(owner), flvid);
}

void PlayRecordManager::deleteOfflineRecordFile(const std::optional<std::string>& owner) {
    if (auto path = offlineRecordFilePath(owner); path && kit::Files::exists(*path))
        kit::Files::remove(*path);
}

// ---- The resume file

std::optional<std::string> PlayRecordManager::cacheRecordFilePath() {
    auto user = currentUserId();
    if (!user || !isUsableUserId(*user)) return std::nullopt;
    return kit::Home::documents() + "/" + *user + "_" + kCacheFileName;
}

std::optional<kit::Dictionary> PlayRecordManager::cacheRecord() const {
    auto path = cacheRecordFilePath();
    return path ? readRecords(*path) : std::nullopt;
}

std::optional<std::string> PlayRecordManager::getHistoryTime(const std::string& flvid) const {
    auto records = cacheRecord();
    // An unreadable file counts as empty and so also gives "0".
    if (!records || records->empty()) return std::string("0");
    auto it = records->find(flvid);
    if (it == records->end()) return std::nullopt;
    return it->second.stringWithObject();
}

void PlayRecordManager::addCacheRecord(const std::optional<std::string>& time,
                                       const std::optional<std::string>& flvid) {
    setEntry(cacheRecordFilePath(), time, flvid);
}

void PlayRecordManager::addCacheRecords(const std::vector<VideoPtr>& videos) {
    auto path = cacheRecordFilePath();
    if (!path) return;
    // The file is read once and written once for the whole batch, instead of once per video
    // through setEntry().
    kit::Dictionary records = readRecords(*path).value_or(kit::Dictionary{});
    bool changed = false;
    for (const VideoPtr& v : videos) {
        if (!v || !v->flvid || v->flvid->empty() || !v->historyTime) continue;
        // The given position wins over the stored one, and of two videos with the same id the
        // later one counts.
        records[*v->flvid] = *v->historyTime;
        changed = true;
    }
    // With no usable video the file is left untouched, even one that could not be read.
    if (changed) writeRecords(*path, records);
}

void PlayRecordManager::deleteCacheRecord(const std::string& flvid) {
    removeEntry(cacheRecordFilePath(), flvid);
}

void PlayRecordManager::deleteCacheRecordFile() {
    if (auto path = cacheRecordFilePath(); path && kit::Files::exists(*path)) kit::Files::remove(*path);
}

void PlayRecordManager::clearCache() {
    auto path = cacheRecordFilePath();
    if (!path || !kit::Files::exists(*path)) return;
    // The file leaves its name now, on this thread; only the unlinking waits for the background.
    // So whatever is written under the name after this call is the new file, never deleted.
    const std::string doomed =
        kit::Home::tmp() + "/" + kCacheFileName + ".deleting-" + std::to_string(++deletions_);
    // The counter gives each clearing its own name, such as "historyTime.plist.deleting-1", but
    // starts again with every new manager. A leftover of that name is removed first.
    kit::Files::remove(doomed);
    if (!kit::Files::move(*path, doomed)) {
        kit::logWarning(kArea, "the resume file could not be moved aside; it is removed in place");
        // Still done before returning, so a file written after this call is not affected.
        kit::Files::remove(*path);
        return;
    }
    // The task captures only the path, not the manager, so it can still run while the manager is
    // being destroyed.
    deletionQueue().async([doomed] { kit::Files::remove(doomed); });
}

} // namespace qelu
