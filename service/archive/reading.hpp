#pragma once

#include "sqlite_db.hpp"

#include <filesystem>
#include <functional>

// The archive's reading side: one connection beside the writer's, used by one reader at a time.
namespace orvane::archive {

// Runs `use` on the reading connection; fails when the archive is off.
Result<void> withReadConnection(const std::function<Result<void>(sqlite::Database&)>& use);

// A read of `file` on a connection of its own that failed: when the failure is damage to the file,
// the archive goes off with the reason, as it does when its own reads or writes meet it.
void noteReadFailure(const std::filesystem::path& file, sqlite::Database& db, const Error& error);

// Runs `use` in one read transaction, so that all its queries see the same moment of the file.
Result<void> readTransaction(sqlite::Database& db, const std::function<Result<void>(sqlite::Database&)>& use);

} // namespace orvane::archive
