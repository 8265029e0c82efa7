/*
 * Lists, adds, changes and removes the accounts kept in the users file. usersHandler and
 * userByIdHandler choose the operation by method and run it behind authenticateJWT. A change
 * checks its input and hashes the password first, then holds storeMu from loading the file to
 * saving it, so two requests at once cannot overwrite each other's change. A step that fails
 * writes the reply and ends the request there.
 */
#include "accounts.hpp"

#include "account_rules.hpp"
#include "account_store.hpp"
#include "constants.hpp"
#include "passwords.hpp"
#include "replies.hpp"

#include "base/json_writer.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace orvane::accounts {

namespace {

// The rules an added or changed account must meet; true when a refusal was written.
bool refuseInvalidAccount(http::ResponseWriter& w, const User& account) {
    // The name goes first, so an account with both flaws hears only about its name. After true the
    // reply is complete and the caller must return.
    if (!validUsername(account.Username)) {
        http::writePlainError(w, 400, invalidUsernameMessage);
        return true;
    }
    if (!validPassword(account.Password)) {
        http::writePlainError(w, 400, invalidPasswordMessage);
        return true;
    }
    return false;
}

constexpr std::string_view userPathPrefix = "/api/users/";

// Takes all that follows the first 11 characters as the number, so the route must pass only paths
// under the prefix. The length check keeps substr from throwing on a shorter path. "/api/users/"
// leaves an empty text, which gives no number.
std::optional<std::int64_t> pathUserId(const http::Request& req) {
    if (req.path.size() < userPathPrefix.size()) return std::nullopt;
    return text::parseInt64(std::string_view(req.path).substr(userPathPrefix.size()));
}

// The account as the list shows it: never a password or its hash.
std::string encodeListing(const UserList& list) {
    // A file holding null is listed as null, and one holding an empty array as [].
    if (list.null) return "null";
    json::Writer out;
    out.beginArray();
    for (const User& user : list.users)
        out.beginObject().key("id").value(user.ID).key("username").value(user.Username).endObject();
    out.endArray();
    return out.take();
}

// Gives the first match, or end() when there is none; callers must test for that before using it.
std::vector<User>::iterator findUser(std::vector<User>& users, std::int64_t id) {
    return std::find_if(users.begin(), users.end(), [id](const User& u) { return u.ID == id; });
}

} // namespace

void getUsersHandler(http::ResponseWriter& w, const http::Request&) {
    // Declared outside the block so that the lock covers only the reading; encoding and sending
    // run without it.
    Result<UserList> loaded;
    {
        std::lock_guard lock(storeMu);
        loaded = loadUsers(usersFile);
    }
    if (!loaded) return http::writePlainError(w, 500, "Failed to load users");
    std::string body = encodeListing(*loaded);
    body += '\n';
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.write(body);
}

void createUserHandler(http::ResponseWriter& w, const http::Request& req) {
    // The cheap checks come before the costly hash. refuseLargeBody and refuseInvalidAccount have
    // already replied when they return true.
    if (refuseLargeBody(w, req)) return;
    auto body = decodeUserBody(req.body);
    if (!body) return http::writePlainError(w, 400, "Invalid request body");
    if (refuseInvalidAccount(w, *body)) return;
    // Hashing takes a good part of a second; it runs before the lock so changes queue only for the file.
    auto hash = hashPassword(body->Password);
    if (!hash) return http::writePlainError(w, 500, "Failed to save user");

    std::lock_guard lock(storeMu);
    // Loaded under the same lock as the save, so the next number comes from the current list.
    auto loaded = loadUsers(usersFile);
    if (!loaded) return http::writePlainError(w, 500, "Failed to load users");
    std::vector<User>& users = loaded->users;
    // Starting at 0 makes 1 the lowest number given out: an empty list or a lone -5 leads to 1,
    // while 1, 7, 2 leads to 8.
    std::int64_t largest = 0;
    for (const User& user : users)
        largest = std::max(largest, user.ID);
    // A hand-written largest possible number leaves no next one.
    if (largest == std::numeric_limits<std::int64_t>::max())
        return http::writePlainError(w, 500, "Failed to save user");
    // An id sent in the body is ignored, and only the hash of the password is stored.
    users.push_back(User{largest + 1, body->Username, std::move(*hash)});
    if (!saveUsers(usersFile, users)) return http::writePlainError(w, 500, "Failed to save user");
    writeLoginResponse(w, 200, "success", "User created", true);
}

void updateUserHandler(http::ResponseWriter& w, const http::Request& req) {
    auto id = pathUserId(req);
    if (!id) return http::writePlainError(w, 400, "Invalid user ID");
    if (refuseLargeBody(w, req)) return;
    auto body = decodeUserBody(req.body);
    if (!body) return http::writePlainError(w, 400, "Invalid request body");
    if (refuseInvalidAccount(w, *body)) return;
    // Hashed before it is known whether the account exists, which keeps the slow step outside the
    // lock.
    auto hash = hashPassword(body->Password);
    if (!hash) return http::writePlainError(w, 500, "Failed to save user");

    std::lock_guard lock(storeMu);
    auto loaded = loadUsers(usersFile);
    if (!loaded) return http::writePlainError(w, 500, "Failed to load users");
    auto user = findUser(loaded->users, *id);
    if (user == loaded->users.end()) return http::writePlainError(w, 404, "User not found");
    // Changed in place, so the account keeps its number and its position in the list.
    user->Username = body->Username;
    user->Password = std::move(*hash);
    if (!saveUsers(usersFile, loaded->users)) return http::writePlainError(w, 500, "Failed to save user");
    writeLoginResponse(w, 200, "success", "User updated", true);
}

void deleteUserHandler(http::ResponseWriter& w, const http::Request& req) {
    auto id = pathUserId(req);
    if (!id) return http::writePlainError(w, 400, "Invalid user ID");

    std::lock_guard lock(storeMu);
    auto loaded = loadUsers(usersFile);
    if (!loaded) return http::writePlainError(w, 500, "Failed to load users");
    auto user = findUser(loaded->users, *id);
    if (user == loaded->users.end()) return http::writePlainError(w, 404, "User not found");
    // The later accounts move up in order; the iterator is invalid from here on.
    loaded->users.erase(user);
    if (!saveUsers(usersFile, loaded->users)) return http::writePlainError(w, 500, "Failed to save users");
    writeLoginResponse(w, 200, "success", "User deleted", true);
}

// The wrapped handlers are built once, at the first call, and shared by later requests. A method
// not served here gets 405 without a token check.
void usersHandler(http::ResponseWriter& w, const http::Request& req) {
    static const http::Handler list = authenticateJWT(getUsersHandler);
    static const http::Handler create = authenticateJWT(createUserHandler);
    if (req.method == "GET") return list(w, req);
    if (req.method == "POST") return create(w, req);
    http::writePlainError(w, 405, "Method not allowed");
}

// The number in the path is read behind the token check, so a caller without a token gets 401 even
// when the number is malformed.
void userByIdHandler(http::ResponseWriter& w, const http::Request& req) {
    static const http::Handler update = authenticateJWT(updateUserHandler);
    static const http::Handler remove = authenticateJWT(deleteUserHandler);
    if (req.method == "PUT") return update(w, req);
    if (req.method == "DELETE") return remove(w, req);
    http::writePlainError(w, 405, "Method not allowed");
}

} // namespace orvane::accounts
