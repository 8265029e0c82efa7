/*
 * Sets up the main window and keeps its theme, language, size and alerts for as long as the
 * application object lives. The constructor installs the language before any text is made and
 * applies the theme before the home screen is built; alerts and the event filter come last.
 * Screen, alerts and tray share one provider, which svgDataProvider creates on first use. A
 * language change rebuilds the screen and the tray around that same provider, and the destructor
 * removes its users before disposing of it.
 */
#include "my_app.hpp"

#ifdef TIVRA_HAS_DASHBOARD
#include "screens/dashboard_screen.hpp"
#else
#include "live_state_view.hpp"
#endif

#ifdef TIVRA_HAS_DASHBOARD
#include "alerts/alert_watch.hpp"
#include "alerts/desktop_notifier.hpp"
#include "alerts/status_tray.hpp"
#endif
#include "language.hpp"
#include "services/api_service.hpp"
#include "services/console.hpp"
#include "services/service_restart.hpp"
#include "settings/setting_members.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace tivra {

namespace {

// The window's size lives in a file of its own: the preference store is cleared at each start.
QString windowFile() {
    return preferencesPath();
}

#ifdef TIVRA_HAS_DASHBOARD
// The values are passed by position, so their order must follow the order in which AlertSwitches
// takes them.
AlertSwitches alertSwitchesFrom(const nlohmann::json& value) {
    const auto kept = orvane::settings::alertsFromJson(value);
    return {kept.readingStopped, kept.streak, kept.streakLength, kept.pickChanged, kept.everyHand, kept.sound};
}
#endif

// A missing setting, or any value but the JSON text "dark", counts as not dark.
bool storedThemeIsDark() {
    auto theme = orvane::settings::currentMemberValue("theme");
    return theme && *theme == "dark";
}

} // namespace

MyApp::MyApp(QObject* parent) : QObject(parent) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QSettings remembered(windowFile(), QSettings::IniFormat);
    // Before any text is made: the language kept, or at first start the system's.
    installLanguage(chosenLanguage(remembered));
    _window.setWindowTitle(QCoreApplication::translate("MyApp", appTitleText));
    const QSize size = remembered.value(QStringLiteral("size"), QSize(1400, 900)).toSize();
    // A stored value that cannot be read as a size converts to an invalid QSize, which would
    // otherwise reach resize.
    _window.resize(size.isValid() ? size : QSize(1400, 900));
    if (remembered.value(QStringLiteral("maximized"), false).toBool())
        _window.setWindowState(Qt::WindowMaximized);
    // The toggle runs before the changed signal is connected below, so restoring the stored theme
    // does not send it back to the service as a new setting.
    if (storedThemeIsDark())
        _theme.toggleTheme();
    _theme.applyTo(_window);
    connect(&_theme, &ThemeProvider::changed, this, [this] {
        _theme.applyTo(_window);
        // The inner quotes belong to the value: it is sent as JSON text, and storedThemeIsDark
        // compares against a JSON string.
        const QByteArray value = _theme.isDarkMode() ? QByteArrayLiteral("\"dark\"") : QByteArrayLiteral("\"light\"");
        // Called for its effect alone: it makes sure _provider exists before the next line uses
        // it.
        svgDataProvider();
        ApiService* api = _provider->apiService();
        if (!api)
            return;
        api->putSetting(QStringLiteral("theme"), value, this, [](ApiResult result) {
            if (!result || result->statusCode != 200)
                consoleLog(QStringLiteral("[TAVEN] The theme could not be kept: ") +
                           (result ? result->body.trimmed() : result.error()));
        });
    });
    _showHomeScreen();
#ifdef TIVRA_HAS_DASHBOARD
    _startAlerts();
#endif
    _window.installEventFilter(this);
}

void MyApp::_showHomeScreen() {
#ifdef TIVRA_HAS_DASHBOARD
    auto* old = qobject_cast<DashboardScreen*>(_window.centralWidget());
    // Must be read before the old screen is deleted below. At the first call there is no old
    // screen, so the dialog stays closed.
    const bool settingsOpen = old && old->settingsOpen();
    auto* screen = new DashboardScreen(svgDataProvider(), _theme, &_window);
    connect(screen, &DashboardScreen::serviceRestartRequested, this, [] {
        if (auto started = restartService(serviceProgram()); !started)
            consoleLog(QStringLiteral("[TAVEN] Cannot start the service again: ") + started.error());
    });
    connect(screen, &DashboardScreen::settingSaved, this, [this](const QString& member, const QByteArray& value) {
        // _alerts is still null while the constructor builds the first screen, as _startAlerts
        // runs after it. The false given to parse turns malformed JSON into a discarded value,
        // where an exception would escape through a Qt slot.
        if (member == QLatin1String("alerts") && _alerts)
            _alerts->setSwitches(alertSwitchesFrom(nlohmann::json::parse(value.toStdString(), nullptr, false)));
    });
    // takeCentralWidget hands ownership back to the caller, so the old screen has to be deleted
    // here; at the first call it returns null and the delete does nothing.
    delete _window.takeCentralWidget();
    _window.setCentralWidget(screen);
    if (settingsOpen)
        screen->openSettings();
#else
    delete _window.takeCentralWidget();
    _window.setCentralWidget(new LiveStateView(svgDataProvider(), &_window));
#endif
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells every window once per translation replaced: the screen is made again once, after them.
    if (watched == &_window && event->type() == QEvent::LanguageChange && !_retranslating) {
        _retranslating = true;
        // The zero timer fires once control is back in the event loop. Three replaced translations
        // thus send three events but cause one rebuild, and clearing the flag first lets a later
        // change schedule another.
        QTimer::singleShot(0, this, [this] {
            _retranslating = false;
            _window.setWindowTitle(QCoreApplication::translate("MyApp", appTitleText));
            _showHomeScreen();
#ifdef TIVRA_HAS_DASHBOARD
            delete _tray;
            _tray = new StatusTray(svgDataProvider(), _window, this);
#endif
        });
    }
    return QObject::eventFilter(watched, event);
}

// The tray and the alert watch are children of this object, and QObject deletes children only
// after the members of MyApp are gone. Deleting them by hand keeps them from outliving _window and
// _provider.
MyApp::~MyApp() {
    // They follow the provider and the window, which go below.
    delete _tray;
    delete _alerts;
    QSettings remembered(windowFile(), QSettings::IniFormat);
    remembered.setValue(QStringLiteral("maximized"), _window.isMaximized());
    // The size of a maximized window is not written, so the last normal size survives: after
    // 1200x800 was kept, a session closed maximized leaves 1200x800 in the file.
    if (!_window.isMaximized())
        remembered.setValue(QStringLiteral("size"), _window.size());
    // The screens read the provider: they go first.
    delete _window.takeCentralWidget();
    if (_provider) _provider->dispose();
}

SvgDataProvider& MyApp::svgDataProvider() {
    if (!_provider) _provider = std::make_unique<SvgDataProvider>();
    return *_provider;
}

void MyApp::show() { _window.show(); }

#ifdef TIVRA_HAS_DASHBOARD
// The stored switches are set before the notifier is connected, so no alert is passed on under
// other switches. Without a stored value AlertWatch keeps the ones it starts with.
void MyApp::_startAlerts() {
    _alerts = new AlertWatch(svgDataProvider(), this);
    if (auto stored = orvane::settings::currentMemberValue("alerts"))
        _alerts->setSwitches(alertSwitchesFrom(*stored));
    _notifier = new DesktopNotifier(QDBusConnection::sessionBus(), this);
    connect(_alerts, &AlertWatch::alerted, _notifier, &DesktopNotifier::notify);
    _tray = new StatusTray(svgDataProvider(), _window, this);
}
#endif

} // namespace tivra
