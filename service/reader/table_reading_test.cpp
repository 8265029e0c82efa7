#include "reader/table_reading.hpp"

#include <gtest/gtest.h>

namespace orvane::road {
namespace {

using namespace std::chrono_literals;

TEST(TableReading, WireFormBeforeAndAfterAReading) {
    resetReadingForTests();
    EXPECT_EQ(toJson(tableReading()), R"({"lastReadAt":null,"ties":0,"tieMarks":[]})");

    const std::chrono::system_clock::time_point at{1765851234567ms};
    recordReading(at, {{"3", "0", 2}, {"5", "1", 1}});
    EXPECT_EQ(toJson(tableReading()),
              R"({"lastReadAt":1765851234567,"ties":3,"tieMarks":[{"DataX":"3","DataY":"0","Count":2},)"
              R"({"DataX":"5","DataY":"1","Count":1}]})");

    // A reading whose marks could not be read moves the time on and keeps the marks it had.
    recordReadingTime(at + 1s);
    const TableReading later = tableReading();
    EXPECT_EQ(later.lastReadAt, at + 1s);
    EXPECT_EQ(later.ties.size(), 2u);
    resetReadingForTests();
}

} // namespace
} // namespace orvane::road
