#pragma once

#include "base/error.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A thin hold on SQLite: one connection, prepared statements, failures as values.
namespace orvane::archive::sqlite {

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

class Statement;

class Database {
public:
    // Opens (creating when asked) the file; the connection waits up to a few seconds on a lock
    // another connection holds.
    static Result<Database> open(const std::filesystem::path& path, bool create = true);

    // Runs one or more statements that return no rows.
    Result<void> exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);
    // The first column of the first row as text, or none when there is no row.
    Result<std::optional<std::string>> queryText(std::string_view sql);
    Result<std::int64_t> queryInt(std::string_view sql);

    std::int64_t changes() const;
    std::int64_t lastInsertId() const;
    sqlite3* handle() const { return db_.get(); }

private:
    std::unique_ptr<sqlite3, ConnectionCloser> db_;
};

// A prepared statement. bind* take 1-based positions; step answers true while it has a row.
class Statement {
public:
    Statement& bind(int position, std::int64_t value);
    Statement& bind(int position, double value);
    Statement& bind(int position, std::string_view value);
    // The text, or SQL's NULL when there is none.
    Statement& bindOrNull(int position, const std::optional<std::string>& value);
    Result<bool> step();
    // Runs the statement to its end and makes it ready to run again.
    Result<void> run();
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// Commits on commit(); a transaction left without it is rolled back.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Result<void> begin() { return db_.exec("BEGIN IMMEDIATE"); }
    Result<void> commit();

private:
    Database& db_;
    bool done_ = false;
};

} // namespace orvane::archive::sqlite
