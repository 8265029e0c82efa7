/*
 * Reads and writes the JSON account files and checks user logins against them. A read goes from
 * the size-limited file text through the JSON parser to decodeUser, and one bad entry fails the
 * whole list. A write hashes clear passwords in a copy, encodes that copy and replaces the file
 * with it. loadUsers and saveUsers leave storeMu to their caller, while authenticateUser and
 * loadAdminCredentials lock it themselves; the mutex is not recursive, so those two must not be
 * called with it held.
 */
#include "account_store.hpp"

#include "constants.hpp"
#include "passwords.hpp"

#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "files/own_file.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>
#include <limits>

namespace orvane::accounts {

std::mutex storeMu;

namespace {

// The account files decide who gets in: only the service user's own file, writable by nobody else, of
// bounded size is read, and a FIFO or device put in its place neither blocks nor floods the reader.
Result<std::string> readWholeFile(const std::filesystem::path& file) {
    auto content = files::readOwnFile(file, files::maxAccountsBytes);
    if (!content) return fail(content.error());
    // The read itself succeeded but found no file. Turning that into an error keeps a missing list
    // from passing for an empty one.
    if (!*content) return fail("open " + file.string() + ": " + std::strerror(ENOENT));
    return std::move(**content);
}

Result<std::int64_t> idMember(const nlohmann::json& object) {
    const nlohmann::json* member = json::findMember(object, "id");
    if (!member || member->is_null()) return 0;
    // The unsigned case comes first because the JSON library also reports unsigned values as
    // integers. Without the range test, 9223372036854775808 would turn into a negative id.
    if (member->is_number_unsigned()) {
        auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("\"id\" is outside the signed 64-bit range");
        return static_cast<std::int64_t>(value);
    }
    // Negative ids arrive here. The parser holds 1.5, 1e2 and integers below the signed range as
    // floating point, so they fall through to the error.
    if (member->is_number_integer()) return member->get<std::int64_t>();
    return fail("\"id\" is not an integer");
}

} // namespace

Result<std::string> textMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* member = json::findMember(object, name);
    if (!member || member->is_null()) return std::string();
    if (!member->is_string()) return fail("\"" + std::string(name) + "\" is not a text");
    return member->get<std::string>();
}

Result<User> decodeUser(const nlohmann::json& object) {
    if (!object.is_object()) return fail("an account is not a JSON object");
    auto id = idMember(object);
    if (!id) return std::unexpected(id.error());
    auto username = textMember(object, "username");
    if (!username) return std::unexpected(username.error());
    auto password = textMember(object, "password");
    if (!password) return std::unexpected(password.error());
    return User{*id, std::move(*username), std::move(*password)};
}

Result<UserList> loadUsers(const std::filesystem::path& file) {
    auto content = readWholeFile(file);
    if (!content) return std::unexpected(content.error());
    auto value = json::parseFirstValue(*content);
    if (!value) return fail(file.string() + ": " + value.error().message);
    // Both null and [] give no users; the flag lets a caller tell them apart.
    if (value->is_null()) return UserList{{}, true};
    if (!value->is_array()) return fail(file.string() + ": not a list of accounts");
    UserList list;
    list.users.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        auto user = decodeUser((*value)[i]);
        // Positions in the message count from 1, so a fault in element 0 is reported as "account
        // 1".
        if (!user) return fail(file.string() + ": account " + std::to_string(i + 1) + ": " + user.error().message);
        list.users.push_back(std::move(*user));
    }
    return list;
}

// Passwords are written exactly as given. Hashing belongs to saveUsers, so output made from a list
// with clear texts must not go to disk directly.
std::string encodeUsers(const std::vector<User>& users) {
    json::Writer out(2);
    out.beginArray();
    for (const User& user : users)
        out.beginObject()
            .key("id")
            .value(user.ID)
            .key("username")
            .value(user.Username)
            .key("password")
            .value(user.Password)
            .endObject();
    out.endArray();
    return out.take();
}

Result<void> saveUsers(const std::filesystem::path& file, const std::vector<User>& users) {
    // Hashing works on a copy: the caller's list keeps its clear texts, and a failed hash returns
    // before the file is touched.
    std::vector<User> stored = users;
    for (User& user : stored) {
        // A stored hash must pass through unchanged. Hashing it again would make the user's real
        // password stop matching.
        if (isPasswordHash(user.Password)) continue;
        auto hash = hashPassword(user.Password);
        if (!hash) return std::unexpected(hash.error());
        user.Password = std::move(*hash);
    }
    return platform::replaceFileAtomically(file, encodeUsers(stored), usersFileMode);
}

Result<void> authenticateUser(const std::filesystem::path& file, std::string_view username, std::string_view password) {
    UserList list;
    {
        std::lock_guard lock(storeMu);
        auto loaded = loadUsers(file);
        if (!loaded) return std::unexpected(loaded.error());
        list = std::move(*loaded);
    }
    // Hash verification runs outside the lock: it takes a good part of a second.
    bool nameFound = false;
    for (const User& user : list.users) {
        if (user.Username != username) continue;
        nameFound = true;
        // A mismatch does not end the search, because a later account with the same name may hold
        // this password. Each account of that name costs one verification.
        if (verifyPassword(user.Password, password)) return {};
    }
    // An unknown name is made to cost a verification too, so the response time does not reveal
    // which names exist.
    if (!nameFound) verifyAgainstNothing(password);
    return fail("invalid credentials");
}

Result<AdminCredentials> loadAdminCredentials(const std::filesystem::path& file) {
    // Declared outside the block so that the lock covers the file read alone and parsing runs
    // without it.
    Result<std::string> content;
    {
        std::lock_guard lock(storeMu);
        content = readWholeFile(file);
    }
    if (!content) return std::unexpected(content.error());
    auto value = json::parseWhole(*content);
    if (!value) return fail(file.string() + ": " + value.error().message);
    // A null file loads as empty credentials; adminLoginHandler then turns the empty password
    // away.
    if (value->is_null()) return AdminCredentials{};
    if (!value->is_object()) return fail(file.string() + ": not a JSON object");
    auto username = textMember(*value, "username");
    if (!username) return fail(file.string() + ": " + username.error().message);
    auto password = textMember(*value, "password");
    if (!password) return fail(file.string() + ": " + password.error().message);
    return AdminCredentials{std::move(*username), std::move(*password)};
}

Result<void> checkAccountFiles() {
    // The check stops at the first file that fails, so an error in the users file hides one in the
    // admin file.
    for (const char* file : {usersFile, adminFile})
        if (auto checked = files::checkOwnFile(file, files::maxAccountsBytes); !checked) return fail(checked.error());
    return {};
}

} // namespace orvane::accounts
