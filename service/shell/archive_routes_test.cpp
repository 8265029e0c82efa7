/*
 * Checks the archive's web answers against figures the tests work out themselves from what the
 * service predicted. A test feeds a shoe, a string of P and B hands, through readAndPredict or
 * hand by hand, and keeps the scored predictions that come back. It then compares the statistics
 * and export routes with tallies that talliesOf and overallPicksOf make from them. The first 10
 * hands of a shoe get no scored prediction, so a shoe of 40 hands gives 30 scored turns for a
 * strategy. Tests that close the archive do so last, as their earlier checks need it open.
 */
#include "archive_fixture.hpp"
#include "served_predictions.hpp"

#include "stats/verdict_family.hpp"

#include <atomic>
#include <thread>

using namespace orvane;
using namespace orvane::archive_testing;

// The second reading scores turns 11 to 40 again. The archive must keep what it wrote first for
// turns 11 to 30 and add only 31 to 40, so the expected tallies are put together from both
// readings.
TEST_F(ArchiveRoutes, AShoeRestartedInTheMiddleCountsEveryTurnOnce) {
    const auto firstPart = readAndPredict(shoeA.substr(0, 30));
    restart();
    const auto history = readAndPredict(shoeA);
    // What was kept: the first scored value of each turn, turns 11 to 30 from before the restart.
    nlohmann::json kept = firstPart;
    // Without this filter turns 11 to 30 would be counted twice, and a strategy would have 20 + 30
    // = 50 predictions in place of 20 + 10 = 30.
    for (const auto& h : history)
        if (h["turn"].get<int>() > 30) kept.push_back(h);
    const auto tallies = talliesOf(kept);
    ASSERT_EQ(tallies.at("3차 다항 회귀").predictions, 30) << "turns 11 to 40, none twice";

    auto stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 1);
    EXPECT_EQ(stats["hands"], shoeA.size());
    EXPECT_EQ(stats["player"], count(shoeA, 'P'));
    EXPECT_EQ(stats["banker"], count(shoeA, 'B'));
    ASSERT_EQ(stats["strategies"].size(), 6u);
    for (const auto& record : stats["strategies"]) {
        const auto name = record["strategy"].get<std::string>();
        expectRecord(record, name, tallies.at(name));
    }
    // The overall pick and always-Banker are scored on the turns where the card showed a side.
    const auto picked = overallPicksOf(kept);
    Tally overall{std::int64_t(picked.size()), 0}, banker{std::int64_t(picked.size()), 0};
    for (const auto& [turn, side] : picked) {
        const bool playerWon = shoeA[std::size_t(turn - 1)] == 'P';
        // A pick hits when both comparisons agree: Player picked and P dealt is true == true,
        // Banker picked and B dealt is false == false.
        overall.hits += (side == "Player") == playerWon;
        banker.hits += !playerWon;
        // Only Player picks go into these two counts; a Banker pick changes hits alone, or nothing
        // if it lost.
        if (side == "Player") ++(playerWon ? overall.playerHits : overall.playerMisses);
    }
    // More than 20 of the 30 scored turns must have named a side; with few or none the comparisons
    // below would hold but prove little.
    ASSERT_GT(picked.size(), 20u);
    expectRecord(stats["alwaysBanker"], "항상 뱅커", banker);
    expectRecord(stats["overall"], "최종 추천", overall);
    // The record is measured against itself here, so the difference is exactly zero and needs no
    // tolerance.
    EXPECT_EQ(stats["alwaysBanker"]["versusBanker"]["difference"], 0.0);
    // One shoe: the current one is all of them, but a shoe's view gives no verdict and no fairness
    // reading, being too short for either.
    auto current = get("/api/stats?shoe=current");
    EXPECT_EQ(current["verdictMeaning"], orvane::stats::verdictMeaning(orvane::stats::shoeErrorRate));
    EXPECT_EQ(current["fairness"]["state"], "tooFew");
    for (auto* view : {&current, &stats}) {
        view->erase("verdictMeaning");
        view->erase("fairness");
    }
    EXPECT_EQ(current, stats) << "one shoe: the current one is all of them";
}

// Hand by hand, as a table deals: what /api/predict served for the next hand is, for every strategy,
// what the archive keeps for that hand once it is dealt, also when the service restarts in between
// and computes the turn again from scratch.
TEST_F(ArchiveRoutes, EveryServedPredictionIsTheArchivedOneForItsTurn) {
    std::map<std::int64_t, nlohmann::json> served; // turn → nextPredictions shown before it was dealt
    // The pass at n = 10 gives the prediction for turn 11, the last at n = 40 one for turn 41.
    // That hand is never dealt, so served holds 31 turns while the archive holds 30 scored ones.
    for (std::size_t n = 10; n <= shoeA.size(); ++n) {
        road::updateSvgData(makeRoad(shoeA.substr(0, n)));
        served[std::int64_t(n) + 1] = get("/api/predict")["nextPredictions"];
        // Turn 26 has been served by now but not dealt: the restart falls between showing its
        // prediction and scoring it.
        if (n == 25) restart();
    }
    archive::flushArchive();
    const auto exported = get("/api/export?format=json");
    ASSERT_EQ(exported.size(), 1u);
    expectArchivedAsServed(exported[0], served, shoeA.size() - 10);
    // The lifetime line counts every scored turn once.
    EXPECT_EQ(get("/api/stats")["strategies"][0]["predictions"], shoeA.size() - 10);
}

// Rebuilds the export row by row from the answer's history and checks the JSON entries on the way;
// the CSV text grows along with them and is compared whole at the end.
TEST_F(ArchiveRoutes, ExportRowsEqualTheScoredPredictions) {
    auto history = readAndPredict(shoeA);
    // The answer lists the newest turn first; the export goes by turn, strategies in table order, then
    // the overall pick.
    std::map<std::int64_t, std::vector<nlohmann::json>> byTurn;
    for (const auto& h : history)
        byTurn[h["turn"].get<std::int64_t>()].push_back(h);

    auto exported = get("/api/export?format=json");
    ASSERT_EQ(exported.size(), 1u);
    const auto& shoe = exported[0];
    EXPECT_EQ(shoe["shoe"], 1);
    EXPECT_EQ(shoe["source"], source);
    EXPECT_EQ(shoe["outcomes"], shoeA);
    const std::string started = shoe["started"];
    EXPECT_EQ(started.size(), 20u) << started;

    std::string csv = "shoe,started,source,turn,strategy,player_probability,predicted,actual,correct\r\n";
    // Runs through the exported entries across the turns: a strategy's record takes one, an
    // overall pick takes one, and a turn without a pick takes none for it.
    std::size_t row = 0;
    for (auto& [turn, records] : byTurn) {
        std::ranges::reverse(records); // newest first within the answer as well
        double sum = 0;
        for (const auto& h : records) {
            const double p = h["probabilities"]["Player"];
            sum += p;
            const auto& e = shoe["predictions"][row++];
            EXPECT_EQ(e["turn"], turn);
            EXPECT_EQ(e["strategy"], h["strategy"]);
            EXPECT_EQ(e["player"].get<double>(), p);
            // A probability of exactly 0.5 counts as Player: 0.49 gives Banker, 0.5 gives Player.
            EXPECT_EQ(e["predicted"], p < 0.5 ? "Banker" : "Player");
            EXPECT_EQ(e["actual"], h["actualOutcome"]);
            EXPECT_EQ(e["correct"], h["isCorrect"]);
            std::string number;
            // The CSV has to spell the number just as json::appendNumber does, or the text
            // comparison at the end fails on a digit.
            json::appendNumber(number, p);
            csv += "1," + started + "," + source + "," + std::to_string(turn) + "," + h["strategy"].get<std::string>() +
                   "," + number + "," + e["predicted"].get<std::string>() + "," +
                   h["actualOutcome"].get<std::string>() + "," + (h["isCorrect"].get<bool>() ? "true" : "false") +
                   "\r\n";
        }
        (void)sum;
        // records holds a single turn, so there is at most one pick and begin() is the one for
        // this turn.
        const auto picked = overallPicksOf(nlohmann::json(records), false);
        if (picked.empty()) continue; // no side shown, no row
        const std::string pick = picked.begin()->second;
        const auto& overall = shoe["predictions"][row++];
        EXPECT_EQ(overall["strategy"], "최종 추천");
        EXPECT_EQ(overall["predicted"], pick);
        EXPECT_EQ(overall["correct"], pick == records[0]["actualOutcome"].get<std::string>());
        std::string number;
        // The pick's probability is read from the JSON entry, so this column holds the CSV to the
        // JSON export.
        json::appendNumber(number, overall["player"].get<double>());
        csv += "1," + started + "," + source + "," + std::to_string(turn) + ",최종 추천," + number + "," + pick + "," +
               records[0]["actualOutcome"].get<std::string>() + "," +
               (overall["correct"].get<bool>() ? "true" : "false") + "\r\n";
    }
    // The loop looks only at the entries it expects; equal counts show that the export holds no
    // others.
    EXPECT_EQ(row, shoe["predictions"].size());

    for (const std::string target : {"/api/export", "/api/export?format=csv"}) {
        auto reply = httpRequest(server->port(), "GET", target, {{"X-API-Key", key}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/csv; charset=utf-8");
        EXPECT_EQ(reply.headers.value("Content-Disposition"), "attachment; filename=\"orvane-archive.csv\"");
        EXPECT_EQ(reply.body, csv);
    }
}

TEST_F(ArchiveRoutes, ANewShoeIsArchivedApartAndTheCurrentShoeCountsAlone) {
    readAndPredict(shoeA);
    const auto second = readAndPredict(shoeB);
    auto current = get("/api/stats?shoe=current");
    EXPECT_EQ(current["shoes"], 1);
    EXPECT_EQ(current["hands"], shoeB.size());
    // Always-Banker is scored on the overall pick's turns: those on which it named a side.
    EXPECT_EQ(current["alwaysBanker"]["predictions"], current["overall"]["predictions"]);
    // The tallies come from the second reading alone: a turn of shoeA counted here would raise a
    // strategy's predictions above shoeB.size() - 10.
    for (const auto& record : current["strategies"])
        expectRecord(record, record["strategy"], talliesOf(second).at(record["strategy"]));

    auto all = get("/api/stats");
    EXPECT_EQ(all["shoes"], 2);
    EXPECT_EQ(all["hands"], shoeA.size() + shoeB.size());
    // The 10 hands without a scored prediction come off once for each shoe, as the second one
    // starts its turns afresh.
    EXPECT_EQ(all["strategies"][0]["predictions"], shoeA.size() - 10 + shoeB.size() - 10);
    EXPECT_EQ(all["alwaysBanker"]["predictions"], all["overall"]["predictions"]);
    EXPECT_EQ(get("/api/export?format=json").size(), 2u);
}

// With nothing scored a rate is null, not 0, which would read as a strategy that never hits; the
// counts are plain zeros.
TEST_F(ArchiveRoutes, AnEmptyArchiveAnswersNullRates) {
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["verdictMeaning"], orvane::stats::verdictMeaning(orvane::stats::allTablesErrorRate()));
    EXPECT_EQ(stats["fairness"]["state"], "tooFew");
    EXPECT_EQ(stats["fairness"]["line"], "공정성 검사: 아직 게임이 적어 판단하지 않습니다");
    ASSERT_EQ(stats["fairness"]["tests"].size(), 3u);
    for (const auto& [i, name] : {std::pair{0, "shares"}, std::pair{1, "runs"}, std::pair{2, "longestStreak"}}) {
        EXPECT_EQ(stats["fairness"]["tests"][i]["test"], name);
        EXPECT_EQ(stats["fairness"]["tests"][i]["state"], "tooFew");
    }
    stats.erase("verdictMeaning");
    stats.erase("fairness");
    // nlohmann::json keeps object keys in alphabetical order, so dump() gives one fixed text and
    // these literals must list their keys in that order.
    auto empty = [](const std::string& name) {
        return R"({"high":null,"hitRate":null,"hits":0,"low":null,"predictions":0,"strategy":")" + name +
               R"(","versusBanker":{"difference":null,"high":null,"low":null,"verdict":"tooFew"}})";
    };
    EXPECT_EQ(stats.dump(), R"({"alwaysBanker":)" + empty("항상 뱅커") +
                                R"(,"archive":{"lastError":"","pendingTurns":0,"state":"ok"},"banker":0,"hands":0,)"
                                R"("overall":)" + empty("최종 추천") + R"(,"player":0,"shoes":0,"strategies":[)" +
                                empty("3차 다항 회귀") + "," + empty("로지스틱 회귀") + "," + empty("푸리에 급수") + "," +
                                empty("마르코프 모델") + "," + empty("스플라인 보간") + "," + empty("가우시안 프로세스") +
                                "]}");
    auto raw = httpRequest(server->port(), "GET", "/api/export", {{"X-API-Key", key}});
    EXPECT_EQ(raw.body, "shoe,started,source,turn,strategy,player_probability,predicted,actual,correct\r\n");
}

TEST_F(ArchiveRoutes, RefusalsAreClear) {
    struct Case {
        const char* method;
        std::string target;
        std::string sentKey;
        int status;
        const char* body;
    };
    // The key with one character added must fail like a missing one. The cases with a wrong method
    // or query send the right key, so that the key is not what they are refused for.
    const Case cases[] = {
        {"GET", "/api/stats", "", 401, "Unauthorized\n"},
        {"GET", "/api/export", key + "x", 401, "Unauthorized\n"},
        {"POST", "/api/stats", key, 405, "Method not allowed\n"},
        {"GET", "/api/stats?shoe=all", key, 400, "shoe must be \"current\"\n"},
        {"GET", "/api/export?format=xml", key, 400, "format must be \"csv\" or \"json\"\n"},
        // The export is always the whole archive: a table asked for would be silently ignored.
        {"GET", "/api/export?table=http%3A%2F%2Ft%2Ftable%2F1", key, 400,
         "the export holds every table; table is not accepted here\n"},
    };
    for (const auto& c : cases) {
        auto reply = httpRequest(server->port(), c.method, c.target, {{"X-API-Key", c.sentKey}});
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/plain; charset=utf-8");
    }
    const auto lines = logs.lines();
    // Compared only up to the colon after the address, as the client's port that follows changes
    // from run to run.
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.starts_with("[AUTH] Stats API 키 검증 실패 - Method: GET, Path: /api/stats, IP: 127.0.0.1:");
    }));
    // The second case sent the key with an x behind it, so a log line quoting the refused value
    // would contain the key and be found here.
    for (const auto& l : lines)
        EXPECT_EQ(l.find(key), std::string::npos) << "key leaked into the log";

    // With the archive closed an export is refused, while the statistics still answer, with zero
    // counts and the state "off".
    archive::closeArchive();
    auto off = httpRequest(server->port(), "GET", "/api/export", {{"X-API-Key", key}});
    EXPECT_EQ(off.status, 503);
    EXPECT_EQ(off.body, "The archive is off\n");
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 0);
    EXPECT_EQ(stats["archive"].dump(), R"({"lastError":"","pendingTurns":0,"state":"off"})");
}

// Clearing while the service reads: every shoe and prediction goes, nothing of them comes back with a
// later write, and the shoe being read goes on in the archive as a new shoe whose turns count from the
// clear on.
TEST_F(ArchiveRoutes, ClearingDeletesEveryShoeAndTheShoeBeingReadGoesOnAsANewOne) {
    readAndPredict(shoeA);
    // Twelve hands are enough for turns 11 and 12 to be scored, so the clear has predictions of
    // the unfinished shoe to delete.
    const std::string beforeClear = shoeB.substr(0, 12);
    readAndPredict(beforeClear);
    ASSERT_EQ(get("/api/stats")["shoes"], 2);

    auto reply = httpRequest(server->port(), "POST", "/api/archive/clear", {{"X-API-Key", key}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"cleared":true})");
    auto stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 0);
    EXPECT_EQ(stats["hands"], 0);
    EXPECT_EQ(stats["alwaysBanker"]["predictions"], 0);
    EXPECT_EQ(get("/api/export?format=json").size(), 0u);
    EXPECT_TRUE(std::ranges::any_of(logs.lines(), [&](const std::string& l) {
        return l == "[ARCHIVE] The archive was cleared: " + file.string();
    }));

    for (std::size_t n = beforeClear.size() + 1; n <= shoeB.size(); ++n)
        readAndPredict(shoeB.substr(0, n));
    auto exported = get("/api/export?format=json");
    ASSERT_EQ(exported.size(), 1u);
    // The new shoe carries the whole road, its 12 hands from before the clear included; only the
    // predictions start after them.
    EXPECT_EQ(exported[0]["outcomes"], shoeB);
    // An empty list would let the loop below pass without checking a single turn.
    ASSERT_FALSE(exported[0]["predictions"].empty());
    for (const auto& p : exported[0]["predictions"])
        EXPECT_GT(p["turn"].get<std::int64_t>(), static_cast<std::int64_t>(beforeClear.size())) << p.dump();
    stats = get("/api/stats");
    EXPECT_EQ(stats["shoes"], 1);
    EXPECT_EQ(stats["hands"], shoeB.size());

    // Survives a restart as it is.
    restart();
    // The whole export must be equal, shoe number and start time included, so the restart neither
    // opens another shoe nor brings deleted rows back.
    EXPECT_EQ(get("/api/export?format=json"), exported);
}

TEST_F(ArchiveRoutes, ClearingIsRefusedWithoutTheKeyOrByAnotherMethodAndKeepsEverything) {
    readAndPredict(shoeA);
    struct Case {
        const char* method;
        std::string sentKey;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"POST", "", 401, "Unauthorized\n"},
        {"POST", key + "x", 401, "Unauthorized\n"},
        {"GET", key, 405, "Method not allowed\n"},
        {"DELETE", key, 405, "Method not allowed\n"},
    };
    for (const auto& c : cases) {
        auto reply = httpRequest(server->port(), c.method, "/api/archive/clear", {{"X-API-Key", c.sentKey}});
        EXPECT_EQ(reply.status, c.status) << c.method;
        EXPECT_EQ(reply.body, c.body) << c.method;
    }
    // Asked after the four refusals, so a request that cleared first and refused afterwards would
    // show here.
    EXPECT_EQ(get("/api/stats")["hands"], shoeA.size());

    archive::closeArchive();
    auto off = httpRequest(server->port(), "POST", "/api/archive/clear", {{"X-API-Key", key}});
    EXPECT_EQ(off.status, 503);
    EXPECT_EQ(off.body, "The archive is off\n");
}

// A clear that comes while hands are read and scored leaves the file whole: every kept prediction
// row is counted in its strategy's tally and no more, and each shoe is a part of the road dealt.
TEST_F(ArchiveRoutes, AClearAmongReadingsLeavesTheFileConsistent) {
    std::atomic<std::size_t> read{0};
    std::thread dealing([&] {
        for (std::size_t n = 1; n <= shoeA.size(); ++n) {
            road::updateSvgData(makeRoad(shoeA.substr(0, n)));
            (void)httpRequest(server->port(), "GET", "/api/predict", {{"X-API-Key", key}});
            // Set only after the prediction request has come back, so at read == 20 twenty hands
            // have been stored and asked about before the clear is sent.
            read = n;
        }
    });
    while (read < 20) std::this_thread::yield();
    auto reply = httpRequest(server->port(), "POST", "/api/archive/clear", {{"X-API-Key", key}});
    // Joined before the first ASSERT: a failed one leaves the function, and destroying a thread
    // that is still joinable ends the whole process.
    dealing.join();
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(archive::flushArchive());

    std::map<std::string, std::int64_t> rows;
    for (const auto& shoe : get("/api/export?format=json")) {
        // The clear may fall at different hands from run to run, so the exact outcomes are not
        // known; they must still begin as shoeA does, with no hand missing or doubled.
        EXPECT_TRUE(shoeA.starts_with(shoe["outcomes"].get<std::string>())) << shoe["outcomes"];
        for (const auto& p : shoe["predictions"]) ++rows[p["strategy"].get<std::string>()];
    }
    EXPECT_FALSE(rows.empty()) << "nothing was kept after the clear";
    const auto stats = get("/api/stats");
    // operator[] gives 0 for a strategy without rows, so a tally that has no rows behind it fails
    // here too.
    for (const auto& record : stats["strategies"])
        EXPECT_EQ(record["predictions"], rows[record["strategy"].get<std::string>()]) << record["strategy"];
    EXPECT_EQ(stats["overall"]["predictions"], rows["최종 추천"]);
}
