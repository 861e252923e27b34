/*
 * Keeps the download rows in memory and mirrors them to an SQLite file. Opening waits for queued
 * writes, checks the schema version and loads the rows; if any of that fails, the store runs on
 * without a database. Each edit changes the object in memory and puts its id in dirty_ or
 * removed_. A save copies the marked rows, clears both sets and queues the copies for one
 * background writer shared by all stores. A failed write is reported back to the main loop, which
 * marks the ids again. The records and both sets have no lock, so they belong to the main thread
 * alone.
 */
#include "src/offline/DownloadRecordStore.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/BackgroundQueue.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"
#include "kit/storage/Sqlite.h"

#include <algorithm>
#include <cstdlib>

namespace qelu {

namespace {

// Runs only on a file at version 0; a file already at the current version returns from migrate()
// before reaching it. A column added here alone would therefore be missing from existing files.
constexpr const char* kCreateV1 =
    "CREATE TABLE IF NOT EXISTS download_item ("
    " flvid TEXT PRIMARY KEY NOT NULL, title TEXT, date REAL NOT NULL DEFAULT 0,"
    " textid TEXT, pic TEXT, cid TEXT, url TEXT, status TEXT, duration TEXT,"
    " singer TEXT, type INTEGER NOT NULL DEFAULT 0, progress REAL NOT NULL DEFAULT 0,"
    " size REAL NOT NULL DEFAULT 0, state INTEGER NOT NULL DEFAULT 4)";

// The fourteen placeholders are filled by position in writeRows, so a column added or moved here
// has to be added or moved there too.
constexpr const char* kUpsert =
    "INSERT OR REPLACE INTO download_item (flvid, title, date, textid, pic, cid, url, status, duration,"
    " singer, type, progress, size, state) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// A column the row lacks gives nullopt, which lets load() pick a default for each attribute with
// value_or.
std::optional<std::string> column(const kit::sqlite::Row& row, const char* name) {
    auto it = row.find(name);
    if (it == row.end()) return std::nullopt;
    return it->second;
}

// An unset text is bound as NULL rather than as "", so the two stay distinct in the file.
kit::sqlite::Param text(const std::optional<std::string>& s) {
    if (!s) return kit::sqlite::Param(nullptr);
    return kit::sqlite::Param(*s);
}

// The range is tested before the cast, so a stray number never becomes a DownloadState: 1 to 5
// pass, 0 and 6 give nullopt. load() then falls back to a paused state, while setValueForKey
// refuses the change.
std::optional<DownloadState> stateFrom(std::int64_t v) {
    if (v < 1 || v > 5) return std::nullopt;
    return DownloadState(v);
}

// The text attributes by name (Item: DownloadItem, const or not).
template <class Item> auto textField(Item& i, std::string_view key) -> decltype(&i.title) {
    // "flvid" is left out on purpose: setValueForKey writes through the returned pointer, and the
    // id must not change. nullptr means the name is no text attribute, and callers go on to the
    // numeric ones.
    if (key == "title") return &i.title;
    if (key == "textid") return &i.textid;
    if (key == "pic") return &i.pic;
    if (key == "cid") return &i.cid;
    if (key == "url") return &i.url;
    if (key == "status") return &i.status;
    if (key == "duration") return &i.duration;
    if (key == "singer") return &i.singer;
    return nullptr;
}

struct SharedStoreHolder {
    std::shared_ptr<DownloadRecordStore> store;
};

// One writer for every store, so a store opened on a file finds there whatever an earlier
// store of the same file saved, however far its writes had got. It lives as long as the
// process (stores held by other singletons wait on it while those go), and the process
// ends only once it has written everything queued.
kit::BackgroundQueue& writer() {
    static kit::BackgroundQueue* queue = [] {
        auto* q = new kit::BackgroundQueue("download records");
        // The handler calls writer() again, which works because it runs at exit, long after this
        // initializer has returned and the static is set.
        std::atexit([] { writer().waitUntilIdle(); });
        return q;
    }();
    return *queue;
}

// Writes one save's rows in one transaction, on the writer.
bool writeRows(kit::sqlite::Database& db, const std::vector<std::string>& removed,
               const std::vector<DownloadItem>& rows) {
    auto tx = db.transaction();
    // Deletions go before the upserts. An id deleted and inserted again between two saves is in
    // both lists, and the other order would delete the new row.
    for (const auto& flvid : removed)
        if (!db.execute("DELETE FROM download_item WHERE flvid = ?", {flvid})) return false;
    for (const DownloadItem& i : rows) {
        if (!db.execute(kUpsert, {text(i.flvid), text(i.title), i.date.seconds, text(i.textid), text(i.pic),
                                  text(i.cid), text(i.url), text(i.status), text(i.duration), text(i.singer),
                                  int(i.type), i.progress, i.size, int(i.state)}))
            return false;
    }
    return tx.commit();
}

} // namespace

// ---- DownloadRecord

std::optional<kit::Value> DownloadRecord::valueForKey(std::string_view key) const {
    const DownloadItem& i = item_;
    if (key == "flvid") return i.flvid ? std::optional<kit::Value>(*i.flvid) : std::nullopt;
    if (key == "date") return kit::Value(i.date);
    if (key == "type") return kit::Value(int(i.type));
    if (key == "state") return kit::Value(int(i.state));
    if (key == "progress") return kit::Value(i.progress);
    if (key == "size") return kit::Value(i.size);
    // The outer test asks whether the name is a text attribute, the inner one whether that text is
    // set; only then is the string itself reached.
    if (auto* field = textField(i, key); field && *field) return kit::Value(**field);
    return std::nullopt;
}

// ---- The shared store

std::shared_ptr<DownloadRecordStore> DownloadRecordStore::sharedStore() {
    auto holder = kit::shared<SharedStoreHolder>();
    if (!holder->store)
        holder->store = std::make_shared<DownloadRecordStore>(kit::Home::documents() + "/" + kFileName);
    return holder->store;
}

void DownloadRecordStore::setSharedStore(std::shared_ptr<DownloadRecordStore> store) {
    // If nobody else holds the old store, it is destroyed here, and its destructor waits for the
    // queued writes.
    kit::shared<SharedStoreHolder>()->store = std::move(store);
}

// ---- Opening

DownloadRecordStore::DownloadRecordStore(std::string path) : path_(std::move(path)) {
    open();
}

DownloadRecordStore::~DownloadRecordStore() {
    // What this store saved is on disk before it is gone.
    if (db_) flush();
}

void DownloadRecordStore::flush() {
    writer().waitUntilIdle();
}

void DownloadRecordStore::open() {
    flush();
    auto db = std::make_shared<kit::sqlite::Database>();
    if (!db->open(path_)) {
        problem_ = "cannot open the download records: " + db->errorMessage();
    } else {
        // db_ has to be set before migrate() and load(), which both query through it. Either may
        // reset it, and a null db_ is what isPersistent() and save() take as "memory only".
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
    // SQLite reports 0 for a file never stamped. With kSchemaVersion at 1, a 2 is refused, a 1 is
    // ready to load and a 0 goes on to the setup below.
    const auto version = kit::text::integerValue(column(rows->front(), "user_version").value_or("0"));
    if (version > kSchemaVersion) {
        problem_ = "the download records come from a newer version (" + std::to_string(version) + ")";
        return false;
    }
    if (version == kSchemaVersion) return true;
    // Version 0 must be a new, empty file: one with tables in it is somebody else's, and
    // stamping our schema on it would change it.
    auto tables = db_->query("SELECT count(*) AS n FROM sqlite_master");
    // A count that can't be read defaults to "1", so doubt leads to a refusal and not to a table
    // created in an unknown file.
    if (!tables || tables->empty() || column(tables->front(), "n").value_or("1") != "0") {
        problem_ = "the download records file holds something else";
        return false;
    }
    // Table and version stamp are committed together, so no file ends up with one but not the
    // other. The stamp is a literal: if only kSchemaVersion rose to 2, a new file would still be
    // stamped 1, and its next opening would fail the empty-file check above.
    auto tx = db_->transaction();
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
        db_.reset();
        return;
    }
    for (const auto& row : *rows) {
        DownloadItem item;
        item.flvid = column(row, "flvid");
        // touch() and deleteObject() dereference the id unchecked, so a row without one must not
        // enter items_.
        if (!item.flvid || item.flvid->empty()) continue;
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
        // A state this version doesn't know waits for the user rather than running.
        item.state = stateFrom(kit::text::integerValue(column(row, "state").value_or("4")))
                         .value_or(DownloadState::PausedBySystem);
        // Finished and "已完成" go together, whatever an older build left behind.
        if (item.state == DownloadState::Finished) item.status = kDownloadStatusComplete;
        // Loaded records are not marked dirty. A state or status corrected above reaches the file
        // only once the record is changed and saved.
        items_.push_back(std::make_shared<DownloadRecord>(std::move(item)));
    }
}

// ---- Objects

std::vector<DownloadRecordRef> DownloadRecordStore::objects() const {
    // Works on a copy, so a caller may insert or delete while walking the result. The stable sort
    // keeps arrival order for equal dates: A, B, C dated 5, 3, 5 come out as B, A, C.
    auto out = items_;
    std::stable_sort(out.begin(), out.end(), [](const DownloadRecordRef& a, const DownloadRecordRef& b) {
        return a->item_.date.seconds < b->item_.date.seconds;
    });
    return out;
}

DownloadRecordRef DownloadRecordStore::object(std::string_view flvid) const {
    for (const auto& r : items_)
        if (r->item_.flvid == flvid) return r;
    return nullptr;
}

bool DownloadRecordStore::contains(const DownloadRecordRef& record) const {
    // Compares the object, not its id: a record deleted and inserted again under the same id is a
    // new object, and the old reference stays refused. The setters rely on this to ignore late
    // changes.
    return record && !record->deleted_ && std::find(items_.begin(), items_.end(), record) != items_.end();
}

void DownloadRecordStore::touch(const DownloadRecordRef& record) {
    // Dereferencing is fine because every way into items_ demands a non-empty id and update()
    // restores it.
    dirty_.insert(*record->item_.flvid);
}

DownloadRecordRef DownloadRecordStore::insertObject(const DownloadItem& item) {
    // Also keeps ids unique in items_, which object() counts on when it returns the first match.
    if (!item.flvid || item.flvid->empty() || object(*item.flvid)) return nullptr;
    auto record = std::make_shared<DownloadRecord>(item);
    items_.push_back(record);
    touch(record);
    return record;
}

void DownloadRecordStore::deleteObject(const DownloadRecordRef& record) {
    auto it = std::find(items_.begin(), items_.end(), record);
    if (it == items_.end()) return;
    record->deleted_ = true;
    const std::string flvid = *record->item_.flvid;
    items_.erase(it);
    dirty_.erase(flvid);
    // Recorded even if the row was never saved; the DELETE then simply matches nothing.
    removed_.insert(flvid);
}

bool DownloadRecordStore::setValueForKey(const DownloadRecordRef& record, std::string_view key,
                                         const std::optional<kit::Value>& value) {
    if (!contains(record)) return false;
    DownloadItem& i = record->item_;
    const bool missing = !value || value->isNull();
    // Clearing is possible for text only: a null unsets a text, but is refused for numbers, state
    // and date. Every refusal returns before touch(), with the old value intact.
    if (auto* field = textField(i, key)) {
        if (missing) {
            *field = std::nullopt;
        } else {
            auto s = value->stringWithObject();
            if (!s) return false;
            *field = std::move(*s);
        }
    } else if (key == "progress" || key == "size") {
        if (missing || !(value->isNumber() || value->isString())) return false;
        (key == "progress" ? i.progress : i.size) = value->doubleValue();
    } else if (key == "type") {
        if (missing || !(value->isNumber() || value->isString())) return false;
        i.type = value->intValue();
    } else if (key == "state") {
        if (missing || !(value->isNumber() || value->isString())) return false;
        // Goes through the same range check as loading, so a 9 is refused and the record keeps its
        // state.
        auto state = stateFrom(value->integerValue());
        if (!state) return false;
        i.state = *state;
    } else if (key == "date") {
        if (missing) return false;
        if (const kit::Date* d = value->date())
            i.date = *d;
        else if (value->isNumber())
            i.date = kit::Date{value->doubleValue()};
        else
            return false;
    } else {
        return false; // "flvid" and names the record doesn't have
    }
    touch(record);
    return true;
}

void DownloadRecordStore::update(const DownloadRecordRef& record,
                                 const std::function<void(DownloadItem&)>& fn) {
    if (!contains(record)) return;
    // A copy, not a reference, since fn may overwrite the id. Lookups and both pending sets go by
    // id, so a changed one would leave the old row behind in the file.
    const auto flvid = record->item_.flvid;
    fn(record->item_);
    record->item_.flvid = flvid;
    touch(record);
}

// ---- Values

std::vector<DownloadItem> DownloadRecordStore::records() const {
    std::vector<DownloadItem> out;
    for (const auto& r : objects())
        out.push_back(r->item_);
    return out;
}

std::optional<DownloadItem> DownloadRecordStore::record(std::string_view flvid) const {
    if (auto r = object(flvid)) return r->item_;
    return std::nullopt;
}

bool DownloadRecordStore::insertOrReplace(const DownloadItem& item) {
    if (!item.flvid || item.flvid->empty()) return false;
    if (auto existing = object(*item.flvid)) {
        // Overwrites the item inside the existing object, so references held elsewhere see the new
        // values and stay valid. A different date can move the record in objects().
        existing->item_ = item;
        touch(existing);
        return true;
    }
    return insertObject(item) != nullptr;
}

bool DownloadRecordStore::remove(std::string_view flvid) {
    auto r = object(flvid);
    if (!r) return false;
    deleteObject(r);
    return true;
}

// ---- Saving

bool DownloadRecordStore::save() {
    if (db_ && hasChanges()) {
        std::vector<std::string> removed(removed_.begin(), removed_.end());
        std::vector<DownloadItem> rows;
        // Rows are copied here, on the calling thread, so the writer never reads a record that is
        // being edited.
        for (const auto& flvid : dirty_)
            if (auto r = object(flvid)) rows.push_back(r->item_);
        // Cleared before the write has run: edits made from now on are marked for the next save,
        // and hasChanges() is false while this one is still queued.
        dirty_.clear();
        removed_.clear();
        // The writer may finish after the store is gone. The task itself uses only its captured
        // copies and db; `this` is touched solely in the posted report, after alive has been
        // checked on the main loop.
        std::weak_ptr<int> alive = alive_;
        std::weak_ptr<kit::RunLoop> loop = kit::RunLoop::mainShared();
        writer().async([this, db = db_, removed = std::move(removed), rows = std::move(rows), alive, loop] {
            if (writeRows(*db, removed, rows)) return;
            kit::logError("offline", "cannot save the download records: " + db->errorMessage());
            std::vector<std::string> written;
            for (const auto& i : rows)
                written.push_back(*i.flvid);
            if (auto l = loop.lock())
                l->postFromAnyThread([this, alive, written = std::move(written), removed] {
                    if (alive.lock()) writeFailed(written, removed);
                });
        });
    } else if (!db_) {
        // In memory only: nothing to write, nothing to keep pending.
        dirty_.clear();
        removed_.clear();
    }
    // Observers are told at once, before the rows are on disk and even when nothing had changed.
    // Likewise, a true result means the store has a file, not that the write succeeded.
    notify();
    return db_ != nullptr;
}

void DownloadRecordStore::writeFailed(const std::vector<std::string>& written,
                                      const std::vector<std::string>& removed) {
    // The next save tries them again; a row saved again meanwhile is only written twice.
    for (const auto& flvid : written)
        if (object(flvid)) dirty_.insert(flvid);
    // An id inserted again meanwhile is not deleted again: its upsert replaces the old row anyway.
    // In the same way, the loop above skips rows whose record has since been deleted.
    for (const auto& flvid : removed)
        if (!object(flvid)) removed_.insert(flvid);
}

void DownloadRecordStore::addObserver(std::weak_ptr<const void> owner, std::function<void()> didSave) {
    // The store keeps didSave, so a callback that captures a shared_ptr to its own owner would
    // keep that owner alive and never be dropped.
    observers_.push_back({std::move(owner), std::move(didSave)});
}

void DownloadRecordStore::notify() {
    std::erase_if(observers_, [](const Observer& o) { return o.owner.expired(); });
    auto observers = observers_; // an observer may add another
    // The second check catches an owner that died during an earlier callback, and the lock keeps
    // this one alive until didSave returns. An observer added during the round is first told at
    // the next save.
    for (const auto& o : observers)
        if (auto alive = o.owner.lock()) o.didSave();
}

} // namespace qelu
