#pragma once
// The download records (Documents/ClipDeck.sqlite): the records the download engine and
// the offline screen share, kept in memory and written back on save. The schema carries a
// version and is migrated forward in code. A file that can't be opened or is of a newer
// version is reported and left untouched; the app then runs with an empty list in memory.

#include "src/model/DownloadItem.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::sqlite {
class Database;
}

namespace qelu {

class DownloadRecordStore {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kFileName = "ClipDeck.sqlite";

    explicit DownloadRecordStore(std::string path);
    ~DownloadRecordStore();
    DownloadRecordStore(const DownloadRecordStore&) = delete;
    DownloadRecordStore& operator=(const DownloadRecordStore&) = delete;

    // False when the file could not be used; openProblem() says why.
    [[nodiscard]] bool isPersistent() const { return db_ != nullptr; }
    [[nodiscard]] const std::string& openProblem() const { return problem_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Ordered by the date they were queued.
    [[nodiscard]] std::vector<DownloadItem> records() const;
    [[nodiscard]] std::optional<DownloadItem> record(std::string_view flvid) const;
    // A record without a video id can't be kept: false.
    bool insertOrReplace(const DownloadItem& item);
    bool remove(std::string_view flvid);
    [[nodiscard]] bool hasChanges() const { return changed_; }
    // Writes the changes in one transaction; the file is untouched when it fails.
    bool save();

private:
    void open();
    bool migrate();
    void load();

    std::string path_;
    std::unique_ptr<kit::sqlite::Database> db_;
    std::string problem_;
    std::vector<DownloadItem> items_;
    bool changed_ = false;
};

} // namespace qelu
