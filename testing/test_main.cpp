// The entry point of every test program. Before any test runs, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR and TMPDIR point into a fresh folder of this run, so that no test touches the user's
// own files or settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

std::string makeRunFolder() {
    std::filesystem::create_directories(ORVANE_TEST_HOME);
    std::string pattern = std::string(ORVANE_TEST_HOME) + "/run-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return buf.data();
}

} // namespace

int main(int argc, char** argv) {
    // The programs refuse settings and account files that others may write; what the tests write must
    // pass that rule whatever umask the runner has.
    ::umask(022);
    ::testing::InitGoogleTest(&argc, argv);
    std::string run = makeRunFolder();
    if (run.empty()) {
        fprintf(stderr, "cannot create a test folder below %s\n", ORVANE_TEST_HOME);
        return 1;
    }
    std::filesystem::create_directories(run + "/config");
    std::filesystem::create_directories(run + "/tmp");
    std::filesystem::create_directories(run + "/runtime");
    std::filesystem::permissions(run + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", run.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (run + "/config").c_str(), 1);
    setenv("TMPDIR", (run + "/tmp").c_str(), 1);
    std::filesystem::create_directories(run + "/data");
    setenv("XDG_DATA_HOME", (run + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (run + "/runtime").c_str(), 1);
    unsetenv("ORVANE_SETTINGS");
    unsetenv("ORVANE_API_KEY");
    unsetenv("ORVANE_TOKEN_SIGNING_KEY");
    unsetenv("ORVANE_START_URL");
    unsetenv("ORVANE_BROWSER");
    unsetenv("ORVANE_ARCHIVE");
    setenv("ORVANE_BIN_DIR", ORVANE_BIN_DIR, 0);
    setenv("ORVANE_SOURCE_DIR", ORVANE_SOURCE_DIR, 0);
    int result = RUN_ALL_TESTS();
    std::error_code ec;
    if (result == 0) std::filesystem::remove_all(run, ec);
    return result;
}
