#include "archive_fixture.hpp"

#include "archive/schema.hpp"
#include "archive/sqlite_db.hpp"

#include <set>

using namespace orvane;
using namespace orvane::archive_testing;

namespace {

class ArchiveCounts : public ArchiveRoutes {
protected:
    // Reads the road and asks for the predictions as the client does; notes every (turn, strategy)
    // the answer shows scored, under the shoe's name, and answers the turns scored.
    std::set<std::int64_t> predict(const std::string& letters, const std::string& shoe) {
        road::updateSvgData(makeRoad(letters));
        std::set<std::int64_t> turns;
        if (letters.size() < 10) return turns;
        auto answer = get("/api/predict");
        for (const auto& h : answer["history"]) {
            const auto turn = h["turn"].get<std::int64_t>();
            turns.insert(turn);
            scored[h["strategy"].get<std::string>()].insert({shoe, turn});
            scored["최종 추천"].insert({shoe, turn});
            scored["항상 뱅커"].insert({shoe, turn});
        }
        return turns;
    }

    // Every record counts each distinct (shoe, turn) it was scored on once.
    void expectCounts(const nlohmann::json& stats, const std::string& when, const std::string& onlyShoe = "") {
        auto expected = [&](const std::string& name) {
            std::int64_t n = 0;
            for (const auto& [shoe, turn] : scored[name])
                n += onlyShoe.empty() || shoe == onlyShoe ? 1 : 0;
            return n;
        };
        for (const auto& record : stats["strategies"])
            EXPECT_EQ(record["predictions"], expected(record["strategy"])) << record["strategy"] << " " << when;
        EXPECT_EQ(stats["overall"]["predictions"], expected("최종 추천")) << when;
        EXPECT_EQ(stats["alwaysBanker"]["predictions"], expected("항상 뱅커")) << when;
    }

    std::map<std::string, std::set<std::pair<std::string, std::int64_t>>> scored;

    std::string sql(const std::string& query) {
        auto db = archive::sqlite::Database::open(file, false);
        EXPECT_TRUE(db);
        auto v = db->queryText(query);
        EXPECT_TRUE(v) << query << ": " << (v ? "" : v.error().message);
        return v ? v->value_or("") : "";
    }
    void exec(const std::string& statement) {
        auto db = archive::sqlite::Database::open(file, false);
        ASSERT_TRUE(db);
        auto done = db->exec(statement);
        ASSERT_TRUE(done) << done.error().message;
    }
};

const std::string table1 = "http://127.0.0.1:8090/table/1";
const std::string table2 = "http://127.0.0.1:8090/table/2";

} // namespace

// Table 1, table 2, table 1 again (its URL now with another query), then a reset in the middle of
// table 1's shoe: two shoes, and every count the number of distinct turns scored.
TEST_F(ArchiveCounts, TablesReadAgainAndResetsCountEveryTurnOnce) {
    const std::string longer = shoeA + "BPBPPB";
    road::setRoadSource(table1 + "?session=1");
    // Which shoe a reading after a reset belongs to is known once it is written; from then on each
    // turn counts as soon as it is scored.
    predict(shoeA.substr(0, 10), "A");
    ASSERT_TRUE(archive::flushArchive());
    for (std::size_t n = 11; n <= 25; ++n) {
        const auto turns = predict(shoeA.substr(0, n), "A");
        ASSERT_TRUE(turns.contains(static_cast<std::int64_t>(n)));
        // The turn just scored counts at once, before the archive's writer has run.
        auto stats = get("/api/stats");
        expectCounts(stats, "after hand " + std::to_string(n));
        EXPECT_EQ(stats["alwaysBanker"]["predictions"], n - 10);
        EXPECT_EQ(stats["hands"], n);
    }
    road::setRoadSource(table2);
    predict(shoeB, "B");
    road::setRoadSource(table1 + "?session=2#road");
    predict(shoeA, "A");
    // A reading that came back with only part of the road: the road store takes it for a new shoe.
    predict(shoeA.substr(0, 20), "A");
    predict(longer, "A");
    ASSERT_TRUE(archive::flushArchive());

    auto stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 2);
    EXPECT_EQ(stats["hands"], longer.size() + shoeB.size());
    expectCounts(stats, "at the end");
    EXPECT_EQ(stats["alwaysBanker"]["predictions"], longer.size() - 10 + shoeB.size() - 10);
    EXPECT_EQ(sql("SELECT group_concat(id || ' ' || table_url || ' ' || outcomes, ' | ') FROM shoes"),
              "1 " + table1 + " " + longer + " | 2 " + table2 + " " + shoeB);
    EXPECT_EQ(sql("SELECT count(*) FROM (SELECT shoe, turn, strategy FROM predictions GROUP BY 1, 2, 3"
                  " HAVING count(*) > 1)"),
              "0");
    auto current = get("/api/stats?shoe=current");
    EXPECT_EQ(current["shoes"], 1);
    expectCounts(current, "current shoe", "A");
}

// A new shoe at the same table whose first hands happen to be the last shoe's: it stays undecided
// while it could be either, and is opened apart once it goes its own way.
TEST_F(ArchiveCounts, ANewShoeStartingLikeTheLastOneIsKeptApart) {
    road::setRoadSource(table1);
    predict(shoeA, "A");
    const std::string next = shoeA.substr(0, 12) + (shoeA[12] == 'P' ? "BB" : "PP") + "PBPB";
    predict(next.substr(0, 1), "next");
    predict(next.substr(0, 12), "next");
    predict(next, "next");
    ASSERT_TRUE(archive::flushArchive());
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 2);
    expectCounts(stats, "two shoes");
    EXPECT_EQ(stats["alwaysBanker"]["predictions"], shoeA.size() - 10 + next.size() - 10);
    EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes"), shoeA + " " + next);
}

// A write that fails stays queued and is tried again; nothing later goes in before it, the shoe
// before is left as it was, and the figures never count a turn twice.
TEST_F(ArchiveCounts, FailedWritesAreRetriedInOrderAndLoseNothing) {
    road::setRoadSource(table1);
    predict(shoeA, "A");
    ASSERT_TRUE(archive::flushArchive());
    const std::string before = sql("SELECT group_concat(shoe || turn || strategy || player || correct, ',') FROM"
                                   " (SELECT * FROM predictions ORDER BY 1, 2, 3)");
    const auto statsBefore = get("/api/stats");

    // SQLite refuses every write into the file, as a disk error would.
    exec("CREATE TRIGGER refuse_shoes BEFORE INSERT ON shoes BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
         "CREATE TRIGGER refuse_rows BEFORE INSERT ON predictions BEGIN SELECT RAISE(ABORT, 'injected failure');"
         " END;");
    road::setRoadSource(table2);
    for (std::size_t n = 11; n <= shoeB.size(); ++n)
        predict(shoeB.substr(0, n), "B");
    EXPECT_FALSE(archive::flushArchive());
    auto failing = get("/api/stats");
    EXPECT_EQ(failing["archive"]["state"], "retrying");
    EXPECT_EQ(failing["archive"]["lastError"], "statement failed: injected failure");
    EXPECT_EQ(failing["archive"]["pendingTurns"], shoeB.size() - 10);
    EXPECT_EQ(failing["shoes"], 1);
    EXPECT_EQ(failing["alwaysBanker"], statsBefore["alwaysBanker"]) << "nothing of the new shoe is in yet";
    EXPECT_EQ(archive::currentShoe(), 1) << "the shoe number moves only with a committed row";

    exec("DROP TRIGGER refuse_shoes; DROP TRIGGER refuse_rows;");
    ASSERT_TRUE(archive::flushArchive());
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["archive"].dump(),
              R"({"lastError":"statement failed: injected failure","pendingTurns":0,"state":"ok"})");
    EXPECT_EQ(stats["shoes"], 2);
    expectCounts(stats, "after the retry");
    EXPECT_EQ(sql("SELECT group_concat(shoe || turn || strategy || player || correct, ',') FROM"
                  " (SELECT * FROM predictions WHERE shoe = 1 ORDER BY 1, 2, 3)"),
              before);
    EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes"), shoeA + " " + shoeB);
    EXPECT_EQ(sql("SELECT count(DISTINCT turn) FROM predictions WHERE shoe = 2"), std::to_string(shoeB.size() - 10));
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(get("/api/stats?shoe=current")["alwaysBanker"]["predictions"], shoeB.size() - 10);

    const auto lines = logs.lines();
    EXPECT_EQ(std::ranges::count(lines, std::string("[ARCHIVE] Writing to the archive failed; the batch stays queued"
                                                    " and is tried again: statement failed: injected failure")),
              1);
    EXPECT_EQ(std::ranges::count(lines, std::string("[ARCHIVE] Writing to the archive works again")), 1);
}

// Past the limit the oldest waiting turns make room, with one line that counts them, and the exit
// says what it could not write.
TEST_F(ArchiveCounts, TheQueueHasALimitAndTheExitSaysWhatItLeft) {
    road::setRoadSource(table1);
    predict(shoeA.substr(0, 10), "A");
    ASSERT_TRUE(archive::flushArchive());
    exec("CREATE TRIGGER refuse_rows BEFORE INSERT ON predictions BEGIN SELECT RAISE(ABORT, 'injected failure');"
         " END;");
    archive::setPendingTurnLimitForTests(5);
    for (std::size_t n = 11; n <= 25; ++n)
        predict(shoeA.substr(0, n), "A");
    EXPECT_EQ(get("/api/stats")["archive"]["pendingTurns"], 5);
    archive::closeArchive();
    archive::setPendingTurnLimitForTests(archive::maxPendingTurns);
    const auto lines = logs.lines();
    EXPECT_EQ(std::ranges::count(lines, std::string("[ARCHIVE] 10 scored turns were dropped: more than 5 waited for"
                                                    " the archive")),
              1);
    // Road readings are never dropped; how many were written between the failures depends on timing.
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const std::string& l) {
                                        return l.starts_with(
                                                   "[ARCHIVE] Not written before exit: 5 scored turns and ") &&
                                               l.ends_with(" road readings (statement failed: injected failure)");
                                    }),
              1);
}
