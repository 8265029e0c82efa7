/*
 * Exercises the platform functions against the real system: starting, waiting for, recognising and
 * killing processes, then handling private folders and files. Tests that need files build a named
 * folder with freshFolder and read results back with readFile. The process tests start shells,
 * sleeps and copies of them, then collect the children they can wait for, so that no zombie is
 * left to confuse a later check. Many tests walk a table of cases and name the failing one in the
 * message. The parent-death test runs this same program again, with a disabled helper test playing
 * the parent.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvane;

namespace {

// Clears what an earlier run left under the same name before creating the folder, so each test
// needs a name of its own.
fs::path freshFolder(const std::string& name) {
    fs::path dir = platform::tempDirectory() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that is missing or cannot be opened reads as an empty string. The polling loop and the
// /proc check below count on that.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Runs each shell command through startProcess and waitProcess and compares the text of
// ExitOutcome::error(), where no error at all is the expected value for status 0.
TEST(Processes, ExitOutcomesReadLikeTheirCause) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> error;
    };
    // The last two have the shell signal itself through $$, its own process id, so the outcome
    // carries a signal and no exit status.
    const Case cases[] = {
        {{"-c", "exit 0"}, std::nullopt},
        {{"-c", "exit 3"}, "exit status 3"},
        {{"-c", "kill -9 $$"}, "signal: killed"},
        {{"-c", "kill -15 $$"}, "signal: terminated"},
    };
    // Both ways of starting a program: plain, and ending with this process (the browser's).
    for (bool endWithParent : {false, true}) {
        const platform::StartOptions options{.endWithParent = endWithParent};
        for (const auto& c : cases) {
            auto child = platform::startProcess("/bin/sh", c.args, options);
            ASSERT_TRUE(child) << child.error().message;
            auto outcome = platform::waitProcess(*child);
            ASSERT_TRUE(outcome);
            auto error = outcome->error();
            // Both sides are optionals, so a missing error and an unexpected one both show up as a
            // difference.
            EXPECT_EQ(error ? std::optional(error->message) : std::nullopt, c.error) << c.args[1];
        }
        // A program that cannot be executed must fail in startProcess itself, not later as an exit
        // status, and with the same text whichever way it was started.
        auto missing = platform::startProcess("/nonexistent/tivra", {}, options);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message, "fork/exec /nonexistent/tivra: No such file or directory");
    }
}

// Three processes take part: this test, the helper it starts from its own program file, and the
// sleep the helper starts. The helper passes the sleep's id back through a file, because only the
// helper is told it.
TEST(Processes, AChildThatEndsWithItsParentIsKilledWhenTheParentIs) {
    // A parent of its own (a copy of this test program would do; a shell running a small program does
    // too): the intermediate process stands for the service.
    fs::path dir = freshFolder("parent-death");
    const fs::path pidFile = dir / "child.pid";
    // The test program itself, asked to run only the helper below in a child process.
    auto parent = platform::startProcess("/proc/self/exe", {"--gtest_filter=ParentDeathHelper.*",
                                                             "--gtest_also_run_disabled_tests"},
                                         {.environment = {"ORVANE_PARENT_DEATH_PID_FILE=" + pidFile.string()}});
    ASSERT_TRUE(parent) << parent.error().message;
    int child = 0;
    // Polls for up to 250 × 20 ms = 5 seconds. As long as the file is missing or empty, atoi gives
    // 0 and the loop goes on.
    for (int i = 0; i < 250 && child == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child = std::atoi(readFile(pidFile).c_str());
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(platform::processExists(child));
    // SIGKILL leaves the helper no chance to clean up, so only the system's parent-death signal
    // can end the sleep.
    ASSERT_TRUE(platform::forceTerminate(parent->pid));
    ASSERT_TRUE(platform::waitProcess(*parent));
    // The sleep is a grandchild, which waitProcess cannot wait for here, hence the bounded
    // polling.
    platform::waitUntilGone(child, std::chrono::seconds(2));
    std::string stat = readFile("/proc/" + std::to_string(child) + "/stat");
    auto close = stat.rfind(')');
    // Either the /proc entry has vanished, or the state letter, two characters after the closing
    // parenthesis, is Z: ended, but not yet collected by whichever process adopted it.
    const bool gone = stat.empty() || (close != std::string::npos && stat[close + 2] == 'Z');
    EXPECT_TRUE(gone) << "the child outlived its parent: " << stat;
}

// Run only as the parent of the test above: starts a long sleep that must end with it, then waits.
TEST(ParentDeathHelper, DISABLED_StartsAChildAndWaits) {
    // Without the variable nobody is waiting for a process id, so running the disabled tests by
    // hand skips this one.
    const char* pidFile = std::getenv("ORVANE_PARENT_DEATH_PID_FILE");
    if (!pidFile) GTEST_SKIP();
    auto child = platform::startProcess("/bin/sleep", {"300"}, {.endWithParent = true});
    ASSERT_TRUE(child);
    // The temporary stream is closed at the end of this statement, so the id is in the file before
    // the long sleep begins.
    std::ofstream(pidFile) << child->pid;
    // Long enough for the test to kill this process, yet bounded, so that a forgotten helper goes
    // away by itself.
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(Processes, AChildInheritsNoDescriptorButTheStandardStreams) {
    // An open descriptor without close-on-exec, as a library's socket is.
    fs::path dir = freshFolder("descriptors");
    // Opened without O_CLOEXEC on purpose: exec alone would leave it open, so only startProcess
    // can keep it from the child.
    int held = ::open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);
    // Numbers 0 to 2 are the standard streams, which the child does get, so a lower number would
    // prove nothing.
    ASSERT_GE(held, 3);
    // $$ is the shell's own id, so ls lists the descriptors of the shell that was started, not its
    // own.
    const std::string script = "ls /proc/$$/fd > '" + (dir / "fds").string() + "'";
    auto child = platform::startProcess("/bin/sh", {"-c", script});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(platform::waitProcess(*child));
    ::close(held);
    // The shell itself may hold one descriptor of its own (its script) above the standard three.
    std::istringstream listed(readFile(dir / "fds"));
    std::vector<int> fds;
    // The names in /proc/<pid>/fd are plain numbers, so reading integers until the input ends
    // collects them all.
    for (int fd; listed >> fd;) fds.push_back(fd);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), held), 0) << readFile(dir / "fds");
}

// Checks the name and the folder filter together: a wrong folder must fail and kill nothing, the
// right one must kill.
TEST(Processes, TerminateByNameEndsTheProgramAndWhatItStarted) {
    fs::path dir = freshFolder("by-name");
    // A copy is needed because the name is taken from the program file; the copied shell is found
    // as "napper".
    fs::copy_file("/bin/sh", dir / "napper");
    // napper (a shell) starts a sleep of its own; both must end.
    auto parent = platform::startProcess(dir / "napper", {"-c", "sleep 300 & wait"});
    ASSERT_TRUE(parent);
    // Gives the shell time to start its sleep, so that the process tree is complete before
    // anything is searched.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(platform::runsThisProgram(parent->pid));

    EXPECT_FALSE(platform::terminateProcessesByName("napper", fs::path("/somewhere/else")));
    EXPECT_TRUE(platform::processExists(parent->pid)) << "a program of that name elsewhere is left alone";

    ASSERT_TRUE(platform::terminateProcessesByName("napper", dir));
    // The killed shell stays a zombie until this collects it, and its outcome shows which signal
    // ended it.
    auto outcome = platform::waitProcess(*parent);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->signal, SIGKILL);
    auto again = platform::terminateProcessesByName("napper", dir);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "no running process named 'napper'");
    fs::remove_all(dir);
}

TEST(Processes, ThisProgramIsKnownByItsFileNotItsName) {
    // Another program under this program's very name, in another folder.
    fs::path dir = freshFolder("same-name");
    auto self = platform::executablePath();
    ASSERT_TRUE(self);
    // Same file name, different file: a comparison by name alone would take this sleep for the
    // test program.
    fs::copy_file("/bin/sleep", dir / self->filename());
    auto namesake = platform::startProcess(dir / self->filename(), {"30"});
    ASSERT_TRUE(namesake) << namesake.error().message;
    // A copy of this process runs this very file.
    pid_t twin = ::fork();
    // The twin only pauses and leaves through _exit, so it never runs on into the rest of the test
    // or the test framework's shutdown.
    if (twin == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(twin, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(platform::runsThisProgram(namesake->pid));
    EXPECT_TRUE(platform::runsThisProgram(twin));
    EXPECT_FALSE(platform::runsThisProgram(999999));
    for (int pid : {namesake->pid, static_cast<int>(twin)}) {
        ASSERT_TRUE(platform::forceTerminate(pid));
        ASSERT_TRUE(platform::waitProcess({pid}));
    }
    fs::remove_all(dir);
}

// Changes one property at a time (file, argument, user, still running) and expects recognition
// only where all of them hold.
TEST(Processes, ARecordedProcessIsToldByItsFileItsUserAndItsArgument) {
    fs::path dir = freshFolder("recorded");
    // The two copies have equal content but are separate files, so "other" must not pass for
    // "browser".
    fs::copy_file("/bin/sh", dir / "browser");
    fs::copy_file("/bin/sh", dir / "other");
    fs::create_symlink(dir / "browser", dir / "browser-link");
    // Runs the shell's file until killed; "; :" keeps the shell from replacing itself with the sleep.
    auto recorded = platform::startProcess(dir / "browser", {"-c", "sleep 300; :", "--profile=/p/1"});
    ASSERT_TRUE(recorded) << recorded.error().message;
    auto ended = platform::startProcess("/bin/true", {});
    ASSERT_TRUE(ended);
    // Once collected, the process has no /proc entry left, which makes it the "process that ended"
    // of the table.
    ASSERT_TRUE(platform::waitProcess(*ended));
    // Another user's process, where this test may start one (as root).
    std::optional<platform::ChildProcess> foreign;
    // Only root can start a program under another user id; elsewhere the foreign cases are left
    // out.
    if (::getuid() == 0) {
        auto started = platform::startProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                                   "/bin/sh", "-c", "sleep 300; :", "--profile=/p/1"});
        ASSERT_TRUE(started) << started.error().message;
        foreign = *started;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    struct Case {
        const char* name;
        int pid;
        fs::path program;
        const char* argument;
        bool proves;
    };
    // For a shell given -c, the word after the script becomes $0, so "--profile=/p/1" stands on
    // the command line without changing what runs.
    std::vector<Case> cases = {
        {"the recorded process", recorded->pid, dir / "browser", "--profile=/p/1", true},
        {"its file reached through a link", recorded->pid, dir / "browser-link", "--profile=/p/1", true},
        {"another profile", recorded->pid, dir / "browser", "--profile=/p/2", false},
        {"a part of the argument", recorded->pid, dir / "browser", "--profile=/p/", false},
        {"a copy of the same program elsewhere", recorded->pid, dir / "other", "--profile=/p/1", false},
        {"a file that does not exist", recorded->pid, dir / "gone", "--profile=/p/1", false},
        {"a process that ended", ended->pid, "/bin/true", "--profile=/p/1", false},
    };
    if (foreign) cases.push_back({"another user's process", foreign->pid, "/bin/sh", "--profile=/p/1", false});
    for (const Case& c : cases) {
        // Adds the case's name to a failure reported within this scope.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::runsProgramWithArgument(c.pid, c.program, c.argument), c.proves);
    }
    EXPECT_EQ(platform::ownProcessProgram(recorded->pid), dir / "browser");
    EXPECT_EQ(platform::ownProcessProgram(ended->pid), std::nullopt);
    if (foreign) {
        EXPECT_EQ(platform::ownProcessProgram(foreign->pid), std::nullopt);
        EXPECT_TRUE(platform::processRunning(foreign->pid)) << "nothing here touches another user's process";
    }
    // The foreign process exists only when the test runs as root, which may signal it, so both can
    // be killed and collected the same way.
    for (const auto& child : {std::optional<platform::ChildProcess>(*recorded), foreign}) {
        if (!child) continue;
        ASSERT_TRUE(platform::forceTerminate(child->pid));
        ASSERT_TRUE(platform::waitProcess(*child));
    }
    EXPECT_FALSE(platform::processRunning(recorded->pid));
    fs::remove_all(dir);
}

// Points TMPDIR and XDG_RUNTIME_DIR at a scratch folder for each case and restores both at the
// end, as the environment is shared by the whole test program.
TEST(Files, ThePrivateRuntimeFolderIsThisUsersAlone) {
    fs::path base = freshFolder("runtime");
    std::string savedTmp = platform::tempDirectory().string();
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    std::string runtimeBefore = savedRuntime ? savedRuntime : "";
    ::setenv("TMPDIR", base.c_str(), 1);
    const fs::path own = base / ("orvane-" + std::to_string(::getuid()));
    const fs::path xdg = base / "xdg";
    fs::create_directories(xdg);
    struct Case {
        const char* name;
        std::function<void()> prepare; // XDG_RUNTIME_DIR is unset before
        std::string want;              // "error: ..." for a refusal
    };
    // The first two differ only in the permissions of the XDG folder: at 0700 it is used, open to
    // others it is passed over for the fallback folder.
    const Case cases[] = {
        {"XDG_RUNTIME_DIR", [&] { fs::permissions(xdg, fs::perms::owner_all); ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1); },
         xdg.string()},
        {"XDG_RUNTIME_DIR open to others",
         [&] { fs::permissions(xdg, fs::perms::all); ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1); }, own.string()},
        {"created", [] {}, own.string()},
        {"ours but open to others", [&] { fs::create_directory(own); fs::permissions(own, fs::perms::all); },
         own.string()},
        {"another user's", [&] { fs::create_directory(own); ::chown(own.c_str(), 12345, 12345); },
         "error: " + own.string() + " is not a folder of this user (uid " + std::to_string(::getuid()) + ")"},
        {"a link to a folder", [&] { fs::create_directory_symlink(xdg, own); },
         "error: " + own.string() + " is not a folder of this user (uid " + std::to_string(::getuid()) + ")"},
    };
    for (const auto& c : cases) {
        // Each case starts without the fallback folder. When the previous case left a link there,
        // this removes the link and not the folder it leads to.
        fs::remove_all(own);
        ::unsetenv("XDG_RUNTIME_DIR");
        c.prepare();
        auto dir = platform::privateRuntimeDirectory();
        // Folds path and error into one string, so a single comparison covers both results.
        EXPECT_EQ(dir ? dir->string() : "error: " + dir.error().message, c.want) << c.name;
        if (dir) {
            struct stat st {};
            ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
            // Holds for the folder that was open to others too, which must come back closed.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        }
    }
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", runtimeBefore.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(base);
}

TEST(Files, RemoveIfSameFileLeavesAReplacement) {
    fs::path dir = freshFolder("identity");
    ASSERT_TRUE(platform::replaceFileAtomically(dir / "lock", "1", 0644));
    auto ours = platform::fileIdentity(dir / "lock");
    ASSERT_TRUE(ours);
    // The replacement is created while the first file still exists, so the two cannot share an
    // inode number and the identities surely differ.
    ASSERT_TRUE(platform::replaceFileAtomically(dir / "lock", "2", 0644));
    platform::removeIfSameFile(dir / "lock", *ours);
    EXPECT_EQ(readFile(dir / "lock"), "2") << "a newer file is left alone";
    platform::removeIfSameFile(dir / "lock", *platform::fileIdentity(dir / "lock"));
    EXPECT_FALSE(fs::exists(dir / "lock"));
    fs::remove_all(dir);
}

TEST(Files, WriteFileNoFollowReplacesAPlantedLink) {
    fs::path dir = freshFolder("no-follow");
    std::ofstream(dir / "target") << "precious";
    fs::create_symlink(dir / "target", dir / "lock");
    // The open refuses the link, so this takes the path that unlinks it and creates a new file.
    ASSERT_TRUE(platform::writeFileNoFollow(dir / "lock", "1234", 0644));
    EXPECT_FALSE(fs::is_symlink(dir / "lock"));
    EXPECT_EQ(readFile(dir / "lock"), "1234");
    EXPECT_EQ(readFile(dir / "target"), "precious");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Now a regular file is there, which is truncated instead: "5" over "1234" must leave no tail
    // of the longer content.
    ASSERT_TRUE(platform::writeFileNoFollow(dir / "lock", "5", 0644));
    EXPECT_EQ(readFile(dir / "lock"), "5") << "replaced whole";
    // A missing folder is an error; it is not created on the way.
    EXPECT_FALSE(platform::writeFileNoFollow(dir / "missing" / "lock", "5", 0644));
    fs::remove_all(dir);
}
