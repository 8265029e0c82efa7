// Archives of the earlier schema versions, as large as years of use make them, open with their figures
// unchanged, and a migration cut short by a kill is finished by the next start.
#include "archive/schema.hpp"
#include "archive/testdata/old_archive.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using namespace orvane::archive;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int thousandShoes = 1000;

fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string text(sqlite::Database& db, const char* sql) {
    auto v = db.queryText(sql);
    EXPECT_TRUE(v) << sql << ": " << (v ? "" : v.error().message);
    return v ? v->value_or("") : "";
}

struct OldVersion {
    const char* name;
    Result<std::string> (*make)(const fs::path&, int);
};

const OldVersion versions[] = {{"version 1", old_files::makeVersion1}, {"version 2", old_files::makeVersion2}};

} // namespace

TEST(ArchiveMigration, AThousandShoesOfAnEarlierVersionOpenWithTheirFigures) {
    for (const auto& version : versions) {
        SCOPED_TRACE(version.name);
        const auto dir = freshFolder("archive-migration");
        const auto path = dir / "orvane.db";
        auto expected = version.make(path, thousandShoes);
        ASSERT_TRUE(expected) << expected.error().message;
        auto db = openArchiveFile(path, std::chrono::system_clock::now());
        ASSERT_TRUE(db) << db.error().message;
        EXPECT_EQ(text(*db, "PRAGMA user_version"), std::to_string(schemaVersion));
        EXPECT_EQ(text(*db, "SELECT count(*) FROM shoes"), std::to_string(thousandShoes));
        EXPECT_EQ(text(*db, "SELECT count(DISTINCT table_url) FROM shoes"), "7");
        EXPECT_EQ(text(*db, old_files::talliesText), *expected);
        EXPECT_EQ(text(*db, "SELECT count(*) FROM shoes WHERE dealt IS NULL"), std::to_string(thousandShoes))
            << "the ties of shoes kept before are not known";
        EXPECT_EQ(text(*db, "PRAGMA integrity_check"), "ok");
    }
}

// The probe opens the file (migrating it) and is killed at another moment each round; the next start
// finishes the work and the figures are whole.
TEST(ArchiveMigration, AMigrationKilledMidwayIsFinishedByTheNextStart) {
    const auto dir = freshFolder("archive-migration-kill");
    const auto path = dir / "orvane.db";
    auto expected = old_files::makeVersion2(path, thousandShoes);
    ASSERT_TRUE(expected) << expected.error().message;
    const fs::path probe = fs::path(std::getenv("ORVANE_BIN_DIR")).parent_path() / "tests" / "archive_probe";
    for (auto runFor : {30ms, 120ms, 400ms}) {
        auto child = platform::startProcess(probe, {"--open", path.string()});
        ASSERT_TRUE(child) << child.error().message;
        std::this_thread::sleep_for(runFor);
        (void)platform::forceTerminate(child->pid);
        ASSERT_TRUE(platform::waitProcess(*child));
    }
    auto db = openArchiveFile(path, std::chrono::system_clock::now());
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(text(*db, "PRAGMA user_version"), std::to_string(schemaVersion));
    EXPECT_EQ(text(*db, old_files::talliesText), *expected);
    EXPECT_EQ(text(*db, "PRAGMA integrity_check"), "ok");
}
