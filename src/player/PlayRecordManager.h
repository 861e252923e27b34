#pragma once
// The play history: every MV the engine ends leaves a play record (the position reached, as
// text, and the MV's id). A signed-in listener's record goes to the server at once
// ("add_record"); without a network it waits in that user's own queue file. A signed-out
// listener's records wait in "offlineHistory.plist" (one entry per MV, the later position
// wins) and are sent under the next user who signs in. Queues drain one record per answer
// when the app becomes active, after a login and after each answer.
//
// Besides, each signed-in user has a resume file (MV id -> seconds) the engine starts an MV
// of the history list from. Files live in Documents; a user id becomes part of a file name only
// when it is a plain token (letters, digits, "_", "-").

#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class BackgroundQueue;
}

namespace qelu {

class PlayRecordManager : public ProtocolToolsDelegate,
                          public std::enable_shared_from_this<PlayRecordManager> {
public:
    static constexpr const char* kProtocol = "add_record";
    static constexpr const char* kOfflineFileName = "offlineHistory.plist";
    static constexpr const char* kCacheFileName = "historyTime.plist";

    PlayRecordManager();
    ~PlayRecordManager() override;

    [[nodiscard]] static std::shared_ptr<PlayRecordManager> sharedInstance();

    // A play record from the engine's stop or repeat.
    void addRecord(const std::string& time, const std::string& flvid);
    // The resume position of an MV: "0" without a resume file (or an empty one), nothing when
    // the file has entries but none for this MV.
    [[nodiscard]] std::optional<std::string> getHistoryTime(const std::string& flvid) const;
    // Sends one queued record of the signed-in user (their own queue first, then the records
    // made signed out); the rest follow one per answer.
    void uploadOfflinePlayRecord();

    // The signed-in user's resume file: deleted on the background queue, out of the way of any
    // write that comes after the call.
    void clearCache();
    // Merges the position of every video that has an id and a "history_time".
    void addCacheRecords(const std::vector<VideoPtr>& videos);
    void addCacheRecord(const std::optional<std::string>& time, const std::optional<std::string>& flvid);
    // Removes one MV's resume entry; an emptied file goes.
    void deleteCacheRecord(const std::string& flvid);
    // The resume file's dictionary, nothing when there is no file (or no usable user id).
    [[nodiscard]] std::optional<kit::Dictionary> cacheRecord() const;
    [[nodiscard]] static std::optional<std::string> cacheRecordFilePath();
    void deleteCacheRecordFile();

    // The queue of `owner` (a user id), or of the records made signed out when none.
    void addToOfflineRecord(const std::optional<std::string>& time, const std::optional<std::string>& flvid,
                            const std::optional<std::string>& owner = std::nullopt);
    void deleteOfflineRecord(const std::string& flvid,
                             const std::optional<std::string>& owner = std::nullopt);
    [[nodiscard]] std::optional<kit::Dictionary>
    offlineRecord(const std::optional<std::string>& owner = std::nullopt) const;
    // "offlineHistory.plist", or "<userid>_offlineHistory.plist"; nothing for an unusable id.
    [[nodiscard]] static std::optional<std::string>
    offlineRecordFilePath(const std::optional<std::string>& owner = std::nullopt);
    void deleteOfflineRecordFile(const std::optional<std::string>& owner = std::nullopt);

    // "add_record" for an MV. `queueOwner`: the queue the record came from ("" for the records
    // made signed out), nothing for a live record.
    void doUploadPlayRecord(const std::string& time, const std::string& flvid,
                            const std::optional<std::string>& queueOwner);

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    [[nodiscard]] bool isDraining() const { return draining_; }
    // Where the resume file is deleted. Tests hold it to see a slow deletion.
    [[nodiscard]] kit::BackgroundQueue& deletionQueue();

    // The stored "userid" when one is stored; usable as a file name or not.
    [[nodiscard]] static std::optional<std::string> currentUserId();
    [[nodiscard]] static bool isUsableUserId(const std::string& userid);

private:
    void start();
    // A whole file of MV id -> position text; nothing when it's missing. Values that are not
    // text or number are dropped.
    [[nodiscard]] static std::optional<kit::Dictionary> readRecords(const std::string& path);
    // Writes the dictionary, or deletes the file when it is empty.
    static void writeRecords(const std::string& path, const kit::Dictionary& records);
    static void setEntry(const std::optional<std::string>& path, const std::optional<std::string>& time,
                         const std::optional<std::string>& flvid);
    static void removeEntry(const std::optional<std::string>& path, const std::string& flvid,
                            const std::optional<std::string>& onlyIfTime = std::nullopt);

    std::shared_ptr<ProtocolTools> protocolTools_;
    std::unique_ptr<kit::BackgroundQueue> deletionQueue_;
    bool started_ = false;
    bool draining_ = false;
    unsigned deletions_ = 0;
};

} // namespace qelu
