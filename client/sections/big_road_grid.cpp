#include "big_road_grid.hpp"

#include "models/baccarat_result.hpp"
#include "models/table_reading.hpp"

#include <QHash>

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

QColor getResultBorderColor(const QString& outcome, const QColor& dividerColour)
{
    return cellBorderColor(getResultColor(outcome), dividerColour);
}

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

bool isTie(const QString& outcome)
{
    return outcome == QLatin1String("Tie");
}

void appendColumn(BigRoadGrid& grid)
{
    for (auto& row : grid)
        row.append(BigRoadCell{});
}

int columnCount(const BigRoadGrid& grid)
{
    return grid.isEmpty() ? 0 : static_cast<int>(grid.first().size());
}

// A tie has no place of its own: it marks the place of the hand it followed, which is the lowest
// filled place of the current column (runs fill top-down, an overflowing run restarts at the top of
// the next column, and the current column always holds the newest hand).
void markTie(BigRoadGrid& grid, int column)
{
    if (column >= columnCount(grid))
        return;
    for (int row = bigRoadRows - 1; row >= 0; --row) {
        BigRoadCell& cell = grid[row][column];
        if (!cell.filled())
            continue;
        // The hand keeps its colour; the tie is drawn over it as a mark with its count.
        bool ok = false;
        const int ties = cell.text.toInt(&ok);
        cell.text = QString::number((ok ? ties : 0) + 1);
        return;
    }
}

} // namespace

QStringList outcomesWithTies(const QList<BaccaratResult>& results, const QList<TieMark>& marks)
{
    QHash<QString, int> tiesAt;
    for (const auto& mark : marks)
        tiesAt[mark.dataX + QLatin1Char(',') + mark.dataY] += mark.count;
    QStringList outcomes;
    outcomes.reserve(results.size());
    for (const auto& r : results) {
        outcomes.append(r.outcome);
        const int ties = tiesAt.value(r.dataX + QLatin1Char(',') + r.dataY);
        for (int i = 0; i < ties; ++i)
            outcomes.append(QStringLiteral("Tie"));
    }
    return outcomes;
}

BigRoadGrid buildBigRoadGrid(const QStringList& outcomes)
{
    BigRoadGrid grid(bigRoadRows);
    int column = 0;
    QString last;
    bool anyPlaced = false;

    for (const QString& outcome : outcomes) {
        if (isTie(outcome)) {
            if (anyPlaced)
                markTie(grid, column);
            continue;
        }
        if (anyPlaced && !last.isEmpty() && outcome != last)
            ++column;
        if (column >= columnCount(grid))
            appendColumn(grid);

        int row = 0;
        while (row < bigRoadRows && grid[row][column].filled())
            ++row;
        if (row == bigRoadRows) {
            ++column;
            if (column >= columnCount(grid))
                appendColumn(grid);
            row = 0;
        }
        grid[row][column] = BigRoadCell{getResultColor(outcome), QString()};
        last = outcome;
        anyPlaced = true;
    }

    const int width = std::max(1, columnCount(grid));
    for (auto& row : grid)
        while (row.size() < width)
            row.append(BigRoadCell{});
    return grid;
}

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

double scrollTargetOffset(int usedColumns, double screenWidth)
{
    const double visible = std::min(screenWidth / 3.0, 80.0);
    const double content = usedColumns * bigRoadCellSize;
    if (content <= visible)
        return 0.0;
    return std::max(0.0, content - visible + bigRoadCellSize);
}

} // namespace tivra
