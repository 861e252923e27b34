/*
 * Wraps SQLite handles in owning types that report failure through return values and keep the last
 * error for the caller. Database, its statements and its transactions share one Connection by
 * shared_ptr, which holds the handle and that error. A query runs from prepare through bindAll and
 * step to the column readers; execute and query do the whole chain at once. Closing or reopening
 * the database leaves older statements attached to their former Connection. Results that step or
 * the column readers give belong to the current row, so they are to be read before the next step.
 */
#include "kit/storage/Sqlite.h"

#include "kit/base/FileIO.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include <utility>

namespace kit::sqlite {

// Shared state of one open. It outlives the Database while a statement or transaction still refers
// to it, and `db` turns null on close, which the users of the handle test for.
struct Connection {
    sqlite3* db = nullptr;
    std::string error;
    int errorCode = 0;

    ~Connection() { close(); }
    void close() {
        // close_v2 leaves a zombie until the last statement is finalized instead of failing.
        if (db) sqlite3_close_v2(std::exchange(db, nullptr));
    }
    // The success codes return without clearing, so an earlier error stays readable until clear()
    // or a new failure replaces it.
    void note(int rc) {
        if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
        errorCode = rc;
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    // For failures found by this wrapper, or whose text must be copied before its source is freed;
    // note() asks the handle for the text instead.
    void fail(int rc, std::string text) {
        errorCode = rc;
        error = std::move(text);
    }
    void clear() {
        error.clear();
        errorCode = 0;
    }
    bool exec(const std::string& sql) {
        if (!db) {
            fail(SQLITE_MISUSE, "database is not open");
            return false;
        }
        char* message = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // The message was allocated by SQLite, so it is copied into `error` before being
            // freed. sqlite3_free accepts null.
            fail(rc, message ? message : sqlite3_errstr(rc));
            sqlite3_free(message);
            return false;
        }
        clear();
        return true;
    }
};

// ---- Statement

Statement::~Statement() {
    // Runs before the members are destroyed, so the statement is finalized while its Connection is
    // still held.
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), conn_(std::move(other.conn_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old statement goes before conn_ is replaced, since that may drop the last reference
        // to its Connection. The self-assignment check above keeps this from finalizing the
        // statement being kept.
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        conn_ = std::move(other.conn_);
    }
    return *this;
}

// `index` counts from 1, as SQLite's parameters do, unlike the column readers, which count from 0.
bool Statement::bind(int index, const Param& value) {
    if (!stmt_) return false;
    // SQLITE_TRANSIENT makes SQLite copy text and bytes, so the Param may go away before the step.
    // An empty blob takes the zeroblob call because its data pointer may be null, and binding a
    // null pointer would store NULL instead of an empty blob.
    int rc = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return sqlite3_bind_null(stmt_, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt_, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt_, index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                return v.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                                 : sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        value.value());
    if (conn_) conn_->note(rc);
    return rc == SQLITE_OK;
}

bool Statement::bindAll(const std::vector<Param>& values) {
    if (!stmt_) return false;
    // SQLite itself wouldn't object: a parameter left out would read as NULL or keep its earlier
    // binding. Three placeholders with two values fail here before anything is bound.
    if (int(values.size()) != sqlite3_bind_parameter_count(stmt_)) {
        if (conn_)
            conn_->fail(SQLITE_RANGE, "expected " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                                          " parameters, got " + std::to_string(values.size()));
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!bind(int(i + 1), values[i])) return false;
    return true;
}

// Done clears the connection's error but Row leaves it alone, so during a loop over rows judge by
// the result, not by the error message.
StepResult Statement::step() {
    if (!stmt_) return StepResult::Error;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return StepResult::Row;
    if (rc == SQLITE_DONE) {
        if (conn_) conn_->clear();
        return StepResult::Done;
    }
    if (conn_) conn_->note(rc);
    return StepResult::Error;
}

void Statement::reset() {
    // The code sqlite3_reset returns repeats the failure of the last step, which step() has
    // already noted. Bindings survive a reset; clearBindings sets them back to NULL.
    if (stmt_) sqlite3_reset(stmt_);
}

void Statement::clearBindings() {
    if (stmt_) sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

std::string Statement::columnName(int index) const {
    const char* n = stmt_ ? sqlite3_column_name(stmt_, index) : nullptr;
    return n ? n : "";
}

ColumnType Statement::columnType(int index) const {
    // SQLite leaves an out-of-range column undefined, so such an index is answered as Null here.
    if (!stmt_ || index < 0 || index >= columnCount()) return ColumnType::Null;
    // The cast needs ColumnType's values to equal SQLite's own type codes.
    return ColumnType(sqlite3_column_type(stmt_, index));
}

std::optional<std::string> Statement::columnText(int index) const {
    if (isNull(index)) return std::nullopt;
    // The text is fetched before its length: the fetch may convert the column to UTF-8, and the
    // length must be that of the converted form. SQLite owns the pointer and may drop it at the
    // next step or conversion, hence the copy.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    int n = sqlite3_column_bytes(stmt_, index);
    if (!p) return std::string();
    return std::string(p, std::size_t(n));
}

std::int64_t Statement::columnInt64(int index) const {
    return isNull(index) ? 0 : sqlite3_column_int64(stmt_, index);
}

double Statement::columnDouble(int index) const {
    return isNull(index) ? 0.0 : sqlite3_column_double(stmt_, index);
}

Data Statement::columnBlob(int index) const {
    if (isNull(index)) return {};
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    int n = sqlite3_column_bytes(stmt_, index);
    // SQLite gives a null pointer for a blob of length zero, so NULL and an empty blob both come
    // back empty; columnType tells them apart.
    if (!p || n <= 0) return {};
    return Data(p, p + n);
}

// NULL columns get no entry, so a missing name means NULL. Columns sharing a name collapse into
// one entry holding the last value that isn't NULL: SELECT 1 AS a, 2 AS a gives a = "2".
Row Statement::row() const {
    Row r;
    for (int i = 0, n = columnCount(); i < n; ++i)
        if (auto text = columnText(i)) r[columnName(i)] = std::move(*text);
    return r;
}

// Reads on from the current position, so rows already stepped over aren't included. An error
// partway drops the rows gathered so far.
std::optional<std::vector<Row>> Statement::readAll() {
    std::vector<Row> rows;
    for (;;) {
        switch (step()) {
        case StepResult::Row:
            rows.push_back(row());
            break;
        case StepResult::Done:
            return rows;
        case StepResult::Error:
            return std::nullopt;
        }
    }
}

// ---- Database

Database::Database() : conn_(std::make_shared<Connection>()) {}

Database::Database(const std::string& path) : Database() {
    open(path);
}

Database::~Database() {
    close();
}

// The moved-from database gets a fresh Connection because the methods dereference conn_ without a
// check; it reads as closed and can be opened again.
Database::Database(Database&& other) noexcept
    : conn_(std::exchange(other.conn_, std::make_shared<Connection>())), path_(std::move(other.path_)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // Statements prepared on the replaced connection stay valid objects, but their Connection
        // no longer has a handle.
        close();
        conn_ = std::exchange(other.conn_, std::make_shared<Connection>());
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Database::isOpen() const {
    return conn_->db != nullptr;
}

std::string Database::errorMessage() const {
    return conn_->error;
}

int Database::errorCode() const {
    return conn_->errorCode;
}

bool Database::open(const std::string& path, bool create) {
    // The previous database is closed even if the new open then fails, so a false result means
    // that nothing is open.
    close();
    path_ = path;
    // SQLite would read through a link or block on a pipe; the store check sets such a file
    // aside first, so the store starts empty.
    const auto found = checkStoreFile(path, kDatabaseSizeBound);
    if (found.state == StoreFile::State::SetAside) {
        if (found.setAsidePath.empty()) {
            conn_->fail(SQLITE_CANTOPEN, "the file in place of the database is " + found.problem);
            return false;
        }
        // A journal left beside the old file must not be played into the new one.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (struct stat st{}; ::lstat((path + suffix).c_str(), &st) == 0)
                setAsideUnreadableFile(path + suffix);
    }
    // FULLMUTEX lets threads share the handle, with SQLite serializing the calls. Without
    // `create`, a missing file is an error.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW |
                (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message, so
        // the text is taken first and the handle closed after.
        conn_->fail(rc, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        if (handle) sqlite3_close_v2(handle);
        return false;
    }
    // Statements of an earlier open keep their own connection; this one is new.
    conn_ = std::make_shared<Connection>();
    conn_->db = handle;
    // From here on errorCode() gives detailed codes: a broken UNIQUE constraint is 2067, not the
    // plain 19. Code that compares with a primary code has to mask with 0xff.
    sqlite3_extended_result_codes(handle, 1);
    // Another connection's lock is waited for up to two seconds before a call fails as busy.
    sqlite3_busy_timeout(handle, 2000);
    // The file never grows past what the next open accepts: a write beyond it fails instead.
    std::int64_t pageSize = 4096;
    sqlite3_stmt* query = nullptr;
    // If the page size can't be read, 4096 stands. The lower limit of 512, SQLite's smallest page,
    // also keeps the division below from dividing by zero.
    if (sqlite3_prepare_v2(handle, "PRAGMA page_size", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        pageSize = std::max<std::int64_t>(512, sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    // The division rounds down, so the limit never passes the bound: a bound of 10,000 bytes with
    // pages of 4096 would give 2 pages, or 8192 bytes. SQLite doesn't store this limit in the
    // file, so it is set again at each open.
    const std::string limit =
        "PRAGMA max_page_count = " + std::to_string(std::int64_t(kDatabaseSizeBound) / pageSize);
    sqlite3_exec(handle, limit.c_str(), nullptr, nullptr, nullptr);
    return true;
}

void Database::close() {
    // The Connection object stays, so the last error can still be read. Statements not yet
    // finalized keep SQLite's side alive until they are.
    conn_->close();
}

bool Database::exec(std::string_view sql) {
    return conn_->exec(std::string(sql));
}

Statement Database::prepare(std::string_view sql) {
    if (!conn_->db) {
        conn_->fail(SQLITE_MISUSE, "database is not open");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a string_view needn't end in a zero byte. One statement is
    // compiled and text after it is ignored, so scripts with several belong in exec().
    int rc = sqlite3_prepare_v2(conn_->db, sql.data(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        // SQLite reports success for empty text or a lone comment but yields no statement, which
        // is turned into an error here.
        if (rc == SQLITE_OK)
            conn_->fail(SQLITE_MISUSE, "no statement in the SQL");
        else
            conn_->note(rc);
        if (stmt) sqlite3_finalize(stmt);
        return {};
    }
    return Statement(stmt, conn_);
}

bool Database::execute(std::string_view sql, const std::vector<Param>& params) {
    auto st = prepare(sql);
    if (!st || !st.bindAll(params)) return false;
    for (;;) {
        auto r = st.step();
        if (r == StepResult::Done) return true;
        if (r == StepResult::Error) return false;
    }
}

std::optional<std::vector<Row>> Database::query(std::string_view sql, const std::vector<Param>& params) {
    auto st = prepare(sql);
    if (!st || !st.bindAll(params)) return std::nullopt;
    return st.readAll();
}

std::int64_t Database::lastInsertRowId() const {
    return conn_->db ? sqlite3_last_insert_rowid(conn_->db) : 0;
}

int Database::changes() const {
    return conn_->db ? sqlite3_changes(conn_->db) : 0;
}

Transaction Database::transaction() {
    return Transaction(conn_);
}

// ---- Transaction

Transaction::Transaction(std::shared_ptr<Connection> c) : conn_(std::move(c)) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not at a later
    // write. SQLite has no nested BEGIN: a second transaction on the connection starts inactive,
    // and its commit and rollback return false without touching the outer one.
    active_ = conn_->exec("BEGIN IMMEDIATE");
}

// The source turns inactive, so its destructor can't roll back what this object now owns.
Transaction::Transaction(Transaction&& other) noexcept
    : conn_(std::move(other.conn_)), active_(std::exchange(other.active_, false)) {}

Transaction::~Transaction() {
    // Does nothing after a successful commit; leaving the scope any other way undoes the changes.
    rollback();
}

bool Transaction::commit() {
    if (!active_) return false;
    if (!conn_->exec("COMMIT")) {
        // A failed COMMIT, for instance on a busy database, can leave the transaction open, and it
        // would block the next BEGIN.
        rollback();
        return false;
    }
    active_ = false;
    return true;
}

bool Transaction::rollback() {
    if (!active_) return false;
    active_ = false;
    // Keep the error that made us roll back rather than the rollback's own outcome.
    std::string error = conn_->error;
    // Saved beforehand because a successful exec clears the error. If there was none, the outcome
    // of ROLLBACK itself is what remains.
    int code = conn_->errorCode;
    bool ok = conn_->exec("ROLLBACK");
    if (!error.empty()) conn_->fail(code, error);
    return ok;
}

} // namespace kit::sqlite
