#pragma once

#include "providers/prediction_history_manager.hpp"
#include "screens/dashboard_screen.hpp"
#include "testing/provider_fixture.hpp"
#include "theme_provider.hpp"

#include <QMainWindow>
#include <QSize>
#include <QTest>

namespace tivra::testing {

// The dashboard screen on the real road data provider, in a shown window.
class DashboardTest : public ProviderTest {
protected:
    // Starts the provider and shows the dashboard at the given size.
    void openDashboard(QSize size = {1400, 900})
    {
        start();
        window.resize(size);
        theme.applyTo(window);
        screen = new DashboardScreen(*provider, theme, &window);
        window.setCentralWidget(screen);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The screen goes before the provider it reads from.
    void TearDown() override
    {
        delete window.takeCentralWidget();
        ProviderTest::TearDown();
    }

    ThemeProvider theme;
    QMainWindow window;
    DashboardScreen* screen = nullptr;
};

// The screen fed only through applyState, in a shown window of the default size.
class DashboardStateTest : public ::testing::Test {
protected:
    void openScreen(bool dark = false)
    {
        PredictionHistoryManager::clearAll();
        if (dark != theme.isDarkMode())
            theme.toggleTheme();
        window.resize(1400, 900);
        theme.applyTo(window);
        screen = new DashboardScreen(theme, &window);
        window.setCentralWidget(screen);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ThemeProvider theme;
    QMainWindow window;
    DashboardScreen* screen = nullptr;
};

} // namespace tivra::testing
