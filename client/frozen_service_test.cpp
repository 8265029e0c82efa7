// The dashboard on the real service, frozen with SIGSTOP: its sockets stay open, the push channel says
// nothing and every request waits. The dashboard must say so, on its own clock, as it would for a
// service that is gone.

#include "providers/svg_data_provider.hpp"
#include "screens/dashboard_cards.hpp"
#include "screens/dashboard_screen.hpp"
#include "services/api_service.hpp"
#include "services/live_channel.hpp"
#include "shell/service_sandbox.hpp"
#include "testing/manual_clock.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tivra {
namespace {

using namespace std::chrono_literals;

TEST(FrozenService, TheDashboardTurnsAmberWithinSixSecondsOfTheServiceFreezingAndBackWhenItThaws) {
    ::setenv("ORVANE_BIN_DIR", ORVANE_PROGRAMS_DIR, 0);
    orvane::test::Sandbox box;
    const pid_t service = box.start();
    ASSERT_GT(service, 0);
    ASSERT_TRUE(box.waitForLog(orvane::test::listening)) << box.log();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QStringLiteral("http://127.0.0.1:8081");
    ApiService api(base, QString::fromStdString(orvane::test::key));
    LiveChannel live(base, QByteArray::fromStdString(orvane::test::key));
    auto clock = std::make_shared<testing::ManualClock>(std::chrono::system_clock::now());
    SvgDataProvider::Dependencies deps;
    deps.api = &api;
    deps.clock = clock;
    deps.store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("tivra.ini")));
    deps.isOffline = [] { return false; };
    deps.startPolling = false;
    deps.fetchLifetimeStats = false;
    deps.live = &live;
    SvgDataProvider provider(std::move(deps));
    ThemeProvider theme;
    DashboardScreen screen(provider, theme);

    // One poll a second on the dashboard's clock; the real time it takes is only the replies'.
    auto tick = [&] {
        clock->advance(1s);
        QSignalSpy finished(&provider, &SvgDataProvider::pollFinished);
        provider.fetchSvgData();
        finished.wait(1000);
        QTest::qWait(200);
    };
    const QString amber = QStringLiteral("읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다");
    ASSERT_TRUE(testing::waitUntil([&] { return provider.isLive(); }, 10000)) << "no push channel";
    tick();
    tick();
    ASSERT_FALSE(provider.freshness().stale) << screen.freshnessBar()->text().toStdString();
    ASSERT_NE(screen.statusCard()->text(), amber);

    ::kill(service, SIGSTOP);
    int amberAfter = 0;
    for (int second = 1; second <= 6 && amberAfter == 0; ++second) {
        tick();
        if (screen.statusCard()->text() == amber) amberAfter = second;
    }
    EXPECT_NE(amberAfter, 0) << "still not amber 6 s after the service froze: "
                             << screen.freshnessBar()->text().toStdString();
    EXPECT_EQ(screen.freshnessBar()->text(), QStringLiteral("읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 5초 전)"));

    ::kill(service, SIGCONT);
    bool thawed = false;
    for (int second = 1; second <= 10 && !thawed; ++second) {
        tick();
        thawed = !provider.freshness().stale;
    }
    EXPECT_TRUE(thawed) << screen.freshnessBar()->text().toStdString();
    ::kill(service, SIGTERM);
    EXPECT_EQ(box.waitExit(service, 15s), 0) << box.log();
}

} // namespace
} // namespace tivra
