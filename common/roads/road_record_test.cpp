/*
 * Runs recordOutcome over one table of text and type pairs, covering each outcome, mixed letter
 * case and records where the two texts disagree.
 */
#include "roads/road_record.hpp"

#include <gtest/gtest.h>

using namespace orvane::roads;

// The records on which the service and the dashboard once parted are in the table with the rest.
TEST(RoadRecord, TheTypeDecidesFirstThenTheText) {
    struct Case {
        std::string_view text, type;
        RecordOutcome outcome;
    };
    // The pair "P" with "banker" pins the precedence of the type, and "PB" with "tied" shows that
    // neither a partial type nor a longer text is taken for an outcome.
    const Case cases[] = {
        {"P", "", RecordOutcome::Player},
        {"B", "", RecordOutcome::Banker},
        {"T", "", RecordOutcome::Tie},
        {"", "Banker", RecordOutcome::Banker},
        {"", "road-PLAYER-cell", RecordOutcome::Player},
        {"", "Tie", RecordOutcome::Tie},
        {"P", "banker", RecordOutcome::Banker},
        {"b", "", RecordOutcome::Banker},
        {"player", "", RecordOutcome::Player},
        {"플레이어", "circle", RecordOutcome::Player},
        {"뱅커", "", RecordOutcome::Banker},
        {"타이", "", RecordOutcome::Tie},
        {"X", "", RecordOutcome::None},
        {"", "Unknown", RecordOutcome::None},
        {"PB", "tied", RecordOutcome::None},
    };
    // A failed row prints both of its texts and the loop goes on to the next.
    for (const auto& c : cases)
        EXPECT_EQ(recordOutcome(c.text, c.type), c.outcome) << "text \"" << c.text << "\" type \"" << c.type << '"';
}
