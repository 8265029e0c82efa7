// The dashboard on the real road data provider and a scripted service: whether what it shows is live,
// what each number on a strategy card is, and the ties the table marks.

#include "providers/svg_data_provider.hpp"
#include "services/live_channel.hpp"
#include "screens/dashboard_cards.hpp"
#include "screens/dashboard_screen.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "sections/prediction_section.hpp"
#include "sections/strategy_card.hpp"
#include "sections/trust_line.hpp"
#include "testing/dashboard_fixture.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QHostAddress>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::predictJson;
using testing::roadOf;
using testing::ScoredTurn;
using testing::StrategyOdds;
using testing::waitUntil;

class DashboardTruth : public testing::DashboardTest {
protected:
    void SetUp() override
    {
        DashboardTest::SetUp();
        askForReading = true;
        serveReading(startMillis, {});
    }

    void open() { openDashboard(); }

    // /api/reading: the service's last reading time (with its age, as the service measured it, when
    // given) and the tie marks.
    void serveReading(qint64 lastReadAtMillis, const std::vector<TieMark>& marks, std::optional<qint64> ageMillis = {})
    {
        nlohmann::json body = {{"lastReadAt", lastReadAtMillis}, {"ties", 0}, {"tieMarks", nlohmann::json::array()}};
        if (ageMillis)
            body["readAgeMs"] = *ageMillis;
        int total = 0;
        for (const auto& m : marks) {
            body["tieMarks"].push_back({{"DataX", m.dataX.toStdString()}, {"DataY", m.dataY.toStdString()}, {"Count", m.count}});
            total += m.count;
        }
        body["ties"] = total;
        server.setReply("/api/reading", {200, QByteArray::fromStdString(body.dump())});
    }

    // One tick of the poll timer, a second after the last on the provider's clock.
    void tick()
    {
        clock->advance(1s);
        QSignalSpy finished(provider.get(), &SvgDataProvider::pollFinished);
        provider->fetchSvgData();
        finished.wait(200);
        waitUntil([&] { return !provider->isLoading(); }, 500);
    }

    QString freshnessLine() const { return screen->freshnessBar()->text(); }
    // The reading's reply may come a moment after the road's.
    bool showsLine(const char* line) { return waitUntil([&] { return freshnessLine() == QString::fromUtf8(line); }, 2000); }

};

TEST_F(DashboardTruth, AStoppedServiceShowsStaleWithinSixSecondsAndTheNextAnswerClearsIt)
{
    open();
    serveRoad(roadOf("PBBPB"));
    poll();
    ASSERT_FALSE(provider->freshness().stale);
    EXPECT_EQ(freshnessLine(), "연결됨 · 0초 전 읽음");

    // The service stops answering: its requests hang until they are given up.
    server.hold("/api/svgdata");
    server.hold("/api/reading");
    QSignalSpy changes(provider.get(), &SvgDataProvider::changed);
    int staleAfter = 0;
    for (int second = 1; second <= 6 && staleAfter == 0; ++second) {
        tick();
        if (provider->freshness().stale)
            staleAfter = second;
    }
    ASSERT_NE(staleAfter, 0) << "still live 6 s after the service stopped: " << freshnessLine().toStdString();
    EXPECT_LE(staleAfter, 6);
    EXPECT_EQ(freshnessLine(), "읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 5초 전)");
    EXPECT_EQ(screen->statusCard()->text(), "읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다");
    EXPECT_GE(changes.count(), 1) << "the stale state is a change of the state";

    // The next answer clears it; the reading it brings is the service's own, made just now.
    serveReading(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count(), {});
    server.release("/api/svgdata");
    server.release("/api/reading");
    ASSERT_TRUE(waitUntil([&] { return !provider->freshness().stale; }));
    // The road's answer clears the stale state; the reading's answer, which may come just after it,
    // brings the time of the service's last reading.
    EXPECT_TRUE(waitUntil([&] { return freshnessLine() == QStringLiteral("연결됨 · 0초 전 읽음"); }))
        << freshnessLine().toStdString();
}

TEST_F(DashboardTruth, AFrozenServiceWhosePushChannelStaysOpenShowsStaleWithinSixSeconds)
{
    // A frozen process (SIGSTOP) keeps its sockets: the push channel stays open and says nothing, and
    // every request waits. Only answers count.
    QWebSocketServer feed{QStringLiteral("feed"), QWebSocketServer::NonSecureMode};
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
    QList<QWebSocket*> sockets;
    QObject::connect(&feed, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = feed.nextPendingConnection()) {
            sockets.append(socket);
            socket->sendTextMessage(QStringLiteral(R"({"type":"hello","road":%1,"predictions":null})")
                                        .arg(QString::fromUtf8(testing::roadJson(roadOf("PBBPB")))));
        }
    });
    LiveChannel channel(QStringLiteral("http://127.0.0.1:%1").arg(feed.serverPort()), "test-key");
    live = &channel;
    open();
    ASSERT_TRUE(waitUntil([&] { return provider->isLive() && provider->results().size() == 5; }));
    serveReading(0, {}, 0);
    tick();
    ASSERT_TRUE(showsLine("연결됨 · 0초 전 읽음")) << freshnessLine().toStdString();

    server.hold("/api/svgdata");
    server.hold("/api/reading");
    int staleAfter = 0;
    for (int second = 1; second <= 6 && staleAfter == 0; ++second) {
        tick();
        if (screen->statusCard()->text() == QStringLiteral("읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다"))
            staleAfter = second;
    }
    EXPECT_NE(staleAfter, 0) << "still live 6 s after the service froze: " << freshnessLine().toStdString();
    EXPECT_TRUE(provider->isLive()) << "the channel stayed open all along";
    EXPECT_EQ(freshnessLine(), "읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 5초 전)");

    // The service thaws: its next answer clears the state.
    serveReading(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count(), {}, 0);
    server.release("/api/reading");
    server.release("/api/svgdata");
    EXPECT_TRUE(waitUntil([&] { return !provider->freshness().stale; }));
    delete window.takeCentralWidget();
    provider.reset();
    live = nullptr;
}

TEST_F(DashboardTruth, AStoppedServiceKeepsTheFiguresSaysSoAndOffersToStartItAgain)
{
    open();
    serveRoad(roadOf("PBBPBPPBBPB"));
    poll();
    ASSERT_TRUE(showsLine("연결됨 · 0초 전 읽음"));
    ASSERT_FALSE(screen->freshnessBar()->restartButton()->isVisible());
    const auto shown = provider->results();

    server.close();
    provider->markServiceStopped();
    EXPECT_TRUE(provider->freshness().stale);
    EXPECT_EQ(freshnessLine(), "서비스가 멈췄습니다");
    EXPECT_EQ(screen->statusCard()->text(), "읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다");
    EXPECT_TRUE(console.contains("[TAVEN] 서비스가 멈췄습니다"));
    QPushButton* restart = screen->freshnessBar()->restartButton();
    ASSERT_TRUE(restart->isVisible());
    EXPECT_EQ(restart->text(), "다시 시작");
    // The polls that find no service change nothing of what is shown.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(provider->results(), shown);
    EXPECT_EQ(freshnessLine(), "서비스가 멈췄습니다");

    QSignalSpy asked(screen, &DashboardScreen::serviceRestartRequested);
    QTest::mouseClick(restart, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(DashboardTruth, AServiceThatAnswersButStopsReadingIsStaleAfterTenSeconds)
{
    struct Case {
        const char* name;
        bool reading; // the service goes on reading the table
        int ticks;
        bool stale;
        const char* line;
    };
    const Case cases[] = {
        {"reading", true, 12, false, "연결됨 · 0초 전 읽음"},
        {"not reading for 9 s", false, 9, false, "연결됨 · 9초 전 읽음"},
        {"not reading for 10 s", false, 10, true, "읽기 멈춤 · 테이블을 10초 동안 읽지 못함"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto startedAt = clock->now();
        const auto millisAt = [](std::chrono::system_clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
        };
        serveReading(millisAt(startedAt), {});
        open();
        serveRoad(roadOf("PB"));
        poll();
        for (int i = 0; i < c.ticks; ++i) {
            if (c.reading)
                serveReading(millisAt(clock->now() + 1s), {});
            tick();
        }
        EXPECT_EQ(provider->freshness().stale, c.stale);
        EXPECT_EQ(freshnessLine().toStdString(), std::string(c.line));
        delete window.takeCentralWidget();
        provider.reset();
    }
}

TEST_F(DashboardTruth, TheStatusLineSaysWhereTheRoadIsReadFromAndWhenTheWindowShowsNone)
{
    struct Case {
        const char* name;
        const char* road;
        const char* reading; // /api/reading beyond lastReadAt, ties and tieMarks
        const char* line;
    };
    const Case cases[] = {
        {"no road in the window", "", R"("source":null,"noRoad":{"window":"Empty table","tried":["dom","pixels"]})",
         "이 창에서 대길표를 찾지 못했습니다: Empty table"},
        {"no road in a window without a title", "", R"("source":null,"noRoad":{"window":"","tried":["dom"]})",
         "이 창에서 대길표를 찾지 못했습니다"},
        {"read from the window's pixels", "PBBPB", R"("source":"pixels","noRoad":null)", "연결됨 · 0초 전 읽음 · 화면에서 읽음"},
        {"read from the page", "PBBPB", R"("source":"dom","noRoad":null)", "연결됨 · 0초 전 읽음 · 페이지에서 읽음"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count();
        const std::string read = *c.road ? std::to_string(now) : std::string("null");
        server.setReply("/api/reading", {200, QByteArray::fromStdString(R"({"lastReadAt":)" + read +
                                                                         R"(,"ties":0,"tieMarks":[],)" + c.reading + "}")});
        open();
        serveRoad(roadOf(c.road));
        poll();
        EXPECT_TRUE(showsLine(c.line)) << freshnessLine().toStdString();
        delete window.takeCentralWidget();
        provider.reset();
    }

    // The window's road turns up: the line says where it is read from at the next answer.
    server.setReply("/api/reading", {200, R"({"lastReadAt":null,"ties":0,"tieMarks":[],"noRoad":{"window":"Table 3"}})"});
    open();
    serveRoad(roadOf(""));
    poll();
    ASSERT_TRUE(showsLine("이 창에서 대길표를 찾지 못했습니다: Table 3")) << freshnessLine().toStdString();
    serveReading(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count(), {}, 0);
    serveRoad(roadOf("PB"));
    tick();
    EXPECT_TRUE(showsLine("연결됨 · 0초 전 읽음")) << freshnessLine().toStdString();
}

TEST_F(DashboardTruth, ARefusingServiceIsStaleAfterFiveSeconds)
{
    open();
    serveRoad(roadOf("PB"));
    poll();
    server.close();
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_FALSE(provider->freshness().stale);
    EXPECT_EQ(freshnessLine(), "연결됨 · 4초 전 읽음");
    tick();
    EXPECT_TRUE(provider->freshness().stale);
    EXPECT_EQ(freshnessLine(), "읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 5초 전)");
    // The status card says so too.
    EXPECT_EQ(screen->statusCard()->text(), "읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다");
}

TEST_F(DashboardTruth, TheReadingsAgeComesFromTheServiceWhateverItsClockSays)
{
    // The service's wall clock is off from the dashboard's; the age it sends is what counts.
    struct Case {
        const char* name;
        std::chrono::seconds serviceClockAhead;
    };
    const Case cases[] = {{"service clock 60 s ahead", 60s}, {"service clock 60 s behind", -60s}, {"same clock", 0s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto serviceMillis = [&](std::chrono::system_clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>((t + c.serviceClockAhead).time_since_epoch())
                .count();
        };
        serveReading(serviceMillis(clock->now()), {}, 0);
        open();
        serveRoad(roadOf("PB"));
        poll();
        // Reading every second: live, read just now.
        for (int i = 0; i < 3; ++i) {
            serveReading(serviceMillis(clock->now() + 1s), {}, 0);
            tick();
        }
        EXPECT_TRUE(showsLine("연결됨 · 0초 전 읽음")) << freshnessLine().toStdString();

        // The service goes on answering but reads no more: its reading ages by the service's count.
        const qint64 lastRead = serviceMillis(clock->now());
        for (int second = 1; second <= 9; ++second) {
            serveReading(lastRead, {}, second * 1000);
            tick();
        }
        EXPECT_TRUE(showsLine("연결됨 · 9초 전 읽음")) << freshnessLine().toStdString();
        serveReading(lastRead, {}, 10'000);
        tick();
        EXPECT_TRUE(showsLine("읽기 멈춤 · 테이블을 10초 동안 읽지 못함")) << freshnessLine().toStdString();
        EXPECT_TRUE(provider->freshness().stale);

        // Reading again: live at once.
        serveReading(serviceMillis(clock->now()), {}, 0);
        tick();
        EXPECT_TRUE(showsLine("연결됨 · 0초 전 읽음")) << freshnessLine().toStdString();

        // The service stops answering: stale within 6 s, whatever its clock said.
        server.hold("/api/svgdata");
        server.hold("/api/reading");
        int staleAfter = 0;
        for (int second = 1; second <= 6 && staleAfter == 0; ++second) {
            tick();
            if (provider->freshness().stale)
                staleAfter = second;
        }
        EXPECT_NE(staleAfter, 0) << "still live 6 s after the service stopped: " << freshnessLine().toStdString();
        server.release("/api/svgdata");
        server.release("/api/reading");
        delete window.takeCentralWidget();
        provider.reset();
    }
}

TEST_F(DashboardTruth, AReadingAgeThatIsNotAWholeNumberIsRefusedAndTheLastReadingStays)
{
    open();
    serveRoad(roadOf("PB"));
    serveReading(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count(), {}, 0);
    poll();
    ASSERT_TRUE(showsLine("연결됨 · 0초 전 읽음"));
    for (const char* age : {"-5", "\"soon\"", "1.5"}) {
        SCOPED_TRACE(age);
        server.setReply("/api/reading",
                        {200, QByteArray(R"({"lastReadAt":1,"readAgeMs":)") + age + R"(,"ties":0,"tieMarks":[]})"});
        tick();
        EXPECT_TRUE(console.contains(
            "[TAVEN] Error fetching the table reading: readAgeMs is neither a whole number of at least 0 nor null"));
        EXPECT_TRUE(showsLine("연결됨 · 1초 전 읽음")) << freshnessLine().toStdString();
        serveReading(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count(), {}, 0);
        tick();
    }
}

TEST_F(DashboardTruth, AStrategyCardNamesItsPickProbabilityAndBothHitRates)
{
    askForLifetimeStats = true;
    const nlohmann::json record = {{"strategy", "로지스틱 회귀"}, {"predictions", 10}, {"hits", 4},
                                   {"hitRate", 0.4}, {"low", 0.168}, {"high", 0.687},
                                   {"versusBanker", {{"difference", -0.1}, {"low", -0.42}, {"high", 0.24},
                                                     {"verdict", "tooFew"}}}};
    nlohmann::json stats = {{"shoes", 3}, {"hands", 170}, {"player", 80}, {"banker", 90}};
    stats["strategies"] = nlohmann::json::array({record});
    stats["overall"] = record;
    stats["overall"]["strategy"] = "최종 추천";
    stats["alwaysBanker"] = record;
    stats["alwaysBanker"]["strategy"] = "항상 뱅커";
    stats["alwaysBanker"]["hitRate"] = 0.5;
    stats["alwaysBanker"]["hits"] = 5;
    server.setReply("/api/stats", {200, QByteArray::fromStdString(stats.dump())});
    // Banker at 62 %: the card's only chance figure. This shoe: 5 of 11 scored turns right.
    std::vector<ScoredTurn> history;
    for (int turn = 11; turn <= 21; ++turn)
        history.push_back({turn, QStringLiteral("로지스틱 회귀"), 0.4, QStringLiteral("Banker"), turn % 2 == 1 && turn < 20});
    servePredictions(predictJson({{QStringLiteral("로지스틱 회귀"), 0.38}}, history));
    open();
    serveRoad(roadOf("PBBPBBPBPBBPBPBBPBPBB"));
    poll();
    ASSERT_TRUE(waitUntil([&] { return provider->lifetimeStats().has_value(); }));
    const auto cards = screen->predictionSection()->strategyCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->pickText(), "Banker 62%");
    EXPECT_EQ(cards[0]->shoeRateText(), "이번 슈 45% · 11회");
    EXPECT_EQ(cards[0]->lifetimeText(), "누적 40% (17–69%) · 10회 — 표본 부족");
    EXPECT_EQ(screen->predictionSection()->confidenceCaption()->text(), "백분율: 이 쪽을 고른 전략들의 확률 합 ÷ 6");
    EXPECT_EQ(screen->predictionSection()->trustLabel()->text(), "아직 어떤 전략도 항상 뱅커보다 낫다는 근거가 없습니다");
}

TEST_F(DashboardTruth, TheRecordsAndTheTrustLineStayDuringANewShoesFirstHands)
{
    DashboardState state;
    state.results = {};
    state.isNewGame = true;
    state.currentSessionId = QStringLiteral("3.0_1765800100000");
    const LifetimeRecord banker{QStringLiteral("항상 뱅커"), 1000, 507, 0.507, 0.476, 0.538,
                                {0.0, 0.0, 0.0, Verdict::NoEdge}};
    const LifetimeRecord better{QStringLiteral("푸리에 급수"), 2000, 1160, 0.58, 0.558, 0.601,
                                {0.073, 0.041, 0.105, Verdict::Better}};
    state.lifetime = LifetimeStats{1, 1000, {better}, banker, banker, ArchiveHealth{}, {}, {}, false};
    ThemeProvider themeHolder;
    DashboardScreen view(themeHolder);
    view.resize(1400, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.applyState(state);
    PredictionSection* section = view.predictionSection();
    EXPECT_TRUE(section->trustLabel()->isVisible());
    EXPECT_EQ(section->trustLabel()->text(), "푸리에 급수만 지금까지 항상 뱅커보다 잘 맞혔습니다 (2000회)");
    EXPECT_TRUE(section->baselineLabel()->isVisible());
    EXPECT_TRUE(section->overallLifetimeLabel()->isVisible());
    EXPECT_TRUE(view.newGameBanner()->isVisible());

    // The "?" explains the interval and the baseline, and what the service says its verdicts mean.
    state.lifetime->verdictMeaning = QStringLiteral("판정의 뜻 한 줄");
    view.applyState(state);
    QTest::mouseClick(section->trustHelpButton(), Qt::LeftButton);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = view.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(), trustExplanation(QStringLiteral("판정의 뜻 한 줄")));
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("\n\n판정의 뜻 한 줄")));
    box->close();

    // Before anything was ever read, an empty road is no new game.
    state.currentSessionId.clear();
    view.applyState(state);
    EXPECT_FALSE(view.newGameBanner()->isVisible());
}

TEST_F(DashboardTruth, TiesTheTableMarksReachTheSummaryAndTheGrid)
{
    open();
    serveRoad(roadOf("PBBPB"));
    poll();
    EXPECT_EQ(screen->summaryCard()->valueText(0), "5");
    EXPECT_EQ(screen->summaryCard()->valueText(3), "—") << "a page that marks no ties has no tie count";

    serveReading(startMillis, {{QStringLiteral("1"), QStringLiteral("1"), 2}, {QStringLiteral("3"), QStringLiteral("3"), 1}});
    tick();
    ASSERT_TRUE(waitUntil([&] { return screen->summaryCard()->valueText(3) == "3 (38%)"; }))
        << screen->summaryCard()->valueText(3).toStdString();
    EXPECT_EQ(screen->summaryCard()->valueText(0), "8") << "hands of the road and the ties";
    // The marks sit on the hands they followed: B at DataX 1 (column 1, row 0) and P at DataX 3.
    const BigRoadGrid& grid = screen->bigRoad()->grid();
    EXPECT_EQ(grid[0][1].text, "2");
    EXPECT_EQ(grid[0][2].text, "1");
    EXPECT_EQ(grid[0][1].colour, bankerColour);
    // The bead plate deals them in order: each tie after the hand whose cell carries its mark.
    const QString P = QStringLiteral("Player"), B = QStringLiteral("Banker"), T = QStringLiteral("Tie");
    EXPECT_EQ(screen->beadPlate()->outcomes(), (QStringList{P, B, T, T, B, P, T, B}));
    // A new shoe's road is not counted with the last shoe's ties while its own reading is still out.
    // (The log below holds every count shown: none with the old ties.)
    serveReading(startMillis + 1000, {});
    serveRoad(roadOf("PBB", QStringLiteral("40")));
    poll();
    EXPECT_EQ(screen->summaryCard()->valueText(0), "3");
    EXPECT_EQ(screen->summaryCard()->valueText(3), "—");
    EXPECT_TRUE(screen->bigRoad()->grid()[0][1].text.isEmpty());
    EXPECT_EQ(screen->beadPlate()->outcomes(), (QStringList{P, B, B}));
    EXPECT_EQ(console.count("[TAVEN][SUMMARY] 총 게임: 6 | 플레이어: 1 (17%) | 뱅커: 2 (33%) | 타이: 3 (50%)"), 0);
    // The log holds each change of the counts once, as the summary shows them.
    EXPECT_EQ(console.count("[TAVEN][SUMMARY] 총 게임: 5 | 플레이어: 2 (40%) | 뱅커: 3 (60%) | 타이: —"), 1);
    EXPECT_EQ(console.count("[TAVEN][SUMMARY] 총 게임: 8 | 플레이어: 2 (25%) | 뱅커: 3 (38%) | 타이: 3 (38%)"), 1);
    EXPECT_EQ(console.count("[TAVEN][SUMMARY] 총 게임: 3 | 플레이어: 1 (33%) | 뱅커: 2 (67%) | 타이: —"), 1);
}

} // namespace
} // namespace tivra
