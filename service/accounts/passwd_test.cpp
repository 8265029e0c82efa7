/*
 * Runs the orvane-passwd program through a shell pipe and checks its exit status and output. The
 * hash is tested with verifyPassword because its random salt makes the text differ on each run.
 */
#include "passwords.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace orvane::accounts {
namespace {

struct PasswdRun {
    // Stays -1 when the program folder is not set, the pipe cannot be opened or the program does
    // not exit normally.
    int status = -1;
    std::string out;
};

// Runs orvane-passwd from the build's program folder; input is a printf format (escapes allowed).
PasswdRun passwd(const std::string& input) {
    const char* bin = std::getenv("ORVANE_BIN_DIR");
    if (!bin) return {};
    // The shell reports the status of the last command in a pipe, so pclose yields that of
    // orvane-passwd.
    std::string command = "printf '" + input + "' | '" + std::string(bin) + "/orvane-passwd' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    PasswdRun run;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        run.out.append(buf, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(OrvanePasswd, PrintsAHashOfTheFirstLine) {
    // No line end, a line feed, and CR LF with a second line must all give the same password.
    for (const char* input : {"correct horse", "correct horse\\n", "correct horse\\r\\nignored"}) {
        PasswdRun run = passwd(input);
        ASSERT_EQ(run.status, 0) << input;
        ASSERT_TRUE(run.out.ends_with("\n"));
        std::string hash = run.out.substr(0, run.out.size() - 1);
        EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
        EXPECT_TRUE(verifyPassword(hash, "correct horse")) << input;
    }
}

TEST(OrvanePasswd, RefusesAnEmptyPassword) {
    PasswdRun run = passwd("");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
}

} // namespace
} // namespace orvane::accounts
