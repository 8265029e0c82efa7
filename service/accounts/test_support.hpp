#pragma once

// Shared by the account tests: a fresh working folder per test (the account files are bare names)
// and small request helpers.

#include "accounts.hpp"
#include "clock.hpp"
#include "login_lockout.hpp"
#include "passwords.hpp"
#include "token.hpp"

#include "base/config.hpp"
#include "base/http.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>

namespace orvane::accounts::testing {

inline constexpr const char* signingKey = "abcdefghijklmnopqrstuvwxyz";

class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "accounts-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        ServiceConfig cfg;
        cfg.tokenSigningKey = signingKey;
        setConfig(cfg);
        // Hashes at the production cost take a good part of a second each; the tests that are about
        // that cost ask for it.
        setHashCost(cheapestHashCost());
        resetLoginLockouts();
    }
    void TearDown() override {
        setClock({});
        setHashCost(interactiveHashCost());
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void writeFile(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

// While it lives, no file of this process may grow past `bytes`: a write beyond fails as on a full
// disk (the test runs as root, so permissions cannot make it fail).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

inline http::Request request(std::string method, std::string path, std::string body = {}) {
    http::Request req;
    req.method = std::move(method);
    req.path = path;
    req.target = std::move(path);
    req.body = std::move(body);
    req.remoteAddr = "127.0.0.1:50000";
    req.headers.add("User-Agent", "probe/1.0");
    return req;
}

inline http::MemoryResponseWriter call(const http::Handler& handler, const http::Request& req) {
    http::MemoryResponseWriter w;
    handler(w, req);
    return w;
}

// A token as the administrator login issues it, valid until exp.
inline std::string adminToken(std::int64_t exp) {
    return token::sign("admin", exp, signingKey).value();
}

inline http::Request authorized(http::Request req, std::int64_t exp = nowSeconds() + 3600) {
    req.headers.add("Authorization", "Bearer " + adminToken(exp));
    return req;
}

} // namespace orvane::accounts::testing
