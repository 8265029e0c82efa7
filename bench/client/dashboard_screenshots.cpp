// Photographs the dashboard in the states its checks cover, from the display the window is really
// shown on, so that missing glyphs, clipped texts and overlapping cards can be seen.

#include "screens/dashboard_screen.hpp"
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
#include <QTextStream>

#include <functional>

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

    tivra::ThemeProvider theme;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZEMTA 예측기-2025"));
    window.resize(1400, 900);
    theme.applyTo(window);
    QObject::connect(&theme, &tivra::ThemeProvider::changed, &window, [&] { theme.applyTo(window); });
    auto* screen = new tivra::DashboardScreen(theme, &window);
    window.setCentralWidget(screen);
    window.show();
    settle(500);

    using namespace tivra;
    struct Shot {
        const char* name;
        std::function<void()> prepare;
    };
    auto openSecondCard = [&] {
        const auto cards = screen->predictionSection()->strategyCards();
        if (cards.size() > 1 && !cards[1]->isExpanded())
            emit cards[1]->toggleRequested(cards[1]->strategy());
    };
    const Shot shots[] = {
        {"dashboard-no-results", [&] { screen->applyState(samples::noResults()); }},
        {"dashboard-collecting-7", [&] { screen->applyState(samples::collecting(7)); }},
        {"dashboard-ready", [&] {
             screen->applyState(samples::ready(120));
             openSecondCard();
         }},
        {"dashboard-streak-tab", [&] { screen->chartsSection()->setCurrentTab(1); }},
        {"dashboard-new-game-40", [&] { screen->applyState(samples::newGame(40)); }},
        {"dashboard-dark-ready", [&] {
             screen->chartsSection()->setCurrentTab(0);
             theme.toggleTheme();
             screen->applyState(samples::ready(600));
         }},
        {"dashboard-dark-no-results", [&] { screen->applyState(samples::noResults()); }},
    };
    QTextStream out(stdout);
    int failures = 0;
    for (const auto& shot : shots) {
        shot.prepare();
        settle(900);
        const QPixmap image = window.screen()->grabWindow(window.winId());
        const QString path = QDir(folder).filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            out << "could not write " << path << "\n";
            ++failures;
            continue;
        }
        out << path << "\n";
    }
    return failures == 0 ? 0 : 1;
}
