/*
 * Drives the dashboard screen and checks what a user would see: label texts, colours, geometry and
 * scroll positions. One fixture feeds the screen through the provider, so a served road passes
 * through polling and parsing before it is shown; the other hands DashboardState snapshots
 * straight to applyState. Most checks go through expectShown, which compares whole label texts, so
 * a changed wording fails here even when the logic is intact. Layout and scrolling settle in the
 * event loop, which is why tests wait or process events before they read positions.
 */
#include "screens/dashboard_cards.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/dashboard_texts.hpp"
#include "screens/testing/dashboard_samples.hpp"
#include "screens/theme_switch.hpp"
#include "sections/big_road.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/charts_section.hpp"
#include "sections/derived_road_view.hpp"
#include "sections/derived_roads.hpp"
#include "sections/prediction_section.hpp"
#include "sections/recommendation.hpp"
#include "sections/strategy_card.hpp"
#include "testing/dashboard_fixture.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tivra {
namespace {

using testing::roadOf;
using testing::ScoredTurn;
using testing::StrategyOdds;

// Texts of every label the user can see on the screen right now.
QStringList visibleTexts(const QWidget* screen)
{
    // isVisibleTo(screen) asks whether a label would show if the screen itself were shown, so the
    // result depends on hidden parents inside the screen and not on the state of the window.
    QStringList texts;
    for (const QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->isVisibleTo(screen) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// A click on a card's row, where the user would tap it.
void clickRow(StrategyCard* card)
{
    // childAt finds the innermost widget under the point, and the point is then mapped into that
    // widget's coordinates, because QTest delivers the event to exactly the widget it is given. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    const QPoint at(40, 14);
    QWidget* target = card->childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(card, at));
}

void expectShown(const QWidget* screen, const QStringList& shown, const QStringList& hidden = {})
{
    // The texts are gathered once, so both lists are judged against the same moment. A match needs
    // the whole label text: "7" is not found inside "17". The checks are EXPECTs, so one run
    // reports every missing or unwanted text.
    const QStringList texts = visibleTexts(screen);
    for (const QString& text : shown)
        EXPECT_TRUE(texts.contains(text)) << "missing: " << text.toStdString() << "\nshown: " << texts.join(" | ").toStdString();
    for (const QString& text : hidden)
        EXPECT_FALSE(texts.contains(text)) << "should be hidden: " << text.toStdString();
}

std::vector<StrategyOdds> threePlayersThreeBankers()
{
    // The first three strategies get 0.6 and the last three 0.3, which the card counts as three
    // votes for Player and three for Banker.
    std::vector<StrategyOdds> odds;
    for (int i = 0; i < 6; ++i)
        odds.push_back({samples::strategyNames[i], i < 3 ? 0.6 : 0.3});
    return odds;
}

// The dashboard on the real road data provider, fed by a scripted service on loopback.
class DashboardOnProvider : public testing::DashboardTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since opening the dashboard builds on it.
        DashboardTest::SetUp();
        openDashboard();
    }

    void pollRoad(const QString& pattern, const QString& firstX)
    {
        // The road has to be in place before the poll that fetches it. A test that needs
        // predictions serves them before calling this, so that the same poll finds both.
        serveRoad(roadOf(pattern, firstX));
        poll();
    }

};

TEST_F(DashboardOnProvider, NoResults)
{
    expectShown(screen,
                {"바카라 기록과 통계", "지난 결과의 통계일 뿐, 다음 게임을 맞힌다는 보장은 없습니다", "요약 통계", "데이터 수집 중...",
                 "야간 모드 켜기", "분석 데이터 수집 중 (0/10)", "게임 결과 수집 중", "전략들은 이번 슈의 결과가 10개 모이면 예측을 시작합니다.",
                 "수집: 0/10", "다음 게임 예측", "이번 슈의 예측 대기 중", "결과가 10개 모이면 전략별 예측이 나옵니다", "결과 데이터가 없습니다."},
                {"총 게임:", "새로운 게임 시작됨", "분석 준비 완료", "대길표", "최종 추천", "현재 세션 정보", "N/A"});
    EXPECT_EQ(screen->collectionCard()->progress(), 0.0);
    EXPECT_FALSE(screen->chartsSection()->isVisibleTo(screen));
}

TEST_F(DashboardOnProvider, SevenOfTen)
{
    // Seven results: P and B three times each (3/7 = 43%) and one tie (1/7 = 14%), three short of
    // the ten that analysis needs.
    pollRoad("PBBPTPB", "12.5");
    expectShown(screen,
                {"총 게임:", "7", "3 (43%)", "1 (14%)", "분석 데이터 수집 중 (7/10)", "수집: 7/10", "이번 슈의 예측 대기 중",
                 "대길표"},
                {"데이터 수집 중...", "분석 준비 완료", "결과 데이터가 없습니다."});
    EXPECT_DOUBLE_EQ(screen->collectionCard()->progress(), 0.7);
    // The tie does not break a streak, so the columns are P, BB, PP and B: four cells in the top
    // row.
    EXPECT_EQ(screen->bigRoad()->grid().first().size(), 4);
}

TEST_F(DashboardOnProvider, ReadyShowsRecommendationStrategiesAndCharts)
{
    // Turns 11 to 17 are seven scored turns, and the odd ones (11, 13, 15, 17) are hits: 4/7 gives
    // the expected 57% over 7. Only the second strategy has a history; the others must say they
    // have no record in this shoe.
    std::vector<ScoredTurn> history;
    for (int turn = 11; turn <= 17; ++turn)
        history.push_back({turn, samples::strategyNames[1], 0.6, "Player", turn % 2 == 1});
    servePredictions(testing::predictJson(threePlayersThreeBankers(), history));
    pollRoad("PBBPTPBBBPPB", "12.5");

    ASSERT_TRUE(provider->isAnalysisReady());
    // Three strategies each way: the card names no side.
    QStringList shown{"분석 준비 완료", "최종 추천", splitLabel(), "(Player 3 · Banker 3)", "전략별 상세 분석", "이번 슈 57% · 7회", "이번 슈 기록 없음"};
    shown += samples::strategyNames;
    expectShown(screen, shown, {"이번 슈의 예측 대기 중", "게임 결과 수집 중", "차트 분석을 위한 데이터가 부족합니다.", "(35%)", "(3/6 전략 일치)"});
    EXPECT_TRUE(screen->chartsSection()->isVisibleTo(screen));
    EXPECT_FALSE(screen->collectionCard()->isVisibleTo(screen));
    ASSERT_EQ(screen->predictionSection()->strategyCards().size(), 6);
}

TEST_F(DashboardOnProvider, NewGameWithFortyResults)
{
    // Predictions stay served for the whole test, so the recommendation disappearing later is due
    // to the new game and not to missing data.
    servePredictions(testing::predictJson(threePlayersThreeBankers(), {}));
    pollRoad(QString("PBBPTPBBPP").repeated(4), "12.5");
    ASSERT_TRUE(screen->chartsSection()->isVisibleTo(screen));

    // Both roads hold 40 results, so the count alone cannot reveal the new game; only the marks
    // and the first x position differ.
    pollRoad(QString("BPPBTBPPBB").repeated(4), "3.0");
    ASSERT_TRUE(provider->isNewGame());
    expectShown(screen, {"새로운 게임 시작됨", "데이터 업데이트 중...", "게임 결과 수집 중", "수집: 40/10", "이번 슈의 예측 대기 중", "40"},
                {"최종 추천"});
    EXPECT_FALSE(screen->chartsSection()->isVisibleTo(screen));
    // 40 of 10 would be a progress of 4.0; the bar must stop at 1.0 while the text still shows the
    // true count.
    EXPECT_DOUBLE_EQ(screen->collectionCard()->progress(), 1.0);
}

TEST_F(DashboardOnProvider, ThemeSwitchTurnsTheWholeClientDark)
{
    pollRoad("PBBPTPB", "12.5");
    QTest::mouseClick(screen->themeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(theme.isDarkMode());
    EXPECT_TRUE(screen->themeSwitch()->isChecked());
    expectShown(screen, {"야간 모드 끄기", "분석 데이터 수집 중 (7/10)", "3 (43%)"}, {"야간 모드 켜기"});
    // The title is looked up once and its pointer is used again after the second switch, which
    // relies on theme changes restyling the labels and not replacing them.
    const auto labels = screen->findChildren<QLabel*>();
    const auto title = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "바카라 기록과 통계"; });
    ASSERT_NE(title, labels.end());
    EXPECT_EQ((*title)->palette().color(QPalette::WindowText), ThemeProvider::darkTheme().titleLarge.color);
    // The cards themselves are painted in the dark card colour.
    const int cardY = screen->freshnessBar()->geometry().center().y();
    const QImage dark = screen->grab().toImage();
    EXPECT_EQ(dark.pixelColor(screen->width() / 4, cardY).rgb(), ThemeProvider::darkTheme().card.rgb());

    // Switching back checks the same label and the same pixel, so a colour left over from the dark
    // theme would show.
    QTest::mouseClick(screen->themeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(theme.isDarkMode());
    expectShown(screen, {"야간 모드 켜기"}, {"야간 모드 끄기"});
    EXPECT_EQ((*title)->palette().color(QPalette::WindowText), ThemeProvider::lightTheme().titleLarge.color);
    EXPECT_EQ(screen->grab().toImage().pixelColor(screen->width() / 4, cardY).rgb(), ThemeProvider::lightTheme().card.rgb());
}

// The same screen fed with state snapshots, for the cases the service cannot easily be made to send.
class DashboardOnState : public testing::DashboardStateTest {
protected:
    void SetUp() override { openScreen(); }
};

// Made as small as it may be, the window keeps the newest Big road column in view, unless the user had
// scrolled back to older hands.
TEST_F(DashboardOnState, TheNewestBigRoadColumnStaysInViewAtTheSmallestSize)
{
    // A mixed shoe, long enough that the Big road and every derived road outgrow the smallest window.
    QString pattern;
    // A fixed seed gives the same shoe on every run. The unsigned arithmetic wraps at 32 bits, and
    // the side is taken from bit 16 because the lowest bit of this generator simply flips at each
    // step, which would yield a strictly alternating road.
    quint32 seed = 7;
    for (int i = 0; i < 160; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pattern += (seed >> 16) % 2 ? 'B' : 'P';
    }
    DashboardState state;
    state.results = samples::resultsOf(pattern);
    state.isAnalysisReady = true;
    screen->applyState(state);
    QScrollBar* bar = screen->bigRoad()->scrollArea()->horizontalScrollBar();
    // Right edge of the last used column in the scroll area's content pixels. The results do not
    // change during the test, so it stays valid through the resizes, while the lambda below reads
    // the scroll bar and viewport afresh on each call.
    const int newestRight = usedColumns(screen->bigRoad()->grid()) * BigRoad::cellExtent;
    const auto newestInView = [&] {
        const int left = bar->value();
        return newestRight > left && newestRight <= left + screen->bigRoad()->scrollArea()->viewport()->width();
    };
    // A maximum above 0 proves that the road is wider than its viewport; without that, the newest
    // column would be in view with no scrolling at all.
    ASSERT_TRUE(testing::waitUntil([&] { return bar->maximum() > 0 && newestInView(); }, 3000));

    // These are the screen's smallestWidth and smallestHeight. The ASSERT makes sure that the size
    // was really taken, since a larger minimum in the layout would leave the rest testing another
    // size.
    window.resize(960, 680);
    ASSERT_EQ(screen->size(), QSize(960, 680));
    EXPECT_TRUE(testing::waitUntil(newestInView, 3000)) << bar->value() << " of " << bar->maximum();
    // The derived roads likewise end at their newest marks.
    for (auto road : orvane::roads::derivedRoadKinds) {
        QScrollBar* derived = screen->derivedRoads()->roadView(road)->horizontalScrollBar();
        EXPECT_TRUE(testing::waitUntil([&] { return derived->maximum() > 0 && derived->value() == derived->maximum(); }, 3000))
            << derived->value() << " of " << derived->maximum();
    }

    // Stands for a user who scrolled back to the oldest hands. Nothing is expected to happen after
    // the resize, so there is no condition to wait for; the fixed wait of two scroll durations
    // gives an unwanted animated scroll time to show itself.
    bar->setValue(0);
    window.resize(1100, 760);
    QTest::qWait(2 * BigRoad::scrollMillis);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(DashboardOnState, SummaryRowsCountUnknownsInTheTotal)
{
    struct Row {
        QString pattern;
        QStringList shown;
    };
    // The first row has 3, 4 and 1 of 8: 37.5% and 12.5% round up to 38% and 13%. In PBXX the two
    // unknowns stay in the total, so P is 1 of 4, 25% and not 50%; it holds no tie record, so
    // ties() gives no number for it.
    const Row rows[] = {
        {"PBBPBTPB", {"8", "3 (38%)", "4 (50%)", "1 (13%)"}},
        {"PBXX", {"4", "1 (25%)", "—"}},
        {"TTT", {"3", "0 (0%)", "3 (100%)"}},
    };
    for (const auto& row : rows) {
        DashboardState state;
        // A letter other than P, B or T becomes "Unknown", which is how the X hands of the second
        // row arise.
        for (QChar c : row.pattern)
            state.results.append({c == 'P' ? "Player" : c == 'B' ? "Banker" : c == 'T' ? "Tie" : "Unknown", "0", "0"});
        screen->applyState(state);
        expectShown(screen, row.shown);
    }
}

TEST_F(DashboardOnState, PredictionsHideWhileCollectingOrOnANewGame)
{
    // Each state carries the same predictions, so only the two flags can decide. The
    // recommendation and the waiting text must exclude each other: exactly one of them is shown in
    // each state.
    for (DashboardState state : {samples::ready(40), samples::newGame(40), samples::collecting(9)}) {
        state.predictions = samples::predictions();
        screen->applyState(state);
        const bool shown = state.isAnalysisReady && !state.isNewGame;
        EXPECT_EQ(visibleTexts(screen).contains("최종 추천"), shown);
        EXPECT_EQ(visibleTexts(screen).contains("이번 슈의 예측 대기 중"), !shown);
    }
}

TEST_F(DashboardOnState, RecommendationVoteLineStaysOutOfSix)
{
    // Dropping the sixth prediction separates the two denominators: the percentage averages over
    // the five that are present, while the vote line still counts out of six.
    DashboardState state = samples::ready(20);
    state.predictions.resize(5);
    screen->applyState(state);
    // Player picks 0.62, 0.58 and 0.66 over five strategies: 1.86 / 5.
    expectShown(screen, {"최종 추천", "Player", "(37%)", "(3/6 전략 일치)"});

    // The state is still flagged as ready here; an empty prediction list alone must bring back the
    // waiting text.
    state.predictions.clear();
    screen->applyState(state);
    expectShown(screen, {"이번 슈의 예측 대기 중"}, {"최종 추천"});
}

// Three strategies lean to each side: the averages favour Player (1.86 against 1.66 over six), but
// the card names no side, gives no percentage and says how the strategies split.
TEST_F(DashboardOnState, AnEvenSplitOfTheStrategiesNamesNoSide)
{
    DashboardState state = samples::ready(20);
    // Player probabilities: three above one half and three below. Their sum for Player is 1.86,
    // and 1.86 / 6 = 31% is the figure that would appear if the card named Player, hence its place
    // among the hidden texts.
    const double players[] = {0.62, 0.58, 0.66, 0.41, 0.45, 0.48};
    state.predictions.clear();
    for (int i = 0; i < 6; ++i)
        state.predictions.append(samples::prediction(samples::strategyNames[i], players[i]));
    // Searching within the section keeps labels elsewhere on the screen from breaking the check
    // that no bare "Player" or "Banker" is shown.
    const auto* section = screen->findChild<PredictionSection*>();
    ASSERT_NE(section, nullptr);
    for (bool evidenceLeads : {false, true}) {
        // The sample records hold one "better"; without any records, the evidence leads the card.
        if (evidenceLeads) state.lifetime.reset();
        screen->applyState(state);
        expectShown(section, {"최종 추천", splitLabel(), "(Player 3 · Banker 3)"},
                    {"Player", "Banker", "(31%)", "(3/6 전략 일치)", "백분율: 이 쪽을 고른 전략들의 확률 합 ÷ 6"});
    }
    // One more strategy for Player ends the split.
    state.predictions[3] = samples::prediction(samples::strategyNames[3], 0.6);
    // Raising the fourth strategy from 0.41 to 0.6 makes it four against two, so the side and its
    // vote line return.
    screen->applyState(state);
    expectShown(section, {"Player", "(4/6 전략 일치)"}, {splitLabel()});
}

// The pick's card in each state the records can put it in, in both themes: what leads it, and
// whether it names a side. Screenshots for looking at, only when asked for with TIVRA_SHOTS_DIR.
TEST_F(DashboardOnState, TheCardLeadsWithWhatTheRecordsHaveShownInEachStateAndTheme)
{
    // Works on its own copy of the sample records. All strategies get one verdict and the overall
    // record another, because the evidence line depends on both.
    auto withVerdicts = [](Verdict strategies, Verdict overall) {
        LifetimeStats stats = samples::lifetime();
        for (auto& record : stats.strategies)
            record.versusBanker.verdict = strategies;
        stats.overall.versusBanker.verdict = overall;
        return stats;
    };
    struct Case {
        const char* name;
        LifetimeStats lifetime;
        bool split;
        QString evidence;
    };
    // "split" has the same records as "no-edge" and expects the same evidence; only the
    // recommendation label may differ between them.
    const Case cases[] = {
        {"no-edge", withVerdicts(Verdict::NoEdge, Verdict::NoEdge), false, "어떤 전략도 항상 뱅커를 이기지 못했습니다"},
        {"worse", withVerdicts(Verdict::NoEdge, Verdict::Worse), false,
         "어떤 전략도 항상 뱅커를 이기지 못했고, 항상 뱅커가 최종 추천보다 잘 맞혔습니다"},
        {"split", withVerdicts(Verdict::NoEdge, Verdict::NoEdge), true, "어떤 전략도 항상 뱅커를 이기지 못했습니다"},
        {"too-few", withVerdicts(Verdict::TooFew, Verdict::TooFew), false,
         "기록이 아직 적어 어떤 전략도 항상 뱅커보다 낫다고 할 수 없습니다"},
    };
    auto* section = screen->findChild<PredictionSection*>();
    ASSERT_NE(section, nullptr);
    // Unset, the variable gives an empty string and no image is written. The folder must already
    // exist, as saving does not create it.
    const QString shots = qEnvironmentVariable("TIVRA_SHOTS_DIR");
    for (bool dark : {false, true}) {
        // The provider is only toggled here, so the current mode is checked first; a blind toggle
        // would depend on the mode the fixture starts in.
        if (theme.isDarkMode() != dark)
            theme.toggleTheme();
        theme.applyTo(window);
        for (const auto& c : cases) {
            // Each case starts from a fresh state, so the split predictions of one case cannot
            // leak into the next. Assigning by index below relies on ready() supplying six
            // predictions.
            DashboardState state = samples::ready(40);
            state.lifetime = c.lifetime;
            if (c.split) {
                const double players[] = {0.62, 0.58, 0.66, 0.41, 0.45, 0.48};
                for (int i = 0; i < 6; ++i)
                    state.predictions[i] = samples::prediction(samples::strategyNames[i], players[i]);
            }
            screen->applyState(state);
            // Lets posted layout and update events run, so that the checks and the screenshot see
            // the settled card.
            QCoreApplication::processEvents();
            EXPECT_EQ(section->evidenceLabel()->text(), c.evidence) << c.name;
            EXPECT_TRUE(section->evidenceLabel()->isVisibleTo(screen)) << c.name;
            EXPECT_EQ(section->recommendationLabel()->text(), c.split ? splitLabel() : QStringLiteral("Player")) << c.name;
            if (!shots.isEmpty())
                section->grab().toImage().save(QDir(shots).filePath(QStringLiteral("tivra-%1-card-%2.png")
                                                                        .arg(dark ? "dark" : "light", c.name)));
        }
    }
}

TEST_F(DashboardOnState, LifetimeRecordsStandBesideTheAlwaysBankerBaseline)
{
    DashboardState state = samples::ready(40);
    screen->applyState(state);
    expectShown(screen, {"항상 뱅커 기준: 누적 51% (50–52%) · 10000회",
                         "누적 51% (50–52%) · 10000회 — 항상 뱅커보다 낫다는 근거가 아직 없습니다"});
    const auto* section = screen->findChild<PredictionSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->exportButton()->isVisibleTo(screen));
    EXPECT_EQ(section->exportButton()->text(), "기록 내보내기");
    // The list is taken once and read again after later applyState calls, which holds because
    // rebuilding keeps the card widgets.
    const auto cards = section->strategyCards();
    ASSERT_EQ(cards.size(), 6);
    // In card order, the rows cover a strategy ahead of the baseline, one behind it, several
    // without evidence either way, and one with too few hands (90) to be judged.
    const QString expected[] = {
        "누적 52% (51–53%) · 10000회 — 지금까지는 항상 뱅커보다 잘 맞혔습니다",
        "누적 51% (48–54%) · 1000회 — 항상 뱅커보다 낫다는 근거가 아직 없습니다",
        "누적 48% (47–49%) · 10000회 — 지금까지는 항상 뱅커보다 못 맞혔습니다",
        "누적 51% (50–53%) · 5000회 — 항상 뱅커보다 낫다는 근거가 아직 없습니다",
        "누적 53% (43–63%) · 90회 — 표본 부족",
        "누적 51% (48–53%) · 1380회 — 항상 뱅커보다 낫다는 근거가 아직 없습니다",
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cards[i]->lifetimeText(), expected[i]) << i;
    // Each pick's probability has the strategy's record beside it, on its line.
    for (StrategyCard* card : cards) {
        const QLabel* pick = nullptr;
        const QLabel* record = nullptr;
        // The labels are recognised by the texts the card reports for them, so both must be found
        // before their places can be compared.
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == card->pickText()) pick = label;
            if (label->text() == card->lifetimeText()) record = label;
        }
        ASSERT_TRUE(pick && record);
        // A label's own position is relative to its parent, and the two may have different
        // parents; mapping both corners to the card makes them comparable.
        const QRect pickAt(pick->mapTo(card, QPoint(0, 0)), pick->size());
        const QRect recordAt(record->mapTo(card, QPoint(0, 0)), record->size());
        EXPECT_EQ(recordAt.top(), pickAt.top()) << card->pickText().toStdString();
        // QRect::right() is the last pixel column inside the rectangle, so greater means that the
        // record starts after the pick without overlapping it.
        EXPECT_GT(recordAt.left(), pickAt.right()) << card->pickText().toStdString();
    }

    // Before the service has given its records, and for a strategy it has never scored.
    state.lifetime.reset();
    screen->applyState(state);
    EXPECT_EQ(cards[0]->lifetimeText(), "누적 기록 없음");
    EXPECT_FALSE(section->baselineLabel()->isVisible());
    // Here the records as a whole are back and a single strategy lacks its hit rate, another way
    // to reach the same "no record" text.
    state.lifetime = samples::lifetime();
    state.lifetime->strategies[1].hitRate.reset();
    screen->applyState(state);
    EXPECT_EQ(cards[1]->lifetimeText(), "누적 기록 없음");
}

TEST_F(DashboardOnState, OpenCardsAndScrollPositionsSurviveRebuilds)
{
    DashboardState state = samples::ready(200);
    // The sixth strategy gets an empty history, so opening its card must show the notice that
    // there is none yet.
    state.histories[samples::strategyNames[5]] = {};
    screen->applyState(state);
    auto cards = screen->predictionSection()->strategyCards();
    ASSERT_EQ(cards.size(), 6);

    // A click anywhere on a card's row opens it.
    clickRow(cards[0]);
    EXPECT_TRUE(cards[0]->isExpanded());
    EXPECT_TRUE(screen->expandedStrategies().value(samples::strategyNames[0]));
    // Emitting the card's own request opens it without a mouse, so this step tests how the screen
    // handles the signal and not where the click lands.
    emit cards[5]->toggleRequested(cards[5]->strategy());
    expectShown(screen, {"최신 예측 →", "이 전략에 대한 예측 이력이 아직 없습니다."});
    // The strip can only scroll to its end once layout has given it a range, so the position is
    // polled; a maximum above 0 rules out a strip that fits whole.
    ASSERT_TRUE(testing::waitUntil([&] {
        const QScrollBar* bar = cards[0]->historyScroll()->horizontalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    })) << "the strip scrolls to its newest end";
    EXPECT_EQ(cards[0]->historyMarks()->count(), 100);
    // Marks run from the lowest turn at the left; hovering one names it.
    EXPECT_EQ(cards[0]->historyMarks()->tooltipAt(QPoint(2, 9)), "턴 11: 예측 Player, 결과 Player");
    // Marks are historyMarkPitch apart, so two pitches to the right of turn 11 lies turn 13.
    EXPECT_EQ(cards[0]->historyMarks()->tooltipAt(QPoint(2 * historyMarkPitch + 2, 9)), "턴 13: 예측 Player, 결과 Banker");

    QScrollBar* list = screen->predictionSection()->strategyScroll()->verticalScrollBar();
    QScrollBar* road = screen->bigRoad()->scrollArea()->horizontalScrollBar();
    ASSERT_TRUE(testing::waitUntil([&] { return road->value() > 0 && list->maximum() >= 0; }));
    // Halfway is neither the start nor the newest end, so a rebuild that reset the road or jumped
    // to the latest column would both be noticed.
    road->setValue(road->value() / 2);
    const int roadPosition = road->value();
    const int stripPosition = cards[0]->historyScroll()->horizontalScrollBar()->value();

    // Same shoe again (a notification without news), then a rebuild after a theme change.
    screen->applyState(samples::ready(200));
    // The theme change triggers its rebuild without another applyState call; the wait lets that
    // and any delayed scrolling finish before positions are compared.
    theme.toggleTheme();
    QTest::qWait(400);
    cards = screen->predictionSection()->strategyCards();
    EXPECT_TRUE(cards[0]->isExpanded());
    EXPECT_TRUE(cards[5]->isExpanded());
    // A card nobody opened must stay closed, which rules out a rebuild that expands them all.
    EXPECT_FALSE(cards[1]->isExpanded());
    EXPECT_EQ(road->value(), roadPosition);
    EXPECT_EQ(cards[0]->historyScroll()->horizontalScrollBar()->value(), stripPosition);

    // Closing is a second click; the state is kept by strategy name.
    clickRow(cards[0]);
    EXPECT_FALSE(screen->expandedStrategies().value(samples::strategyNames[0]));
    EXPECT_FALSE(cards[0]->isExpanded());
}

TEST_F(DashboardOnState, HangulHasAFontThatDrawsIt)
{
    // QFontInfo describes the font that was actually matched, while QFont only holds the one asked
    // for, so a silent fallback to a family without Hangul is caught.
    const QFontInfo info(screen->font());
    EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Korean).contains(info.family()))
        << info.family().toStdString() << " has no Hangul";
}

} // namespace
} // namespace tivra
