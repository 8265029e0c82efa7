#pragma once

#include "providers/svg_data_provider.hpp"
#include "theme_provider.hpp"

#include <QMainWindow>

#include <memory>

namespace tivra {

class AlertWatch;
class DesktopNotifier;
class StatusTray;

inline constexpr const char* appTitleText = QT_TRANSLATE_NOOP("MyApp", "ZEMTA 예측기-2025");
inline const QString appTitle = QString::fromUtf8(appTitleText);

// The root of the UI: the two state holders and the window. The road data provider is created the
// first time it is asked for, which is when the home screen is built.
//
// The home screen is `DashboardScreen(SvgDataProvider&, ThemeProvider&, QWidget* parent)` from
// screens/dashboard_screen.hpp once screens/dashboard_screen.cpp exists (the build defines
// TIVRA_HAS_DASHBOARD then), otherwise a plain-text view of the provider.
class MyApp : public QObject {
    Q_OBJECT
public:
    explicit MyApp(QObject* parent = nullptr);
    ~MyApp() override;

    SvgDataProvider& svgDataProvider();
    ThemeProvider& themeProvider() { return _theme; }
    QMainWindow& window() { return _window; }

    void show();

protected:
    // A language chosen while the window is open: the window's texts and its screen are made again in it.
    bool eventFilter(QObject* watched, QEvent* event) override;

    AlertWatch* alertWatch() const { return _alerts; }
    StatusTray* statusTray() const { return _tray; }

private:
    void _startAlerts();
    // Sets the window's screen, made from the state holders as they are; an open settings dialog is
    // opened again on it.
    void _showHomeScreen();

    bool _retranslating = false; // a new screen is on its way

    ThemeProvider _theme;
    std::unique_ptr<SvgDataProvider> _provider;
    QMainWindow _window;
    AlertWatch* _alerts = nullptr;
    DesktopNotifier* _notifier = nullptr;
    StatusTray* _tray = nullptr;
};

} // namespace tivra
