/*
 * Runs walkForward on a few recorded roads and compares each probability with the one kept in a
 * text file, so a change in any model's numbers beyond 1e-9 shows up. The reader turns the file
 * into one record per road, and the test then walks both lists in step. The lines of a road must
 * therefore stand in the order in which walkForward gives its results.
 */
#include "walk_forward.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::engine {
namespace {

struct KeptRoad {
    std::string letters;
    std::vector<std::pair<std::string, double>> next;                 // strategy, Player
    std::vector<std::tuple<std::int64_t, std::string, double>> turns; // turn, strategy, Player
};

// "road LETTERS", "next NAME P" and "turn T NAME P" lines; a name may hold spaces, the number is last.
std::vector<KeptRoad> readKeptRoads(const std::string& path) {
    std::ifstream in(path);
    // A fatal ASSERT cannot be used in a function that returns a value. If the file does not open,
    // the list comes back empty and the count check in the test stops it.
    EXPECT_TRUE(in) << path;
    std::vector<KeptRoad> roads;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // A road line opens a new record and the lines after it are added to that record, so it
        // must come before its next and turn lines.
        if (kind == "road") {
            roads.emplace_back();
            words >> roads.back().letters;
            continue;
        }
        std::int64_t turn = 0;
        if (kind == "turn") words >> turn;
        std::string rest;
        std::getline(words >> std::ws, rest);
        // The split is at the last space because names hold spaces: the rest "3차 다항 회귀 0.5" gives
        // the name "3차 다항 회귀" and the number 0.5. A line must not end in a space, or no number
        // would be left to read.
        const auto space = rest.rfind(' ');
        const std::string name = rest.substr(0, space);
        const double player = std::stod(rest.substr(space + 1));
        if (kind == "next")
            roads.back().next.emplace_back(name, player);
        else
            roads.back().turns.emplace_back(turn, name, player);
    }
    return roads;
}

TEST(WalkForwardReference, KeptRoadsGiveTheirKeptProbabilities) {
    const auto roads = readKeptRoads(std::string(ENGINE_TESTDATA) + "/walk_forward_reference.txt");
    ASSERT_EQ(roads.size(), 3u);
    for (const auto& road : roads) {
        std::vector<double> outcomes;
        for (char c : road.letters)
            outcomes.push_back(c == 'P' ? 1.0 : 0.0);
        const WalkForward walked = walkForward(outcomes);
        // The sizes are asserted before the loops so that the indexes stay inside both lists.
        ASSERT_EQ(walked.next.size(), road.next.size()) << road.letters;
        for (std::size_t i = 0; i < road.next.size(); ++i) {
            EXPECT_EQ(walked.next[i].Strategy, road.next[i].first);
            EXPECT_NEAR(walked.next[i].Probabilities.Player, road.next[i].second, 1e-9) << road.next[i].first;
        }
        ASSERT_EQ(walked.history.size(), road.turns.size()) << road.letters;
        for (std::size_t i = 0; i < road.turns.size(); ++i) {
            const auto& [turn, name, player] = road.turns[i];
            EXPECT_EQ(walked.history[i].Turn, turn);
            EXPECT_EQ(walked.history[i].Strategy, name);
            EXPECT_NEAR(walked.history[i].Probabilities.Player, player, 1e-9) << "turn " << turn << " " << name;
        }
    }
}

} // namespace
} // namespace orvane::engine
