#include "my_app.hpp"

#ifdef TIVRA_HAS_DASHBOARD
#include "screens/dashboard_screen.hpp"
#else
#include "live_state_view.hpp"
#endif

#include "services/console.hpp"
#include "services/service_restart.hpp"

#include <QLocale>

namespace tivra {

MyApp::MyApp(QObject* parent) : QObject(parent) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    _window.setWindowTitle(appTitle);
    _window.resize(1400, 900);
    _theme.applyTo(_window);
    connect(&_theme, &ThemeProvider::changed, this, [this] { _theme.applyTo(_window); });
#ifdef TIVRA_HAS_DASHBOARD
    auto* screen = new DashboardScreen(svgDataProvider(), _theme, &_window);
    connect(screen, &DashboardScreen::serviceRestartRequested, this, [] {
        if (auto started = restartService(serviceProgram()); !started)
            consoleLog(QStringLiteral("[TAVEN] Cannot start the service again: ") + started.error());
    });
    _window.setCentralWidget(screen);
#else
    _window.setCentralWidget(new LiveStateView(svgDataProvider(), &_window));
#endif
}

MyApp::~MyApp() {
    // The screens read the provider: they go first.
    delete _window.takeCentralWidget();
    if (_provider) _provider->dispose();
}

SvgDataProvider& MyApp::svgDataProvider() {
    if (!_provider) _provider = std::make_unique<SvgDataProvider>();
    return *_provider;
}

void MyApp::show() { _window.show(); }

} // namespace tivra
