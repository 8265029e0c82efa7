/*
 * Checks the progress line character by character, from an unstarted run to a finished one.
 */
#include "backtest/progress.hpp"

#include <gtest/gtest.h>

namespace orvane::backtest {
namespace {

TEST(BacktestProgress, ShowsShoesDoneTheRateAndTheTimeLeft) {
    struct Case {
        std::uint64_t done, total;
        double seconds;
        std::string line;
    };
    // In the third case 87000 shoes are left at 300 a second, which is 290 s or 4:50. The bar
    // rounds down: 250 of 1000 fills 7.5 cells, drawn as 7.
    const Case cases[] = {
        {0, 1000, 0, "\r[..............................] 0/1000 shoes"},
        {250, 1000, 2.5, "\r[#######.......................] 250/1000 shoes  100 shoes/s  0:08 left  "},
        {3000, 90000, 10, "\r[#.............................] 3000/90000 shoes  300 shoes/s  4:50 left  "},
        {1000, 1000, 4, "\r[##############################] 1000/1000 shoes  250 shoes/s  0:00 left  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressLine(c.done, c.total, c.seconds), c.line);
}

} // namespace
} // namespace orvane::backtest
