#include "src/offline/DataManager.h"

#include "src/model/Video.h"
#include "src/model/VideoId.h"
#include "src/offline/MVFetchedResultsController.h"
#include "src/player/PlayListManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Files.h"

#include <algorithm>

namespace qelu {

namespace {

constexpr const char* kToastAddFailed = "添加失败";
constexpr const char* kToastAlreadyDownloaded = "该视频已下载";
constexpr const char* kToastAlreadyQueued = "正在下载中...";
constexpr const char* kToastQueued = "已成功添加到缓存队列";
constexpr const char* kToastNoSpace = "您的剩余空间不足";

bool isState(const DownloadRecordRef& r, DownloadState s) {
    return r && r->state() == s;
}

} // namespace

DataManager::DataManager() = default;
DataManager::~DataManager() = default;

std::shared_ptr<DataManager> DataManager::sharedInstance() {
    auto instance = kit::shared<DataManager>();
    instance->setUp();
    return instance;
}

void DataManager::setUp() {
    if (setUp_) return;
    setUp_ = true;
    downloadNetTools_ = DownloadNetTools::sharedInstance();
    downloadNetTools_->setDelegate(weak_from_this());
    fetchedResultsController_ = MVFetchedResultsController::sharedInstance()->fetchedResultsController();
    // Only so the controller keeps following the store while the offline screen is away.
    if (!fetchedResultsController_->delegate()) fetchedResultsController_->setDelegate(weak_from_this());
    progressFromPartialFiles();
}

void DataManager::progressFromPartialFiles() {
    // The transfer writes through a buffer: a run that ended mid-file may have saved more
    // progress than its partial file holds. What a record shows is what the file holds.
    bool changed = false;
    for (const auto& r : store().objects()) {
        if (r->state() == DownloadState::Finished || !r->flvid()) continue;
        auto path = videoFilePath(Tools::downloadTmpPath(), *r->flvid());
        if (!path) continue;
        const double bytes = double(kit::Files::size(*path).value_or(0));
        const double size = knownFileSize(r->item().size);
        double progress = r->item().progress;
        if (bytes <= 0)
            progress = 0;
        else if (size > 0)
            progress = std::min(1.0, bytes / size);
        else if (!(progress >= 0 && progress <= 1))
            progress = 0;
        if (progress == r->item().progress) continue;
        store().update(r, [progress](DownloadItem& i) { i.progress = progress; });
        changed = true;
    }
    if (changed) saveContext();
}

DownloadRecordStore& DataManager::store() const {
    return *fetchedResultsController_->store();
}

void DataManager::saveContext() {
    store().save();
}

// ---- Queueing

void DataManager::insertDownloadItem(const DownloadItem& item) {
    // An id that can't name a file is refused like a missing one.
    if (!item.flvid || item.flvid->empty() || !isSafeVideoId(*item.flvid)) {
        Tools::showToastInWindow(kToastAddFailed);
        return;
    }
    if (isVideoAlreadyDownload(*item.flvid)) {
        Tools::showToastInWindow(kToastAlreadyDownloaded);
        return;
    }
    if (isexitDownloadItem(item) && !isFinishedWithoutFile(store().object(*item.flvid))) {
        Tools::showToastInWindow(kToastAlreadyQueued);
        return;
    }
    if (Tools::isShowWwanDialog("player_networkChange")) {
        MVAlertView::showWithMessage(kWwanPromptText, weak_from_this(), 0,
                                     kit::Value(std::make_shared<DownloadItem>(item)));
        return;
    }
    insertData(item);
}

void DataManager::insertPlayingVideo() {
    VideoPtr video = PlayListManager::sharedInstance()->playingVideo();
    if (!video) {
        Tools::showToastInWindow(kToastAddFailed);
        return;
    }
    insertDownloadItem(DownloadItem(*video, 0));
}

void DataManager::alertView(MVAlertView& alert, int buttonIndex) {
    StorageTools::saveValueWithKey("player_networkChange", kit::Value("on"));
    if (buttonIndex != 1) return;
    const kit::ObjectRef* o = alert.obj().object();
    if (auto item = o ? o->as<DownloadItem>() : nullptr) insertData(*item);
}

void DataManager::insertData(const DownloadItem& item) {
    if (auto existing = item.flvid ? store().object(*item.flvid) : nullptr; isFinishedWithoutFile(existing)) {
        // Its file went missing: the record waits again and the MV downloads anew.
        store().update(existing, [now = kit::RunLoop::main().now()](DownloadItem& i) {
            i.state = DownloadState::Waiting;
            i.status = kDownloadStatusIncomplete;
            i.progress = 0;
            i.date = kit::Date{now};
        });
        saveContext();
        Tools::showToastInWindow(kToastQueued);
        startDownload();
        return;
    }
    // Two prompts for the same MV, both confirmed, still make one record.
    if (isexitDownloadItem(item)) {
        Tools::showToastInWindow(kToastAlreadyQueued);
        return;
    }
    DownloadItem record = item;
    record.date = kit::Date{kit::RunLoop::main().now()};
    record.state = DownloadState::Waiting;
    record.status = kDownloadStatusIncomplete;
    if (!store().insertObject(record)) {
        Tools::showToastInWindow(kToastAddFailed);
        return;
    }
    saveContext();
    Tools::showToastInWindow(kToastQueued);
    startDownload();
}

// ---- Questions

bool DataManager::isVideoAlreadyDownload(std::string_view flvid) const {
    auto record = store().object(flvid);
    if (!record || record->item().status != kDownloadStatusComplete) return false;
    // A finished record whose file went missing would play nothing: the player streams instead.
    auto path = videoFilePath(Tools::downloadFinishedPath(), flvid);
    return path && kit::Files::exists(*path);
}

bool DataManager::isFinishedWithoutFile(const DownloadRecordRef& record) const {
    if (!record || record->state() != DownloadState::Finished || !record->flvid()) return false;
    auto path = videoFilePath(Tools::downloadFinishedPath(), *record->flvid());
    return path && !kit::Files::exists(*path);
}

bool DataManager::isVideoAlreadyDownloadByVideo(Video& video) const {
    if (!video.flvid || !isVideoAlreadyDownload(*video.flvid)) return false;
    if (auto record = store().object(*video.flvid)) {
        video.cid = record->item().cid;
        video.textid = record->item().textid;
    }
    return true;
}

bool DataManager::isexitDownloadItem(const DownloadItem& item) const {
    return item.flvid && store().object(*item.flvid) != nullptr;
}

DownloadRecordRef DataManager::checkIsHaveDownloading() const {
    for (const auto& r : fetchedResultsController_->fetchedObjects())
        if (isState(r, DownloadState::Downloading) && store().contains(r)) return r;
    return nullptr;
}

DownloadRecordRef DataManager::getLastDownloadWaiting() const {
    for (const auto& r : store().objects())
        if (isState(r, DownloadState::Waiting)) return r;
    return nullptr;
}

// ---- The queue

bool DataManager::setState(const DownloadRecordRef& record, DownloadState state) {
    if (!store().contains(record)) return false;
    // A finished record stays finished: its file is whole and nothing sets it back.
    if (record->state() == DownloadState::Finished && state != DownloadState::Finished) return false;
    store().update(record, [state](DownloadItem& i) {
        i.state = state;
        if (state == DownloadState::Finished) i.status = kDownloadStatusComplete;
    });
    return true;
}

void DataManager::startDownload() {
    auto current = checkIsHaveDownloading();
    if (!current) {
        auto waiting = getLastDownloadWaiting();
        if (!waiting) {
            currentManagedObject_.reset();
            downloadNetTools_->setIshave(false);
            downloadNetTools_->cancelRequest();
            return;
        }
        setState(waiting, DownloadState::Downloading);
        saveContext();
        current = waiting;
    }
    currentManagedObject_ = current;
    if (!Tools::spaceForDownload(knownFileSize(current->item().size))) return pauseForNoSpace();
    downloadNetTools_->setIshave(true);
    // The record already being fetched keeps its lookup or transfer: restarting it would
    // only cost a request.
    if (downloadNetTools_->isWorkingOn(current)) return;
    downloadNetTools_->cancelRequest();
    downloadNetTools_->startDonwloadRequest(current);
}

void DataManager::pauseForNoSpace() {
    Tools::showToastInWindow(kToastNoSpace);
    pauseAllDownload();
    if (auto d = delegate_.lock()) d->tipDownloadType(DownloadTipNoSpace);
}

void DataManager::pauseAllDownload() {
    // All records first, one save, one run of the queue: no lookup starts on the way.
    for (const auto& r : store().objects())
        if (isState(r, DownloadState::Downloading) || isState(r, DownloadState::Waiting))
            setState(r, DownloadState::PausedBySystem);
    saveContext();
    startDownload();
}

void DataManager::resumeAllDownloadPassivePause() {
    for (const auto& r : store().objects())
        if (isState(r, DownloadState::PausedBySystem)) setState(r, DownloadState::Waiting);
    saveContext();
    startDownload();
}

void DataManager::updateDownloadItemWithNSManagedObject(const DownloadRecordRef& record,
                                                        const kit::Value& value, std::string_view key) {
    if (!store().contains(record)) return;
    if (key == "state") {
        if (!(value.isNumber() || value.isString())) return;
        const auto v = value.integerValue();
        if (v < 1 || v > 5) return;
        setState(record, DownloadState(v));
        saveContext();
        startDownload();
        return;
    }
    store().setValueForKey(record, key, value);
    saveContext();
}

// ---- Deleting

void DataManager::deleteDownloadItem(const IndexPath& path) {
    if (auto record = fetchedResultsController_->objectAtIndexPath(path))
        deleteAllDownloadItemWithArray({record});
}

void DataManager::deleteDownloadItem(const DownloadRecordRef& record) {
    if (record) deleteAllDownloadItemWithArray({record});
}

void DataManager::deleteAllDownloadItemWithArray(const std::vector<DownloadRecordRef>& records) {
    if (records.empty()) return;
    for (const auto& r : records) {
        if (!store().contains(r)) continue;
        // The transfer stops before its files go, so nothing writes or moves them afterwards.
        downloadNetTools_->cancelRequestsForRecord(r);
        deleteVideoDirWithManagedObject(r);
        store().deleteObject(r);
        if (currentManagedObject_.lock() == r) currentManagedObject_.reset();
    }
    saveContext();
    startDownload();
}

void DataManager::dropUnplayableDownload(std::string_view flvid) {
    auto record = store().object(flvid);
    if (!record || record->state() != DownloadState::Finished) return;
    kit::logWarning("offline",
                    "the downloaded file of " + std::string(flvid) + " does not play: it is dropped");
    deleteDownloadItem(record);
}

void DataManager::deleteVideoDirWithManagedObject(const DownloadRecordRef& record) {
    if (!record || !record->flvid()) return;
    // A record whose id isn't a plain token never had files of ours.
    if (auto path = videoFilePath(Tools::downloadFinishedPath(), *record->flvid())) kit::Files::remove(*path);
    if (auto path = videoFilePath(Tools::downloadTmpPath(), *record->flvid())) kit::Files::remove(*path);
}

// ---- Reports

constexpr double kProgressSaveStep = 0.05;
constexpr double kProgressSaveInterval = 2.0;

bool DataManager::isRecordWanted(const DownloadRecordRef& record) {
    return store().contains(record) && currentManagedObject_.lock() == record &&
           isState(record, DownloadState::Downloading) && downloadNetTools_->ishave();
}

void DataManager::downloadProgress(const DownloadRecordRef& record, double fraction) {
    // The file must not fill the disk: below the floor the transfer stops, the partial file
    // kept for a resume, before saves of records and settings start failing.
    if (!Tools::spaceForDownload(0)) return pauseForNoSpace();
    store().update(record, [fraction](DownloadItem& i) { i.progress = fraction; });
    // Every save is a committed transaction waiting on the disk: on a busy disk a save per
    // percent costs more than the transfer itself. Progress reaches the file in steps of 5 %
    // or every 2 s; the finish and every state change are still saved at once.
    const double now = kit::RunLoop::main().now();
    if (progressSavedFor_.lock() != record) {
        progressSavedFor_ = record;
        progressSavedAt_ = -1;
        progressSavedTime_ = 0;
    }
    if (fraction - progressSavedAt_ >= kProgressSaveStep ||
        now - progressSavedTime_ >= kProgressSaveInterval) {
        progressSavedAt_ = fraction;
        progressSavedTime_ = now;
        saveContext();
    }
    if (auto d = delegate_.lock()) d->updateAvailableDiskSpace(Tools::availableDiskSpace());
}

void DataManager::downloadFileSize(const DownloadRecordRef& record, double bytes,
                                   const std::optional<std::string>& duration) {
    store().update(record, [&](DownloadItem& i) {
        i.size = knownFileSize(bytes);
        i.duration = duration;
    });
    saveContext();
    // The check before the lookup knew no size: now that it is known, it counts.
    if (!Tools::spaceForDownload(knownFileSize(bytes))) pauseForNoSpace();
}

void DataManager::downloadFinish(const DownloadRecordRef& record) {
    setState(record, DownloadState::Finished);
    store().update(record, [](DownloadItem& i) { i.progress = 1; });
    saveContext();
    startDownload();
}

void DataManager::downloadFailed(const DownloadRecordRef& record) {
    setState(record, DownloadState::PausedBySystem);
    saveContext();
    startDownload();
}

void DataManager::networkChange(unsigned status) {
    auto tip = [this](int type) {
        if (auto d = delegate_.lock()) d->tipDownloadType(type);
    };
    switch (status) {
    case 2:
        StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("no"));
        resumeAllDownloadPassivePause();
        tip(DownloadTipWifi);
        break;
    case 1:
        // Both mobile-network prompts ask again; downloads stop whatever "net_control" says.
        StorageTools::saveValueWithKey("player_networkChange", kit::Value("off"));
        StorageTools::saveValueWithKey("download_networkChange", kit::Value("off"));
        pauseAllDownload();
        Tools::showToastInWindow(kit::localizedString("3gwetwork"));
        tip(DownloadTipMobileNetwork);
        break;
    case 0:
        // The running transfer fails by itself.
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        tip(DownloadTipNoNetwork);
        break;
    default:
        tip(DownloadTipWifi);
        break;
    }
}

} // namespace qelu
