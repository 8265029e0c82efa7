/*
 * Sends requests to predictHandler through an in-memory writer and checks status, headers, body
 * and log lines against roads spelled out as letters. A typical test stores a road with setRoad,
 * opens a log capture, sends a request with call and parses the body with answerOf. The cached
 * answer, the outcome count and the history live on between calls, so the order of steps within a
 * test matters, while the fixture clears them between tests. setRoad opens a capture of its own
 * and captures do not nest, so it has to run before the test's capture is opened.
 */
#include "pipeline_test_support.hpp"
#include "strategies.hpp"

#include <thread>

namespace orvane::engine {
namespace {

using namespace testing_support;

// Each refusal logs exactly one line. The road is long enough to be predicted, so a request that
// slipped past the checks would show up as a computation.
TEST_F(Pipeline, MethodIsCheckedBeforeTheKey) {
    struct Case {
        const char* method;
        // No value means that the request carries no X-API-Key header at all, which differs from
        // sending a wrong one.
        std::optional<std::string> key;
        int status;
        const char* body;
        const char* line;
    };
    // The first row has both faults and must get 405, which fixes the order of the checks. The
    // second shows that the method is compared with its case, even with the right key, and the
    // last that a trailing space in the key is not trimmed. The logged path leaves out the query
    // that the request's target carries.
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
    // The sixteen outcomes are still new here. Had a refused request run the pipeline, the count
    // would already stand at 16 and this line would not be logged.
    EXPECT_EQ(countPrefix(capture, "[NEW_GAME] New game detected! Total: 0 → 16"), 1u);
}

// A service set up without a key answers no one, not even a request that sends an empty key.
TEST_F(Pipeline, WithoutAConfiguredKeyNoRequestIsLetThrough) {
    // Replaces the fixture's configuration. SetUp installs the usual one again before the next
    // test, so nothing is restored here.
    setConfig(ServiceConfig{"", "signing", "", ""});
    setRoad(makeRoad(repeat("PB", 8)));
    for (const std::optional<std::string>& key : {std::optional<std::string>(""), std::optional<std::string>()}) {
        auto w = call(request("GET", key));
        EXPECT_EQ(w.statusCode, 401) << (key ? "an empty key" : "no key");
        EXPECT_EQ(w.body, "Unauthorized\n");
    }
}

// The empty answer is logged when the road becomes one without outcomes, not on every request while
// it stays so (the dashboard asks every second).
TEST_F(Pipeline, RoadWithoutOutcomesGetsTheEmptyAnswerLoggedOncePerChange) {
    // The second road has two circles but no outcome. It still differs from the empty road, so its
    // first request logs a change again, and the two requests after it stay silent.
    for (const auto& road : {road::Road{}, makeRoad("xx")}) {
        setRoad(road);
        for (int i = 0; i < 3; ++i) {
            log::Capture capture;
            auto w = call();
            EXPECT_EQ(w.statusCode, 200);
            EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
            EXPECT_EQ(w.body, "{\"nextPredictions\":[],\"history\":[]}\n");
            auto lines = capture.lines();
            if (i > 0) {
                EXPECT_EQ(lines, std::vector<std::string>{}) << i;
                continue;
            }
            // An assertion that stops the test, because the index lines.size() - 2 below would
            // wrap around on a shorter log.
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[0].rfind("[PREDICT] Data changed (old hash: ", 0), 0u) << lines[0];
            EXPECT_EQ(lines[lines.size() - 2], "[PREDICT] Empty svgDataList, returning empty response");
            EXPECT_EQ(lines.back(), "[RESPONSE] Sending empty response to client 127.0.0.1:50123");
        }
    }
}

TEST_F(Pipeline, HandsThatCarryTheirSideOnlyInTextArePredicted) {
    // As the pipelines that find cells by text, by colour or by the road's role name deliver them.
    for (std::string type : {"", "Big-road"}) {
        // Both rounds give the same eleven outcomes. Without the resets the second would find no
        // new ones and log no [NEW_GAME] lines.
        road::resetForTests();
        resetForTests();
        road::Road road = makeRoad("PBPPBPBBPBP");
        for (auto& r : road) {
            r.Text = r.Text == "P" ? "Player" : "뱅커";
            r.Type = type;
        }
        setRoad(road);
        log::Capture capture;
        auto answer = answerOf(call());
        EXPECT_EQ(answer["nextPredictions"].size(), 6u) << type;
        // The list runs from oldest to newest. The road has eleven hands, so its first P falls out
        // of the ten shown.
        EXPECT_TRUE(capture.contains("[NEW_GAME] Recent 10 games: B-P-P-B-P-B-B-P-B-P")) << type;
    }
}

// A refusal leaves neither a fingerprint nor an outcome count behind: the second round again logs
// "old hash: empty" and "Total: 0 → 4". The total counts the four hands, while the coordinates
// list all five circles, the one without an outcome as "?".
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

// Ten outcomes are the fewest that get an answer. A hand is scored only when ten outcomes come
// before it, so the history starts with the eleventh and is still empty here. It must be written
// as an empty array, not left out.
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
        // Compared exactly, so the JSON text has to carry each double without loss.
        EXPECT_EQ(banker, 1 - player);
    }
}

// The road has twelve circles and eleven outcomes. The 28 lines are the change line, 18 lines
// about the road, one for each of the six strategies, and three for history, completion and
// response.
TEST_F(Pipeline, LogOfAComputationWithNewOutcomes) {
    setRoad(makeRoad("PBPPBPBBPBPx"));
    log::Capture capture;
    answerOf(call());
    std::vector<std::string> lines;
    for (const auto& l : capture.lines())
        if (l.rfind("[SPECIAL_RULE]", 0) != 0) lines.push_back(l); // depends on the logistic's random start
    ASSERT_EQ(lines.size(), 28u);
    const std::string changed = "[PREDICT] Data changed (old hash: empty, new hash: ";
    // Twelve characters follow the prefix: eight hex digits of the fingerprint, then "...)".
    ASSERT_EQ(lines[0].size(), changed.size() + 12) << lines[0];
    EXPECT_EQ(lines[0].substr(0, changed.size()), changed);
    EXPECT_EQ(lines[0].find_first_not_of("0123456789abcdef", changed.size()), changed.size() + 8) << lines[0];
    EXPECT_EQ(lines[0].substr(changed.size() + 8), "...)");
    const std::vector<std::string> block(lines.begin() + 1, lines.begin() + 19);
    // The recent games come from the last ten circles with the non-outcome dropped, hence nine
    // letters. The latest game is the last circle even though it is no outcome, and the
    // coordinates start at the third circle, in column 2.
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
    // The lines show each strategy on all eleven outcomes, before the contrarian rule.
    const std::vector<double> outcomes{1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
    // Strategy lines begin at index 19, after the change line and the block of 18, in the order of
    // the strategies table. The logistic's numbers vary from run to run, so only its text is
    // checked.
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& line = lines[19 + i];
        if (strategies[i].key == "Logistic") {
            EXPECT_EQ(line.rfind("[NEW_GAME] Next game - 로지스틱 회귀: Player ", 0), 0u) << line;
            continue;
        }
        const double p = *strategies[i].recipe(11, outcomes);
        EXPECT_EQ(line, log::format("[NEW_GAME] Next game - %s: Player %.2f%%, Banker %.2f%%",
                                    {strategies[i].displayName, 100 * p, 100 * (1 - p)}));
    }
    // A fixed number beside the loop above, which takes its expectations from the recipes
    // themselves. Six of the eleven outcomes are Player, and 6 / 11 is 54.55 %.
    EXPECT_EQ(lines[22], "[NEW_GAME] Next game - 마르코프 모델: Player 54.55%, Banker 45.45%");
    // Index 10 is the eleventh outcome, the first with ten before it. One scored hand times six
    // strategies gives the six history entries below.
    EXPECT_EQ(lines[25], "[HISTORY_GEN] New data detected. Calculating history from data index 10 to 10.");
    EXPECT_EQ(lines[26], "[NEW_GAME] Completed 6 predictions, 6 total history entries");
    EXPECT_EQ(lines[27],
              "[RESPONSE] Sending prediction with 6 next predictions and 6 history entries to client 127.0.0.1:50123");
}

TEST_F(Pipeline, SameRoadIsAnsweredFromTheCacheSilently) {
    setRoad(makeRoad("PBPPBPBBPBPPB"));
    auto first = call();
    ASSERT_EQ(first.statusCode, 200);
    log::Capture capture;
    auto second = call();
    EXPECT_EQ(second.statusCode, 200);
    EXPECT_EQ(second.headers.value("Content-Type"), "application/json");
    // Equal bytes mean that nothing was trained again, since the logistic's random start would
    // change its numbers.
    EXPECT_EQ(second.body, first.body);
    EXPECT_TRUE(capture.lines().empty());

    // An equal road stored again keeps the fingerprint; neither the store nor the engine logs.
    road::updateSvgData(makeRoad("PBPPBPBBPBPPB"));
    EXPECT_EQ(call().body, first.body);
    EXPECT_TRUE(capture.lines().empty());
}

// The first changed road alters only the element text, the second adds a circle that is no
// outcome. Both change the fingerprint but leave the count at 13, so the predictions are
// recomputed while the history stays as it was, down to the logistic's entries.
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

// Accepts the status and headers but fails each body write, like a client that has gone away.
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
    // Drops the lines of the computation, so that silence on the next call shows the answer came
    // from the cache.
    capture.clear();
    EXPECT_EQ(call().statusCode, 200);
    EXPECT_TRUE(capture.lines().empty());
}

// Records whether another thread could take the road lock while the body was being written.
class LockProbeWriter : public http::MemoryResponseWriter {
public:
    Result<std::size_t> write(std::string_view bytes) override {
        // The probe needs its own thread: the handler's thread may hold the mutex, and trying to
        // lock a std::mutex one already owns is undefined. Joining before going on makes the
        // result visible to the test.
        std::thread probe([this] {
            auto table = road::mainTable();
            lockWasFree = table->mu.try_lock();
            if (lockWasFree) table->mu.unlock();
        });
        probe.join();
        return MemoryResponseWriter::write(bytes);
    }
    // Starts false, so a true value also proves that a body was written.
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
    // the spline and Gaussian-process entries are turned, in the next-hand list and in the two
    // scored turns alike.
    setRoad(makeRoad(repeat("B", 12)));
    auto w = call();
    ASSERT_EQ(w.statusCode, 200);
    // The logistic strategy starts from random weights: its numbers (and the score of its history
    // records) are checked for shape and then masked.
    const std::string entry = R"("strategy":"로지스틱 회귀","probabilities":)";
    const std::string score = R"("isCorrect":)";
    std::string masked;
    std::size_t last = 0, found = 0;
    for (std::size_t at = w.body.find(entry); at != std::string::npos; at = w.body.find(entry, last), ++found) {
        // The probabilities are a flat object, so the first closing brace after the opening one
        // ends it.
        const std::size_t open = at + entry.size(), close = w.body.find('}', open);
        ASSERT_NE(close, std::string::npos);
        auto pair = json::parseWhole(w.body.substr(open, close + 1 - open));
        ASSERT_TRUE(pair);
        const double banker = (*pair)["Banker"], player = (*pair)["Player"];
        EXPECT_GT(player, 0);
        EXPECT_LT(player, 1);
        EXPECT_EQ(banker, 1 - player);
        masked += w.body.substr(last, open - last) + "*";
        last = close + 1;
        // A history record goes on with its outcome and its score, which hangs on the value.
        const std::size_t end = w.body.find('}', last);
        const std::size_t scoreAt = w.body.find(score, last);
        if (scoreAt != std::string::npos && scoreAt < end) {
            masked += w.body.substr(last, scoreAt + score.size() - last) + "*";
            last = end;
        }
    }
    masked += w.body.substr(last);
    // One entry in the next-hand list and one in each of the two turns.
    EXPECT_EQ(found, 3u);
    const std::string next =
        R"({"nextPredictions":[{"strategy":"3차 다항 회귀","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"로지스틱 회귀","probabilities":*},)"
        R"({"strategy":"푸리에 급수","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"마르코프 모델","probabilities":{"Banker":1,"Player":0}},)"
        R"({"strategy":"스플라인 보간","probabilities":{"Banker":0,"Player":1}},)"
        R"({"strategy":"가우시안 프로세스","probabilities":{"Banker":0,"Player":1}}],)";
    // Within a turn the strategies run in reverse table order, as the whole history is newest
    // first. The turned entries pick Player against a Banker outcome and so count as wrong.
    auto turn = [](int t) {
        const std::string head = R"({"turn":)" + std::to_string(t) + R"(,"strategy":")";
        const std::string right =
            R"(","probabilities":{"Banker":1,"Player":0},"actualOutcome":"Banker","isCorrect":true})";
        const std::string turned =
            R"(","probabilities":{"Banker":0,"Player":1},"actualOutcome":"Banker","isCorrect":false})";
        return head + "가우시안 프로세스" + turned + "," + head + "스플라인 보간" + turned + "," + head + "마르코프 모델" +
               right + "," + head + "푸리에 급수" +
               right + "," + head + R"(로지스틱 회귀","probabilities":*,"actualOutcome":"Banker","isCorrect":*},)" +
               head + "3차 다항 회귀" + right;
    };
    EXPECT_EQ(masked, next + R"("history":[)" + turn(12) + "," + turn(11) + "]}\n");
}

} // namespace
} // namespace orvane::engine
