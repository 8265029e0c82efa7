// The real orvane against files it must not trust, secrets that must stay out of its log, and crashes
// that must leave nothing behind.

#include "shell/service_sandbox.hpp"
#include "shell/test_client.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <dirent.h>

using namespace orvane::test;

namespace {

// These tests run the real service in a sandbox folder, plant a bad settings, account or
// lock-related state before the start, and judge the outcome by exit status, log text and what is
// left on disk. Most cases expect status 1 and one exact log line, so the wording of those
// messages is part of what is tested. The tests that reach HTTP use the fixed port 8081, so each
// of them stops its service and waits for the exit before it returns. The last test also needs a
// display and a browser, and follows the browser's processes through /proc.
const std::string signingKey = "SigningKeySigningKey123456";

// Every process whose command line names the folder.
std::vector<int> processesNaming(const std::string& text) {
    // The match runs over the raw command line, where arguments are separated by NUL bytes, so the
    // text has to lie within one argument. A prefix is enough: naming a profile folder finds every
    // process that was given that folder in a switch.
    std::vector<int> out;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        // Entries such as "self" or "meminfo" convert to 0 and are skipped; only the numeric
        // folders are processes.
        int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (cmdline.find(text) != std::string::npos && alive(pid)) out.push_back(pid);
    }
    if (proc) ::closedir(proc);
    return out;
}

} // namespace

// Each case puts something at the settings path that a plain open and read would handle badly: a
// FIFO without a writer blocks, and /dev/zero never ends. The one-second limit on the exit is
// therefore as important as the status.
TEST(ServiceFiles, SettingsThatAreNoRegularFileOfTheUsersEndTheStartWithAMessageAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // Holds its own separator, because the mode message follows the path after a space and the
        // others after a colon.
        std::string reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, ": not a regular file"},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         ": a symbolic link, which is not followed"},
        {"writable by others",
         [](const fs::path& p) {
             // The content is valid and holds the usual key, so only the mode can be the cause of
             // the refusal. The mode is set after writing because the umask could clear write bits
             // at creation.
             writeFile(p, R"({"apiKey":")" + key + R"("})");
             fs::permissions(p, fs::perms::all);
         },
         " (mode 0777) may be written by group or others"},
        {"larger than 1 MiB", [](const fs::path& p) { writeFile(p, std::string((1 << 20) + 1, ' ')); },
         ": larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        const fs::path settings = box.dir / "settings.json";
        // The path must be free first: mkfifo and create_symlink both fail on a name that exists.
        fs::remove(settings);
        c.make(settings);
        pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid, 1000ms), 1) << c.name << "\n" << box.log();
        // The closing line end is part of the match, so nothing may follow the reason. For the
        // oversized file, 1048577 spaces are one byte over the limit that the message names.
        EXPECT_NE(box.log().find("설정을 읽을 수 없습니다: settings file " + settings.string() + c.reason + "\n"),
                  std::string::npos)
            << c.name << "\n" << box.log();
        // Settings are loaded before the single-instance step, so a start that fails here must
        // leave no lock behind.
        EXPECT_FALSE(fs::exists(box.lockFile())) << c.name;
    }
}

// The delays spread the signal over different stages of the start, from before the program has set
// anything up to a service that may already be running. A fresh sandbox for each delay keeps one
// run's leftovers from changing the next.
TEST(ServiceFiles, AStopSignalEndsTheStartAtAnyPoint) {
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
        Sandbox box;
        pid_t pid = box.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGTERM);
        // Ended by the signal itself before it was blocked, else through the shutdown task.
        int status = box.waitExit(pid, 1000ms);
        // waitExit gives the exit status, or the negated signal number when a signal ended the
        // process, so both orderly and early ends are accepted but a status of 1 is not.
        EXPECT_TRUE(status == 0 || status == -SIGTERM) << "after " << delayMs << " ms: " << status << "\n" << box.log();
    }
}

// Each case leaves the other key long enough, so that the message must name the right member.
// "fifteen-chars15" has 15 characters, one below the minimum of 16, and fixes the boundary.
TEST(ServiceFiles, ShortConfiguredKeysStopTheStart) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"apiKey":"k","tokenSigningKey":")" + signingKey + R"("})", "\"apiKey\" is shorter than 16 characters"},
        {R"({"apiKey":")" + key + R"(","tokenSigningKey":"a"})", "\"tokenSigningKey\" is shorter than 16 characters"},
        {R"({"apiKey":"fifteen-chars15","tokenSigningKey":")" + signingKey + R"("})",
         "\"apiKey\" is shorter than 16 characters"},
    };
    for (const auto& [content, reason] : cases) {
        Sandbox box;
        writeFile(box.dir / "settings.json", content);
        pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1) << content;
        EXPECT_NE(box.log().find("설정을 읽을 수 없습니다: settings file " + (box.dir / "settings.json").string() + ": " +
                                 reason + "\n"),
                  std::string::npos)
            << box.log();
    }
}

TEST(ServiceFiles, AccountFilesOthersCouldHavePutThereStopTheStart) {
    struct Case {
        const char* file;
        fs::perms perms;
        unsigned owner; // 0: the test's own user
        std::string reason;
    };
    // This is mode 0644. Adding others_write gives 0646 and adding group_write gives 0664, the
    // modes quoted in the expected messages.
    const auto usual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    std::vector<Case> cases = {
        {"admin.json", usual | fs::perms::others_write, 0, "admin.json (mode 0646) may be written by group or others"},
        {"users.json", usual | fs::perms::group_write, 0, "users.json (mode 0664) may be written by group or others"},
    };
    // Only root can give a file to another user, so the ownership cases exist only when the tests
    // run as root; the expected text names uid 0 for the same reason.
    if (::geteuid() == 0) {
        cases.push_back({"admin.json", usual, 65534, "admin.json (mode 0644) belongs to uid 65534, not to this user (uid 0)"});
        cases.push_back({"users.json", usual, 65534, "users.json (mode 0644) belongs to uid 65534, not to this user (uid 0)"});
    }
    for (const auto& c : cases) {
        Sandbox box;
        const fs::path file = box.dir / "work" / c.file;
        // Both contents are well-formed JSON of the fitting shape, an array for users and an
        // object for the admin, so the refusal can come only from the mode or the owner.
        writeFile(file, std::string(c.file) == "users.json" ? "[]" : R"({"username":"planted","password":"planted-pw"})");
        fs::permissions(file, c.perms);
        if (c.owner) {
            // A failed change of owner must stop the test, since the file would then be an
            // acceptable one and the service would start.
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        }
        pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1) << c.reason << "\n" << box.log();
        EXPECT_NE(box.log().find("계정 파일을 사용할 수 없습니다: " + c.reason + "\n"), std::string::npos) << box.log();
    }
}

// Malformed settings stop the start, while malformed account files do not: those are parsed when
// someone logs in. The test therefore has one part that expects status 1 and one that sends logins
// to a running service.
TEST(ServiceFiles, NoSecretOfAMalformedFileReachesTheLog) {
    const std::string settingsSecret = "VeryPrivateSigningKey999";
    const std::string adminSecret = "AdminClearPassword777";
    const std::string userSecret = "UserClearPassword555";
    {
        Sandbox box;
        // The text ends inside the signing key, so the parser fails while it holds the secret. The
        // expected column counts every character up to the end, so changing the length of either
        // key moves it.
        writeFile(box.dir / "settings.json", R"({"apiKey":")" + key + R"(","tokenSigningKey":")" + settingsSecret);
        pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1);
        EXPECT_NE(box.log().find("설정을 읽을 수 없습니다: settings file " + (box.dir / "settings.json").string() +
                                 " is not valid JSON: line 1, column 82: syntax error while parsing value - invalid "
                                 "string: missing closing quote\n"),
                  std::string::npos)
            << box.log();
        // Searching for the beginning of the secret also catches a message that quotes only part
        // of it.
        EXPECT_EQ(box.log().find("VeryPrivate"), std::string::npos) << box.log();
    }
    Sandbox box;
    // The second line has 14 characters before the password and 21 of the password, 35 in all, so
    // the end of input is met at column 36, as the message below expects.
    writeFile(box.dir / "work" / "admin.json", "{\"username\": \"admin\",\n \"password\": \"" + adminSecret);
    // The password stands without quotes, so here the parser stops at an invalid token instead of
    // an unclosed string.
    writeFile(box.dir / "work" / "users.json", "[{\"id\": 1, \"username\": \"u\", \"password\": " + userSecret + "}]");
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    // Repeated, so that a message written at a later attempt is checked as well. An unreadable
    // admin file answers 500, while an unreadable user list answers 401 like a failed login.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto admin = httpRequest(8081, "POST", "/api/admin/login", {}, R"({"username":"admin","password":"x"})");
        EXPECT_EQ(admin.status, 500);
        auto user = httpRequest(8081, "POST", "/api/login", {}, R"({"username":"u","password":"x"})");
        EXPECT_EQ(user.status, 401);
    }
    // A login body that is itself broken mid-password.
    auto broken = httpRequest(8081, "POST", "/api/admin/login", {}, R"({"username":"admin","password":"BodySecret)");
    EXPECT_EQ(broken.status, 400);
    ::kill(pid, SIGTERM);
    // The log is read only after the exit, so that lines written during the shutdown are searched
    // too.
    EXPECT_EQ(box.waitExit(pid), 0);
    const std::string log = box.log();
    EXPECT_NE(log.find("Failed to load admin credentials: admin.json: line 2, column 36: syntax error while parsing "
                       "value - invalid string: missing closing quote\n"),
              std::string::npos)
        << log;
    for (const std::string& secret : {adminSecret, userSecret, std::string("AdminClear"), std::string("UserClear"),
                                     std::string("BodySecret"), key})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " reached the log:\n" << log;
}

TEST(ServiceFiles, AKeyedRouteRefusesAForeignHost) {
    Sandbox box;
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    // The request carries the valid key, so the 421 can come only from the Host header.
    auto foreign = httpRequest(8081, "GET", "/api/svgdata", {{"Host", "attacker.example"}, {"X-API-Key", key}});
    EXPECT_EQ(foreign.status, 421);
    auto login = httpRequest(8081, "POST", "/api/admin/login", {{"Host", "attacker.example:8081"}}, "{}");
    EXPECT_EQ(login.status, 421);
    auto local = httpRequest(8081, "GET", "/api/svgdata", {{"Host", "localhost:8081"}, {"X-API-Key", key}});
    EXPECT_EQ(local.status, 200);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);
}

// The real browser on a display of the test's own: a service killed outright leaves it running, and
// once the browser is gone too the next start removes the profile folder they left.
TEST(ServiceFiles, AKilledServiceLeavesItsBrowserAndAGoneBrowsersProfileGoesAtTheNextStart) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and Chromium";
    // The number lies between 200 and 699: pid 1234 gives 200 + 234 = 434. This keeps clear of the
    // usual low display numbers and makes runs side by side unlikely to meet.
    const int display = 200 + ::getpid() % 500;
    const pid_t xvfb = spawnProgram(
        {"/usr/bin/Xvfb", ":" + std::to_string(display), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, nullptr);
    ASSERT_GT(xvfb, 0);
    // Ends and reaps the display server on every way out, including a failed ASSERT. It is
    // declared before the sandbox and so destroyed after it.
    struct EndXvfb {
        pid_t pid;
        ~EndXvfb() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endXvfb{xvfb};
    // Waits up to 5 s for the display's socket, since a browser started earlier would find no
    // display.
    for (int i = 0; i < 250 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
        std::this_thread::sleep_for(20ms);

    Sandbox box(true);
    box.withBrowser = true;
    const std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display), "ORVANE_START_URL=about:blank"};
    pid_t first = box.start("first.log", env);
    // The folder name holds the user id and the service's pid: user 1000 and pid 4321 give
    // orvane-chrome-1000-4321. That lets the test tell the first service's profile from the
    // second's.
    const std::string profile =
        (box.dir / "tmp" / ("orvane-chrome-" + std::to_string(::geteuid()) + "-" + std::to_string(first))).string();
    std::vector<int> browsers;
    // Allows 15 s for two processes, the browser and at least one helper, because a single match
    // could still be a browser that fails at once.
    for (int i = 0; i < 300 && browsers.size() < 2; ++i) {
        std::this_thread::sleep_for(50ms);
        browsers = processesNaming("--user-data-dir=" + profile);
    }
    ASSERT_GE(browsers.size(), 2u) << "the browser did not start\n" << box.log("first.log");
    ASSERT_TRUE(fs::is_directory(profile));
    // Settled: the browser has its helpers running.
    std::this_thread::sleep_for(2s);
    // The browser's own process: the one with the DevTools switch, not a helper of a type. A helper
    // between its fork and its exec still shows the browser's command line, so the processes are
    // looked at again until one alone remains.
    std::vector<int> main;
    for (int i = 0; i < 100 && main.size() != 1; ++i) {
        if (i > 0) std::this_thread::sleep_for(50ms);
        main.clear();
        for (int pid : processesNaming("--remote-debugging-port="))
            if (readFile("/proc/" + std::to_string(pid) + "/cmdline").find(profile) != std::string::npos &&
                readFile("/proc/" + std::to_string(pid) + "/cmdline").find("--type=") == std::string::npos)
                main.push_back(pid);
    }
    ASSERT_EQ(main.size(), 1u);

    ::kill(first, SIGKILL);
    EXPECT_EQ(box.waitExit(first), -SIGKILL);
    // The player keeps the game window: the browser outlives a service killed outright.
    EXPECT_TRUE(running(main.front())) << "the browser ended with the service";
    // The user closes it; what is left is only the profile.
    for (int pid : processesNaming(profile)) ::kill(pid, SIGKILL);
    // A killed process does not vanish at once, and the next start must find the profile without a
    // running browser.
    for (int i = 0; i < 250 && !processesNaming(profile).empty(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(processesNaming(profile).empty());
    EXPECT_TRUE(fs::exists(profile)) << "nothing but the next start removes it";

    // The sweep runs only once the service listens, just before its own browser starts, so the
    // test waits for the log line that names the old profile instead of checking the folder at
    // once.
    pid_t second = box.start("second.log", env);
    ASSERT_TRUE(box.waitForLog("[CRAWLER] 이전 브라우저 프로필을 지웠습니다: " + profile + "\n", "second.log", 15s))
        << box.log("second.log");
    EXPECT_FALSE(fs::exists(profile));
    ::kill(second, SIGTERM);
    // The longer limit leaves time for the exit step that ends the browser.
    EXPECT_EQ(box.waitExit(second, 15s), 0);
    // An orderly end removes its own profile as well.
    EXPECT_TRUE(processesNaming(box.dir.string() + "/tmp/orvane-chrome-").empty());
    for (const auto& entry : fs::directory_iterator(box.dir / "tmp"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("orvane-chrome-")) << entry.path();
}
