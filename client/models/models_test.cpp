/*
 * Checks how the client's models read the service's JSON, how they write their own, and the
 * warning line built from the archive state. Many tests walk a table whose cases hold a JSON text
 * and the values expected from it, some also whether it must be accepted at all. The texts are
 * parsed into ordered JSON, since the order of members is part of what several tests check. The
 * replies are literals in the tests, so no running service is needed.
 */
#include "models/baccarat_result.hpp"
#include "models/lifetime_stats.hpp"
#include "models/prediction.hpp"
#include "models/prediction_history.hpp"
#include "models/svg_data.hpp"
#include "sections/lifetime_text.hpp"

#include <gtest/gtest.h>

#include <QHash>

#include <chrono>
#include <ctime>

namespace tivra {
namespace {

using Json = nlohmann::ordered_json;

// Malformed text throws here, so a typing error in a case fails the test instead of passing as a
// refused reply.
Json parse(const char* text) { return Json::parse(text); }

// expected lists DataX, DataY, Type and Text in that order, although the JSON texts put Text
// before Type. It counts only when ok is true.
struct RoadCase {
    const char* json;
    bool ok;
    SVGData expected;
};

TEST(SVGDataTest, ConvertsRoadObjects) {
    // An absent or null member is accepted: it reads as an empty text, or as "Unknown" for Type.
    // Members the client does not use, such as Selector, are ignored. A member that is present
    // with a number, object, boolean or array is refused, and so is a record that is not an
    // object.
    const RoadCase cases[] = {
        {R"({"DataX":"3","DataY":"1","Text":"P","Type":"player","Selector":"svg > g","Element":"<g/>"})", true,
         {"3", "1", "player", "P"}},
        {R"({"DataX":"3","DataY":"1","Text":"B"})", true, {"3", "1", "Unknown", "B"}},
        {R"({"DataX":"3","DataY":"1","Type":"banker"})", true, {"3", "1", "banker", ""}},
        {R"({"DataX":null,"DataY":null,"Text":null,"Type":null})", true, {"", "", "Unknown", ""}},
        {R"({})", true, {"", "", "Unknown", ""}},
        {R"({"DataX":"강","DataY":"\u003c1\u003e","Text":"P"})", true, {"강", "<1>", "Unknown", "P"}},
        {R"({"DataX":3,"DataY":"1","Text":"P"})", false, {}},
        {R"({"DataX":"3","DataY":"1","Text":{"a":1}})", false, {}},
        {R"({"DataX":"3","DataY":"1","Type":true})", false, {}},
        {R"({"DataX":"3","DataY":["1"]})", false, {}},
        {R"(["3","1"])", false, {}},
        {R"("P")", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto record = SVGData::fromJson(parse(c.json));
        // ASSERT leaves the test at the first wrong case, so the record is read below only when it
        // holds a value. The message asks for the error only when there is one.
        ASSERT_EQ(record.has_value(), c.ok) << (record ? "" : record.error().toStdString());
        if (c.ok) {
            EXPECT_EQ(*record, c.expected);
        }
    }
}

TEST(SVGDataTest, ErrorNamesTheMember) {
    auto record = SVGData::fromJson(parse(R"({"DataX":3})"));
    ASSERT_FALSE(record);
    // The message ends with the offending value as JSON text, here the bare 3.
    EXPECT_EQ(record.error(), QStringLiteral("road record member \"DataX\" is not a string: 3"));
}

TEST(BaccaratResultTest, JsonKeepsMemberOrder) {
    // Compared as text, so a changed order fails just as a changed value does. The coordinates
    // stay quoted texts and do not become numbers.
    EXPECT_EQ(BaccaratResult({"Banker", "12.5", "3"}).toJson().dump(),
              R"({"outcome":"Banker","dataX":"12.5","dataY":"3"})");
}

TEST(PredictionTest, ConvertsServicePredictionsKeepingKeyOrder) {
    struct Case {
        const char* json;
        bool ok;
        QString strategy;
        // A list of pairs rather than a map, because the order in which the service sent the sides
        // must survive.
        std::vector<std::pair<QString, double>> entries;
    };
    // The strategy is taken in its text form, so 7 reads "7" and an absent one reads "null". The
    // probabilities are strict: they must be an object whose values are numbers. Whole numbers
    // count, and an empty object is allowed.
    const Case cases[] = {
        {R"({"strategy":"3차 다항 회귀","probabilities":{"Banker":0.41,"Player":0.59}})", true, "3차 다항 회귀",
         {{"Banker", 0.41}, {"Player", 0.59}}},
        {R"({"strategy":"x","probabilities":{"Player":1,"Banker":0}})", true, "x", {{"Player", 1.0}, {"Banker", 0.0}}},
        {R"({"strategy":"x","probabilities":{"Tie":0.1,"Player":0.5,"Banker":0.4}})", true, "x",
         {{"Tie", 0.1}, {"Player", 0.5}, {"Banker", 0.4}}},
        {R"({"strategy":7,"probabilities":{}})", true, "7", {}},
        {R"({"probabilities":{"Player":0.5}})", true, "null", {{"Player", 0.5}}},
        {R"({"strategy":"x","probabilities":{"Player":"0.5"}})", false, {}, {}},
        {R"({"strategy":"x","probabilities":[0.5,0.5]})", false, {}, {}},
        {R"({"strategy":"x"})", false, {}, {}},
        {R"([])", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto p = Prediction::fromJson(parse(c.json));
        ASSERT_EQ(p.has_value(), c.ok);
        // A refused case has no prediction to look into.
        if (!c.ok) continue;
        EXPECT_EQ(p->strategy, c.strategy);
        EXPECT_EQ(p->probabilities.entries(), c.entries);
    }
}

TEST(PredictionTest, EqualityIsOneSidedWithinTolerance) {
    // The right-hand side in some cases and the left-hand side in others, which is what brings out
    // the one-sidedness.
    const Prediction base{"s", {{"Player", 0.60000}, {"Banker", 0.40000}}};
    struct Case {
        Prediction a;
        Prediction b;
        bool equal;
    };
    // The names must match, and each entry on the left needs one on the right that is close
    // enough. A gap of 0.00009 (0.60000 and 0.60009) still counts as equal; 0.0001 no longer does.
    // Extra entries on the right are ignored, so a left side with only Player equals base, but
    // base does not equal it for want of Banker. An empty left side equals any prediction of the
    // same name. The order of entries does not matter.
    const Case cases[] = {
        {base, {"s", {{"Player", 0.60009}, {"Banker", 0.39995}}}, true},
        {base, {"s", {{"Player", 0.6001}, {"Banker", 0.39995}}}, false},
        {base, {"t", {{"Player", 0.60000}, {"Banker", 0.40000}}}, false},
        {{"s", {{"Player", 0.6}}}, base, true},
        {base, {"s", {{"Player", 0.6}}}, false},
        {base, {"s", {{"Banker", 0.4}, {"Player", 0.6}}}, true},
        {{"s", {}}, base, true},
        {{"s", {{"Player", 0.1}}}, {"s", {{"Player", 0.10005}}}, true},
        {{"s", {{"Player", 0.1}}}, {"s", {{"Player", 0.1001}}}, false},
        {{"s", {{"Player", 0.9999}}}, {"s", {{"Player", 0.9998}}}, false},
    };
    // These cases have no JSON text to name them, so the index tells which one failed.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_TRUE(base == base);
    // Equal predictions must hash alike, and equality allows slightly different or missing
    // probabilities, so the hash must not depend on them. Here the two differ in probabilities and
    // still share a hash.
    EXPECT_EQ(qHash(base), qHash(Prediction{"s", {{"Player", 0.1}}}));
    // The empty prediction on the left would equal base, so std::hash has to agree for the pair as
    // well.
    EXPECT_EQ(std::hash<Prediction>{}(base), std::hash<Prediction>{}(Prediction{"s", {}}));
}

TEST(PredictionHistoryTest, ConvertsServiceHistory) {
    // Taken once and handed to every case, so the timestamp can be compared exactly afterwards.
    const Timestamp now = std::chrono::system_clock::now();
    struct Case {
        const char* json;
        bool ok;
        QString predicted;
        // The probability of Player, whichever side was predicted: with Banker 0.7 and Player 0.3
        // the prediction is Banker and this is 0.3.
        double probability;
        std::int64_t turn;
    };
    // Equal shares give Player in either order of the members. A fractional turn is cut toward
    // zero: 14.9 gives 14 and -2.5 gives -2. Refused are a missing side, a turn sent as text, an
    // isCorrect that is absent or the number 1, and a turn of 1e300, which does not fit the 64-bit
    // field.
    const Case cases[] = {
        {R"({"turn":11,"strategy":"s","probabilities":{"Banker":0.5,"Player":0.5},"actualOutcome":"Player","isCorrect":true})",
         true, "Player", 0.5, 11},
        {R"({"turn":11,"strategy":"s","probabilities":{"Player":0.5,"Banker":0.5},"actualOutcome":"Player","isCorrect":true})",
         true, "Player", 0.5, 11},
        {R"({"turn":12,"strategy":"s","probabilities":{"Banker":0.7,"Player":0.3},"actualOutcome":"Banker","isCorrect":true})",
         true, "Banker", 0.3, 12},
        {R"({"turn":13,"strategy":"s","probabilities":{"Banker":0.2,"Player":0.8},"actualOutcome":"Banker","isCorrect":false})",
         true, "Player", 0.8, 13},
        {R"({"turn":14.9,"strategy":"s","probabilities":{"Banker":0.2,"Player":0.8},"actualOutcome":"Banker","isCorrect":false})",
         true, "Player", 0.8, 14},
        {R"({"turn":-2.5,"strategy":"s","probabilities":{"Banker":0.2,"Player":0.8},"actualOutcome":"Banker","isCorrect":false})",
         true, "Player", 0.8, -2},
        {R"({"turn":11,"strategy":"s","probabilities":{"Player":0.5},"actualOutcome":"Player","isCorrect":true})",
         false, {}, 0, 0},
        {R"({"turn":11,"strategy":"s","probabilities":{"Banker":0.5},"actualOutcome":"Player","isCorrect":true})",
         false, {}, 0, 0},
        {R"({"turn":"11","strategy":"s","probabilities":{"Banker":0.5,"Player":0.5},"actualOutcome":"Player","isCorrect":true})",
         false, {}, 0, 0},
        {R"({"turn":11,"strategy":"s","probabilities":{"Banker":0.5,"Player":0.5},"actualOutcome":"Player","isCorrect":1})",
         false, {}, 0, 0},
        {R"({"turn":11,"strategy":"s","probabilities":{"Banker":0.5,"Player":0.5},"actualOutcome":"Player"})", false,
         {}, 0, 0},
        {R"({"turn":1e300,"strategy":"s","probabilities":{"Banker":0.5,"Player":0.5},"actualOutcome":"Player","isCorrect":true})",
         false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The session and the time are not in the service's JSON; the caller supplies them, and
        // the checks below expect both back unchanged.
        auto h = PredictionHistory::fromJson(parse(c.json), "12.5_1700000000000", now);
        ASSERT_EQ(h.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h->strategy, "s");
        EXPECT_EQ(h->predictedOutcome, c.predicted);
        EXPECT_DOUBLE_EQ(h->predictionProbability, c.probability);
        EXPECT_EQ(h->turnNumber, c.turn);
        EXPECT_EQ(h->gameSessionId, "12.5_1700000000000");
        EXPECT_EQ(h->timestamp, now);
    }
}

// A local time of 2025-03-01 14:05:09 plus the given microseconds.
Timestamp localTime(int micros) {
    std::tm tm{};
    // std::tm counts years from 1900, so 125 is 2025, and months from 0, so the 2 below is March.
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies on that date; a
    // fixed 0 or 1 could shift the hour in some time zones.
    tm.tm_isdst = -1;
    // std::tm holds whole seconds only, so the microseconds are added afterwards. mktime reads the
    // fields as local time, the same clock the formatter writes, so the expected texts do not
    // depend on the machine's time zone.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(micros);
}

TEST(PredictionHistoryTest, TimestampHasMillisecondsAndMicrosecondsOnlyWhenSet) {
    // The first three digits are always written; three more follow only when something is left
    // below the millisecond. 123456 leaves 456 and gets six digits, 123000 leaves nothing and
    // stops at .123, and 7 gives .000007.
    EXPECT_EQ(formatLocalTimestamp(localTime(123456)), "2025-03-01T14:05:09.123456");
    EXPECT_EQ(formatLocalTimestamp(localTime(123000)), "2025-03-01T14:05:09.123");
    EXPECT_EQ(formatLocalTimestamp(localTime(0)), "2025-03-01T14:05:09.000");
    EXPECT_EQ(formatLocalTimestamp(localTime(7)), "2025-03-01T14:05:09.000007");
}

TEST(PredictionHistoryTest, ToJsonWritesTheNineMembersInOrder) {
    auto h = PredictionHistory::fromJson(
        parse(R"({"turn":12,"strategy":"가우시안 프로세스","probabilities":{"Banker":0.62,"Player":0.38},"actualOutcome":"Banker","isCorrect":true})"),
        "3_1700000000000", localTime(123456));
    ASSERT_TRUE(h);
    // The text pins names, order and values together. predictionProbability is 0.38, Player's
    // share, although Banker is predicted, and allProbabilities keeps Banker first as it came in.
    EXPECT_EQ(h->toJson().dump(),
              R"({"strategy":"가우시안 프로세스","predictedOutcome":"Banker","actualOutcome":"Banker",)"
              R"("timestamp":"2025-03-01T14:05:09.123456","predictionProbability":0.38,"isCorrect":true,)"
              R"("turnNumber":12,"gameSessionId":"3_1700000000000","allProbabilities":{"Banker":0.62,"Player":0.38}})");
}

// The dashboard shows the service's verdict as given, "tooFew" included, applying no rule of its own.
TEST(LifetimeStatsTest, TheVerdictIsTheServicesAsGiven) {
    struct Case {
        const char* json;
        Verdict verdict;
        std::optional<double> difference;
    };
    // The counts are chosen to tempt a rule of the client's own: 99 predictions marked "better"
    // stay Better, and 5000 marked "tooFew" stay TooFew. Only the last case departs from the
    // service's word: without a hit rate, "noEdge" is shown as NoRecord.
    const Case cases[] = {
        {R"({"strategy":"s","predictions":150,"hits":90,"hitRate":0.6,"low":0.52,"high":0.68,)"
         R"("versusBanker":{"difference":0.12,"low":0.01,"high":0.2,"verdict":"better"}})",
         Verdict::Better, 0.12},
        {R"({"strategy":"s","predictions":99,"hits":60,"hitRate":0.61,"low":0.5,"high":0.7,)"
         R"("versusBanker":{"difference":0.12,"low":0.01,"high":0.2,"verdict":"tooFew"}})",
         Verdict::TooFew, 0.12},
        {R"({"strategy":"s","predictions":99,"hits":60,"hitRate":0.61,"low":0.5,"high":0.7,)"
         R"("versusBanker":{"difference":0.12,"low":0.01,"high":0.2,"verdict":"better"}})",
         Verdict::Better, 0.12},
        {R"({"strategy":"s","predictions":5000,"hits":2600,"hitRate":0.52,"low":0.5,"high":0.53,)"
         R"("versusBanker":{"difference":0.001,"low":-0.001,"high":0.003,"verdict":"tooFew"}})",
         Verdict::TooFew, 0.001},
        {R"({"strategy":"s","predictions":3000,"hits":1400,"hitRate":0.47,"low":0.45,"high":0.48,)"
         R"("versusBanker":{"difference":-0.04,"low":-0.06,"high":-0.02,"verdict":"worse"}})",
         Verdict::Worse, -0.04},
        {R"({"strategy":"s","predictions":3000,"hits":1520,"hitRate":0.507,"low":0.49,"high":0.52,)"
         R"("versusBanker":{"difference":0,"low":-0.02,"high":0.02,"verdict":"noEdge"}})",
         Verdict::NoEdge, 0.0},
        {R"({"strategy":"s","predictions":0,"hits":0,"hitRate":null,"low":null,"high":null,)"
         R"("versusBanker":{"difference":null,"low":null,"high":null,"verdict":"noEdge"}})",
         Verdict::NoRecord, std::nullopt},
    };
    for (const auto& c : cases) {
        auto record = LifetimeRecord::fromJson(Json::parse(c.json));
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(verdictOf(*record), c.verdict) << c.json;
        // Compares optionals, so null must give an absent difference and not 0, while the case
        // before it expects a real 0. Exact comparison works because the JSON and the table write
        // the same decimals.
        EXPECT_EQ(record->versusBanker.difference, c.difference) << c.json;
    }
}

// The verdicts' meaning and the fairness line are shown as the service words them.
TEST(LifetimeStatsTest, ReadsTheVerdictMeaningAndTheFairnessLine) {
    // Has no versusBanker, which is allowed. It fills both overall and alwaysBanker, since a reply
    // lacking either is refused.
    const char* record = R"({"strategy":"s","predictions":0,"hits":0,"hitRate":null,"low":null,"high":null})";
    struct Case {
        std::string extra;
        QString meaning;
        QString fairness;
        bool departs;
    };
    // Each extra text begins with its own comma because it is appended after the last member; the
    // empty one stands for a service that sends neither. The last case has a fairness line but no
    // meaning, so the two are read independently.
    const Case cases[] = {
        {"", {}, {}, false},
        {R"(,"verdictMeaning":"뜻","fairness":{"state":"fair","line":"공정","tests":[]})", "뜻", "공정", false},
        {R"(,"fairness":{"state":"departs","line":"경보","tests":[]})", {}, "경보", true},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"shoes":1,"hands":80,"strategies":[],"overall":)") + record +
                                 R"(,"alwaysBanker":)" + record + c.extra + "}";
        auto stats = LifetimeStats::fromJson(Json::parse(json));
        ASSERT_TRUE(stats) << json;
        EXPECT_EQ(stats->verdictMeaning, c.meaning) << json;
        EXPECT_EQ(stats->fairnessLine, c.fairness) << json;
        // Only the state "departs" raises the flag; "fair" and an absent member leave it false.
        EXPECT_EQ(stats->fairnessDeparts, c.departs) << json;
    }
}

TEST(LifetimeStatsTest, ReadsTheServiceRecordsAndRefusesMalformedOnes) {
    const char* record = R"({"strategy":"항상 뱅커","predictions":4,"hits":3,"hitRate":0.75,"low":0.3,"high":0.95})";
    // The reply also carries "player" and "banker" totals, which the reader does not use; unknown
    // members must not refuse it.
    const std::string good = std::string(R"({"shoes":2,"hands":80,"player":40,"banker":40,"strategies":[)") +
                             R"({"strategy":"3차 다항 회귀","predictions":0,"hits":0,"hitRate":null,"low":null,"high":null}],)" +
                             R"("overall":)" + record + R"(,"alwaysBanker":)" + record + "}";
    auto stats = LifetimeStats::fromJson(Json::parse(good));
    ASSERT_TRUE(stats) << stats.error().toStdString();
    EXPECT_EQ(stats->shoes, 2);
    EXPECT_EQ(stats->hands, 80);
    // Must stop the test on a wrong size, since the next line reads the first element.
    ASSERT_EQ(stats->strategies.size(), 1);
    EXPECT_FALSE(stats->strategies[0].hitRate.has_value());
    ASSERT_NE(stats->find("3차 다항 회귀"), nullptr);
    // A name that is not in the list gives null rather than an error.
    EXPECT_EQ(stats->find("푸리에 급수"), nullptr);
    EXPECT_EQ(stats->alwaysBanker.hits, 3);
    // hitRate is optional, so this also fails when the rate is absent.
    EXPECT_EQ(stats->alwaysBanker.hitRate, 0.75);
    EXPECT_EQ(stats->overall.high, 0.95);
    EXPECT_EQ(verdictOf(stats->strategies[0]), Verdict::NoRecord);

    // Reading stops at the first fault, so each text is filled in only as far as the member it
    // tests. With an empty strategies array, for instance, the first thing found missing is
    // "overall". Faults inside a record carry its strategy in front, hence the "s: ".
    const std::pair<const char*, const char*> bad[] = {
        {"[]", "the stats reply is not a JSON object"},
        {R"({"shoes":"2","hands":1})", "\"shoes\" is not a whole number"},
        {R"({"shoes":2,"hands":1,"strategies":{}})", "\"strategies\" is not an array"},
        {R"({"shoes":2,"hands":1,"strategies":[{"strategy":"s","predictions":1,"hits":1,"hitRate":"1"}]})",
         "s: \"hitRate\" is neither a number nor null"},
        {R"({"shoes":2,"hands":1,"strategies":[]})", "\"overall\" is missing"},
        {R"({"shoes":2,"hands":1,"strategies":[{"strategy":"s","predictions":1,"hits":1,"hitRate":1,"low":0,"high":1,)"
         R"("versusBanker":{"difference":0.1,"low":0,"high":0.2,"verdict":"maybe"}}]})",
         "s: \"verdict\" is not \"better\", \"worse\", \"noEdge\" or \"tooFew\""},
        {R"({"shoes":2,"hands":1,"strategies":[{"strategy":"s","predictions":1,"hits":1,"hitRate":1,"low":0,"high":1,)"
         R"("versusBanker":{"difference":"0.1","low":0,"high":0.2,"verdict":"better"}}]})",
         "s: \"difference\" is neither a number nor null"},
    };
    for (auto [text, message] : bad) {
        auto refused = LifetimeStats::fromJson(Json::parse(text));
        ASSERT_FALSE(refused) << text;
        // The full wording is compared, so a changed message or a changed order of checks shows up
        // here.
        EXPECT_EQ(refused.error().toStdString(), message);
    }
}

// The archive's state and the warning line the dashboard shows while it is not writing.
TEST(LifetimeStatsTest, ReadsTheArchiveStateForTheWarningLine) {
    const char* record = R"({"strategy":"s","predictions":0,"hits":0,"hitRate":null,"low":null,"high":null})";
    // Builds a reply that is valid apart from the archive part, which is appended as text and so
    // brings its own leading comma.
    const auto withArchive = [&](const std::string& archive) {
        return std::string(R"({"shoes":1,"hands":20,"strategies":[],"overall":)") + record + R"(,"alwaysBanker":)" +
               record + archive + "}";
    };
    struct Case {
        std::string archive;
        const char* warning;
    };
    // An absent archive counts as "ok". With "ok" the line stays empty even though lastError still
    // holds a text; "retrying" shows the waiting turns and the error, and "off" a fixed text
    // alone.
    const Case cases[] = {
        {"", ""},
        {R"(,"archive":{"state":"ok","pendingTurns":0,"lastError":"disk I/O error"})", ""},
        {R"(,"archive":{"state":"retrying","pendingTurns":12,"lastError":"database or disk is full"})",
         "기록 저장 실패, 다시 시도하는 중 (대기 12턴): database or disk is full"},
        {R"(,"archive":{"state":"off","pendingTurns":0,"lastError":""})", "기록 저장 꺼짐"},
    };
    for (const auto& c : cases) {
        auto stats = LifetimeStats::fromJson(Json::parse(withArchive(c.archive)));
        ASSERT_TRUE(stats) << c.archive;
        EXPECT_EQ(archiveWarningLine(stats->archive).toStdString(), c.warning) << c.archive;
    }
    // A state the client does not know refuses the whole reply instead of being shown as healthy.
    auto unknown = LifetimeStats::fromJson(Json::parse(withArchive(R"(,"archive":{"state":"maybe"})")));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().toStdString(), "\"archive\" has an unknown state");
}

} // namespace
} // namespace tivra
