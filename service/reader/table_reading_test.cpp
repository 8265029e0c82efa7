#include "reader/table_reading.hpp"
#include "reader/tables.hpp"

#include <gtest/gtest.h>

namespace orvane::road {
namespace {

using namespace std::chrono_literals;

TEST(TableReading, WireFormBeforeAndAfterAReading) {
    resetTablesForTests();
    Table& table = *mainTable();
    EXPECT_EQ(toJson(tableReading()),
              R"({"lastReadAt":null,"readAgeMs":null,"ties":0,"tieMarks":[],"source":null,"region":null,"noRoad":null,"pixelCaptures":0,"pixelAnalyses":0})");

    const std::chrono::system_clock::time_point at{1765851234567ms};
    recordReading(table, at, {{"3", "0", 2}, {"5", "1", 1}});
    const TableReading read = tableReading();
    ASSERT_TRUE(read.lastReadSteady.has_value());
    EXPECT_EQ(toJson(read, *read.lastReadSteady + 2500ms),
              R"({"lastReadAt":1765851234567,"readAgeMs":2500,"ties":3,"tieMarks":[{"DataX":"3","DataY":"0","Count":2},)"
              R"({"DataX":"5","DataY":"1","Count":1}],"source":null,"region":null,"noRoad":null,"pixelCaptures":0,"pixelAnalyses":0})");

    // The source of the road, and for one read from the window's pixels, where it lies.
    recordReadingSource(table, "pixels", ReadingRegion{10, 52, 280, 84});
    EXPECT_EQ(toJson(tableReading(), *read.lastReadSteady + 2500ms),
              R"({"lastReadAt":1765851234567,"readAgeMs":2500,"ties":3,"tieMarks":[{"DataX":"3","DataY":"0","Count":2},)"
              R"({"DataX":"5","DataY":"1","Count":1}],"source":"pixels",)"
              R"("region":{"x":10,"y":52,"width":280,"height":84},"noRoad":null,"pixelCaptures":0,"pixelAnalyses":0})");
    recordPixelWork(table, 12, 3);
    EXPECT_NE(toJson(tableReading()).find(R"("pixelCaptures":12,"pixelAnalyses":3})"), std::string::npos)
        << toJson(tableReading());
    recordReadingSource(table, "dom", std::nullopt);
    EXPECT_EQ(tableReading().source, "dom");
    EXPECT_EQ(tableReading().region, std::nullopt);

    // A window that gives no road says so, with its title and what was tried, until it gives one.
    recordNoRoad(table, NoRoad{"Lobby \"VIP\"", {"dom", "pixels"}});
    EXPECT_NE(toJson(tableReading()).find(R"("noRoad":{"window":"Lobby \"VIP\"","tried":["dom","pixels"]})"),
              std::string::npos)
        << toJson(tableReading());
    recordNoRoad(table, std::nullopt);
    EXPECT_EQ(tableReading().noRoad, std::nullopt);

    // A reading whose marks could not be read moves the time on and keeps the marks it had.
    recordReadingTime(table, at + 1s);
    const TableReading later = tableReading();
    EXPECT_EQ(later.lastReadAt, at + 1s);
    EXPECT_EQ(later.ties.size(), 2u);
    EXPECT_GE(*later.lastReadSteady, *read.lastReadSteady);
    // The age is this machine's steady time since the reading, whatever the wall-clock time says.
    EXPECT_NE(toJson(later, *later.lastReadSteady).find(R"("readAgeMs":0,)"), std::string::npos);
    // Another table's readings are its own.
    EXPECT_EQ(tableReading(*std::make_shared<Table>()).lastReadAt, std::nullopt);
    resetTablesForTests();
}

} // namespace
} // namespace orvane::road
