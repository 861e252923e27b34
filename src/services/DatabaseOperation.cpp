/*
 * Runs SQL statements one at a time against a database file in Documents. Each statement method
 * hands a lambda to withDatabase, which reopens the file under the name kept in m_dbName, runs the
 * lambda and closes again; the constructor does the same by hand to create the file and, for
 * "vv.db", its table. The object stays usable after a failed open, since the next statement tries
 * again.
 */
#include "src/services/DatabaseOperation.h"

#include "kit/base/Log.h"
#include "kit/storage/Home.h"

#include <cstdio>

namespace qelu {

namespace {
constexpr const char* kArea = "DatabaseOperation";
constexpr const char* kVVDatabase = "vv.db";
// SQLite does not enforce the 256: each column simply has text affinity.
constexpr const char* kVVTable =
    "create table offlinevv(flvid nvarchar(256),cid nvarchar(256),textid nvarchar(256),date nvarchar(256))";
} // namespace

DatabaseOperation::DatabaseOperation(std::string dbName) {
    if (!openOrCreateDatabase(dbName)) return;
    // On every start after the first the table is there and the statement fails: that is fine.
    if (m_dbName == kVVDatabase) m_sql->exec(kVVTable);
    closeDatabase();
}

DatabaseOperation::~DatabaseOperation() = default;

std::string DatabaseOperation::path() const {
    return kit::Home::documents() + "/" + m_dbName;
}

bool DatabaseOperation::openOrCreateDatabase(const std::string& dbName) {
    // Set first, because path() builds on it.
    m_dbName = dbName;
    m_sql = std::make_unique<kit::sqlite::Database>();
    // Created when missing; whatever is no database file of ours is set aside first.
    if (m_sql->open(path())) return true;
    // The message has to be read before the reset destroys the database object that holds it.
    kit::logWarning(kArea, "can't open " + m_dbName + ": " + m_sql->errorMessage());
    m_sql.reset();
    return false;
}

void DatabaseOperation::closeDatabase() {
    if (m_sql) m_sql->close();
    m_sql.reset();
}

template <class Fn>
auto DatabaseOperation::withDatabase(Fn&& fn) -> decltype(fn(std::declval<kit::sqlite::Database&>())) {
    using Result = decltype(fn(std::declval<kit::sqlite::Database&>()));
    // An empty Result is false for the bool operations and nullopt for the queries, so a file that
    // won't open looks like a failed statement.
    if (!openOrCreateDatabase(m_dbName)) return Result{};
    // The result of fn must own its data: the database is closed before the caller sees it.
    Result result = fn(*m_sql);
    closeDatabase();
    return result;
}

bool DatabaseOperation::createTable(std::string_view sql) {
    return withDatabase([&](kit::sqlite::Database& db) { return db.execute(sql); });
}

bool DatabaseOperation::InsertTable(std::string_view sql, const Values& values) {
    return withDatabase([&](kit::sqlite::Database& db) {
        if (db.execute(sql, values)) return true;
        std::printf("更新表失败:%s\n", db.errorMessage().c_str());
        return false;
    });
}

bool DatabaseOperation::UpdataTable(std::string_view sql, const Values& values) {
    return withDatabase([&](kit::sqlite::Database& db) { return db.execute(sql, values); });
}

std::optional<std::vector<DatabaseOperation::Row>>
DatabaseOperation::query(std::string_view sql, const Values& values, bool reportFailure) {
    return withDatabase([&](kit::sqlite::Database& db) {
        auto rows = db.query(sql, values);
        if (!rows && reportFailure) std::printf("查询出错:%s\n", db.errorMessage().c_str());
        return rows;
    });
}

std::optional<std::vector<DatabaseOperation::Row>> DatabaseOperation::querryTable(std::string_view sql,
                                                                                  const Values& values) {
    auto rows = query(sql, values, false);
    // No rows and a failed statement look alike to the caller here; querryTableByCallBack keeps
    // them apart.
    if (!rows || rows->empty()) return std::nullopt;
    return rows;
}

std::optional<std::vector<DatabaseOperation::Row>>
DatabaseOperation::querryTableByCallBack(std::string_view sql, const Values& values) {
    return query(sql, values, true);
}

} // namespace qelu
