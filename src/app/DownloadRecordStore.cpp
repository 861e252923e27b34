/*
 * Holds the download records in memory and mirrors them to one SQLite table. Construction opens
 * the file, checks its schema version and reads the rows into items_; after that, lookups and
 * edits touch just that list, and edits set changed_. An edit reaches the table at the next
 * save(), which rewrites it from the list. If opening, set-up or reading fails, db_ ends up null,
 * problem_ holds the reason, and the list still works for as long as the store lives.
 */
#include "src/app/DownloadRecordStore.h"

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/storage/Sqlite.h"

#include <algorithm>

namespace qelu {

namespace {

constexpr const char* kCreateV1 =
    "CREATE TABLE IF NOT EXISTS download_item ("
    " flvid TEXT PRIMARY KEY NOT NULL, title TEXT, date REAL NOT NULL DEFAULT 0,"
    " textid TEXT, pic TEXT, cid TEXT, url TEXT, status TEXT, duration TEXT,"
    " singer TEXT, type INTEGER NOT NULL DEFAULT 0, progress REAL NOT NULL DEFAULT 0,"
    " size REAL NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 4)";

std::optional<std::string> column(const kit::sqlite::Row& row, const char* name) {
    auto it = row.find(name);
    if (it == row.end()) return std::nullopt;
    return it->second;
}

// An unset text is bound as NULL rather than as an empty string, so the table keeps the two apart.
kit::sqlite::Param text(const std::optional<std::string>& s) {
    if (!s) return kit::sqlite::Param(nullptr);
    return kit::sqlite::Param(*s);
}

// A number outside 1 to 5 is replaced before the cast: a stored 0 or 9 becomes PausedBySystem,
// while 3 passes through.
DownloadState stateFrom(std::int64_t v) {
    if (v < 1 || v > 5) return DownloadState::PausedBySystem;
    return DownloadState(v);
}

} // namespace

DownloadRecordStore::DownloadRecordStore(std::string path) : path_(std::move(path)) {
    open();
}

DownloadRecordStore::~DownloadRecordStore() = default;

void DownloadRecordStore::open() {
    auto db = std::make_unique<kit::sqlite::Database>();
    if (!db->open(path_)) {
        problem_ = "cannot open the download records: " + db->errorMessage();
    } else {
        // migrate() works through db_, so the handle moves in first; dropping it on failure lets
        // the single check below cover both cases.
        db_ = std::move(db);
        if (!migrate()) db_.reset();
    }
    if (!db_) {
        // The file is left as it is: the records in it must survive for a later version.
        kit::logError("offline", problem_);
        return;
    }
    load();
}

bool DownloadRecordStore::migrate() {
    auto rows = db_->query("PRAGMA user_version");
    if (!rows || rows->empty()) {
        problem_ = "the download records are unreadable: " + db_->errorMessage();
        return false;
    }
    const auto version = kit::text::integerValue(column(rows->front(), "user_version").value_or("0"));
    // A newer table is refused because save() deletes every row and writes back just the columns
    // known here, which would lose any others.
    if (version > kSchemaVersion) {
        problem_ = "the download records come from a newer version (" + std::to_string(version) + ")";
        return false;
    }
    if (version == kSchemaVersion) return true;
    // Table and version number are committed together; a version of 1 without its table would make
    // the next launch skip creating it.
    auto tx = db_->transaction();
    // Version 0 is a new, empty file.
    if (!db_->exec(kCreateV1) || !db_->exec("PRAGMA user_version = 1") || !tx.commit()) {
        problem_ = "cannot set up the download records: " + db_->errorMessage();
        return false;
    }
    return true;
}

void DownloadRecordStore::load() {
    auto rows = db_->query("SELECT * FROM download_item ORDER BY date, rowid");
    if (!rows) {
        problem_ = "cannot read the download records: " + db_->errorMessage();
        kit::logError("offline", problem_);
        // Without the handle, save() can't replace rows that were never read with a list that
        // lacks them.
        db_.reset();
        return;
    }
    for (const auto& row : *rows) {
        DownloadItem item;
        item.flvid = column(row, "flvid");
        item.title = column(row, "title");
        item.date = kit::Date{kit::text::doubleValue(column(row, "date").value_or("0"))};
        item.textid = column(row, "textid");
        item.pic = column(row, "pic");
        item.cid = column(row, "cid");
        item.url = column(row, "url");
        item.status = column(row, "status");
        item.duration = column(row, "duration");
        item.singer = column(row, "singer");
        item.type = kit::text::intValue(column(row, "type").value_or("0"));
        item.progress = kit::text::doubleValue(column(row, "progress").value_or("0"));
        item.size = kit::text::doubleValue(column(row, "size").value_or("0"));
        item.state = stateFrom(kit::text::integerValue(column(row, "state").value_or("4")));
        items_.push_back(std::move(item));
    }
}

// Sorts a copy by date, since new records are appended to items_ whatever their date; equal dates
// keep their list order.
std::vector<DownloadItem> DownloadRecordStore::records() const {
    auto out = items_;
    std::stable_sort(out.begin(), out.end(), [](const DownloadItem& a, const DownloadItem& b) {
        return a.date.seconds < b.date.seconds;
    });
    return out;
}

std::optional<DownloadItem> DownloadRecordStore::record(std::string_view flvid) const {
    for (const auto& item : items_)
        if (item.flvid == flvid) return item;
    return std::nullopt;
}

// Refuses a record without an flvid, the table's primary key. Replacing in place keeps each flvid
// unique in the list, as the inserts in save() require.
bool DownloadRecordStore::insertOrReplace(const DownloadItem& item) {
    if (!item.flvid || item.flvid->empty()) return false;
    changed_ = true;
    for (auto& existing : items_) {
        if (existing.flvid == item.flvid) {
            existing = item;
            return true;
        }
    }
    items_.push_back(item);
    return true;
}

bool DownloadRecordStore::remove(std::string_view flvid) {
    auto it =
        std::find_if(items_.begin(), items_.end(), [&](const DownloadItem& i) { return i.flvid == flvid; });
    if (it == items_.end()) return false;
    items_.erase(it);
    changed_ = true;
    return true;
}

bool DownloadRecordStore::save() {
    // With nothing pending this succeeds even without a database; pending edits without one return
    // false and stay pending.
    if (!changed_) return true;
    if (!db_) return false;
    auto tx = db_->transaction();
    // Clearing the table first is how removed records leave it.
    bool ok = db_->exec("DELETE FROM download_item");
    for (const auto& i : items_) {
        if (!ok) break;
        ok = db_->execute(
            "INSERT INTO download_item (flvid, title, date, textid, pic, cid, url, status, duration,"
            " singer, type, progress, size, state) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {text(i.flvid), text(i.title), i.date.seconds, text(i.textid), text(i.pic), text(i.cid),
             text(i.url), text(i.status), text(i.duration), text(i.singer), int(i.type), i.progress, i.size,
             int(i.state)});
    }
    // On failure changed_ stays set, so the next save() tries the whole list again.
    if (!ok || !tx.commit()) {
        kit::logError("offline", "cannot save the download records: " + db_->errorMessage());
        return false;
    }
    changed_ = false;
    return true;
}

} // namespace qelu
