#include "my_app.hpp"

#ifdef TIVRA_HAS_DASHBOARD
#include "screens/dashboard_screen.hpp"
#else
#include "live_state_view.hpp"
#endif

#include <QLocale>

namespace tivra {

MyApp::MyApp(QObject* parent) : QObject(parent) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    _window.setWindowTitle(appTitle);
    _window.resize(1400, 900);
    _theme.applyTo(_window);
    connect(&_theme, &ThemeProvider::changed, this, [this] { _theme.applyTo(_window); });
#ifdef TIVRA_HAS_DASHBOARD
    _window.setCentralWidget(new DashboardScreen(svgDataProvider(), _theme, &_window));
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
