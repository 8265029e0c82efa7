#pragma once

#include "base/error.hpp"
#include "base/http.hpp"

// The account routes. The HTTP front registers:
//   "/api/login"       -> loginHandler
//   "/api/admin/login" -> adminLoginHandler
//   "/api/users"       -> usersHandler      (exact path)
//   "/api/users/"      -> userByIdHandler   (that path and every path below it)
namespace orvane::accounts {

// The start-up check of "users.json" and "admin.json" (account_store.hpp).
Result<void> checkAccountFiles();

// An ordinary user's login against "users.json": success or failure, no token.
void loginHandler(http::ResponseWriter& w, const http::Request& req);
// The administrator's login against "admin.json": a signed token valid for 24 hours.
void adminLoginHandler(http::ResponseWriter& w, const http::Request& req);

// Lets a request through to next only with a valid administrator token in "Authorization".
http::Handler authenticateJWT(http::Handler next);

// The user-management operations, each meant to run behind authenticateJWT.
void getUsersHandler(http::ResponseWriter& w, const http::Request& req);
void createUserHandler(http::ResponseWriter& w, const http::Request& req);
void updateUserHandler(http::ResponseWriter& w, const http::Request& req);
void deleteUserHandler(http::ResponseWriter& w, const http::Request& req);

// "/api/users": GET lists, POST adds; other methods get 405 before any token check.
void usersHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/users/<number>": PUT changes, DELETE removes; other methods get 405 before any token check.
void userByIdHandler(http::ResponseWriter& w, const http::Request& req);

} // namespace orvane::accounts
