#include "src/player/MoodManager.h"

#include "src/protocol/Tools.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

#include <algorithm>

namespace qelu {

namespace {

constexpr const char* kArea = "MoodManager";
constexpr const char* kMoodId = "moodId";
constexpr const char* kFlvid = "flvid";

std::optional<std::string> textOf(const kit::Value* v) {
    return v ? v->stringWithObject() : std::nullopt;
}

bool matches(const kit::Value& entry, const std::string& moodId, const std::string& flvid) {
    return textOf(entry.find(kMoodId)) == moodId && textOf(entry.find(kFlvid)) == flvid;
}

// An entry the queue can send: a dictionary with a mood id and an MV id.
bool isSendable(const kit::Value& entry) {
    const kit::Value* flvid = entry.find(kFlvid);
    return textOf(entry.find(kMoodId)) && flvid && flvid->isString();
}

} // namespace

MoodManager::MoodManager() = default;

MoodManager::~MoodManager() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

std::shared_ptr<MoodManager> MoodManager::sharedInstance() {
    auto manager = kit::shared<MoodManager>();
    if (!manager->started_) manager->start();
    return manager;
}

void MoodManager::start() {
    started_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    protocolTools_->setDelegate(weak_from_this());
}

// ---- Sending

void MoodManager::uploadMood(const kit::Value& moodId, const std::string& flvid) {
    if (Tools::isNetworkAvailable())
        doUploadMood(moodId, flvid, true);
    else
        doSaveMood(moodId, flvid);
}

void MoodManager::uploadLocal() {
    if (draining_ || !Tools::isNetworkAvailable()) return;
    auto entries = getLocalMood();
    if (!entries) return;
    // Entries no request can carry would block the queue for good: they go, with a line in the log.
    const auto bad = std::find_if_not(entries->begin(), entries->end(), isSendable);
    if (bad != entries->end()) {
        kit::logWarning(kArea, "dropped unreadable entries of mood.plist");
        entries->erase(std::remove_if(entries->begin(), entries->end(),
                                      [](const kit::Value& e) { return !isSendable(e); }),
                       entries->end());
        writeLocalMood(*entries);
    }
    if (entries->empty()) return;
    const kit::Value& first = entries->front();
    doUploadMood(*first.find(kMoodId), *first.find(kFlvid)->string(), false);
}

void MoodManager::doUploadMood(const kit::Value& moodId, const std::string& flvid, bool live) {
    kit::Dictionary params{{"type", kProtocol}, {"app_type", "ipad"}, {"id", moodId}, {"flvid", flvid}};
    kit::Dictionary info{{"protocol", kProtocol}, {kMoodId, moodId}, {kFlvid, flvid}};
    if (live)
        info[kLiveKey] = "yes";
    else
        draining_ = true;
    // Without a network the answer comes before this returns.
    protocolTools_->requestProtocolSignWithParams(params, info);
}

// ---- The queue file

std::string MoodManager::getAbsolutePath() {
    return kit::Home::documents() + "/" + kFileName;
}

std::optional<kit::Array> MoodManager::getLocalMood() const {
    auto file = kit::readStoreFile(getAbsolutePath());
    // Nothing there, or something that is no file of ours, moved aside unread: an empty queue.
    if (file.state == kit::StoreFile::State::Missing || file.state == kit::StoreFile::State::SetAside)
        return std::nullopt;
    std::optional<kit::Value> stored;
    if (file.state == kit::StoreFile::State::Usable) stored = kit::plist::parse(file.bytes);
    if (!stored || !stored->isArray()) {
        kit::logWarning(kArea, "mood.plist is not a list; it is left as it is");
        return std::nullopt;
    }
    return *stored->array();
}

bool MoodManager::writeLocalMood(const kit::Array& entries) {
    if (entries.empty()) {
        deleteLocalMoodFile();
        return !kit::Files::exists(getAbsolutePath());
    }
    std::string why;
    if (kit::plist::writeFile(getAbsolutePath(), kit::Value(entries), kit::plist::Format::Xml, &why))
        return true;
    kit::logWarning(kArea, "mood.plist could not be written: " + why);
    return false;
}

void MoodManager::doSaveMood(const kit::Value& moodId, const std::string& flvid) {
    auto stored = getLocalMood();
    // Reading sets aside what is no file of ours; a file still there is one of ours it can't read.
    if (!stored && kit::Files::exists(getAbsolutePath())) {
        // Writing over it would lose whatever it holds: the choice goes, not the file.
        kit::logWarning(kArea, "a mood choice could not be queued");
        return;
    }
    kit::Array entries = std::move(stored).value_or(kit::Array{});
    entries.push_back(kit::Dictionary{{kMoodId, moodId}, {kFlvid, flvid}});
    writeLocalMood(entries);
}

bool MoodManager::doDeleteMood(const kit::Value& moodId, const std::string& flvid) {
    auto entries = getLocalMood();
    auto id = moodId.stringWithObject();
    if (!entries || !id) return false;
    auto it = std::find_if(entries->begin(), entries->end(),
                           [&](const kit::Value& e) { return matches(e, *id, flvid); });
    if (it == entries->end()) return false;
    entries->erase(it);
    return writeLocalMood(*entries);
}

void MoodManager::deleteLocalMoodFile() {
    const std::string path = getAbsolutePath();
    if (kit::Files::exists(path)) kit::Files::remove(path);
}

// ---- Answers

void MoodManager::protocolFinish(const kit::Dictionary& result) {
    if (kit::stringAt(result, "protocol") != kProtocol) return;
    const bool live = kit::find(result, kLiveKey);
    if (!live) draining_ = false;
    const kit::Value* moodId = kit::find(result, kMoodId);
    auto flvid = kit::stringAt(result, kFlvid);
    const bool removed = moodId && flvid && doDeleteMood(*moodId, *flvid);
    // A queued entry that stayed in the file would go out again at once, and again: the drain
    // goes on only past an entry that left it.
    if (live || removed) uploadLocal();
}

void MoodManager::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kProtocol) return;
    if (!kit::find(error, kLiveKey)) {
        // A queued entry stays first in the file for the next drain.
        draining_ = false;
        return;
    }
    const kit::Value* type = kit::find(error, "NetworkResultType");
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    // Unsent or lost on the way: it waits in the queue. A server's refusal drops it.
    if (t != NetworkResultNoNetwork && t != NetworkResultRequestFailed) return;
    const kit::Value* moodId = kit::find(error, kMoodId);
    auto flvid = kit::stringAt(error, kFlvid);
    if (moodId && flvid) doSaveMood(*moodId, *flvid);
}

} // namespace qelu
