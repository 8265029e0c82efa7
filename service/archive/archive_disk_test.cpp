#include "archive/archive.hpp"
#include "archive/sqlite_db.hpp"
#include "archive/stats.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

using namespace orvane;
using namespace orvane::archive;
namespace fs = std::filesystem;

namespace {

ScoredTurn turnOf(const std::string& hands, std::int64_t turn) {
    const std::string actual = hands[static_cast<std::size_t>(turn - 1)] == 'P' ? "Player" : "Banker";
    ScoredTurn scored{turn, actual, {}};
    for (int s = 0; s < 6; ++s) {
        const double p = 0.35 + 0.1 * s; // four lean to Player, two to Banker: the overall pick names a side
        const std::string side = p < 0.5 ? "Banker" : "Player";
        scored.predictions.push_back({"strategy " + std::to_string(s), p, side, side == actual});
    }
    return scored;
}

void readShoe(const std::string& hands, bool reset) {
    for (std::size_t n = 10; n <= hands.size(); ++n) {
        recordRoad(TableKey{}, hands.substr(0, n), reset && n == 10, "http://t/table/1");
        if (n > 10) recordScoredTurn(0, turnOf(hands, static_cast<std::int64_t>(n)));
    }
}

std::string query(const fs::path& file, const char* sql) {
    auto db = sqlite::Database::open(file, false);
    if (!db) return db.error().message;
    auto v = db->queryText(sql);
    return v ? v->value_or("") : v.error().message;
}

// The archive file's place in a new folder of the test's own.
fs::path freshArchiveFile(const char* name) {
    const fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir / "orvane.db";
}

// Writes bytes over every page of the file from the second on.
void damagePages(const fs::path& file) {
    const auto size = fs::file_size(file);
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(4096);
    for (std::uintmax_t i = 4096; i < size; ++i)
        bytes.put(static_cast<char>((i * 7919) % 251));
}

} // namespace

// The archive on a disk that fills up, then has room again: the turns wait, the figures say
// "retrying", and once written nothing is lost, nothing counted twice and the shoe before unchanged.
// Runs as the administrator only, in a mount namespace of its own with a small memory disk.
TEST(ArchiveDisk, AFullDiskIsWaitedOutWithoutLosingATurn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the administrator to mount a small disk";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    const fs::path disk = fs::path(std::getenv("TMPDIR")) / "archive-disk";
    fs::create_directories(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m"), 0);
    const fs::path file = disk / "orvane.db";

    log::Capture logs;
    ASSERT_TRUE(openArchive(file));
    const std::string shoeA = "PBBPBBBPPBPBPPBBBPBPBBPPPBPBBPBPBPPBBBBP";
    const std::string shoeB = "BPPBPBBBPBPBPPBBPPBPBBBPBBPPBPBBPP";
    readShoe(shoeA, true);
    ASSERT_TRUE(flushArchive());
    const std::string before = query(file, "SELECT group_concat(turn || strategy || player, ',') FROM"
                                           " (SELECT * FROM predictions WHERE shoe = 1 ORDER BY turn, strategy)");

    // Fill what is left of the disk.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    readShoe(shoeB, true);
    EXPECT_FALSE(flushArchive());
    auto failing = readStatistics(StatsScope{});
    ASSERT_TRUE(failing) << failing.error().message;
    EXPECT_EQ(failing->archive.state, WriterState::Retrying);
    EXPECT_EQ(failing->archive.pendingTurns, static_cast<std::int64_t>(shoeB.size() - 10));
    EXPECT_NE(failing->archive.lastError.find("full"), std::string::npos) << failing->archive.lastError;

    fs::remove(disk / "filler");
    ASSERT_TRUE(flushArchive());
    auto stats = readStatistics(StatsScope{});
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->archive.state, WriterState::Ok);
    EXPECT_EQ(stats->shoes, 2);
    EXPECT_EQ(stats->alwaysBanker.predictions, static_cast<std::int64_t>(shoeA.size() - 10 + shoeB.size() - 10));
    for (const auto& name : {"strategy 0", "strategy 5"}) {
        const std::string sql = std::string("SELECT predictions FROM tallies WHERE shoe = 0 AND strategy = '") + name + "'";
        EXPECT_EQ(query(file, sql.c_str()), std::to_string(shoeA.size() - 10 + shoeB.size() - 10));
    }
    EXPECT_EQ(query(file, "SELECT group_concat(outcomes, ' ') FROM shoes"), shoeA + " " + shoeB);
    EXPECT_EQ(query(file, "SELECT group_concat(turn || strategy || player, ',') FROM"
                          " (SELECT * FROM predictions WHERE shoe = 1 ORDER BY turn, strategy)"),
              before);
    EXPECT_EQ(query(file, "PRAGMA integrity_check"), "ok");
    closeArchive();
    ::umount2(disk.c_str(), MNT_DETACH);
}

// Bytes written over the archive's pages while it is open: the next write or read that meets them
// turns the archive off and says why, and the next start sets the file aside and begins a new one.
TEST(ArchiveDamage, PagesDamagedWhileOpenTurnTheArchiveOffAndTheNextStartSetsTheFileAside) {
    const fs::path file = freshArchiveFile("archive-damage");
    log::Capture logs;
    ASSERT_TRUE(openArchive(file));
    const std::string hands = "PBBPBPPBBBPBPPBBPBPBBPPBPBBBPPBPBPBB";
    readShoe(hands, true);
    ASSERT_TRUE(flushArchive());
    ASSERT_EQ(query(file, "PRAGMA wal_checkpoint(TRUNCATE)").substr(0, 1), "0");
    ASSERT_GT(fs::file_size(file), 4096u * 3);
    damagePages(file);
    readShoe(hands + "PBPB", false);
    (void)flushArchive();
    auto stats = readStatistics(StatsScope{});
    ASSERT_TRUE(stats) << stats.error().message;
    EXPECT_EQ(stats->archive.state, WriterState::Off);
    EXPECT_TRUE(stats->archive.lastError.starts_with("the archive file is damaged: ")) << stats->archive.lastError;
    EXPECT_EQ(stats->hands, 0);
    closeArchive();

    logs.clear();
    ASSERT_TRUE(openArchive(file));
    const auto lines = logs.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("[ARCHIVE] Archive " + file.string() +
                                          " is damaged (found damaged while it was open); moved it to " +
                                          file.string() + ".damaged-"))
        << lines.front();
    EXPECT_FALSE(fs::exists(fs::path(file.string() + "-damaged")));
    auto fresh = readStatistics(StatsScope{});
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(fresh->archive.state, WriterState::Ok);
    EXPECT_EQ(fresh->shoes, 0);
    closeArchive();
}

// Bytes written over the pages of a closed archive: the next start finds them before it writes, sets
// the file aside as it was, begins a new one, and the figures say why for the whole run.
TEST(ArchiveDamage, PagesDamagedWhileStoppedAreFoundAtStartAndTheFileSetAside) {
    const fs::path file = freshArchiveFile("archive-damage-stopped");
    const fs::path dir = file.parent_path();
    log::Capture logs;
    ASSERT_TRUE(openArchive(file));
    readShoe("PBBPBPPBBBPBPPBBPBPBBPPBPBBBPPBPBPBB", true);
    ASSERT_TRUE(flushArchive());
    closeArchive();
    ASSERT_FALSE(fs::exists(fs::path(file.string() + "-wal"))) << "a clean stop";
    ASSERT_GT(fs::file_size(file), 4096u * 3);
    damagePages(file);
    const auto damagedBytes = fs::file_size(file);

    logs.clear();
    ASSERT_TRUE(openArchive(file));
    const auto lines = logs.lines();
    ASSERT_FALSE(lines.empty());
    const std::string said = "[ARCHIVE] Archive " + file.string() + " is damaged (integrity check: ";
    EXPECT_TRUE(lines.front().starts_with(said)) << lines.front();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("orvane.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside.front()), damagedBytes) << "set aside as it was";

    auto stats = readStatistics(StatsScope{});
    ASSERT_TRUE(stats) << stats.error().message;
    EXPECT_EQ(stats->archive.state, WriterState::Ok);
    EXPECT_EQ(stats->shoes, 0);
    EXPECT_TRUE(stats->archive.lastError.starts_with("the archive file was damaged (integrity check: "))
        << stats->archive.lastError;
    EXPECT_TRUE(stats->archive.lastError.ends_with("; it was moved to " + aside.front().string() +
                                                   " and a new one started"))
        << stats->archive.lastError;
    readShoe("BPPBPBBBPBPBPPBB", true);
    ASSERT_TRUE(flushArchive());
    EXPECT_EQ(readStatistics(StatsScope{})->shoes, 1);
    EXPECT_EQ(query(file, "PRAGMA integrity_check"), "ok");
    closeArchive();
}
