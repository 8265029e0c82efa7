// A shoe the demo table dealt, ties and all, read off its page by the real service through Chromium,
// archived, and replayed in the dashboard's "기록" view: what the view shows is what the archive holds
// and what the table dealt.
#include "screens/past_shoes_dialog.hpp"
#include "screens/past_shoes_model.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "services/api_service.hpp"
#include "testing/wait.hpp"

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

namespace tivra {
namespace {

using namespace orvane::reader::e2e;

QString wordOf(char letter)
{
    return letter == 'P' ? QStringLiteral("Player") : letter == 'B' ? QStringLiteral("Banker") : QStringLiteral("Tie");
}

// The table's own order up to hand `hand` and the ties dealt after it, as outcome words.
QStringList dealtThrough(const std::string& order, int hand)
{
    QStringList out;
    int hands = 0;
    for (char letter : order) {
        if (letter != 'T' && hands == hand)
            break;
        if (letter != 'T')
            ++hands;
        out << wordOf(letter);
    }
    return out;
}

TEST(PastShoesReplayEndToEnd, AShoeTheDemoTableDealtReplaysAsArchivedWithItsTiesInOrder)
{
    // The sandbox copies the service and starts the demo table from where the build put them.
    qputenv("ORVANE_BIN_DIR", ORVANE_PROGRAMS_DIR);
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    // Single ties, two and three in a row, a tie after the last hand of a reading. None before the first
    // win: a table draws those on the first win's cell, where they read as following it.
    const std::vector<std::string> parts{"PBBTPBPPTTB", "BPBTTTPPBPB", "PBPTBBPPBT"};
    box.deal(1, parts[0]);
    box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            box.deal(1, parts[i]);
        const std::string road = box.dealtRoad(1);
        ASSERT_TRUE(eventually([&] { return box.servedRoad() == road; }, i == 0 ? 90s : 30s))
            << box.servedRoad() << "\n" << box.log();
    }
    const json table = box.demo("GET", "/api/tables/1");
    const std::string order = table["outcomes"].get<std::string>();
    const std::string hands = box.dealtRoad(1);
    ASSERT_EQ(order.size(), 32u);

    // The archive, once it holds every tie and every scored turn (from the 11th hand on).
    json archived;
    ASSERT_TRUE(eventually(
        [&] {
            archived = keyedGet("/api/shoes/1");
            return archived.is_object() && archived["dealt"].is_string() &&
                   archived["dealt"].get<std::string>() == order && archived["turns"].size() == hands.size() - 10;
        },
        60s))
        << archived.dump() << "\n" << box.log();
    EXPECT_EQ(archived["outcomes"].get<std::string>(), hands);
    EXPECT_EQ(archived["ties"].get<std::int64_t>(), std::ranges::count(order, 'T'));

    ApiService api(QStringLiteral("http://127.0.0.1:8081"), QString::fromStdString(apiKey));
    PastShoesDialog dialog(api);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.model()->rowCount() == 1; }, 10000));
    const QModelIndex first = dialog.model()->index(0);
    QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, dialog.list()->visualRect(first).center());
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.shoe().has_value(); }, 10000));
    EXPECT_FALSE(dialog.tiesNote()->isVisibleTo(&dialog));
    const int last = static_cast<int>(hands.size());
    EXPECT_EQ(dialog.slider()->maximum(), last);

    std::map<std::int64_t, json> turns;
    for (const auto& turn : archived["turns"])
        turns[turn["turn"].get<std::int64_t>()] = turn;
    for (int hand = 1; hand <= last; ++hand) {
        dialog.slider()->setValue(hand);
        ASSERT_EQ(dialog.beadPlate()->outcomes(), dealtThrough(order, hand)) << "hand " << hand;
        const QTableWidget* rows = dialog.turnTable();
        if (!turns.contains(hand)) {
            EXPECT_EQ(rows->rowCount(), 0) << "hand " << hand << " was not scored";
            continue;
        }
        json expected = turns.at(hand)["predictions"];
        if (!turns.at(hand)["overall"].is_null())
            expected.push_back(turns.at(hand)["overall"]);
        ASSERT_EQ(rows->rowCount(), static_cast<int>(expected.size())) << "hand " << hand;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const auto& p = expected[static_cast<std::size_t>(row)];
            const QString side = PastShoesDialog::sideName(QString::fromStdString(p["predicted"].get<std::string>()));
            EXPECT_TRUE(rows->item(row, 1)->text().startsWith(side)) << "hand " << hand << " row " << row;
            EXPECT_EQ(rows->item(row, 2)->text(), p["correct"].get<bool>() ? QStringLiteral("적중") : QStringLiteral("빗나감"))
                << "hand " << hand << " row " << row;
        }
    }

    // At the last hand the Big road carries the table's own tie counts on the table's own cells.
    const BigRoadGrid& grid = dialog.bigRoad()->grid();
    for (const auto& cell : table["bigRoad"]["cells"]) {
        const int x = cell["x"].get<int>(), y = cell["y"].get<int>(), ties = cell["ties"].get<int>();
        ASSERT_LT(x, grid[y].size());
        EXPECT_EQ(grid[y][x].text, ties > 0 ? QString::number(ties) : QString()) << "cell " << x << "," << y;
    }
}

} // namespace
} // namespace tivra
