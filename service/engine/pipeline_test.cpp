#include "engine.hpp"
#include "pipeline.hpp"

#include "base/config.hpp"
#include "base/json_read.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

namespace orvane::engine {
namespace {

constexpr const char* apiKey = "k3y-for-tests";
constexpr const char* peer = "127.0.0.1:50123";

// A road in Big-road order: 'P' and 'B' are hands, 'x' a circle that is not an outcome.
road::Road makeRoad(std::string_view letters, std::string_view elementTag = "") {
    road::Road road;
    int column = -1, row = 0;
    char previous = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char c = letters[i];
        if (c != previous) ++column, row = 0;
        else ++row;
        previous = c;
        road::SVGData r;
        r.DataX = std::to_string(column);
        r.DataY = std::to_string(row);
        r.Text = c == 'P' ? "P" : "B";
        r.Type = c == 'P' ? "Player" : c == 'B' ? "banker" : "";
        r.Selector = "#road > svg > g:nth-child(" + std::to_string(i + 1) + ")";
        r.Element = "<circle class=\"" + r.Type + "\"" + std::string(elementTag) + ">";
        road.push_back(r);
    }
    return road;
}

std::string repeat(std::string_view s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += s;
    return out;
}

http::Request request(std::string method = "GET", std::optional<std::string> key = apiKey) {
    http::Request r;
    r.method = std::move(method);
    r.target = "/api/predict?x=1";
    r.path = "/api/predict";
    if (key) r.headers.set("X-API-Key", *key);
    r.remoteAddr = peer;
    return r;
}

http::MemoryResponseWriter call(const http::Request& r = request()) {
    http::MemoryResponseWriter w;
    predictHandler(w, r);
    return w;
}

nlohmann::json answerOf(const http::MemoryResponseWriter& w) {
    EXPECT_EQ(w.statusCode, 200);
    EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(w.body.empty());
    EXPECT_EQ(w.body.back(), '\n');
    auto parsed = json::parseWhole(w.body);
    EXPECT_TRUE(parsed) << w.body;
    return parsed ? *parsed : nlohmann::json{};
}

std::vector<std::int64_t> turnsOf(const nlohmann::json& answer) {
    std::vector<std::int64_t> turns;
    for (const auto& h : answer["history"])
        if (turns.empty() || turns.back() != h["turn"].get<std::int64_t>()) turns.push_back(h["turn"]);
    return turns;
}

std::size_t countPrefix(const log::Capture& capture, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& l : capture.lines())
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

class Pipeline : public testing::Test {
protected:
    void SetUp() override {
        setConfig(ServiceConfig{apiKey, "signing", "", ""});
        road::resetForTests();
        resetForTests();
        installSessionReset();
    }
    void TearDown() override {
        road::resetForTests();
        resetForTests();
    }
    // Stores a road as the reader would, without its log lines.
    void setRoad(const road::Road& road) {
        log::Capture quiet;
        road::updateSvgData(road);
    }
};

TEST_F(Pipeline, MethodIsCheckedBeforeTheKey) {
    struct Case {
        const char* method;
        std::optional<std::string> key;
        int status;
        const char* body;
        const char* line;
    };
    const Case cases[] = {
        {"POST", "wrong", 405, "Method not allowed\n", "[PREDICT] Invalid method: POST"},
        {"get", apiKey, 405, "Method not allowed\n", "[PREDICT] Invalid method: get"},
        {"GET", "wrong", 401, "Unauthorized\n",
         "[AUTH] Predict API 키 검증 실패 - Method: GET, Path: /api/predict, IP: 127.0.0.1:50123"},
        {"GET", std::nullopt, 401, "Unauthorized\n",
         "[AUTH] Predict API 키 검증 실패 - Method: GET, Path: /api/predict, IP: 127.0.0.1:50123"},
        {"GET", std::string(apiKey) + " ", 401, "Unauthorized\n",
         "[AUTH] Predict API 키 검증 실패 - Method: GET, Path: /api/predict, IP: 127.0.0.1:50123"},
    };
    setRoad(makeRoad(repeat("PB", 8)));
    for (const auto& c : cases) {
        log::Capture capture;
        auto w = call(request(c.method, c.key));
        EXPECT_EQ(w.statusCode, c.status) << c.method;
        EXPECT_EQ(w.body, c.body);
        EXPECT_EQ(w.headers.value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(w.headers.value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
    // Nothing was computed or cached by the refused requests.
    log::Capture capture;
    EXPECT_EQ(call().statusCode, 200);
    EXPECT_EQ(countPrefix(capture, "[NEW_GAME] New game detected! Total: 0 → 16"), 1u);
}

TEST_F(Pipeline, RoadWithoutOutcomesGetsTheEmptyAnswerAndNothingIsStored) {
    for (const auto& road : {road::Road{}, makeRoad("xx")}) {
        setRoad(road);
        for (int i = 0; i < 2; ++i) {
            log::Capture capture;
            auto w = call();
            EXPECT_EQ(w.statusCode, 200);
            EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
            EXPECT_EQ(w.body, "{\"nextPredictions\":[],\"history\":[]}\n");
            auto lines = capture.lines();
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[0].rfind("[PREDICT] Data changed (old hash: empty, new hash: ", 0), 0u) << lines[0];
            EXPECT_EQ(lines[lines.size() - 2], "[PREDICT] Empty svgDataList, returning empty response");
            EXPECT_EQ(lines.back(), "[RESPONSE] Sending empty response to client 127.0.0.1:50123");
        }
    }
}

TEST_F(Pipeline, FewerThanTenOutcomesAreRefusedEveryTimeWithTheWholeLog) {
    setRoad(makeRoad("PPBxP"));
    for (int i = 0; i < 2; ++i) {
        log::Capture capture;
        auto w = call();
        EXPECT_EQ(w.statusCode, 400);
        EXPECT_EQ(w.body, "Insufficient data for prediction\n");
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 14u);
        EXPECT_EQ(lines[0].rfind("[PREDICT] Data changed (old hash: empty, new hash: ", 0), 0u) << lines[0];
        const std::vector<std::string> rest(lines.begin() + 1, lines.end());
        EXPECT_EQ(rest, (std::vector<std::string>{
                            "[NEW_GAME] New game detected! Total: 0 → 4",
                            "[NEW_GAME] Recent 10 games: P-P-B-P",
                            "[NEW_GAME] Latest game: Player (Type: Player, X:3, Y:0)",
                            "[NEW_GAME] HTML Selector: #road > svg > g:nth-child(5)",
                            "[NEW_GAME] Element Details: <circle class=\"Player\">",
                            "[NEW_GAME] All games coordinates:",
                            "  [ 1] P at (Col X:0, Row Y:0)",
                            "  [ 2] P at (Col X:0, Row Y:1)",
                            "  [ 3] B at (Col X:1, Row Y:0)",
                            "  [ 4] ? at (Col X:2, Row Y:0)",
                            "  [ 5] P at (Col X:3, Row Y:0) ← LATEST",
                            "[PREDICT] Insufficient data: 4 data points",
                            "[RESPONSE] Sending 'Insufficient data' error to client 127.0.0.1:50123",
                        }));
    }
}

TEST_F(Pipeline, TenOutcomesGiveSixPredictionsAndNoHistory) {
    setRoad(makeRoad("PBPPBPBBPB"));
    log::Capture capture;
    auto w = call();
    auto answer = answerOf(w);
    ASSERT_EQ(answer["nextPredictions"].size(), 6u);
    EXPECT_NE(w.body.find("\"history\":[]}"), std::string::npos) << w.body;
    EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 0u);
    EXPECT_TRUE(capture.contains("[NEW_GAME] Completed 6 predictions, 0 total history entries"));
    EXPECT_TRUE(capture.contains("[RESPONSE] Sending prediction with 6 next predictions and 0 history entries to "
                                 "client 127.0.0.1:50123"));
    for (const auto& p : answer["nextPredictions"]) {
        const double player = p["probabilities"]["Player"], banker = p["probabilities"]["Banker"];
        EXPECT_GE(player, 0);
        EXPECT_LE(player, 1);
        EXPECT_EQ(banker, 1 - player);
    }
}

TEST_F(Pipeline, LogOfAComputationWithNewOutcomes) {
    setRoad(makeRoad("PBPPBPBBPBPx"));
    log::Capture capture;
    answerOf(call());
    std::vector<std::string> lines;
    for (const auto& l : capture.lines())
        if (l.rfind("[SPECIAL_RULE]", 0) != 0) lines.push_back(l); // depends on the logistic's random start
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[PREDICT\] Data changed \(old hash: empty, new hash: [0-9a-f]{8}\.\.\.\))")))
        << lines[0];
    const std::vector<std::string> block(lines.begin() + 1, lines.begin() + 19);
    EXPECT_EQ(block, (std::vector<std::string>{
                         "[NEW_GAME] New game detected! Total: 0 → 11",
                         "[NEW_GAME] Recent 10 games: P-P-B-P-B-B-P-B-P",
                         "[NEW_GAME] Latest game: Unknown (Type: , X:9, Y:0)",
                         "[NEW_GAME] HTML Selector: #road > svg > g:nth-child(12)",
                         "[NEW_GAME] Element Details: <circle class=\"\">",
                         "[NEW_GAME] Last 10 games coordinates (column-first order):",
                         "  [ 1] P at (Col X:2, Row Y:0)",
                         "  [ 2] P at (Col X:2, Row Y:1)",
                         "  [ 3] B at (Col X:3, Row Y:0)",
                         "  [ 4] P at (Col X:4, Row Y:0)",
                         "  [ 5] B at (Col X:5, Row Y:0)",
                         "  [ 6] B at (Col X:5, Row Y:1)",
                         "  [ 7] P at (Col X:6, Row Y:0)",
                         "  [ 8] B at (Col X:7, Row Y:0)",
                         "  [ 9] P at (Col X:8, Row Y:0)",
                         "  [10] ? at (Col X:9, Row Y:0) ← LATEST (rightmost column, bottom row)",
                         "[NEW_GAME] Starting prediction strategies for new game...",
                         "[NEW_GAME] Total games analyzed: 11 | Recent pattern: B-P-B-P",
                     }));
    const char* names[] = {"3차 다항 회귀", "로지스틱 회귀", "푸리에 급수", "마르코프 모델", "스플라인 보간", "가우시안 프로세스"};
    for (int i = 0; i < 6; ++i) {
        std::regex line("\\[NEW_GAME\\] Next game - " + std::string(names[i]) +
                        R"(: Player \d{1,3}\.\d\d%, Banker \d{1,3}\.\d\d%)");
        EXPECT_TRUE(std::regex_match(lines[19 + static_cast<std::size_t>(i)], line)) << lines[19 + static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(lines[22], "[NEW_GAME] Next game - 마르코프 모델: Player 54.55%, Banker 45.45%");
    EXPECT_EQ(lines[25], "[HISTORY_GEN] New data detected. Calculating history from data index 10 to 10.");
    EXPECT_TRUE(std::regex_match(lines[26], std::regex(R"(\[NEW_GAME\] Completed 6 predictions, [56] total history entries)")))
        << lines[26];
    EXPECT_TRUE(std::regex_match(
        lines[27], std::regex(R"(\[RESPONSE\] Sending prediction with 6 next predictions and [56] history entries to client 127\.0\.0\.1:50123)")))
        << lines[27];
}

TEST_F(Pipeline, LongShoeIsBackfilledInOnePass) {
    const std::string letters = "PBBPBPPPBBPBPBBPPBPBBBPPBPBPPBBPBPPPBBPB";
    ASSERT_EQ(letters.size(), 40u);
    setRoad(makeRoad(letters));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_EQ(capture.count("[HISTORY_GEN] New data detected. Calculating history from data index 10 to 39."), 1u);
    EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 1u);
    EXPECT_TRUE(capture.contains("[NEW_GAME] Last 20 games pattern: B-B-P-P-B-P-B-P-P-B-B-P-B-P-P-P-B-B-P-B"));
    std::vector<std::int64_t> expected;
    for (std::int64_t t = 40; t >= 11; --t) expected.push_back(t);
    EXPECT_EQ(turnsOf(answer), expected);
    for (const auto& h : answer["history"]) {
        const auto turn = h["turn"].get<std::size_t>();
        const std::string actual = letters[turn - 1] == 'P' ? "Player" : "Banker";
        EXPECT_EQ(h["actualOutcome"], actual);
        const double player = h["probabilities"]["Player"];
        EXPECT_EQ(h["isCorrect"].get<bool>(), actual == (player < 0.5 ? "Banker" : "Player"));
    }
    // Within a turn the strategies come last-first.
    EXPECT_EQ(answer["history"][0]["strategy"], "가우시안 프로세스");
    EXPECT_EQ(answer["history"][1]["strategy"], "스플라인 보간");
}

TEST_F(Pipeline, HistoryRecordsHoldTheStrategiesOnThePrecedingOutcomes) {
    // Turn 16 is scored from the first 15 outcomes, whatever follows them.
    const std::string letters = "PPBPBBPBPPPBPBBPBBPP";
    setRoad(makeRoad(letters));
    auto answer = answerOf(call());
    std::vector<double> first15;
    for (std::size_t i = 0; i < 15; ++i) first15.push_back(letters[i] == 'P' ? 1.0 : 0.0);
    std::size_t checked = 0;
    for (const auto& h : answer["history"]) {
        if (h["turn"] != 16) continue;
        for (const auto& s : strategies) {
            if (s.displayName != h["strategy"].get<std::string>() || s.key == "Logistic") continue;
            const double want = *s.recipe(15, first15), player = h["probabilities"]["Player"];
            // The contrarian rule may have turned the spline and Gaussian-process records around.
            const bool flippable = s.key == "Spline" || s.key == "GaussianProcess";
            if (flippable && std::abs(player - want) > 1e-9) EXPECT_NEAR(player, 1 - want, 1e-9) << s.key;
            else EXPECT_NEAR(player, want, 1e-9) << s.key;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5u);
}

TEST_F(Pipeline, FallingCountRecomputesWithoutScoringUntilItPassesItsHighMark) {
    const std::string letters = "PBBPBPPPBBPBPBBPPBPBBBPPBPBPPBBPB";
    setRoad(makeRoad(letters.substr(0, 30)));
    auto first = answerOf(call());
    const auto historyAt30 = first["history"];
    ASSERT_EQ(turnsOf(first).front(), 30);

    for (std::size_t count : {28u, 29u, 30u}) {
        setRoad(makeRoad(letters.substr(0, count)));
        log::Capture capture;
        auto answer = answerOf(call());
        EXPECT_EQ(countPrefix(capture, "[PREDICT] Data changed"), 1u) << count;
        EXPECT_EQ(countPrefix(capture, "[NEW_GAME]"), 0u) << count;
        EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 0u) << count;
        EXPECT_EQ(answer["history"], historyAt30) << count;
        EXPECT_EQ(answer["nextPredictions"].size(), 6u);
    }
    setRoad(makeRoad(letters.substr(0, 31)));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_TRUE(capture.contains("[NEW_GAME] New game detected! Total: 30 → 31"));
    EXPECT_TRUE(capture.contains("[HISTORY_GEN] New data detected. Calculating history from data index 30 to 30."));
    auto turns = turnsOf(answer);
    ASSERT_EQ(turns.size(), 21u);
    EXPECT_EQ(turns[0], 31);
    EXPECT_EQ(turns[1], 30);
}

TEST_F(Pipeline, AnswerKeepsTheNewestThousandRecordsCuttingInsideATurn) {
    // Mostly Player, so that every turn has all six records (no Gaussian-process value of 0).
    const std::string letters = repeat("PPPB", 45);
    setRoad(makeRoad(letters));
    log::Capture capture;
    auto answer = answerOf(call());
    ASSERT_TRUE(capture.contains("[NEW_GAME] Completed 6 predictions, 1020 total history entries"));
    EXPECT_TRUE(capture.contains(
        "[RESPONSE] Sending prediction with 6 next predictions and 1000 history entries to client 127.0.0.1:50123"));
    const auto& history = answer["history"];
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_EQ(history[0]["turn"], 180);
    EXPECT_EQ(history[995]["turn"], 15);
    const char* cut[] = {"가우시안 프로세스", "스플라인 보간", "마르코프 모델", "푸리에 급수"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(history[996 + i]["turn"], 14);
        EXPECT_EQ(history[996 + i]["strategy"], cut[i]);
    }
}

TEST_F(Pipeline, GaussianProcessValueOfZeroIsLeftOutOfTheTurn) {
    // All Banker: the Gaussian-process mean is exactly 0.
    setRoad(makeRoad(repeat("B", 12)));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_EQ(countPrefix(capture, "[SPECIAL_RULE] History turn"), 0u);
    EXPECT_EQ(answer["history"].size(), 10u);
    for (const auto& h : answer["history"]) {
        EXPECT_NE(h["strategy"], "가우시안 프로세스");
        EXPECT_EQ(h["actualOutcome"], "Banker");
    }
    // The next-hand list still carries it: only a failed fit leaves it out there.
    EXPECT_EQ(answer["nextPredictions"].size(), 6u);

    setRoad(makeRoad(repeat("B", 12) + "P"));
    auto next = answerOf(call());
    EXPECT_EQ(turnsOf(next), (std::vector<std::int64_t>{13, 12, 11}));
    EXPECT_EQ(next["history"].size(), 15u);
}

TEST_F(Pipeline, ContrarianRuleTurnsUnanimousNextPredictionsAndHistoryTurns) {
    setRoad(makeRoad(repeat("P", 40)));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_EQ(capture.count("[SPECIAL_RULE] All strategies agree on next prediction. Applying contrarian rule."), 1u);
    // The log shows the values before the rule, the answer after it.
    EXPECT_TRUE(capture.contains("[NEW_GAME] Next game - 스플라인 보간: Player 100.00%, Banker 0.00%"));
    const auto& next = answer["nextPredictions"];
    ASSERT_EQ(next.size(), 6u);
    EXPECT_EQ(next[4]["strategy"], "스플라인 보간");
    EXPECT_LT(next[4]["probabilities"]["Player"].get<double>(), 1e-9);
    EXPECT_EQ(next[5]["strategy"], "가우시안 프로세스");
    EXPECT_LT(next[5]["probabilities"]["Player"].get<double>(), 0.5);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(next[i]["probabilities"]["Player"].get<double>(), 0.5) << i;

    // A turn is turned around exactly when its logistic record agreed with the other five.
    std::map<std::int64_t, std::map<std::string, nlohmann::json>> turns;
    for (const auto& h : answer["history"]) turns[h["turn"]][h["strategy"]] = h;
    std::size_t flippedTurns = 0;
    for (const auto& [turn, records] : turns) {
        ASSERT_EQ(records.size(), 6u) << turn;
        const bool unanimous = records.at("로지스틱 회귀")["probabilities"]["Player"].get<double>() >= 0.5;
        for (const char* name : {"스플라인 보간", "가우시안 프로세스"}) {
            const auto& h = records.at(name);
            EXPECT_EQ(h["probabilities"]["Player"].get<double>() < 0.5, unanimous) << turn << name;
            EXPECT_EQ(h["isCorrect"].get<bool>(), !unanimous) << turn << name;
        }
        if (unanimous) {
            ++flippedTurns;
            EXPECT_TRUE(capture.contains("[SPECIAL_RULE] History turn " + std::to_string(turn) +
                                         ": All strategies agreed. Applying contrarian rule."));
        }
    }
    EXPECT_EQ(countPrefix(capture, "[SPECIAL_RULE] History turn"), 3 * flippedTurns);
    // By turn 40 the logistic has seen 34 rows of identical targets fifty times: it agrees.
    EXPECT_LT(turns.at(40).at("스플라인 보간")["probabilities"]["Player"].get<double>(), 0.5);
}

TEST_F(Pipeline, SameRoadIsAnsweredFromTheCacheSilently) {
    setRoad(makeRoad("PBPPBPBBPBPPB"));
    auto first = call();
    ASSERT_EQ(first.statusCode, 200);
    log::Capture capture;
    auto second = call();
    EXPECT_EQ(second.statusCode, 200);
    EXPECT_EQ(second.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(second.body, first.body);
    EXPECT_TRUE(capture.lines().empty());

    // An equal road stored again keeps the fingerprint.
    setRoad(makeRoad("PBPPBPBBPBPPB"));
    EXPECT_EQ(call().body, first.body);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(Pipeline, ChangeWithoutNewOutcomesRecomputesWithoutScoring) {
    const std::string letters = "PBPPBPBBPBPPB";
    setRoad(makeRoad(letters));
    const auto history = answerOf(call())["history"];
    for (const auto& road : {makeRoad(letters, " data-seen=\"1\""), makeRoad(letters + "x")}) {
        setRoad(road);
        log::Capture capture;
        auto answer = answerOf(call());
        EXPECT_EQ(countPrefix(capture, "[PREDICT] Data changed"), 1u);
        EXPECT_EQ(countPrefix(capture, "[NEW_GAME]"), 0u);
        EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 0u);
        EXPECT_EQ(answer["history"], history);
    }
}

TEST_F(Pipeline, NewShoeClearsHistoryAndCache) {
    setRoad(makeRoad(repeat("PB", 10)));
    EXPECT_EQ(turnsOf(answerOf(call())).size(), 10u);
    // The new shoe's first cell is nowhere in the old road.
    auto shoe = makeRoad(repeat("BP", 6));
    for (auto& r : shoe) r.DataY = "9" + r.DataY;
    setRoad(shoe);
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_EQ(countPrefix(capture, "[PREDICT] Data changed (old hash: empty, "), 1u);
    EXPECT_TRUE(capture.contains("[NEW_GAME] New game detected! Total: 0 → 12"));
    EXPECT_TRUE(capture.contains("[HISTORY_GEN] New data detected. Calculating history from data index 10 to 11."));
    EXPECT_EQ(turnsOf(answer), (std::vector<std::int64_t>{12, 11}));
}

// Writes fail like a connection the client has closed.
class BrokenWriter : public http::MemoryResponseWriter {
public:
    Result<std::size_t> write(std::string_view) override { return fail("broken pipe"); }
};

TEST_F(Pipeline, FailedWriteIsLoggedAndTheAnswerStaysCached) {
    setRoad(makeRoad("PBPPBPBBPBPPB"));
    log::Capture capture;
    BrokenWriter broken;
    predictHandler(broken, request());
    EXPECT_EQ(broken.statusCode, 200);
    EXPECT_TRUE(capture.contains("[RESPONSE] Failed to send response to client 127.0.0.1:50123: broken pipe"));
    capture.clear();
    EXPECT_EQ(call().statusCode, 200);
    EXPECT_TRUE(capture.lines().empty());
}

// Records whether another thread could take the road lock while the body was being written.
class LockProbeWriter : public http::MemoryResponseWriter {
public:
    Result<std::size_t> write(std::string_view bytes) override {
        std::thread probe([this] {
            lockWasFree = road::mu.try_lock();
            if (lockWasFree) road::mu.unlock();
        });
        probe.join();
        return MemoryResponseWriter::write(bytes);
    }
    bool lockWasFree = false;
};

TEST_F(Pipeline, RoadLockIsHeldThroughAComputedAnswerAndReleasedForACachedOne) {
    setRoad(makeRoad("PBPPBPBBPBPPB"));
    LockProbeWriter computed;
    predictHandler(computed, request());
    EXPECT_FALSE(computed.lockWasFree);
    LockProbeWriter cached;
    predictHandler(cached, request());
    EXPECT_TRUE(cached.lockWasFree);
    EXPECT_EQ(cached.body, computed.body);

    LockProbeWriter refused;
    predictHandler(refused, request("GET", "wrong"));
    EXPECT_TRUE(refused.lockWasFree);
}

TEST_F(Pipeline, AnswerBytesForAFixedRoad) {
    // Twelve Banker hands: every model but the logistic gives exactly 0, so the bytes do not hang
    // on rounding. The logistic sees only zero features and ends below 0.5, so all six agree and
    // the spline and Gaussian-process entries are turned; in the two scored turns the
    // Gaussian-process value 0 is left out.
    setRoad(makeRoad(repeat("B", 12)));
    auto w = call();
    ASSERT_EQ(w.statusCode, 200);
    // The logistic strategy starts from random weights: its numbers (and the score of its history
    // records) are checked for shape and then masked.
    const std::regex logistic(
        R"re("strategy":"로지스틱 회귀","probabilities":\{"Banker":([0-9.e-]+),"Player":([0-9.e-]+)\})re"
        R"re((,"actualOutcome":"(Player|Banker)","isCorrect":(true|false))?)re");
    std::string masked;
    std::size_t last = 0, found = 0;
    for (std::sregex_iterator it(w.body.begin(), w.body.end(), logistic), end; it != end; ++it, ++found) {
        const auto& m = *it;
        const double banker = std::stod(m[1]), player = std::stod(m[2]);
        EXPECT_GT(player, 0);
        EXPECT_LT(player, 1);
        EXPECT_EQ(banker, 1 - player);
        masked += w.body.substr(last, static_cast<std::size_t>(m.position()) - last);
        masked += R"("strategy":"로지스틱 회귀","probabilities":*)";
        if (m[3].matched) masked += R"(,"actualOutcome":")" + m[4].str() + R"(","isCorrect":*)";
        last = static_cast<std::size_t>(m.position() + m.length());
    }
    masked += w.body.substr(last);
    EXPECT_EQ(found, 3u);
    const std::string next =
        R"({"nextPredictions":[{"strategy":"3차 다항 회귀","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"로지스틱 회귀","probabilities":*},)"
        R"({"strategy":"푸리에 급수","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"마르코프 모델","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"스플라인 보간","probabilities":{"Banker":0,"Player":1}},)"
        R"({"strategy":"가우시안 프로세스","probabilities":{"Banker":0,"Player":1}}],)";
    auto turn = [](int t) {
        const std::string head = R"({"turn":)" + std::to_string(t) + R"(,"strategy":")";
        const std::string right = R"(","probabilities":{"Banker":1,"Player":0},"actualOutcome":"Banker","isCorrect":true})";
        return head + "스플라인 보간" + right + "," + head + "마르코프 모델" + right + "," + head + "푸리에 급수" + right +
               "," + head + R"(로지스틱 회귀","probabilities":*,"actualOutcome":"Banker","isCorrect":*},)" + head +
               "3차 다항 회귀" + right;
    };
    EXPECT_EQ(masked, next + R"("history":[)" + turn(12) + "," + turn(11) + "]}\n");
}

} // namespace
} // namespace orvane::engine
