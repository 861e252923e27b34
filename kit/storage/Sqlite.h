#pragma once
// SQLite with RAII handles. Outside values only ever travel as bound parameters: exec()
// is for fixed SQL, everything else goes through a Statement or the bound helpers.

#include "kit/base/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kit::sqlite {

// A bound parameter: NULL, integer, real, text or blob.
class Param {
public:
    Param(std::nullptr_t) {}
    Param(int v) : v_(std::int64_t(v)) {}
    Param(long v) : v_(std::int64_t(v)) {}
    Param(long long v) : v_(std::int64_t(v)) {}
    Param(double v) : v_(v) {}
    Param(const char* v) : v_(std::string(v)) {}
    Param(std::string v) : v_(std::move(v)) {}
    Param(std::string_view v) : v_(std::string(v)) {}
    Param(kit::Data v) : v_(std::move(v)) {}

    using Variant = std::variant<std::nullptr_t, std::int64_t, double, std::string, kit::Data>;
    [[nodiscard]] const Variant& value() const { return v_; }

private:
    Variant v_;
};

// One row as column name -> text; NULL columns are left out.
using Row = std::map<std::string, std::string>;

enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };
enum class StepResult { Row, Done, Error };

class Database;
struct Connection; // the open handle and its last error, shared by a database and its statements

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool isValid() const { return stmt_ != nullptr; }
    explicit operator bool() const { return isValid(); }

    // Parameters are numbered from 1. Returns false (error text on the database) on failure.
    bool bind(int index, const Param& value);
    bool bindAll(const std::vector<Param>& values);
    bool bindText(int index, std::string_view v) { return bind(index, Param(v)); }
    bool bindInt64(int index, std::int64_t v) { return bind(index, Param(static_cast<long long>(v))); }
    bool bindDouble(int index, double v) { return bind(index, Param(v)); }
    bool bindNull(int index) { return bind(index, Param(nullptr)); }
    bool bindBlob(int index, const Data& v) { return bind(index, Param(v)); }

    StepResult step();
    void reset();         // ready to step again with the same bindings
    void clearBindings(); // every parameter back to NULL

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] std::string columnName(int index) const;
    [[nodiscard]] ColumnType columnType(int index) const;
    [[nodiscard]] bool isNull(int index) const { return columnType(index) == ColumnType::Null; }
    // Columns are numbered from 0. Text is std::nullopt for NULL.
    [[nodiscard]] std::optional<std::string> columnText(int index) const;
    [[nodiscard]] std::int64_t columnInt64(int index) const;
    [[nodiscard]] double columnDouble(int index) const;
    [[nodiscard]] Data columnBlob(int index) const;
    // The current row as column -> text, NULLs left out.
    [[nodiscard]] Row row() const;
    // Steps to the end collecting every row; std::nullopt when a step fails.
    std::optional<std::vector<Row>> readAll();

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, std::shared_ptr<Connection> c) : stmt_(stmt), conn_(std::move(c)) {}
    sqlite3_stmt* stmt_ = nullptr;
    std::shared_ptr<Connection> conn_;
};

class Transaction;

class Database {
public:
    Database();
    // Opens (creating when missing) the file at `path`; check isOpen()/errorMessage().
    explicit Database(const std::string& path);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool open(const std::string& path, bool create = true);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] const std::string& path() const { return path_; }

    // Fixed SQL only (schema, pragmas); may hold several statements.
    bool exec(std::string_view sql);
    [[nodiscard]] Statement prepare(std::string_view sql);
    // Prepare, bind, step to the end.
    bool execute(std::string_view sql, const std::vector<Param>& params = {});
    // Prepare, bind, read every row as column -> text.
    std::optional<std::vector<Row>> query(std::string_view sql, const std::vector<Param>& params = {});

    [[nodiscard]] std::int64_t lastInsertRowId() const;
    [[nodiscard]] int changes() const;
    // The last failure's text ("" when none since the last success).
    [[nodiscard]] std::string errorMessage() const;
    [[nodiscard]] int errorCode() const;

    // Begins a transaction that rolls back unless committed.
    [[nodiscard]] Transaction transaction();

private:
    std::shared_ptr<Connection> conn_;
    std::string path_;
};

// Rolls back in its destructor unless commit() succeeded.
class Transaction {
public:
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;

    [[nodiscard]] bool isActive() const { return active_; }
    bool commit();
    bool rollback();

private:
    friend class Database;
    explicit Transaction(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> conn_;
    bool active_ = false;
};

} // namespace kit::sqlite
