// The alerts: the rule that decides them, each one raised through the real road data provider
// against a scripted service, and the desktop notification on a D-Bus session bus of the test's own.
#include "alerts/alert_rules.hpp"
#include "alerts/alert_watch.hpp"
#include "alerts/desktop_notifier.hpp"
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"

#include "spawn.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <csignal>
#include <fstream>

#include <sys/wait.h>

namespace tivra {
namespace {

using namespace std::chrono_literals;

// A snapshot of a service that has answered, within the one shoe "s1". The fields are filled by
// position, so the order must stay that of AlertView.
AlertView view(qsizetype hands, const QString& side, int run, const QString& pick = {}, bool stale = false) {
    return {true, stale, QStringLiteral("s1"), hands, side, run, pick};
}

// Runs the rule alone, with no provider and no timer, over pairs of snapshots. The lists are
// compared whole, so a surplus alert or a wrong order fails as surely as a missing one.
TEST(AlertRules, EachAlertArisesOnceFromItsOwnChangeAndOnlyWhenSwitchedOn) {
    const QString P = QStringLiteral("Player"), B = QStringLiteral("Banker");
    AlertSwitches all{true, true, 3, true, true, false};
    struct Case {
        const char* what;
        AlertView before, after;
        AlertSwitches switches;
        QList<AlertKind> expected;
    };
    // Left at its defaults, so known is false. The snapshot that follows it is known and stale,
    // and only the unknown one before keeps the stop from being told.
    AlertView unknown;
    AlertView otherShoe = view(2, B, 1);
    otherShoe.sessionId = QStringLiteral("s2");
    const Case cases[] = {
        {"a new hand", view(4, P, 1), view(5, B, 1), all, {AlertKind::NewHand}},
        {"a new hand, switched off", view(4, P, 1), view(5, B, 1), {}, {}},
        {"the same road again", view(5, B, 1), view(5, B, 1), all, {}},
        {"a new shoe is no hand", view(40, B, 1), otherShoe, all, {}},
        {"a streak reaches its length", view(4, B, 2), view(5, B, 3), all, {AlertKind::Streak, AlertKind::NewHand}},
        {"a streak goes on past it", view(5, B, 3), view(6, B, 4), all, {AlertKind::NewHand}},
        {"a streak of the other side", view(5, B, 3), view(6, P, 1), all, {AlertKind::NewHand}},
        {"a streak, switched off", view(4, B, 2), view(5, B, 3), {false, false, 3, false, true, false}, {AlertKind::NewHand}},
        {"a longer streak length", view(4, B, 2), view(5, B, 3), {false, true, 4, false, false, false}, {}},
        {"the pick turns", view(12, P, 1, P), view(12, P, 1, B), all, {AlertKind::PickChanged}},
        {"the pick appears", view(12, P, 1, {}), view(12, P, 1, B), all, {}},
        {"the pick goes", view(12, P, 1, B), view(12, P, 1, {}), all, {}},
        {"the pick turns, switched off", view(12, P, 1, P), view(12, P, 1, B), {true, true, 3, false, true, false}, {}},
        {"reading stops", view(5, B, 1), view(5, B, 1, {}, true), all, {AlertKind::ReadingStopped}},
        {"reading again", view(5, B, 1, {}, true), view(5, B, 1), all, {AlertKind::ReadingAgain}},
        {"reading stops, switched off", view(5, B, 1), view(5, B, 1, {}, true), {false, true, 3, true, true, false}, {}},
        {"stale before the service ever answered", unknown, view(0, {}, 0, {}, true), all, {}},
    };
    for (const auto& c : cases) {
        QList<AlertKind> kinds;
        for (const AlertEvent& event : alertEvents(c.before, c.after, c.switches))
            kinds << event.kind;
        EXPECT_EQ(kinds, c.expected) << c.what;
    }
    EXPECT_EQ(alertEvents(view(4, B, 2), view(5, B, 3), all).first().text, QStringLiteral("뱅커 3연속"));
    EXPECT_EQ(alertEvents(view(12, P, 1, P), view(12, P, 1, B), all).first().text,
              QStringLiteral("최종 추천이 뱅커로 바뀌었습니다"));
}

// The watch on the real provider, fed by a scripted service.
class Alerts : public testing::ProviderTest {
protected:
    // Brings the provider to a fresh reading and the five hands PBPPB, then puts the watch on it.
    // The tests count on from there: one more B makes hand 6 and a Banker run of 2.
    void startWatching(const AlertSwitches& switches) {
        askForReading = true;
        readNow();
        serveRoad(testing::roadOf(QStringLiteral("PBPPB")));
        start();
        poll();
        // Built after the first poll, since the constructor takes the provider's present state as
        // the one to compare with.
        watch = std::make_unique<AlertWatch>(*provider);
        watch->setSwitches(switches);
        spy = std::make_unique<QSignalSpy>(watch.get(), &AlertWatch::alerted);
    }
    // Scripts a reading stamped that long before the fixture's clock, in milliseconds since the
    // epoch. It only sets the reply; the provider learns of it at a later poll.
    void readNow(std::chrono::milliseconds ago = 0ms) {
        const qint64 at = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count() -
                          ago.count();
        server.setReply("/api/reading",
                        {200, QByteArray("{\"lastReadAt\":") + QByteArray::number(at) + ",\"ties\":0,\"tieMarks\":[]}"});
    }
    // The notifications raised, each "summary | body", once the gathering time has passed.
    QStringList raised() {
        // The gathering runs on a real QTimer, which the fixture's clock does not move, so the
        // 1500 ms have to be sat out, with 400 more to spare. An expected silence needs the same
        // wait to mean anything.
        QTest::qWait(AlertWatch::gatherMillis + 400);
        QStringList out;
        // A lone alert has an empty body and so reads "summary | ", with nothing after the bar.
        for (const auto& args : *spy)
            out << args.at(0).toString() + QStringLiteral(" | ") + args.at(1).toString().replace(QLatin1Char('\n'), QStringLiteral(" / "));
        spy->clear();
        return out;
    }
    void afterRoad(const QString& letters) {
        serveRoad(testing::roadOf(letters));
        poll();
    }

    // Members go in reverse order: first the spy, then the watch it listens to, and both before
    // the provider held by the base fixture.
    std::unique_ptr<AlertWatch> watch;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(Alerts, ANewHandIsToldOnceAndNeverWhileSwitchedOff) {
    startWatching({.everyHand = true});
    afterRoad(QStringLiteral("PBPPBB"));
    EXPECT_EQ(raised(), QStringList{QStringLiteral("새 핸드: 뱅커 (6번째) | ")});
    afterRoad(QStringLiteral("PBPPBB"));
    EXPECT_EQ(raised(), QStringList{});

    watch->setSwitches({});
    // The seventh hand does arrive; only the empty switches keep it quiet.
    afterRoad(QStringLiteral("PBPPBBP"));
    EXPECT_EQ(raised(), QStringList{});
}

TEST_F(Alerts, AStreakIsToldWhenItReachesItsLengthTogetherWithItsHand) {
    startWatching({.streak = true, .streakLength = 3, .everyHand = true});
    // The run is 2, one short of the length, so only the hand is told.
    afterRoad(QStringLiteral("PBPPBB"));
    EXPECT_EQ(raised(), QStringList{QStringLiteral("새 핸드: 뱅커 (6번째) | ")});
    // The run goes from 2 to 3. Both alerts fall in one gathering window, and the streak takes the
    // title.
    afterRoad(QStringLiteral("PBPPBBB"));
    EXPECT_EQ(raised(), QStringList{QStringLiteral("뱅커 3연속 | 새 핸드: 뱅커 (7번째)")}) << "one per hand";
    watch->setSwitches({.streak = true, .streakLength = 3});
    afterRoad(QStringLiteral("PBPPBBBB"));
    EXPECT_EQ(raised(), QStringList{}) << "the streak goes on: told once";
    watch->setSwitches({.streakLength = 3});
    // Three Player hands in one step would be a new streak of 3, as the side has changed; the
    // switch is what holds it back.
    afterRoad(QStringLiteral("PBPPBBBBPPP"));
    EXPECT_EQ(raised(), QStringList{});
}

TEST_F(Alerts, APickThatTurnsToTheOtherSideIsTold) {
    // Gives all six strategies the same Player odds, so the overall pick follows one number: 0.8
    // for Player, 0.2 for Banker.
    const auto odds = [](double player) {
        std::vector<testing::StrategyOdds> six = testing::sixStrategies();
        for (auto& strategy : six)
            strategy.player = player;
        return testing::predictJson(six, {});
    };
    servePredictions(odds(0.8));
    startWatching({.pickChanged = true});
    afterRoad(QStringLiteral("PBPPBBPBPBP"));
    EXPECT_EQ(raised(), QStringList{}) << "a pick that appears has not changed";
    // Set before the road, because afterRoad polls at once.
    servePredictions(odds(0.2));
    afterRoad(QStringLiteral("PBPPBBPBPBPB"));
    EXPECT_EQ(raised(), QStringList{QStringLiteral("최종 추천이 뱅커로 바뀌었습니다 | ")});
    watch->setSwitches({});
    servePredictions(odds(0.8));
    afterRoad(QStringLiteral("PBPPBBPBPBPBB"));
    EXPECT_EQ(raised(), QStringList{});
}

TEST_F(Alerts, ReadingThatStopsAndStartsAgainIsTold) {
    startWatching({.readingStopped = true});
    // The clock moves on 11 s and the reading is stamped 11 s back, so the last reading stays at
    // its first moment while its age grows to 11 s, which the provider counts as stale. The later
    // readNow() without an argument takes the age back to 0.
    clock->advance(11s);
    readNow(11s);
    poll();
    EXPECT_EQ(raised(), QStringList{QStringLiteral("읽기 멈춤: 테이블을 읽지 못하고 있습니다 | ")});
    readNow();
    poll();
    EXPECT_EQ(raised(), QStringList{QStringLiteral("다시 읽는 중 | ")});

    watch->setSwitches({});
    clock->advance(11s);
    readNow(11s);
    poll();
    EXPECT_EQ(raised(), QStringList{});
}

// A notification server on a D-Bus session bus of the test's own: it keeps what it was sent.
class NotificationServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify"))
            return false;
        received.append(message.arguments());
        // The notifier reads the reply as a uint and passes it on through shown, so without a
        // reply of this type shown would not come. The ids start at 1, as the message is already
        // in the list.
        connection.send(message.createReply(QVariant::fromValue(uint(received.size()))));
        return true;
    }
    // The arguments of each Notify call in the order sent: 0 is the application name, 3 the
    // summary, 4 the body and 6 the hints.
    QList<QList<QVariant>> received;
};

class SessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString addressFile = dir.filePath(QStringLiteral("address"));
        // A bus of the test's own that starts no service on demand: the system's session configuration
        // would start whatever notification daemon the machine has installed, and the test decides
        // itself whether the bus has one.
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        {
            // The block closes the file, and so writes it out in full, before the daemon below
            // reads it.
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        }
        // With --nofork the returned pid is the daemon's own, which TearDown signals and reaps.
        // The --address option overrides the listen entry of the configuration and puts the socket
        // in the test's folder; --print-address=1 sends the resulting address to standard output,
        // here the address file.
        daemon = orvane::test::spawnProgram({"/usr/bin/dbus-daemon", "--config-file=" + config.toStdString(), "--nofork",
                                             "--nopidfile",
                                             "--address=unix:dir=" + dir.path().toStdString(), "--print-address=1"},
                                            nullptr,
                                            {.in = "/dev/null", .out = addressFile.toStdString(), .err = "/dev/null",
                                             .workDir = dir.path().toStdString()});
        ASSERT_GT(daemon, 0);
        // The daemon writes its address some time after the spawn, so a file that is missing or
        // still empty means to try again.
        ASSERT_TRUE(testing::waitUntil([&] {
            QFile file(addressFile);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            address = QString::fromUtf8(file.readAll()).trimmed();
            return !address.isEmpty();
        }));
    }
    // Qt keeps a named connection until it is disconnected, and connecting again under that name
    // returns the old one. Without this the next test would be left on the bus of a daemon that
    // has ended.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("alerts-desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("alerts-server"));
        // TearDown runs even when SetUp failed. A pid of 0 or -1 must not reach kill, which would
        // then signal this process's own group or every process it may signal.
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
        }
    }

    QTemporaryDir dir;
    int daemon = 0;
    QString address;
    ConsoleCapture console;
};

TEST_F(SessionBus, ANotificationReachesTheDesktopsServiceWithItsSound) {
    QDBusConnection serverBus = QDBusConnection::connectToBus(address, QStringLiteral("alerts-server"));
    ASSERT_TRUE(serverBus.isConnected());
    NotificationServer server;
    // The object is registered before the name is claimed, so whoever finds the name owned can
    // already reach it.
    ASSERT_TRUE(serverBus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("alerts-desktop")));
    QSignalSpy shown(&notifier, &DesktopNotifier::shown);
    notifier.notify(QStringLiteral("뱅커 6연속"), QStringLiteral("뱅커 6연속\n새 핸드: 뱅커 (30번째)"), true);
    // The wait runs the event loop for both ends, as the server object answers on this same
    // thread. A blocking call in the notifier would stop the server from ever replying.
    ASSERT_TRUE(shown.wait(5000));
    notifier.notify(QStringLiteral("다시 읽는 중"), QStringLiteral("다시 읽는 중"), false);
    ASSERT_TRUE(shown.wait(5000));
    ASSERT_EQ(server.received.size(), 2);
    const auto& first = server.received[0];
    EXPECT_EQ(first[0].toString(), "tivra");
    EXPECT_EQ(first[3].toString(), QStringLiteral("뱅커 6연속"));
    EXPECT_EQ(first[4].toString(), QStringLiteral("뱅커 6연속\n새 핸드: 뱅커 (30번째)"));
    // Within the received arguments the hints are still a packed D-Bus value, which qdbus_cast
    // unpacks into a map.
    const auto hints = qdbus_cast<QVariantMap>(first[6]);
    EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
    const auto quiet = qdbus_cast<QVariantMap>(server.received[1][6]);
    EXPECT_FALSE(quiet.contains(QStringLiteral("sound-name")));
    EXPECT_TRUE(quiet.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_TRUE(console.lines().filter(QStringLiteral("No desktop notification service")).isEmpty());
}

// The bus is up but nobody owns the notification name, so each call comes back as an error: three
// failed signals, one line in the log.
TEST_F(SessionBus, AMissingNotificationServiceIsLoggedOnceAndNothingElseHappens) {
    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("alerts-desktop")));
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    for (int i = 0; i < 3; ++i) {
        notifier.notify(QStringLiteral("새 핸드"), QStringLiteral("새 핸드"), false);
        ASSERT_TRUE(failed.wait(5000)) << i;
    }
    // What follows the prefix is the bus's own error text, so only the fixed part is matched.
    EXPECT_EQ(console.lines().filter(QStringLiteral("[TAVEN] No desktop notification service: ")).size(), 1)
        << console.lines().join('\n').toStdString();

    // No bus at all: the same, once.
    ConsoleCapture noBus;
    // No socket exists at this path, so the connection is never made and notify fails before it
    // returns; no wait is needed. The line is logged afresh because each notifier has its own
    // flag.
    DesktopNotifier lonely(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + dir.filePath("none"),
                                                         QStringLiteral("alerts-nowhere")));
    lonely.notify(QStringLiteral("a"), QStringLiteral("a"), false);
    lonely.notify(QStringLiteral("b"), QStringLiteral("b"), false);
    EXPECT_EQ(noBus.lines(), QStringList{QStringLiteral("[TAVEN] No desktop notification service: no session bus; alerts are "
                                                        "not shown")});
    QDBusConnection::disconnectFromBus(QStringLiteral("alerts-nowhere"));
}

} // namespace
} // namespace tivra
