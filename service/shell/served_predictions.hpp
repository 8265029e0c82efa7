#pragma once

// For tests: what /api/predict served for each hand before it was dealt, against what the archive
// kept for that hand.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace orvane::archive_testing {

// served: turn → the nextPredictions shown before that hand. Every strategy row of the exported
// shoe (the overall pick aside) must be the served prediction of its turn, in the same order;
// `turns` is how many turns the export must hold.
inline void expectArchivedAsServed(const nlohmann::json& exportedShoe,
                                   const std::map<std::int64_t, nlohmann::json>& served, std::size_t turns) {
    std::map<std::int64_t, std::vector<nlohmann::json>> archived;
    for (const auto& row : exportedShoe["predictions"])
        if (row["strategy"] != "최종 추천") archived[row["turn"].get<std::int64_t>()].push_back(row);
    ASSERT_EQ(archived.size(), turns);
    for (const auto& [turn, rows] : archived) {
        ASSERT_TRUE(served.contains(turn)) << "turn " << turn << " was never served";
        const nlohmann::json& shown = served.at(turn);
        ASSERT_EQ(rows.size(), shown.size()) << "turn " << turn;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["strategy"], shown[i]["strategy"]) << "turn " << turn;
            EXPECT_EQ(rows[i]["player"].get<double>(), shown[i]["probabilities"]["Player"].get<double>())
                << "turn " << turn << " " << rows[i]["strategy"];
        }
    }
}

} // namespace orvane::archive_testing
