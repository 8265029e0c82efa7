#include "reader/road_reading.hpp"

#include <gtest/gtest.h>

namespace orvane::reader {
namespace {

RoadItems items(std::initializer_list<std::tuple<const char*, const char*, const char*>> cells) {
    RoadItems out;
    for (const auto& [x, y, text] : cells) out.push_back({{"x", x}, {"y", y}, {"text", text}});
    return out;
}

std::string hands(const RoadItems& items) {
    std::string out;
    for (const auto& item : items) out += item.at("x") + "," + item.at("y") + " ";
    return out;
}

TEST(RoadOrder, ARoadWithTailsComesOutInTheOrderDealt) {
    const struct {
        RoadItems page; // column by column, as the road script gives them
        const char* dealt;
    } cases[] = {
        // Eight Banker: down the first column and along the bottom row; the Player after them starts
        // the second column above the tail.
        {items({{"0", "0", "B"}, {"0", "1", "B"}, {"0", "2", "B"}, {"0", "3", "B"}, {"0", "4", "B"}, {"0", "5", "B"},
                {"1", "0", "P"}, {"1", "5", "B"}, {"2", "5", "B"}}),
         "0,0 0,1 0,2 0,3 0,4 0,5 1,5 2,5 1,0 "},
        // Pages that give their marks' pixel positions (a circle's centre) rather than grid numbers.
        {items({{"14", "14", "B"}, {"14", "42", "B"}, {"14", "70", "B"}, {"14", "98", "B"}, {"14", "126", "B"},
                {"14", "154", "B"}, {"42", "14", "P"}, {"42", "154", "B"}, {"70", "154", "B"}}),
         "14,14 14,42 14,70 14,98 14,126 14,154 42,154 70,154 42,14 "},
        // No tail: column order is dealing order already.
        {items({{"0", "0", "P"}, {"0", "1", "P"}, {"1", "0", "B"}}), "0,0 0,1 1,0 "},
        // Places a Big road cannot have (a scrolled road, a layout of its own) keep the page's order.
        {items({{"3", "0", "P"}, {"3", "5", "B"}, {"4", "0", "B"}}), "3,0 3,5 4,0 "},
        {items({{"a", "0", "P"}, {"1", "0", "B"}}), "a,0 1,0 "},
        {items({{"0", "0", "P"}, {"0", "0", "B"}}), "0,0 0,0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(hands(inDealingOrder(c.page)), c.dealt);
}

} // namespace
} // namespace orvane::reader
