#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tivra {

struct AppTheme;

// One place of the Big road: a filled place has its hand's colour; only a place marked by ties carries
// text (the number of ties that followed its hand), drawn as a green slash over the hand.
struct BigRoadCell {
    std::optional<QColor> colour;
    QString text;

    bool filled() const { return colour.has_value(); }
    friend bool operator==(const BigRoadCell&, const BigRoadCell&) = default;
};

// Six rows of equal length, row 0 at the top: grid[row][column].
using BigRoadGrid = QList<QList<BigRoadCell>>;

inline constexpr int bigRoadRows = 6;
inline constexpr double bigRoadCellSize = 16.0;

inline const QColor playerColour{0xFF1E88E5};
inline const QColor playerBorderColour{0xFF1565C0};
inline const QColor bankerColour{0xFFE53935};
inline const QColor bankerBorderColour{0xFFC62828};
inline const QColor tieColour{0xFF43A047};
inline const QColor tieBorderColour{0xFF2E7D32};
inline const QColor unknownColour{0xFFBDBDBD};
// The "읽기 멈춤" state: amber, legible with black text in both themes.
inline const QColor staleColour{0xFFFFC107};

// Fill colour of an outcome word, compared without regard to case; grey for anything but the three.
QColor getResultColor(const QString& outcome);
// A side's name or count written as text on the theme's cards: the side's family in the theme's
// legible shade; anything that is not a side is greyed.
QColor resultTextColour(const QString& outcome, const AppTheme& theme);

// Border of a filled place; an unknown outcome takes the theme's divider colour.
QColor getResultBorderColor(const QString& outcome, const QColor& dividerColour);
// The same border chosen by a place's fill colour.
QColor cellBorderColor(const QColor& fill, const QColor& dividerColour);

// Same length and the same outcome at every position.
bool areResultsEqual(const QStringList& a, const QStringList& b);

// The grid of the given outcomes, oldest first. A different outcome starts a new column (the one after
// the previous run's first), a run longer than its column turns right along its lowest free row, and a
// tie marks the place of the hand before it.
BigRoadGrid buildBigRoadGrid(const QStringList& outcomes);

// The outcomes of the results with a "Tie" after each hand for every tie marked on its cell (matched
// by the cell's position), so that the grid marks the ties where the table drew them.
struct BaccaratResult;
struct TieMark;
QStringList outcomesWithTies(const QList<BaccaratResult>& results, const QList<TieMark>& marks);

// Columns in use from the left: up to the last filled column before the first empty one, at least 1.
int usedColumns(const BigRoadGrid& grid);

// Horizontal offset that brings the newest columns into view on a window screenWidth pixels wide.
double scrollTargetOffset(int usedColumns, double screenWidth);

} // namespace tivra
