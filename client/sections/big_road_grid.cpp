/*
 * Turns outcome words into a grid of coloured places and works out how far to scroll to its newest
 * columns. outcomesWithTies merges tie marks into the hands as plain words; buildBigRoadGrid takes
 * those words out again, counts them on the hand before and gives each hand the place that
 * placeRuns returns. usedColumns measures the finished grid, and scrollTargetOffset turns that
 * measure into pixels. The functions share no changing state; each works from its arguments and
 * the colour constants.
 */
#include "big_road_grid.hpp"

#include "models/baccarat_result.hpp"
#include "models/table_reading.hpp"
#include "roads/big_road.hpp"
#include "roads/tie_marks.hpp"
#include "theme_provider.hpp"

#include <algorithm>

namespace tivra {

QColor getResultColor(const QString& outcome)
{
    if (outcome.compare(QLatin1String("Player"), Qt::CaseInsensitive) == 0)
        return playerColour;
    if (outcome.compare(QLatin1String("Banker"), Qt::CaseInsensitive) == 0)
        return bankerColour;
    if (outcome.compare(QLatin1String("Tie"), Qt::CaseInsensitive) == 0)
        return tieColour;
    return unknownColour;
}

// Matches the side words exactly, unlike getResultColor, so a word that differs only in case takes
// the disabled colour.
QColor resultTextColour(const QString& outcome, const AppTheme& theme)
{
    if (outcome == outcome::player)
        return theme.playerText;
    if (outcome == outcome::banker)
        return theme.bankerText;
    return theme.disabled;
}

QColor getResultBorderColor(const QString& outcome, const QColor& dividerColour)
{
    return cellBorderColor(getResultColor(outcome), dividerColour);
}

// Recognises a fill by colour equality, so only the exact constants get their own border; a
// slightly different shade falls through to the divider.
QColor cellBorderColor(const QColor& fill, const QColor& dividerColour)
{
    if (fill == playerColour)
        return playerBorderColour;
    if (fill == bankerColour)
        return bankerBorderColour;
    if (fill == tieColour)
        return tieBorderColour;
    return dividerColour;
}

bool areResultsEqual(const QStringList& a, const QStringList& b)
{
    return a == b;
}

namespace {

// The match is exact, so a word in another case is not counted as a tie mark but placed as a hand.
bool isTie(const QString& outcome)
{
    return outcome == QLatin1String("Tie");
}

int columnCount(const BigRoadGrid& grid)
{
    return grid.isEmpty() ? 0 : static_cast<int>(grid.first().size());
}

} // namespace

QStringList outcomesWithTies(const QList<BaccaratResult>& results, const QList<TieMark>& marks)
{
    // Where the ties go is the rule the service archives them by.
    std::vector<orvane::roads::CellName> cells;
    cells.reserve(static_cast<std::size_t>(results.size()));
    for (const auto& r : results)
        cells.push_back({r.dataX.toStdString(), r.dataY.toStdString()});
    std::vector<orvane::roads::CellTies> onCells;
    onCells.reserve(static_cast<std::size_t>(marks.size()));
    for (const auto& mark : marks)
        onCells.push_back({{mark.dataX.toStdString(), mark.dataY.toStdString()}, mark.count});
    // Read by hand index below, so it needs an entry for each result, in the same order. A count
    // of 2 on the first of two hands yields Player, Tie, Tie, Banker.
    const std::vector<int> ties = orvane::roads::tiesAfterHands(cells, onCells);
    QStringList outcomes;
    outcomes.reserve(results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        outcomes.append(results[i].outcome);
        for (int t = 0; t < ties[static_cast<std::size_t>(i)]; ++t)
            outcomes.append(QStringLiteral("Tie"));
    }
    return outcomes;
}

BigRoadGrid buildBigRoadGrid(const QStringList& outcomes)
{
    // The places come from the rule the table, the service and the backtest share; a tie marks the
    // place of the hand before it.
    std::vector<int> runs;
    // Hands and ties grow together and share an index, while runs holds the lengths of equal
    // stretches. Tie, Banker, Tie, Tie, Banker, Player, Tie gives hands Banker, Banker, Player,
    // ties 2, 0, 1 and runs 2, 1.
    QStringList hands;
    QList<int> ties;
    for (const QString& outcome : outcomes) {
        if (isTie(outcome)) {
            if (!ties.isEmpty())
                ++ties.back();
            continue;
        }
        // Compares with the last hand rather than the last word, so a tie in between does not end
        // a run.
        if (hands.isEmpty() || outcome != hands.back())
            runs.push_back(1);
        else
            ++runs.back();
        hands.append(outcome);
        ties.append(0);
    }
    const auto places = orvane::roads::placeRuns(runs);
    // Starting at 1 gives a list without hands one empty column, so the rows are never of zero
    // length.
    int width = 1;
    for (const auto& p : places)
        width = std::max(width, p.x + 1);
    BigRoadGrid grid(bigRoadRows);
    for (auto& row : grid)
        row.resize(width);
    for (qsizetype i = 0; i < hands.size(); ++i) {
        const auto& p = places[static_cast<std::size_t>(i)];
        grid[p.y][p.x] = BigRoadCell{getResultColor(hands[i]), ties[i] > 0 ? QString::number(ties[i]) : QString()};
    }
    return grid;
}

// Empty columns on the left are passed over; the count stops at the first gap after a filled
// column.
int usedColumns(const BigRoadGrid& grid)
{
    int used = 0;
    const int columns = columnCount(grid);
    for (int column = 0; column < columns; ++column) {
        const bool filled = std::any_of(grid.begin(), grid.end(), [column](const auto& row) {
            return row[column].filled();
        });
        if (filled)
            used = column + 1;
        else if (used > 0)
            break;
    }
    return used == 0 ? 1 : used;
}

// The visible part counts as a third of the window, at most 80 pixels. At width 120 that is 40, so
// 4 columns give 64 − 40 + 16 = 40; content that fits gives 0.
double scrollTargetOffset(int usedColumns, double screenWidth)
{
    const double visible = std::min(screenWidth / 3.0, 80.0);
    const double content = usedColumns * bigRoadCellSize;
    if (content <= visible)
        return 0.0;
    return std::max(0.0, content - visible + bigRoadCellSize);
}

} // namespace tivra
