// What one provider notification costs the UI thread with a full shoe of 600 results: the dashboard
// is rebuilt from the new state, laid out and painted in full, on Qt's offscreen platform.

#include "screens/dashboard_screen.hpp"
#include "screens/testing/dashboard_samples.hpp"
#include "sections/prediction_section.hpp"
#include "sections/strategy_card.hpp"
#include "theme_provider.hpp"

#include <QApplication>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tivra;

struct Window {
    ThemeProvider theme;
    QMainWindow frame;
    DashboardScreen* screen;

    Window()
    {
        frame.resize(1400, 900);
        theme.applyTo(frame);
        screen = new DashboardScreen(theme, &frame);
        frame.setCentralWidget(screen);
        frame.show();
        QApplication::processEvents();
    }

    // Applies a state and lets the event loop lay out and paint everything it touched, as the
    // provider's notification does in the running client.
    void notify(const DashboardState& state)
    {
        screen->applyState(state);
        QApplication::processEvents();
    }
};

// Every notification carries a changed shoe: the 600 results move on by one hand each time.
void BM_NotificationWith600Results(benchmark::State& st)
{
    Window w;
    const DashboardState states[2] = {samples::ready(600, 0), samples::ready(600, 1)};
    w.notify(states[1]);
    if (st.range(0) != 0) {
        for (StrategyCard* card : w.screen->predictionSection()->strategyCards())
            emit card->toggleRequested(card->strategy());
    }
    w.notify(states[0]);
    int i = 0;
    for (auto _ : st) {
        w.notify(states[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_NotificationWith600Results)->Arg(0)->Arg(1)->ArgName("openCards")->Unit(benchmark::kMillisecond);

// A notification whose state equals the one shown: nothing but the comparisons should run.
void BM_UnchangedNotification(benchmark::State& st)
{
    Window w;
    const DashboardState state = samples::ready(600);
    w.notify(state);
    for (auto _ : st) {
        w.screen->applyState(state);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_UnchangedNotification)->Unit(benchmark::kMillisecond);

// The most tables the service reads, each chip with a shoe of 60 hands; every notification moves one
// table's road on by a hand, as a pushed road of a table not shown does.
void BM_NotificationWith16Tables(benchmark::State& st)
{
    Window w;
    DashboardState states[2] = {samples::ready(600, 0), samples::ready(600, 0)};
    for (int t = 0; t < 16; ++t) {
        TableInfo table;
        table.id = QStringLiteral("http://127.0.0.1:8090/table/%1").arg(t);
        table.title = QStringLiteral("바카라 %1").arg(t);
        table.hands = 60;
        const QString road = QStringLiteral("PBBPBPPPBBPB").repeated(5);
        for (auto& state : states)
            state.tables.append({table, road, t == 0});
    }
    states[1].tables[5].road += QLatin1Char('P');
    states[1].tables[5].table.hands = 61;
    w.notify(states[1]);
    int i = 0;
    for (auto _ : st) {
        w.notify(states[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_NotificationWith16Tables)->Unit(benchmark::kMillisecond);

// For comparison: one complete frame of the whole window, everything repainted.
void BM_FullRepaint(benchmark::State& st)
{
    Window w;
    w.notify(samples::ready(600));
    for (auto _ : st)
        w.frame.repaint();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// The rebuild alone, without painting.
void BM_ApplyStateOnly(benchmark::State& st)
{
    Window w;
    const DashboardState states[2] = {samples::ready(600, 0), samples::ready(600, 1)};
    w.notify(states[1]);
    int i = 0;
    for (auto _ : st) {
        w.screen->applyState(states[i]);
        i ^= 1;
    }
    QApplication::processEvents();
}
BENCHMARK(BM_ApplyStateOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
