#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvane;

namespace {

fs::path freshFolder(const std::string& name) {
    fs::path dir = platform::tempDirectory() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Processes, ExitOutcomesReadLikeTheirCause) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {{"-c", "exit 0"}, std::nullopt},
        {{"-c", "exit 3"}, "exit status 3"},
        {{"-c", "kill -9 $$"}, "signal: killed"},
        {{"-c", "kill -15 $$"}, "signal: terminated"},
    };
    for (const auto& c : cases) {
        auto child = platform::startProcess("/bin/sh", c.args);
        ASSERT_TRUE(child) << child.error().message;
        auto outcome = platform::waitProcess(*child);
        ASSERT_TRUE(outcome);
        auto error = outcome->error();
        EXPECT_EQ(error ? std::optional(error->message) : std::nullopt, c.error) << c.args[1];
    }
    auto missing = platform::startProcess("/nonexistent/tivra", {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("/nonexistent/tivra"), std::string::npos);
}

TEST(Processes, AChildInheritsNoDescriptorButTheStandardStreams) {
    // An open descriptor without close-on-exec, as a library's socket is.
    fs::path dir = freshFolder("descriptors");
    int held = ::open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(held, 3);
    const std::string script = "ls /proc/$$/fd > '" + (dir / "fds").string() + "'";
    auto child = platform::startProcess("/bin/sh", {"-c", script});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(platform::waitProcess(*child));
    ::close(held);
    // The shell itself may hold one descriptor of its own (its script) above the standard three.
    std::istringstream listed(readFile(dir / "fds"));
    std::vector<int> fds;
    for (int fd; listed >> fd;) fds.push_back(fd);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), held), 0) << readFile(dir / "fds");
}

TEST(Processes, TerminateByNameEndsTheProgramAndWhatItStarted) {
    fs::path dir = freshFolder("by-name");
    fs::copy_file("/bin/sh", dir / "napper");
    // napper (a shell) starts a sleep of its own; both must end.
    auto parent = platform::startProcess(dir / "napper", {"-c", "sleep 300 & wait"});
    ASSERT_TRUE(parent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(platform::isProgramOfThisUser(parent->pid, "napper"));
    EXPECT_FALSE(platform::isProgramOfThisUser(parent->pid, "orvane"));

    EXPECT_FALSE(platform::terminateProcessesByName("napper", fs::path("/somewhere/else")));
    EXPECT_TRUE(platform::processExists(parent->pid)) << "a program of that name elsewhere is left alone";

    ASSERT_TRUE(platform::terminateProcessesByName("napper", dir));
    auto outcome = platform::waitProcess(*parent);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->signal, SIGKILL);
    auto again = platform::terminateProcessesByName("napper", dir);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "no running process named 'napper'");
    fs::remove_all(dir);
}

TEST(Files, WriteFileNoFollowReplacesAPlantedLink) {
    fs::path dir = freshFolder("no-follow");
    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "lock");
    ASSERT_TRUE(platform::writeFileNoFollow(dir / "lock", "1234", 0644));
    EXPECT_FALSE(fs::is_symlink(dir / "lock"));
    EXPECT_EQ(readFile(dir / "lock"), "1234");
    EXPECT_EQ(readFile(dir / "target"), "precious");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_TRUE(platform::writeFileNoFollow(dir / "lock", "5", 0644));
    EXPECT_EQ(readFile(dir / "lock"), "5") << "replaced whole";
    EXPECT_FALSE(platform::writeFileNoFollow(dir / "missing" / "lock", "5", 0644));
    fs::remove_all(dir);
}
