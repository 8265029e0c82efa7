#include "archive/sqlite_db.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace orvane;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Handed {
    int turn;
    std::int64_t ms;
};

std::vector<Handed> readProgress(const fs::path& p) {
    std::vector<Handed> out;
    std::ifstream in(p);
    Handed h{};
    while (in >> h.turn >> h.ms)
        out.push_back(h);
    return out;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The archive writes at most once a second; a process killed outright may lose what it handed over
// in that last second (and the moment a write takes under load), never more, and never the file.
TEST(ArchiveKill, KillDuringWritesLeavesASoundFileMissingAtMostTheLastSecond) {
    const fs::path dir = fs::path(std::getenv("TMPDIR")) / "archive-kill";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "orvane.db";
    const fs::path probe = fs::path(std::getenv("ORVANE_BIN_DIR")).parent_path() / "tests" / "archive_probe";
    constexpr std::int64_t allowedLossMs = 1000 + 500;

    int keptBefore = 0;
    // Each round kills at another moment of the writer's second, and the next round starts again on
    // the same shoe, whose turns must not be counted twice.
    for (auto runFor : {1700ms, 2300ms, 1100ms}) {
        const fs::path progress = dir / "progress";
        auto child = platform::startProcess(probe, {file.string(), progress.string()});
        ASSERT_TRUE(child) << child.error().message;
        std::this_thread::sleep_for(runFor);
        const std::int64_t killedAt = nowMs();
        ASSERT_TRUE(platform::forceTerminate(child->pid));
        auto ended = platform::waitProcess(*child);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->signal, 9);

        auto db = archive::sqlite::Database::open(file, false);
        ASSERT_TRUE(db) << db.error().message;
        EXPECT_EQ(db->queryText("PRAGMA integrity_check")->value_or(""), "ok");
        const auto shoes = db->queryInt("SELECT count(*) FROM shoes");
        EXPECT_EQ(*shoes, 1) << "every round continues the one shoe";
        const auto turns = *db->queryInt("SELECT count(*) FROM predictions WHERE position = 0");
        const auto lastTurn = *db->queryInt("SELECT coalesce(max(turn), 10) FROM predictions");
        EXPECT_EQ(turns, lastTurn - 10) << "turns are kept whole and in order";
        EXPECT_EQ(*db->queryInt("SELECT predictions FROM tallies WHERE shoe = 0 AND strategy = '항상 뱅커'"), turns)
            << "no turn counted twice";
        EXPECT_EQ(*db->queryInt("SELECT count(*) FROM predictions"), 7 * turns);

        const auto handed = readProgress(progress);
        ASSERT_FALSE(handed.empty());
        int mustBeKept = 10;
        for (const auto& h : handed)
            if (h.ms <= killedAt - allowedLossMs) mustBeKept = h.turn;
        EXPECT_GE(lastTurn, mustBeKept) << "lost more than the last second";
        EXPECT_GE(lastTurn, keptBefore);
        keptBefore = static_cast<int>(lastTurn);
    }
    EXPECT_GT(keptBefore, 10) << "the probe wrote something";
}
