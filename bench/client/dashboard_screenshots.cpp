// Photographs the dashboard in the states its checks cover, from the display the window is really
// shown on, so that missing glyphs, clipped texts and overlapping cards can be seen.

#include "language.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/help_dialog.hpp"
#include "screens/past_shoes_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "screens/testing/dashboard_samples.hpp"
#include "sections/charts_section.hpp"
#include "sections/prediction_section.hpp"
#include "sections/strategy_card.hpp"
#include "theme_provider.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTextStream>

#include <chrono>
#include <functional>
#include <vector>

namespace {

void settle(int millis)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < millis)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // TIVRA_LANGUAGE=en photographs the English dashboard.
    tivra::installLanguage(qgetenv("TIVRA_LANGUAGE") == "en" ? tivra::Language::English : tivra::Language::Korean);

    tivra::ThemeProvider theme;
    QMainWindow window;
    window.setWindowTitle(QCoreApplication::translate("MyApp", "ZEMTA 예측기-2025"));
    window.resize(1400, 900);
    theme.applyTo(window);
    QObject::connect(&theme, &tivra::ThemeProvider::changed, &window, [&] { theme.applyTo(window); });
    auto* screen = new tivra::DashboardScreen(theme, &window);
    window.setCentralWidget(screen);
    window.show();
    settle(500);

    using namespace tivra;
    using namespace std::chrono_literals;
    struct Shot {
        QString name;
        std::function<void()> prepare;
    };
    const auto live = [](DashboardState s) {
        s.freshness = Freshness{true, 300ms, 1200ms, false, false};
        // Three ties marked on the road, as a table draws them.
        if (s.results.size() > 4)
            s.reading.marks = {{s.results[1].dataX, s.results[1].dataY, 2}, {s.results[4].dataX, s.results[4].dataY, 1}};
        s.reading.ties = s.reading.marks.isEmpty() ? 0 : 3;
        return s;
    };
    // The service was killed eight seconds ago: the last figures stay, greyed, under the amber line.
    const auto stale = [&](DashboardState s) {
        s = live(s);
        s.freshness = Freshness{false, 8000ms, 8900ms, true, false};
        return s;
    };
    // The service crashed: the last figures stay under the amber line, which offers to start it again.
    const auto stopped = [&](DashboardState s) {
        s = live(s);
        s.freshness = Freshness{false, 3000ms, 3500ms, true, true};
        return s;
    };
    // Four tables in the strip, the first shown: one read live, one stopped, one closed.
    const auto fourTables = [](DashboardState s) {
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
    };
    // The overall pick's card while no record has shown an edge: verdicts replaced as the service
    // would give them.
    const auto verdicts = [](DashboardState s, Verdict strategies, Verdict overall) {
        for (auto& record : s.lifetime->strategies)
            record.versusBanker.verdict = strategies;
        s.lifetime->overall.versusBanker.verdict = overall;
        s.lifetime->fairnessLine = QStringLiteral("공정성 검사: 이 결과는 공정한 8덱 슈에서 나올 만한 결과입니다");
        return s;
    };
    const auto split = [](DashboardState s) {
        const double players[] = {0.62, 0.41, 0.58, 0.45, 0.37, 0.55};
        s.predictions.clear();
        for (int i = 0; i < 6; ++i)
            s.predictions.append(samples::prediction(samples::strategyNames[i], players[i]));
        return s;
    };
    const struct {
        const char* name;
        std::function<DashboardState()> state;
    } states[] = {
        {"card-no-edge", [&] { return live(verdicts(samples::ready(120), Verdict::NoEdge, Verdict::NoEdge)); }},
        {"card-worse", [&] { return live(verdicts(samples::ready(120), Verdict::NoEdge, Verdict::Worse)); }},
        {"card-split", [&] { return split(live(verdicts(samples::ready(120), Verdict::NoEdge, Verdict::NoEdge))); }},
        {"card-too-few", [&] { return live(verdicts(samples::ready(120), Verdict::TooFew, Verdict::TooFew)); }},
        {"four-tables", [&] { return fourTables(live(samples::ready(120))); }},
        {"waiting-7", [&] { return live(samples::collecting(7)); }},
        {"live", [&] { return live(samples::ready(120)); }},
        {"new-shoe", [&] { return live(samples::newGame(40)); }},
        {"stale", [&] { return stale(samples::ready(120)); }},
        {"stopped", [&] { return stopped(samples::ready(120)); }},
    };
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"default", QSize(1400, 900)}, {"minimum", QSize(960, 680)}};
    std::vector<Shot> shots;
    for (bool dark : {false, true})
        for (const auto& size : sizes)
            for (const auto& state : states)
                shots.push_back({QStringLiteral("dashboard-%1-%2-%3")
                                     .arg(dark ? "dark" : "light", size.name, state.name),
                                 [&, dark, size = size.size, make = state.state] {
                                     if (theme.isDarkMode() != dark)
                                         theme.toggleTheme();
                                     window.resize(size);
                                     screen->applyState(make());
                                 }});
    QTextStream out(stdout);
    int failures = 0;
    for (const auto& shot : shots) {
        shot.prepare();
        settle(900);
        const QPixmap image = window.screen()->grabWindow(window.winId());
        const QString path = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            out << "could not write " << path << "\n";
            ++failures;
            continue;
        }
        out << path << "\n";
    }
    // The settings screen and the help page over the dashboard, in both themes; the settings show what
    // the service at ORVANE_SERVICE_URL keeps (or say that it cannot be reached).
    window.resize(1400, 900);
    screen->applyState(live(samples::ready(120)));
    for (bool dark : {false, true}) {
        if (theme.isDarkMode() != dark)
            theme.toggleTheme();
        for (const char* page : {"settings", "help"}) {
            QDialog* dialog = QLatin1String(page) == QLatin1String("settings") ? static_cast<QDialog*>(screen->openSettings())
                                                                               : screen->openHelp();
            settle(1500);
            const QPixmap image = dialog->screen()->grabWindow(dialog->winId());
            const QString path =
                QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(page), dark ? "dark" : "light"));
            if (image.isNull() || !image.save(path))
                ++failures;
            else
                out << path << "\n";
            dialog->close();
            settle(200);
        }
    }
    // The past shoes over the dashboard, replaying a shoe of the samples at its 25th hand.
    PastShoe shoe;
    shoe.summary = {7, QStringLiteral("http://127.0.0.1:8090/table/1"), QStringLiteral("2026-12-15T14:05:09Z"),
                    QStringLiteral("2026-12-15T14:48:30Z"), 0, 0, 0, {}, {QStringLiteral("최종 추천"), 30, 16}, {}};
    for (const auto& r : samples::results(40))
        shoe.outcomes << r.outcome;
    shoe.summary.hands = shoe.outcomes.size();
    shoe.summary.player = shoe.outcomes.count(outcome::player);
    shoe.summary.banker = shoe.outcomes.count(outcome::banker);
    for (int turn = 11; turn <= 40; ++turn) {
        PastTurn t{turn, shoe.outcomes[turn - 1], {}, {}};
        for (int i = 0; i < 6; ++i) {
            const double player = 0.3 + 0.07 * ((turn + i) % 6);
            const QString side = player < 0.5 ? outcome::banker : outcome::player;
            t.predictions.append({samples::strategyNames[i], player, side, side == t.actual});
        }
        shoe.turns.append(t);
    }
    for (bool dark : {false, true}) {
        if (theme.isDarkMode() != dark)
            theme.toggleTheme();
        PastShoesDialog* dialog = screen->openPastShoes();
        dialog->showShoe(shoe);
        dialog->slider()->setValue(25);
        settle(1500);
        const QPixmap image = dialog->screen()->grabWindow(dialog->winId());
        const QString path = QDir(folder).filePath(QStringLiteral("history-%1.png").arg(dark ? "dark" : "light"));
        if (image.isNull() || !image.save(path))
            ++failures;
        else
            out << path << "\n";
        dialog->close();
        settle(200);
    }
    return failures == 0 ? 0 : 1;
}
