#include "dashboard_state.hpp"

#include "providers/svg_data_provider.hpp"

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
    for (const auto& prediction : state.predictions) {
        if (!state.histories.contains(prediction.strategy))
            state.histories.insert(prediction.strategy, provider.generateFullHistoryForStrategy(prediction.strategy));
    }
    return state;
}

std::optional<int> DashboardState::ties() const
{
    if (reading.marks.isEmpty())
        return std::nullopt;
    return reading.ties;
}

qsizetype DashboardState::hands() const
{
    return results.size() + ties().value_or(0);
}

} // namespace tivra
