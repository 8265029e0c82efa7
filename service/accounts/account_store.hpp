#pragma once

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The two account files: "users.json", the ordinary accounts, and "admin.json", the administrator.
// Nothing is cached; every operation reads the file afresh.
namespace orvane::accounts {

struct User {
    std::int64_t ID = 0;
    std::string Username;
    std::string Password; // as stored: an Argon2id hash, or a clear text left by an older file
};

struct AdminCredentials {
    std::string Username;
    std::string Password; // a clear text as an installer provisions it, or an Argon2id hash
};

struct UserList {
    std::vector<User> users;
    bool null = false; // the file held the JSON literal null, which reads as no accounts
};

// The account-store lock. Every read-change-write of "users.json" runs under it from the read to the
// write, and every read takes it, so no change is lost and no reader meets a file being replaced.
extern std::mutex storeMu;

// The caller holds storeMu. Reads the first JSON value of the file (text after it is not read): an
// array of accounts, or null. Members match without regard to case; others are read past.
Result<UserList> loadUsers(const std::filesystem::path& file);

// The caller holds storeMu. Writes the list with two-space indentation, members "id", "username",
// "password", replacing the file atomically (the old or the new list survives a crash, never a part).
// A password still held in the clear is hashed first, so a write never stores one.
Result<void> saveUsers(const std::filesystem::path& file, const std::vector<User>& users);

// Takes storeMu for the read. Succeeds when an account has the name and the password; several
// accounts may share a name. Fails with the read error, or with "invalid credentials".
Result<void> authenticateUser(const std::filesystem::path& file, std::string_view username, std::string_view password);

// Takes storeMu for the read. The whole file must be one JSON object (or null); text after it is
// refused. A missing member reads as the empty text.
Result<AdminCredentials> loadAdminCredentials(const std::filesystem::path& file);

// The start-up check of both files in the working folder: each, when present, must be a regular file of
// the service's user that no group or other user may write, of at most 16 MiB (files::readOwnFile,
// which every read applies too). The error names the file and its mode.
Result<void> checkAccountFiles();

// The file's text for a list: the exact layout saveUsers writes.
std::string encodeUsers(const std::vector<User>& users);

// One account from a JSON object: "id" an integer in the signed 64-bit range, "username" and
// "password" texts; a missing or null member reads as 0 or the empty text.
Result<User> decodeUser(const nlohmann::json& object);

// A text member matched without regard to case; missing or null reads as the empty text.
Result<std::string> textMember(const nlohmann::json& object, std::string_view name);

} // namespace orvane::accounts
