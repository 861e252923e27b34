#pragma once
// The download records (Documents/ClipDeck.sqlite): one main-thread store that the download
// engine, the offline screen and the application delegate share. The records live in memory
// as DownloadRecord objects (compared by identity, like managed objects) and are written back
// on save, changed rows only, in one transaction.
//
// The records in memory are what the app reads, so a save hands the rows it writes to a writer
// thread and returns: a commit waits on the disk, and a running download saves its progress
// while the user scrolls. Writes reach the file in the order of the saves; a store opened on
// the same file (a relaunch) first waits for every write queued before it.
//
// The schema carries a version and is migrated forward in code. A file that can't be opened,
// isn't a database or is of a newer version is reported and left untouched: the app then
// runs with the records in memory only, and nothing it does writes to or removes that file.

#include "src/model/DownloadItem.h"

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kit::sqlite {
class Database;
}

namespace qelu {

class DownloadRecordStore;

// One stored record. Read it freely; change it through the store (setValueForKey, update),
// so the change is saved and the observers hear of it.
class DownloadRecord {
public:
    explicit DownloadRecord(DownloadItem item) : item_(std::move(item)) {}

    [[nodiscard]] const DownloadItem& item() const { return item_; }
    [[nodiscard]] DownloadState state() const { return item_.state; }
    [[nodiscard]] const std::optional<std::string>& flvid() const { return item_.flvid; }
    // Deleted from its store: every later report about it is dropped.
    [[nodiscard]] bool isDeleted() const { return deleted_; }

    // An attribute by its stored name ("title", "state", "progress", ...); nullopt for a
    // missing text or an unknown name.
    [[nodiscard]] std::optional<kit::Value> valueForKey(std::string_view key) const;

private:
    friend class DownloadRecordStore;
    DownloadItem item_;
    bool deleted_ = false;
};

using DownloadRecordRef = std::shared_ptr<DownloadRecord>;

class DownloadRecordStore {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kFileName = "ClipDeck.sqlite";

    explicit DownloadRecordStore(std::string path);
    ~DownloadRecordStore();
    DownloadRecordStore(const DownloadRecordStore&) = delete;
    DownloadRecordStore& operator=(const DownloadRecordStore&) = delete;

    // The process-wide store at Documents/ClipDeck.sqlite, opened on first use.
    [[nodiscard]] static std::shared_ptr<DownloadRecordStore> sharedStore();
    // Replaces it (nullptr: the next sharedStore() opens the file again, as a relaunch does).
    static void setSharedStore(std::shared_ptr<DownloadRecordStore> store);

    // False when the file could not be used; openProblem() says why.
    [[nodiscard]] bool isPersistent() const { return db_ != nullptr; }
    [[nodiscard]] const std::string& openProblem() const { return problem_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // ---- Records as objects
    // Every record, oldest first (by the date it was queued, then by arrival).
    [[nodiscard]] std::vector<DownloadRecordRef> objects() const;
    [[nodiscard]] DownloadRecordRef object(std::string_view flvid) const;
    [[nodiscard]] bool contains(const DownloadRecordRef& record) const;
    // A new record from the item; nullptr without a video id or when one with that id exists.
    DownloadRecordRef insertObject(const DownloadItem& item);
    void deleteObject(const DownloadRecordRef& record);
    // Sets an attribute by its stored name. Unknown names and values of the wrong kind are
    // refused (false). "flvid" never changes: it names the record's files.
    bool setValueForKey(const DownloadRecordRef& record, std::string_view key,
                        const std::optional<kit::Value>& value);
    // Changes several attributes at once (the video id is kept whatever fn does).
    void update(const DownloadRecordRef& record, const std::function<void(DownloadItem&)>& fn);

    // ---- Records as values (copies)
    [[nodiscard]] std::vector<DownloadItem> records() const;
    [[nodiscard]] std::optional<DownloadItem> record(std::string_view flvid) const;
    // A record without a video id can't be kept: false.
    bool insertOrReplace(const DownloadItem& item);
    bool remove(std::string_view flvid);

    [[nodiscard]] bool hasChanges() const { return !dirty_.empty() || !removed_.empty(); }
    // Queues the changes for the file as one transaction (the file is untouched when it fails,
    // and the rows stay pending for the next save), then tells the observers. A store in memory
    // only drops its changes and tells them too. False for a store in memory only.
    bool save();
    // Waits until every save queued so far is written (the app's end, a relaunch in a test).
    void flush();

    // Told after every save, for as long as `owner` lives.
    void addObserver(std::weak_ptr<const void> owner, std::function<void()> didSave);

private:
    void open();
    bool migrate();
    void load();
    void touch(const DownloadRecordRef& record);
    void notify();
    // A write that failed: its rows become pending again unless changed or gone meanwhile.
    void writeFailed(const std::vector<std::string>& written, const std::vector<std::string>& removed);

    std::string path_;
    // Shared with the writes in flight, which may outlive a save's turn.
    std::shared_ptr<kit::sqlite::Database> db_;
    std::string problem_;
    std::vector<DownloadRecordRef> items_; // in arrival order
    std::set<std::string> dirty_;          // video ids to write
    std::set<std::string> removed_;        // video ids to delete
    struct Observer {
        std::weak_ptr<const void> owner;
        std::function<void()> didSave;
    };
    std::vector<Observer> observers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // a failed write's report finds us only alive
};

} // namespace qelu
