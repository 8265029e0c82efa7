/*
 * Copies what the provider currently knows into a plain state that the screen can draw without
 * asking the provider again, and derives tie and hand counts from it. Both counts depend on
 * whether the table reading has marks: with marks its own tie count is used, otherwise the road's
 * records must speak for themselves.
 */
#include "dashboard_state.hpp"

#include "providers/svg_data_provider.hpp"

#include <algorithm>

namespace tivra {

DashboardState DashboardState::fromProvider(const SvgDataProvider& provider)
{
    DashboardState state;
    state.results = provider.results();
    state.predictions = provider.predictions();
    state.isAnalysisReady = provider.isAnalysisReady();
    state.isNewGame = provider.isNewGame();
    state.currentSessionId = provider.currentSessionId();
    state.currentResultCount = provider.currentResultCount();
    state.lifetime = provider.lifetimeStats();
    state.freshness = provider.freshness();
    state.reading = provider.tableReading();
    for (const TableInfo& table : provider.tables())
        state.tables.append({table, provider.tableRoad(table.id), table.id == provider.shownTable()});
    state.tablesMode = provider.tablesMode();
    state.tablesModeChanging = provider.isTablesModeChanging();
    state.tablesModeError = provider.tablesModeError();
    // A history is generated once per strategy name, even if the predictions name it twice.
    for (const auto& prediction : state.predictions) {
        if (!state.histories.contains(prediction.strategy))
            state.histories.insert(prediction.strategy, provider.generateFullHistoryForStrategy(prediction.strategy));
    }
    return state;
}

std::optional<int> DashboardState::ties() const
{
    // With marks, a count of 0 is a real answer; without marks or tie records the result is empty,
    // meaning unknown and not zero.
    if (!reading.marks.isEmpty())
        return reading.ties;
    // A road that carries its ties as records of their own counts them itself.
    const auto inRoad = std::count_if(results.cbegin(), results.cend(),
                                      [](const BaccaratResult& r) { return r.outcome == outcome::tie; });
    if (inRoad > 0)
        return static_cast<int>(inRoad);
    return std::nullopt;
}

qsizetype DashboardState::hands() const
{
    // With marks, 60 results and 5 ties make 65 hands; without them, ties in the road are already
    // among the results.
    return results.size() + (reading.marks.isEmpty() ? 0 : reading.ties);
}

} // namespace tivra
