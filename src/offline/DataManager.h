#pragma once
// The offline cache: the download records, the queue that fetches one MP4 at a time, the
// rules that pause and resume it (the user, the network, the disk), and the answer to
// "is this MV downloaded?" for the players and the browsing pages. Main thread only.
//
// Queue order: a record left running (state 1) goes first, then the waiting ones (4) by the
// date they were queued. Files: Documents/DownloadTmp/<flvid>.mp4 while it downloads,
// Documents/DownloadFinished/<flvid>.mp4 once complete.

#include "src/offline/DownloadNetTools.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/offline/FetchedResultsController.h"
#include "src/widgets/MVAlertView.h"

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelu {

class Video;

enum DownloadTipType : int {
    DownloadTipNoSpace = 1,
    DownloadTipMobileNetwork = 2,
    DownloadTipNoNetwork = 3,
    DownloadTipWifi = 4,
};

class DataManagerDelegate {
public:
    virtual ~DataManagerDelegate() = default;
    // The free space text, after every progress report.
    virtual void updateAvailableDiskSpace(const std::string& /*space*/) {}
    // On every network change, and when the disk is too full.
    virtual void tipDownloadType(int /*type*/) {}
};

class DataManager : public DownloadNetToolsDelegate,
                    public MVAlertViewDelegate,
                    public FetchedResultsControllerDelegate,
                    public std::enable_shared_from_this<DataManager> {
public:
    static constexpr double kMinimumFreeMiB = 100;
    static constexpr const char* kWwanPromptText = "温馨提示:检测到您正在使用2G/3G网络下载";

    DataManager();
    ~DataManager() override;

    [[nodiscard]] static std::shared_ptr<DataManager> sharedInstance();

    // ---- Queueing
    // The queueing rules, with their toasts; an accepted item becomes a waiting record.
    void insertDownloadItem(const DownloadItem& item);
    // The player's download button: queues the MV that is playing now.
    void insertPlayingVideo();

    // ---- Questions
    // A finished record of the video id whose file is there.
    [[nodiscard]] bool isVideoAlreadyDownload(std::string_view flvid) const;
    // The same; a yes also copies the record's cid and textid into the Video.
    bool isVideoAlreadyDownloadByVideo(Video& video) const;

    // ---- The queue
    void startDownload();
    // Running and waiting records (1, 4) go to 5.
    void pauseAllDownload();
    // Records paused by the engine (5) go back to waiting.
    void resumeAllDownloadPassivePause();
    // Sets an attribute of a record and saves; a change of "state" runs the queue again.
    void updateDownloadItemWithNSManagedObject(const DownloadRecordRef& record, const kit::Value& value,
                                               std::string_view key);
    // Deletes the record at the index path of the shared controller, and its files.
    void deleteDownloadItem(const IndexPath& path);
    // Deletes that record and its files; one deleted already is skipped.
    void deleteDownloadItem(const DownloadRecordRef& record);
    void deleteAllDownloadItemWithArray(const std::vector<DownloadRecordRef>& records);
    // A finished download whose file would not play (replaced, cut short, not an MV): the
    // record and its files go, so the MV reads as not downloaded and can be queued again.
    void dropUnplayableDownload(std::string_view flvid);

    [[nodiscard]] std::shared_ptr<FetchedResultsController> fetchedResultsController() const {
        return fetchedResultsController_;
    }
    [[nodiscard]] std::shared_ptr<DownloadNetTools> downloadNetTools() const { return downloadNetTools_; }
    // The record the queue runs now, if any.
    [[nodiscard]] DownloadRecordRef currentManagedObject() const { return currentManagedObject_.lock(); }

    void setDelegate(std::weak_ptr<DataManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<DataManagerDelegate> delegate() const { return delegate_.lock(); }

    // ---- Reports of the network side
    bool isRecordWanted(const DownloadRecordRef& record) override;
    void downloadProgress(const DownloadRecordRef& record, double fraction) override;
    void downloadFinish(const DownloadRecordRef& record) override;
    void downloadFailed(const DownloadRecordRef& record) override;
    void downloadFileSize(const DownloadRecordRef& record, double bytes,
                          const std::optional<std::string>& duration) override;
    void networkChange(unsigned status) override;

    // The mobile-network prompt's answer (1 confirm, 0 cancel).
    void alertView(MVAlertView& alert, int buttonIndex) override;

    // ---- Internal steps, public for the offline screen and tests
    [[nodiscard]] DownloadRecordRef checkIsHaveDownloading() const;
    [[nodiscard]] DownloadRecordRef getLastDownloadWaiting() const;
    [[nodiscard]] bool isexitDownloadItem(const DownloadItem& item) const;
    void saveContext();

private:
    void setUp();
    [[nodiscard]] DownloadRecordStore& store() const;
    void insertData(const DownloadItem& item);
    // A finished record whose file is gone (it downloads again when queued again).
    [[nodiscard]] bool isFinishedWithoutFile(const DownloadRecordRef& record) const;
    // At launch: each unfinished record's progress is what its partial file holds.
    void progressFromPartialFiles();
    // Not enough free space: the toast, everything paused, the tip to the offline screen.
    void pauseForNoSpace();
    // Sets the state without running the queue (the invariant with "已完成" kept).
    bool setState(const DownloadRecordRef& record, DownloadState state);
    void deleteVideoDirWithManagedObject(const DownloadRecordRef& record);

    std::shared_ptr<DownloadNetTools> downloadNetTools_;
    std::shared_ptr<FetchedResultsController> fetchedResultsController_;
    std::weak_ptr<DownloadRecord> currentManagedObject_;
    // Where the running download's progress was last written to disk, and when.
    std::weak_ptr<DownloadRecord> progressSavedFor_;
    double progressSavedAt_ = 0;
    double progressSavedTime_ = 0;
    std::weak_ptr<DataManagerDelegate> delegate_;
    bool setUp_ = false;
};

} // namespace qelu
