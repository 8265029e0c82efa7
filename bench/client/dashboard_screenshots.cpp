// Photographs the dashboard in the states its checks cover, from the display the window is really
// shown on, so that missing glyphs, clipped texts and overlapping cards can be seen.

#include "alerts/alert_rules.hpp"
#include "alerts/desktop_notifier.hpp"
#include "language.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/help_dialog.hpp"
#include "screens/past_shoes_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "screens/testing/screenshot_states.hpp"
#include "sections/charts_section.hpp"
#include "sections/prediction_section.hpp"
#include "sections/strategy_card.hpp"
#include "theme_provider.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTextStream>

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
    struct Shot {
        QString name;
        std::function<void()> prepare;
    };
    const auto states = samples::screenshotStates();
    std::vector<Shot> shots;
    for (bool dark : {false, true})
        for (const auto& size : samples::screenshotSizes)
            for (const auto& state : states)
                shots.push_back({QStringLiteral("dashboard-%1-%2-%3")
                                     .arg(dark ? "dark" : "light", size.name, state.name),
                                 [&, dark, size = size.size, make = state.make] {
                                     if (theme.isDarkMode() != dark)
                                         theme.toggleTheme();
                                     window.resize(size);
                                     screen->applyState(make());
                                 }});
    QTextStream out(stdout);
    int failures = 0;
    // Writes a picture under `name` in the folder and names it, or counts a failure.
    const auto save = [&](const QPixmap& image, const QString& name) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            out << "could not write " << path << "\n";
            ++failures;
            return;
        }
        out << path << "\n";
    };
    for (const auto& shot : shots) {
        shot.prepare();
        settle(900);
        save(window.screen()->grabWindow(window.winId()), shot.name);
    }
    // The settings screen and the help page over the dashboard, in both themes; the settings show what
    // the service at ORVANE_SERVICE_URL keeps (or say that it cannot be reached).
    window.resize(1400, 900);
    screen->applyState(samples::live(samples::ready(120)));
    for (bool dark : {false, true}) {
        if (theme.isDarkMode() != dark)
            theme.toggleTheme();
        for (const char* page : {"settings", "help"}) {
            QDialog* dialog = QLatin1String(page) == QLatin1String("settings") ? static_cast<QDialog*>(screen->openSettings())
                                                                               : screen->openHelp();
            settle(1500);
            save(dialog->screen()->grabWindow(dialog->winId()),
                 QStringLiteral("%1-%2").arg(QLatin1String(page), dark ? "dark" : "light"));
            dialog->close();
            settle(200);
        }
    }
    // A notification as the alerts send it (a streak reached and the pick turned at once), shown by the
    // desktop's notification service on the session bus if there is one, photographed on the whole screen.
    {
        AlertView before{true, false, QStringLiteral("12.5_1765800000000"), 40, outcome::banker, 5, outcome::player};
        AlertView after = before;
        after.hands = 41;
        after.runLength = 6;
        after.pick = outcome::banker;
        const AlertSwitches switches{.readingStopped = true, .streak = true, .pickChanged = true};
        QStringList lines;
        for (const AlertEvent& event : alertEvents(before, after, switches))
            lines << event.text;
        DesktopNotifier notifier(QDBusConnection::sessionBus());
        bool answered = false;
        QObject::connect(&notifier, &DesktopNotifier::shown, [&] { answered = true; });
        QObject::connect(&notifier, &DesktopNotifier::failed, [&](const QString& why) {
            out << "no notification: " << why << "\n";
            answered = true;
        });
        notifier.notify(lines.value(0), lines.mid(1).join(QLatin1Char('\n')), false);
        settle(1500);
        save(answered ? window.screen()->grabWindow(0) : QPixmap(), QStringLiteral("notification"));
    }
    // The past shoes over the dashboard, replaying a shoe of the samples at its 25th hand.
    PastShoe shoe;
    shoe.summary = {7, QStringLiteral("http://127.0.0.1:8090/table/1"), QStringLiteral("2026-12-15T14:05:09Z"),
                    QStringLiteral("2026-12-15T14:48:30Z"), 0, 0, 0, {}, {}, {QStringLiteral("최종 추천"), 30, 16}, {}};
    // The samples' ties are dealt between the hands, as the archive keeps them.
    shoe.tiesKnown = true;
    for (const auto& r : samples::results(40)) {
        shoe.dealt << r.outcome;
        if (r.outcome != outcome::tie)
            shoe.outcomes << r.outcome;
    }
    shoe.summary.ties = shoe.dealt.count(outcome::tie);
    shoe.summary.hands = shoe.outcomes.size();
    shoe.summary.player = shoe.outcomes.count(outcome::player);
    shoe.summary.banker = shoe.outcomes.count(outcome::banker);
    for (int turn = 11; turn <= shoe.outcomes.size(); ++turn) {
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
        save(dialog->screen()->grabWindow(dialog->winId()), QStringLiteral("history-%1").arg(dark ? "dark" : "light"));
        dialog->close();
        settle(200);
    }
    return failures == 0 ? 0 : 1;
}
