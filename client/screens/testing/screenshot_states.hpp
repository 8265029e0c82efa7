#pragma once

// The dashboard states the screenshot tool photographs, named as its files are, so that the checks made
// over the pictures (legibility, sizes) look at the very states a person looks at.

#include "screens/testing/dashboard_samples.hpp"

#include <QSize>

#include <chrono>
#include <functional>
#include <vector>

namespace tivra::samples {

// Read live, with three ties marked on the road as a table draws them.
inline DashboardState live(DashboardState s)
{
    using namespace std::chrono_literals;
    s.freshness = Freshness{true, 300ms, 1200ms, false, false};
    if (s.results.size() > 4)
        s.reading.marks = {{s.results[1].dataX, s.results[1].dataY, 2}, {s.results[4].dataX, s.results[4].dataY, 1}};
    s.reading.ties = s.reading.marks.isEmpty() ? 0 : 3;
    return s;
}

// The service was killed eight seconds ago: the last figures stay, greyed, under the amber line.
inline DashboardState stale(DashboardState s)
{
    using namespace std::chrono_literals;
    s = live(s);
    s.freshness = Freshness{false, 8000ms, 8900ms, true, false};
    return s;
}

// The service crashed: the last figures stay under the amber line, which offers to start it again.
inline DashboardState stopped(DashboardState s)
{
    using namespace std::chrono_literals;
    s = live(s);
    s.freshness = Freshness{false, 3000ms, 3500ms, true, true};
    return s;
}

// Four tables in the strip, the first shown: one read live, one stopped, one closed.
inline DashboardState fourTables(DashboardState s)
{
    const auto chip = [](const char* id, const char* title, qint64 hands, const char* state, QString road) {
        TableInfo table;
        table.id = QString::fromLatin1(id);
        table.title = QString::fromUtf8(title);
        table.url = table.id;
        table.hands = hands;
        table.state = QString::fromLatin1(state);
        return TableChipState{table, road, false};
    };
    QString shown;
    for (const auto& r : s.results) {
        if (r.outcome == outcome::player)
            shown += QLatin1Char('P');
        else if (r.outcome == outcome::banker)
            shown += QLatin1Char('B');
    }
    s.tables = {chip("http://127.0.0.1:8090/table/1", "스피드 바카라 A", s.results.size(), "reading", shown),
                chip("http://127.0.0.1:8090/table/2", "코리안 스피드 바카라 VIP 라운지", 13, "reading",
                     QStringLiteral("BBBPPBPBBBBBP")),
                chip("http://127.0.0.1:8090/table/3", "바카라 스퀴즈", 9, "stale", QStringLiteral("PBPBPBPBP")),
                chip("http://127.0.0.1:8090/table/3#2", "바카라 스퀴즈", 31, "closed",
                     QStringLiteral("BBPPBBPPBBPPBBPPBBPPBBPPBBPPBPB"))};
    s.tables[0].table.focused = true;
    s.tables[0].selected = true;
    s.tablesMode = QStringLiteral("all");
    return s;
}

// The overall pick's card while no record has shown an edge: verdicts replaced as the service would
// give them.
inline DashboardState verdicts(DashboardState s, Verdict strategies, Verdict overall)
{
    for (auto& record : s.lifetime->strategies)
        record.versusBanker.verdict = strategies;
    s.lifetime->overall.versusBanker.verdict = overall;
    s.lifetime->fairnessLine = QStringLiteral("공정성 검사: 이 결과는 공정한 8덱 슈에서 나올 만한 결과입니다");
    return s;
}

// Three strategies for each side.
inline DashboardState split(DashboardState s)
{
    const double players[] = {0.62, 0.41, 0.58, 0.45, 0.37, 0.55};
    s.predictions.clear();
    for (int i = 0; i < 6; ++i)
        s.predictions.append(prediction(strategyNames[i], players[i]));
    return s;
}

struct NamedState {
    const char* name;
    std::function<DashboardState()> make;
};

inline std::vector<NamedState> screenshotStates()
{
    return {
        {"card-no-edge", [] { return live(verdicts(ready(120), Verdict::NoEdge, Verdict::NoEdge)); }},
        {"card-worse", [] { return live(verdicts(ready(120), Verdict::NoEdge, Verdict::Worse)); }},
        {"card-split", [] { return split(live(verdicts(ready(120), Verdict::NoEdge, Verdict::NoEdge))); }},
        {"card-too-few", [] { return live(verdicts(ready(120), Verdict::TooFew, Verdict::TooFew)); }},
        {"four-tables", [] { return fourTables(live(ready(120))); }},
        {"waiting-7", [] { return live(collecting(7)); }},
        {"live", [] { return live(ready(120)); }},
        {"new-shoe", [] { return live(newGame(40)); }},
        {"stale", [] { return stale(ready(120)); }},
        {"stopped", [] { return stopped(ready(120)); }},
    };
}

struct NamedSize {
    const char* name;
    QSize size;
};

inline const NamedSize screenshotSizes[] = {{"default", QSize(1400, 900)}, {"minimum", QSize(960, 680)}};

} // namespace tivra::samples
