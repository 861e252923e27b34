#pragma once
// The small SQLite wrapper of the view-report retry store. Every operation opens the file in
// Documents, runs its one statement and closes the file again, whatever the outcome. Values
// travel only as bound parameters of a statement, never spliced into its text.

#include "kit/storage/Sqlite.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelu {

class DatabaseOperation {
public:
    using Row = kit::sqlite::Row;
    using Values = std::vector<kit::sqlite::Param>;

    // Creates Documents/<dbName> when missing; for "vv.db" also its table.
    explicit DatabaseOperation(std::string dbName);
    ~DatabaseOperation();
    DatabaseOperation(const DatabaseOperation&) = delete;
    DatabaseOperation& operator=(const DatabaseOperation&) = delete;

    // Remembers the name, creates an empty file when there is none, opens it.
    bool openOrCreateDatabase(const std::string& dbName);
    bool createTable(std::string_view sql);
    // On failure "更新表失败:<the database's message>" goes to the standard output.
    bool InsertTable(std::string_view sql, const Values& values);
    bool UpdataTable(std::string_view sql, const Values& values);
    // One map per row (column -> text, NULLs left out); nil when the statement failed or gave
    // no rows.
    [[nodiscard]] std::optional<std::vector<Row>> querryTable(std::string_view sql,
                                                              const Values& values = {});
    // The same rows, empty when there are none; a failure writes "查询出错:<message>" to the
    // standard output and gives nil.
    [[nodiscard]] std::optional<std::vector<Row>> querryTableByCallBack(std::string_view sql,
                                                                        const Values& values = {});
    void closeDatabase();

    [[nodiscard]] const std::string& dbName() const { return m_dbName; }
    [[nodiscard]] std::string path() const;

private:
    // Opens, runs `fn` on the open database, closes; false when the file can't be opened.
    [[nodiscard]] std::optional<std::vector<Row>> query(std::string_view sql, const Values& values,
                                                        bool reportFailure);
    template <class Fn> auto withDatabase(Fn&& fn) -> decltype(fn(std::declval<kit::sqlite::Database&>()));

    std::string m_dbName;
    std::unique_ptr<kit::sqlite::Database> m_sql;
};

} // namespace qelu
