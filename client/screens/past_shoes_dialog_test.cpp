// The past shoes and their replay on the real service (its HTTP front, road store, prediction pipeline
// and archive, in this process on a loopback port, the archive in the test's own folder).
#include "screens/past_shoes_dialog.hpp"
#include "screens/past_shoes_model.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "services/api_service.hpp"
#include "testing/service_road.hpp"
#include "testing/wait.hpp"

#include "archive/archive.hpp"
#include "archive/shoes.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "dealing/cards.hpp"
#include "engine/engine.hpp"
#include "reader/road_store.hpp"
#include "shell/http_server.hpp"
#include "shell/routes.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace tivra {
namespace {

using namespace orvane;

const std::string key = "ReplayKeyReplayKeyReplay1";

// Lets a test feed the service a road directly and read the outcome through the client, so that
// what the dialog shows can be compared with what was served. The road store and the engine are
// reset before and after each test, so that no hands carry over.
class PastShoesReplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setConfig(ServiceConfig{key, "s", "", ""});
        road::resetForTests();
        engine::resetForTests();
        // A static initialiser runs once per process, so the hooks are installed by the first test
        // and not again by the later ones.
        static const bool hooked = [] {
            engine::installSessionReset();
            archive::installArchiveHooks();
            return true;
        }();
        (void)hooked;
        ASSERT_TRUE(archive::openArchive(dir.filePath(QStringLiteral("orvane.db")).toStdString()));
        road::setRoadSource("http://127.0.0.1:8090/table/1");
        // Port 0 lets the system pick a free port, which is why the client, needing the real
        // number, is built after the server has started.
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:%1").arg(server->port()),
                                           QString::fromStdString(key));
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed, and one test drops the server
    // itself, so the pointer may be null. The server stops before the archive it serves from is
    // closed.
    void TearDown() override {
        if (server) server->stop();
        archive::closeArchive();
        road::resetForTests();
        engine::resetForTests();
    }

    // The prediction answer as the dashboard fetches it.
    nlohmann::json predict() {
        // The callback fills `reply` while waitUntil waits. No answer in time, a failed request
        // and a status other than 200 all end in a null value.
        std::optional<ApiResult> reply;
        api->fetchPredictions(&context, [&](ApiResult r) { reply = std::move(r); });
        EXPECT_TRUE(testing::waitUntil([&] { return reply.has_value(); }, 10000));
        if (!reply || !*reply || (*reply)->statusCode != 200) return {};
        return nlohmann::json::parse((*reply)->body.toStdString(), nullptr, false);
    }

    // Reads a shoe hand by hand as the table deals it, asking for the predictions after each hand;
    // the last answer's scored history.
    nlohmann::json readHandByHand(const std::string& letters) {
        nlohmann::json answer;
        for (std::size_t n = 1; n <= letters.size(); ++n) {
            road::updateSvgData(testing::serviceRoad(letters.substr(0, n)));
            // Ten hands are needed for the first prediction, which is for hand 11. A shoe of 36
            // hands is asked about 27 times, and the last answer holds the scores of hands 11 to
            // 36.
            if (n >= 10) answer = predict();
        }
        // Finishes the archive's pending writes before a dialog reads the shoe back.
        archive::flushArchive();
        return answer.value("history", nlohmann::json::array());
    }

    // Members are destroyed in reverse order, so the client and the server go before the folder.
    QTemporaryDir dir;
    QObject context;
    std::unique_ptr<shell::Server> server;
    std::unique_ptr<ApiService> api;
    log::Capture serviceLog;
};

// The Player and Banker hands of a shoe dealt by the exact rules (ties take no place on the road the
// service reads).
std::string dealtHands(std::uint64_t seed, std::size_t count) {
    // The same seed deals the same shoe, which keeps the tests repeatable. One shoe is dealt and
    // cut at `count` letters, so the result can be shorter; the caller that relies on the length
    // checks it.
    dealing::Rng rng(seed);
    std::string letters;
    for (const auto& hand : dealing::dealShoe(rng))
        if (hand.outcome != dealing::Outcome::Tie && letters.size() < count)
            letters += dealing::outcomeLetter(hand.outcome);
    return letters;
}

// Every letter but P becomes Banker, which holds because dealtHands leaves the ties out.
QString word(char letter) {
    return letter == 'P' ? QStringLiteral("Player") : QStringLiteral("Banker");
}

TEST_F(PastShoesReplay, EveryTurnShowsWhatTheServiceScoredAndThePlateTheHandsInOrder) {
    const std::string hands = dealtHands(41, 36);
    ASSERT_EQ(hands.size(), 36u);
    const auto history = readHandByHand(hands);
    // turn → strategy → the served record
    std::map<std::int64_t, std::map<QString, nlohmann::json>> served;
    // The history is a flat list with a record per strategy and turn; indexing it by both lets a
    // table row find its record.
    for (const auto& h : history)
        served[h["turn"].get<std::int64_t>()][QString::fromStdString(h["strategy"].get<std::string>())] = h;
    // The first ten hands are not scored: 36 hands leave 26 turns.
    ASSERT_EQ(served.size(), hands.size() - 10);

    PastShoesDialog dialog(*api);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.model()->rowCount() == 1; }, 10000));
    const QModelIndex first = dialog.model()->index(0);
    EXPECT_TRUE(first.data().toString().startsWith(QStringLiteral("#1 · ")));
    EXPECT_TRUE(first.data().toString().contains(QStringLiteral("36게임"))) << first.data().toString().toStdString();
    // Item views take mouse events on their viewport, so the click goes there and reaches the
    // dialog through the list's own signal.
    QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, dialog.list()->visualRect(first).center());
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.shoe().has_value(); }, 10000));
    EXPECT_EQ(dialog.slider()->maximum(), 36);
    EXPECT_EQ(dialog.slider()->value(), 36);

    for (int hand = 1; hand <= 36; ++hand) {
        // The slider starts at 36 and the loop at 1, so each call changes the value and redraws
        // the dialog before it returns; no wait is needed.
        dialog.slider()->setValue(hand);
        QStringList dealt;
        for (int i = 0; i < hand; ++i)
            dealt << word(hands[std::size_t(i)]);
        ASSERT_EQ(dialog.beadPlate()->outcomes(), dealt) << "hand " << hand;
        const QTableWidget* table = dialog.turnTable();
        if (hand <= 10) {
            EXPECT_EQ(table->rowCount(), 0) << "hand " << hand << " was not scored";
            continue;
        }
        const auto& records = served.at(hand);
        // At least six, because a row for the overall prediction may follow those of the
        // strategies.
        ASSERT_GE(table->rowCount(), 6) << "hand " << hand;
        int hits = 0;
        for (int row = 0; row < 6; ++row) {
            const QString strategy = table->item(row, 0)->text();
            // The row is looked up by its displayed name, so the display names must equal the
            // names the service sends.
            ASSERT_TRUE(records.contains(strategy)) << strategy.toStdString();
            const auto& record = records.at(strategy);
            const double player = record["probabilities"]["Player"];
            const bool correct = record["isCorrect"];
            hits += correct ? 1 : 0;
            // A chance of exactly 0.5 counts as Player; Banker needs less than that.
            EXPECT_TRUE(table->item(row, 1)->text().startsWith(player < 0.5 ? QStringLiteral("뱅커") : QStringLiteral("플레이어")))
                << "hand " << hand << " " << strategy.toStdString();
            EXPECT_EQ(table->item(row, 2)->text(), correct ? QStringLiteral("적중") : QStringLiteral("빗나감"))
                << "hand " << hand << " " << strategy.toStdString();
        }
        EXPECT_TRUE(dialog.turnLabel()->text().contains(QStringLiteral("%1개 적중").arg(hits))) << "hand " << hand;
    }
}

TEST_F(PastShoesReplay, TheListFetchesAPageOnlyWhenAskedForMore) {
    // Shoes of the same table, each read whole: a new shoe the road store opens.
    for (std::uint64_t s = 0; s < 5; ++s) {
        road::updateSvgData(testing::serviceRoad(dealtHands(100 + s, 12)));
        archive::flushArchive();
    }
    // As many shoes as the archive holds (a road that only continues the last one adds none).
    const auto archived = archive::listShoes({});
    ASSERT_TRUE(archived);
    const qint64 shoes = archived->total;
    ASSERT_GE(shoes, 3);
    // Two shoes to a page, so that even the three shoes required above need a second page.
    PastShoesModel model(*api, 2);
    model.reload();
    ASSERT_TRUE(testing::waitUntil([&] { return model.rowCount() == 2; }, 10000));
    EXPECT_EQ(model.total(), shoes);
    // The ids run from 1 without gaps, so the newest shoe's id equals the total.
    EXPECT_EQ(model.shoes()[0].id, shoes) << "newest first";
    EXPECT_EQ(model.pagesFetched(), 1) << "nothing beyond the page asked for";
    while (model.canFetchMore({})) {
        const int rows = model.rowCount();
        model.fetchMore({});
        // Waits for the rows to grow before asking again, so that each round adds a page.
        ASSERT_TRUE(testing::waitUntil([&] { return model.rowCount() > rows; }, 10000));
    }
    EXPECT_EQ(model.rowCount(), shoes);
    // Rounds up: five shoes take (5 + 1) / 2 = 3 pages and four take 2.
    EXPECT_EQ(model.pagesFetched(), (shoes + 1) / 2);
    QList<qint64> ids, expected;
    for (const auto& shoe : model.shoes())
        ids << shoe.id;
    for (qint64 id = shoes; id >= 1; --id)
        expected << id;
    // Comparing the whole sequence also catches a shoe repeated or skipped where two pages meet.
    EXPECT_EQ(ids, expected);
}

TEST_F(PastShoesReplay, AServiceThatRefusesIsSaidAndNothingIsShown) {
    // Stopped before the dialog exists, so the list request made in its constructor is the one
    // that fails.
    server->stop();
    server.reset();
    PastShoesDialog dialog(*api);
    dialog.show();
    QLabel* message = nullptr;
    // The message label has no accessor, so it is found by its traits: visible, word-wrapped and
    // not empty. The note about ties wraps too but stays hidden until a shoe is shown, and the
    // title does not wrap.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            for (auto* label : dialog.findChildren<QLabel*>())
                if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()) message = label;
            return message != nullptr;
        },
        10000));
    EXPECT_EQ(dialog.model()->rowCount(), 0);
    EXPECT_FALSE(dialog.shoe().has_value());
}

} // namespace
} // namespace tivra
