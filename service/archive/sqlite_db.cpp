/*
 * Wraps SQLite's C interface so that handles are released by their owners and most failures come
 * back as Result values. A Database prepares Statements, and each Statement keeps a plain pointer
 * to the connection for its error messages. A Statement is bound, stepped while it answers true
 * and read column by column between steps, then reset before it is bound again. A Transaction
 * rolls back in its destructor unless its commit succeeded.
 */
#include "sqlite_db.hpp"

#include <sqlite3.h>

namespace orvane::archive::sqlite {

namespace {

constexpr int busyTimeoutMs = 5000;

// SQLite leaves a null handle when it has no memory for the connection, hence the fixed text. The
// message belongs to the latest call on the connection, so it must be fetched before another call
// replaces it.
Error errorOf(sqlite3* db, std::string_view what) {
    return Error{std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory")};
}

} // namespace

void ConnectionCloser::operator()(sqlite3* db) const {
    // The v2 form accepts a connection that still has statements and frees it once the last of
    // them is finalized, so a Statement may be destroyed after its Database.
    sqlite3_close_v2(db);
}
void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

Result<Database> Database::open(const std::filesystem::path& path, bool create) {
    sqlite3* raw = nullptr;
    // With NOMUTEX SQLite does not serialize calls on the connection, so two threads must not use
    // it at the same time. Without the create flag a missing file is an error.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.string().c_str(), &raw, flags, nullptr);
    Database db;
    // Owned before the result is tested, since SQLite usually hands back a handle even when
    // opening fails, and that handle must be closed too.
    db.db_.reset(raw);
    if (rc != SQLITE_OK) return std::unexpected(errorOf(raw, "cannot open " + path.string()));
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    // sqlite3_errcode then answers extended codes, which is why a caller comparing with a primary
    // code masks with 0xFF first.
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

Result<void> Database::exec(std::string_view sql) {
    char* message = nullptr;
    // sqlite3_exec reads up to a terminating zero, which a string_view need not have.
    const std::string text(sql);
    if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied into the error before SQLite's own buffer is freed.
        Error e{message ? message : sqlite3_errmsg(db_.get())};
        sqlite3_free(message);
        return std::unexpected(e);
    }
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return std::unexpected(errorOf(db_.get(), "cannot prepare statement"));
    return Statement(db_.get(), raw);
}

Result<std::optional<std::string>> Database::queryText(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // No row gives none, while a row holding SQL's NULL gives an empty string.
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(statement->text(0));
}

Result<std::int64_t> Database::queryInt(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // No row and a NULL both read as 0, so a caller that must tell them apart needs its own
    // statement.
    return *row ? statement->integer(0) : 0;
}

std::int64_t Database::changes() const {
    return sqlite3_changes(db_.get());
}
std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_.get());
}

Statement& Statement::bind(int position, std::int64_t value) {
    sqlite3_bind_int64(statement_.get(), position, value);
    return *this;
}

Statement& Statement::bind(int position, double value) {
    sqlite3_bind_double(statement_.get(), position, value);
    return *this;
}

Statement& Statement::bind(int position, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may end right
    // after the call.
    sqlite3_bind_text(statement_.get(), position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindOrNull(int position, const std::optional<std::string>& value) {
    if (value) return bind(position, std::string_view(*value));
    sqlite3_bind_null(statement_.get(), position);
    return *this;
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(errorOf(db_, "statement failed"));
}

Result<void> Statement::run() {
    Result<bool> row;
    do
        row = step();
    while (row && *row);
    // Reset after a failure as well; step has already copied the error message by then.
    reset();
    if (!row) return std::unexpected(row.error());
    return {};
}

void Statement::reset() {
    sqlite3_reset(statement_.get());
    // sqlite3_reset alone keeps the old values. Once cleared, a position that is not bound again
    // reads as NULL.
    sqlite3_clear_bindings(statement_.get());
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}
double Statement::real(int column) const {
    return sqlite3_column_double(statement_.get(), column);
}
bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    // The text is fetched before its length because fetching may convert the value, and the byte
    // count must be that of the converted text.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

Transaction::~Transaction() {
    // A destructor has nowhere to report a failure, so the result is dropped.
    if (!done_) (void)db_.exec("ROLLBACK");
}

Result<void> Transaction::commit() {
    auto committed = db_.exec("COMMIT");
    // A commit that fails, on a lock for example, leaves the flag unset, and the destructor then
    // rolls back.
    if (committed) done_ = true;
    return committed;
}

} // namespace orvane::archive::sqlite
