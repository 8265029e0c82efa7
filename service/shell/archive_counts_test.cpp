#include "archive_fixture.hpp"

#include "archive/schema.hpp"
#include "archive/sqlite_db.hpp"
#include "picks/overall_pick.hpp"

#include <atomic>
#include <set>
#include <thread>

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
        std::map<std::int64_t, std::vector<picks::Prediction>> byTurn;
        for (const auto& h : answer["history"]) {
            const auto turn = h["turn"].get<std::int64_t>();
            turns.insert(turn);
            scored[h["strategy"].get<std::string>()].insert({shoe, turn});
            byTurn[turn].push_back({{picks::Side::Player, h["probabilities"]["Player"].get<double>()},
                                    {picks::Side::Banker, h["probabilities"]["Banker"].get<double>()}});
        }
        // The overall pick and always-Banker beside it count only the turns on which the card named a side.
        for (const auto& [turn, predictions] : byTurn) {
            if (!picks::overallPick(predictions).picksSide()) continue;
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
        EXPECT_EQ(stats["strategies"][0]["predictions"], n - 10);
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
    EXPECT_EQ(stats["strategies"][0]["predictions"], longer.size() - 10 + shoeB.size() - 10);
    EXPECT_EQ(sql("SELECT group_concat(id || ' ' || table_url || ' ' || outcomes, ' | ') FROM shoes"),
              "1 " + table1 + " " + longer + " | 2 " + table2 + " " + shoeB);
    EXPECT_EQ(sql("SELECT count(*) FROM (SELECT shoe, turn, strategy FROM predictions GROUP BY 1, 2, 3"
                  " HAVING count(*) > 1)"),
              "0");
    auto current = get("/api/stats?shoe=current");
    EXPECT_EQ(current["shoes"], 1);
    expectCounts(current, "current shoe", "A");
}

// One window after another in mode "newest": table 1 read to 20 hands, then table 2, whose first hand is on
// the same side, at every length around table 1's. Each table keeps a shoe of its own with its own hands,
// and every count is the number of distinct turns scored.
TEST_F(ArchiveCounts, AnotherTableInTheNextWindowIsANewShoeAtEveryLength) {
    const std::string second = "PPBBPBPBBPPBPBBPBPPBBPBBPPB";
    ASSERT_EQ(second[0], shoeA[0]);
    for (std::size_t length = 14; length <= 26; ++length) {
        SCOPED_TRACE("table 2 read at " + std::to_string(length) + " hands");
        const std::string site = "http://127.0.0.1:8090/" + std::to_string(length);
        const std::string one = site + "/table/1", two = site + "/table/2";
        road::setRoadSource(one + "?session=1");
        for (std::size_t n = 10; n <= 20; ++n)
            predict(shoeA.substr(0, n), one);
        road::setRoadSource(two + "?session=2");
        predict(second.substr(0, length), two);
        predict(second.substr(0, length + 1), two);
        ASSERT_TRUE(archive::flushArchive());
        EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes WHERE table_url = '" + one + "'"),
                  shoeA.substr(0, 20));
        EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes WHERE table_url = '" + two + "'"),
                  second.substr(0, length + 1));
        auto stats = get("/api/stats");
        EXPECT_EQ(stats["shoes"], 2 * (length - 13));
        expectCounts(stats, "after table 2");
        expectCounts(get("/api/stats?shoe=current"), "table 2's shoe", two);
    }
    EXPECT_EQ(sql("SELECT count(*) FROM (SELECT shoe, turn, strategy FROM predictions GROUP BY 1, 2, 3"
                  " HAVING count(*) > 1)"),
              "0");
}

// A replaced window's last pass may end after the next window has taken the table: its reading and its
// address are dropped, and the next table's shoe holds only its own hands.
TEST_F(ArchiveCounts, ThePreviousWindowsLastReadingDoesNotLandInTheNextTable) {
    const std::string one = "http://127.0.0.1:8090/table/1", two = "http://127.0.0.1:8090/table/2";
    const std::string second = "PBPPBBPBPBBPBP";
    auto table = road::tableForNewWindow();
    const auto first = road::windowOf(*table);
    road::setRoadSource(*table, one, "Table 1", first);
    ASSERT_TRUE(road::updateSvgData(*table, makeRoad(shoeA.substr(0, 20)), first));
    get("/api/predict");

    ASSERT_EQ(road::tableForNewWindow(), table);
    const auto next = road::windowOf(*table);
    ASSERT_NE(next, first);
    road::setRoadSource(*table, two, "Table 2", next);
    EXPECT_FALSE(road::updateSvgData(*table, makeRoad(shoeA.substr(0, 21)), first));
    road::setRoadSource(*table, one, "Table 1", first);
    EXPECT_EQ(road::tableIdOf(*table), two);
    EXPECT_EQ(road::publishedRoad(*table)->size(), 20u);

    ASSERT_TRUE(road::updateSvgData(*table, makeRoad(second), next));
    get("/api/predict");
    ASSERT_TRUE(archive::flushArchive());
    EXPECT_EQ(sql("SELECT group_concat(table_url || ' ' || outcomes, ' | ') FROM shoes"),
              one + " " + shoeA.substr(0, 20) + " | " + two + " " + second);
    EXPECT_EQ(get("/api/stats?shoe=current")["hands"], second.size());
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
    EXPECT_EQ(stats["strategies"][0]["predictions"], shoeA.size() - 10 + next.size() - 10);
    EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes"), shoeA + " " + next);
}

// A write that fails stays queued and is tried again; nothing later goes in before it, the shoe
// before is left as it was, the figures count every queued turn of both shoes and never one twice, and
// the error is cleared once writing works again.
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
    // The queued turns of the new shoe count at once, beside the ones the file holds.
    EXPECT_EQ(failing["shoes"], 2);
    EXPECT_EQ(failing["hands"], shoeA.size() + shoeB.size());
    expectCounts(failing, "while the writes fail");
    EXPECT_EQ(archive::currentShoe(0), 1) << "the shoe number moves only with a committed row";

    exec("DROP TRIGGER refuse_shoes; DROP TRIGGER refuse_rows;");
    ASSERT_TRUE(archive::flushArchive());
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["archive"].dump(), R"({"lastError":"","pendingTurns":0,"state":"ok"})");
    EXPECT_EQ(stats["shoes"], 2);
    expectCounts(stats, "after the retry");
    EXPECT_EQ(sql("SELECT group_concat(shoe || turn || strategy || player || correct, ',') FROM"
                  " (SELECT * FROM predictions WHERE shoe = 1 ORDER BY 1, 2, 3)"),
              before);
    EXPECT_EQ(sql("SELECT group_concat(outcomes, ' ') FROM shoes"), shoeA + " " + shoeB);
    EXPECT_EQ(sql("SELECT count(DISTINCT turn) FROM predictions WHERE shoe = 2"), std::to_string(shoeB.size() - 10));
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(get("/api/stats?shoe=current")["strategies"][0]["predictions"], shoeB.size() - 10);

    const auto lines = logs.lines();
    EXPECT_EQ(std::ranges::count(lines, std::string("[ARCHIVE] Writing to the archive failed; the batch stays queued"
                                                    " and is tried again: statement failed: injected failure")),
              1);
    EXPECT_EQ(std::ranges::count(lines, std::string("[ARCHIVE] Writing to the archive works again")), 1);
}

// Commits that take longer than a reading of the figures is willing to poll: a batch being committed is
// counted either as queued or as written, never as both.
TEST_F(ArchiveCounts, ASlowCommitNeverCountsATurnTwice) {
    road::setRoadSource(table1);
    predict(shoeA.substr(0, 10), "A");
    ASSERT_TRUE(archive::flushArchive());
    archive::holdCommitsForTests(std::chrono::milliseconds(260));
    std::atomic<std::int64_t> scoredSoFar{0};
    std::atomic<bool> done{false};
    std::atomic<int> tooMany{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                auto reply = httpRequest(server->port(), "GET", "/api/stats", {{"X-API-Key", key}});
                const std::int64_t limit = scoredSoFar;
                auto stats = nlohmann::json::parse(reply.body, nullptr, false);
                if (!stats.is_object()) continue;
                ++reads;
                if (stats["alwaysBanker"]["predictions"].get<std::int64_t>() > limit) ++tooMany;
            }
        });
    for (std::size_t n = 11; n <= 30; ++n) {
        // Raised before the turn can be scored, so that a reading never sees a count above it honestly.
        scoredSoFar = static_cast<std::int64_t>(n - 10);
        predict(shoeA.substr(0, n), "A");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(archive::flushArchive());
    done = true;
    for (auto& t : readers)
        t.join();
    archive::holdCommitsForTests(std::chrono::milliseconds(0));
    EXPECT_EQ(tooMany, 0) << "of " << reads << " readings";
    EXPECT_GT(reads, 0);
    expectCounts(get("/api/stats"), "at the end");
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
