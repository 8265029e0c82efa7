// The single-instance step against real files: whatever lies at the lock's path, start-up goes on
// and the lock ends up a plain file naming this process.

#include "shell/lifecycle.hpp"

#include "base/log.hpp"
#include "platform/platform.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvane;
using test::readFile;

namespace {

// Each test works in a fresh runtime folder named after it, so handleSingleInstance() meets only
// the lock that the test put there.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = platform::tempDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        // The XDG rules ask for a runtime folder that only its owner can enter.
        fs::permissions(runtime, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        lock = runtime / "orvane.lock";
    }
    void TearDown() override { fs::remove_all(runtime); }

    // The lines about the old lock, without those about ending the client.
    std::vector<std::string> lockLines(const log::Capture& capture) const {
        std::vector<std::string> out;
        // terminateProcessByName() logs under this prefix, and its outcome depends on what runs on
        // the machine. The line about ending an earlier service starts differently and would still
        // be kept.
        for (const auto& line : capture.lines())
            if (!line.starts_with("프로세스 '")) out.push_back(line);
        return out;
    }

    fs::path runtime, lock;
};

TEST_F(SingleInstance, ALockThatIsNoPlainProcessIdIsSetAsideAndReplaced) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::string line; // empty: none
        bool setAside;
    };
    // The inner lambda holds its own copy of the content, as it runs after write() has returned.
    // The temporary stream closes at once, so the bytes are in the file before the lock is read.
    auto write = [](std::string content) { return [content](const fs::path& p) { std::ofstream(p) << content; }; };
    const std::string self = std::to_string(::getpid());
    // lockedPid() drops one line end at most: "999999\n" passes as 999999, while "999999\n\n"
    // keeps one and is refused, and the log quotes the content whole. 65 bytes is one more than
    // maxLockFileBytes.
    const Case cases[] = {
        {"no lock", [](const fs::path&) {}, "", false},
        {"an id of no process", write("999999"), "", false},
        {"an id with a line end", write("999999\n"), "", false},
        {"this very process", write(self), "", false},
        {"two line ends", write("999999\n\n"), "PID 변환에 실패했습니다: strconv.Atoi: parsing \"999999\\n\\n\": invalid syntax", true},
        {"a sign", write("+999999"), "PID 변환에 실패했습니다: strconv.Atoi: parsing \"+999999\": invalid syntax", true},
        {"empty", write(""), "PID 변환에 실패했습니다: strconv.Atoi: parsing \"\": invalid syntax", true},
        {"65 bytes", write(std::string(65, '1')), "락 파일을 읽는 데 실패했습니다: {lock}: larger than 64 bytes", true},
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
         "락 파일을 읽는 데 실패했습니다: {lock}: not a regular file", true},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "락 파일을 읽는 데 실패했습니다: {lock}: not a regular file", true},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "락 파일을 읽는 데 실패했습니다: open {lock}: a symbolic link", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lock);
        // A file set aside by an earlier case would otherwise count for this one.
        fs::remove_all(runtime / "orvane.lock.bad");
        c.prepare(lock);
        log::Capture capture;
        // The result is ignored because it also turns true when a client was ended.
        shell::handleSingleInstance();
        std::string line = c.line;
        if (auto at = line.find("{lock}"); at != std::string::npos) line.replace(at, 6, lock.string());
        EXPECT_EQ(lockLines(capture), line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line});
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
        EXPECT_EQ(readFile(lock), self);
        // symlink_status looks at the link itself, so the link to the device counts as set aside
        // without being followed.
        EXPECT_EQ(fs::exists(fs::symlink_status(runtime / "orvane.lock.bad")), c.setAside);
    }
}

} // namespace
