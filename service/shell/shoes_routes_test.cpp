/*
 * Checks the archive's shoe routes over HTTP, using two sources of data. The first tests feed
 * roads through the reader and compare the archived shoes with the prediction answers that scored
 * them. PastShoes instead writes nine known shoes straight into the file, so paging, filters and
 * refusals can be checked against fixed ids. Ids follow the order of insertion from 1 while the
 * list runs newest first, so the expected lists count down.
 */
#include "archive_fixture.hpp"

#include "archive/schema.hpp"
#include "archive/store.hpp"
#include "archive/time_text.hpp"
#include "engine/strategies.hpp"
#include "reader/tables.hpp"

using namespace orvane;
using namespace orvane::archive_testing;

namespace {

// The scored records of a shoe's prediction answer, by turn, as the answer lists them (newest first).
std::map<std::int64_t, std::vector<nlohmann::json>> byTurn(const nlohmann::json& history) {
    // The map puts the turns in ascending order, though the answer runs newest first. Within a
    // turn the records keep the answer's order, which is the strategy table's order reversed, so a
    // caller comparing by strategy has to reverse them.
    std::map<std::int64_t, std::vector<nlohmann::json>> out;
    for (const auto& h : history)
        out[h["turn"].get<std::int64_t>()].push_back(h);
    return out;
}

// A shoe of the list or of its own route against the prediction answers that scored it.
void expectSummary(const nlohmann::json& shoe, const std::string& hands, const nlohmann::json& history) {
    EXPECT_EQ(shoe["hands"], hands.size());
    EXPECT_EQ(shoe["player"], count(hands, 'P'));
    EXPECT_EQ(shoe["banker"], count(hands, 'B'));
    EXPECT_EQ(shoe["source"], source);
    const auto tallies = talliesOf(history);
    ASSERT_EQ(shoe["strategies"].size(), engine::strategies.size());
    for (std::size_t i = 0; i < engine::strategies.size(); ++i) {
        const auto& record = shoe["strategies"][i];
        const std::string name(engine::strategies[i].displayName);
        EXPECT_EQ(record["strategy"], name);
        EXPECT_EQ(record["predictions"], tallies.at(name).predictions) << name;
        EXPECT_EQ(record["hits"], tallies.at(name).hits) << name;
        // Each strategy needs at least one scored turn here: with none, the expected value would
        // be 0.0 / 0.0, which equals nothing, and the route gives null instead of a number.
        EXPECT_DOUBLE_EQ(record["hitRate"].get<double>(),
                         double(tallies.at(name).hits) / double(tallies.at(name).predictions));
    }
    const auto picked = overallPicksOf(history);
    EXPECT_EQ(shoe["overall"]["predictions"], picked.size());
    // The baseline is counted over the same turns as the overall pick, so the two rates can be
    // compared.
    EXPECT_EQ(shoe["alwaysBanker"]["predictions"], picked.size());
}

} // namespace

// Two shoes read hand by hand through the real pipeline: the list gives them newest first with their
// counts and hits, and each shoe's route gives its hands and, turn by turn, what each strategy
// predicted and whether it hit, as the prediction answers reported it.
TEST_F(ArchiveRoutes, PastShoesAreListedAndReplayedAsTheyWereScored) {
    // The order of these two calls fixes the ids: shoeA becomes shoe 1 and shoeB shoe 2.
    const auto first = readAndPredict(shoeA);
    const auto second = readAndPredict(shoeB);

    const auto list = get("/api/shoes");
    EXPECT_EQ(list["total"], 2);
    EXPECT_EQ(list["page"], 1);
    ASSERT_EQ(list["shoes"].size(), 2u);
    EXPECT_EQ(list["shoes"][0]["id"], 2) << "newest first";
    EXPECT_EQ(list["shoes"][1]["id"], 1);
    expectSummary(list["shoes"][0], shoeB, second);
    expectSummary(list["shoes"][1], shoeA, first);

    const auto shoe = get("/api/shoes/1");
    expectSummary(shoe, shoeA, first);
    EXPECT_EQ(shoe["outcomes"], shoeA);
    EXPECT_EQ(shoe["started"], list["shoes"][1]["started"]);
    const auto turns = byTurn(first);
    const auto picked = overallPicksOf(first);
    ASSERT_EQ(shoe["turns"].size(), turns.size());
    std::size_t i = 0;
    // The pair is taken by value, so reversing the records leaves the map untouched. The index i
    // moves in step with the map's ascending turns, which requires the route to list its turns
    // oldest first.
    for (auto [turn, records] : turns) {
        const auto& archived = shoe["turns"][i++];
        std::ranges::reverse(records); // the strategy table's order
        EXPECT_EQ(archived["turn"], turn);
        EXPECT_EQ(archived["actual"], records[0]["actualOutcome"]);
        ASSERT_EQ(archived["predictions"].size(), records.size()) << "turn " << turn;
        for (std::size_t s = 0; s < records.size(); ++s) {
            const auto& p = archived["predictions"][s];
            EXPECT_EQ(p["strategy"], records[s]["strategy"]);
            EXPECT_EQ(p["player"], records[s]["probabilities"]["Player"]);
            EXPECT_EQ(p["correct"], records[s]["isCorrect"]);
        }
        // Not every scored turn has to have an overall pick; a turn without one must be archived
        // as null, not as a miss.
        if (picked.contains(turn)) {
            EXPECT_EQ(archived["overall"]["predicted"], picked.at(turn)) << "turn " << turn;
            EXPECT_EQ(archived["overall"]["correct"], picked.at(turn) == archived["actual"].get<std::string>());
        } else {
            EXPECT_TRUE(archived["overall"].is_null()) << "turn " << turn;
        }
    }
}

// The tie marks read beside the road go into the archive with it: each tie after the hand on whose cell
// the table drew it, in the order dealt. A road read in part afterwards keeps them; a shoe whose marks
// were never read says that its ties are not known rather than that there were none.
TEST_F(ArchiveRoutes, TiesAreKeptWhereTheyWereDealt) {
    using road::TieMark;
    struct Reading {
        std::string hands;
        std::vector<TieMark> marks;
    };
    // makeRoad puts run n in column n - 1, its hands from row 0 down.
    const std::vector<Reading> readings{
        {"PBB", {{"1", "0", 1}}},
        {"PBBP", {{"1", "0", 1}, {"2", "0", 2}}},
        {"PBB", {{"1", "0", 1}}},
    };
    // The second reading has all the marks: column 1, row 0 is the first B of the run BB and has
    // one tie, and column 2, row 0 is the last P with two, which gives PBTBPTT. The third reading
    // is one hand shorter and must not cut the stored shoe back to PBB.
    for (const auto& r : readings) {
        road::recordReading(*road::mainTable(), std::chrono::system_clock::now(), r.marks);
        road::updateSvgData(makeRoad(r.hands));
        archive::flushArchive();
    }
    const auto shoe = get("/api/shoes/1");
    EXPECT_EQ(shoe["outcomes"], "PBBP");
    EXPECT_EQ(shoe["dealt"], "PBTBPTT");
    EXPECT_EQ(shoe["ties"], 3);

    restart();
    // No marks are recorded after the restart, so shoe 2 must answer null. An answer of 0 would
    // claim that no tie was dealt.
    road::updateSvgData(makeRoad("BBPPPB"));
    archive::flushArchive();
    const auto list = get("/api/shoes");
    ASSERT_EQ(list["shoes"].size(), 2u);
    EXPECT_EQ(list["shoes"][0]["ties"], nullptr) << "marks never read";
    EXPECT_EQ(list["shoes"][1]["ties"], 3);
    EXPECT_EQ(get("/api/shoes/2")["dealt"], nullptr);
}

// Shoes of two tables over three days, written into the file as the archive's writer writes them.
class PastShoes : public ArchiveRoutes {
protected:
    void SetUp() override {
        ArchiveRoutes::SetUp();
        // The base fixture has the archive open; it is closed so that the rows can be written
        // through a separate handle.
        archive::closeArchive();
        {
            // The inner block ends the writer first and then the file handle, both before the
            // archive is opened again.
            auto db = archive::openArchiveFile(file, std::chrono::system_clock::now());
            ASSERT_TRUE(db);
            auto writer = archive::ShoeWriter::prepare(*db);
            ASSERT_TRUE(writer);
            // Shoe s gets id s + 1, day s / 3, hour 10 + s % 3, table s % 2 and 10 + s hands. For
            // s = 3 that is id 4, 2026-12-15T10:00:00Z, the second table and 13 hands.
            for (int s = 0; s < 9; ++s) {
                const auto at = *archive::parseIsoTime(days[s / 3] + "T1" + std::to_string(s % 3) + ":00:00Z");
                ASSERT_TRUE(
                    writer->insertShoe(std::string(10 + s, 'B'), tables[s % 2] + "?seat=" + std::to_string(s), at));
            }
        }
        ASSERT_TRUE(archive::openArchive(file));
    }

    std::vector<std::int64_t> ids(const std::string& target) {
        std::vector<std::int64_t> out;
        // The answer is kept in a named value because the loop runs over a reference into it;
        // before C++23 a temporary would be destroyed before the first step.
        const auto page = get(target);
        for (const auto& shoe : page["shoes"])
            out.push_back(shoe["id"]);
        return out;
    }

    const std::vector<std::string> days{"2026-12-14", "2026-12-15", "2026-12-16"};
    const std::vector<std::string> tables{"http://127.0.0.1:8090/table/1", "http://127.0.0.1:8090/table/2"};
};

TEST_F(PastShoes, PagesAndFiltersPickTheirShoesNewestFirst) {
    struct Case {
        std::string query;
        std::vector<std::int64_t> ids;
        std::int64_t total;
    };
    // The total counts all matches, not the page, so page 4 of 4 per page is empty with a total of
    // 9. Both day limits are inclusive. In the last case the first table has ids 9, 7 and 5 within
    // the two days, so page 2 of 2 per page holds just 5.
    const std::vector<Case> cases{
        {"", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 9},
        {"?perPage=4", {9, 8, 7, 6}, 9},
        {"?perPage=4&page=3", {1}, 9},
        {"?perPage=4&page=4", {}, 9},
        {"?table=" + tables[1], {8, 6, 4, 2}, 4},
        {"?table=http://127.0.0.1:8090/table/9", {}, 0},
        {"?from=2026-12-15", {9, 8, 7, 6, 5, 4}, 6},
        {"?to=2026-12-14", {3, 2, 1}, 3},
        {"?from=2026-12-15&to=2026-12-15", {6, 5, 4}, 3},
        {"?from=2026-12-15&to=2026-12-16&table=" + tables[0] + "&perPage=2&page=2", {5}, 3},
    };
    for (const auto& c : cases) {
        const auto page = get("/api/shoes" + c.query);
        EXPECT_EQ(ids("/api/shoes" + c.query), c.ids) << c.query;
        EXPECT_EQ(page["total"], c.total) << c.query;
    }
    const auto shoe = get("/api/shoes/4");
    EXPECT_EQ(shoe["table"], tables[1]);
    // The table filter and field leave out the query that the stored source keeps.
    EXPECT_EQ(shoe["source"], tables[1] + "?seat=3");
    EXPECT_EQ(shoe["started"], "2026-12-15T10:00:00Z");
    EXPECT_EQ(shoe["outcomes"], std::string(13, 'B'));
    EXPECT_EQ(shoe["dealt"], nullptr) << "kept without its ties";
    EXPECT_TRUE(shoe["turns"].empty());
    EXPECT_EQ(shoe["strategies"][0]["hitRate"], nullptr) << "no turn scored, no rate";
}

TEST_F(PastShoes, BadRequestsGetAClearRefusalAndChangeNothing) {
    struct Case {
        std::string target;
        int status;
        std::string message;
    };
    // A well-formed id with no shoe is 404, while text that is not a plain number is 400. The
    // twenty-digit id is beyond a 64-bit integer and must be refused, not wrapped, and 2026-02-30
    // has the right form but is no calendar day.
    const std::vector<Case> cases{
        {"/api/shoes/10", 404, "No shoe 10 in the archive\n"},
        {"/api/shoes/0", 400, "A shoe's id is a whole number from 1\n"},
        {"/api/shoes/abc", 400, "A shoe's id is a whole number from 1\n"},
        {"/api/shoes/+3", 400, "A shoe's id is a whole number from 1\n"},
        {"/api/shoes/3/turns", 400, "A shoe's id is a whole number from 1\n"},
        {"/api/shoes/99999999999999999999", 400, "A shoe's id is a whole number from 1\n"},
        {"/api/shoes?page=0", 400, "page must be a whole number from 1 to 1000000000\n"},
        {"/api/shoes?page=two", 400, "page must be a whole number from 1 to 1000000000\n"},
        {"/api/shoes?perPage=201", 400, "perPage must be a whole number from 1 to 200\n"},
        {"/api/shoes?from=2026-13-01", 400, "from must be a day as YYYY-MM-DD\n"},
        {"/api/shoes?to=2026-02-30", 400, "to must be a day as YYYY-MM-DD\n"},
        {"/api/shoes?to=yesterday", 400, "to must be a day as YYYY-MM-DD\n"},
    };
    for (const auto& c : cases) {
        auto reply = httpRequest(server->port(), "GET", c.target, {{"X-API-Key", key}});
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body, c.message) << c.target;
    }
    for (const std::string target : {"/api/shoes", "/api/shoes/1"}) {
        EXPECT_EQ(httpRequest(server->port(), "GET", target, {}).status, 401) << target;
        EXPECT_EQ(httpRequest(server->port(), "GET", target, {{"X-API-Key", key + "x"}}).status, 401) << target;
        EXPECT_EQ(httpRequest(server->port(), "POST", target, {{"X-API-Key", key}}).status, 405) << target;
    }
    EXPECT_EQ(get("/api/shoes")["total"], 9) << "nothing lost";
    // With the archive closed a correctly keyed request gets 503, not an empty list. Opening it
    // again leaves the fixture as SetUp left it.
    archive::closeArchive();
    auto off = httpRequest(server->port(), "GET", "/api/shoes", {{"X-API-Key", key}});
    EXPECT_EQ(off.status, 503);
    EXPECT_EQ(off.body, "The archive is off\n");
    ASSERT_TRUE(archive::openArchive(file));
}
