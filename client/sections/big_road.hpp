#pragma once

#include "models/baccarat_result.hpp"
#include "models/table_reading.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/road_scroll.hpp"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;

namespace tivra {

struct AppTheme;
class BigRoadCanvas;
class CardFrame;

// The current shoe as a Big road: six rows, one column per run of equal outcomes, each hand a hollow
// ring, painted cell by cell, with the newest column brought into view whenever the list changes.
class BigRoad : public QWidget {
    Q_OBJECT
public:
    // Cells are 16 pixels across with a 1-pixel margin on every side.
    static constexpr int cellExtent = 18;
    static constexpr int gridHeight = bigRoadRows * cellExtent;
    static constexpr int emptyHeight = 136;
    static constexpr int scrollMillis = 300;

    explicit BigRoad(QWidget* parent = nullptr);
    BigRoad(const QList<BaccaratResult>& results, QWidget* parent = nullptr);

    // Replaces the list drawn; an equal list (same outcomes in the same order) changes nothing, so the
    // position the user scrolled to stays.
    void setResults(const QList<BaccaratResult>& results, const QList<TieMark>& ties = {});
    // The same from outcome words ("Player", "Banker", "Tie"), oldest first, a tie after the hand it
    // followed.
    void setOutcomes(QStringList outcomes);
    void setTheme(const AppTheme& theme);

    const BigRoadGrid& grid() const { return _grid; }
    QScrollArea* scrollArea() const { return _scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BigRoadGrid _buildBigRoadGrid() const;
    static bool _areResultsEqual(const QStringList& a, const QStringList& b);
    void _scrollToLatest();

    QStringList _outcomes;
    BigRoadGrid _grid;
    // Where the last scroll to the newest columns ended; the user has not scrolled away while the bar is there.
    int _latestValue = -1;
    DeferredScroll _deferredScroll{this, [this] { _scrollToLatest(); }};

    CardFrame* _card;
    QStackedLayout* _pages;
    QLabel* _emptyText;
    QLabel* _title;
    QScrollArea* _scroll;
    BigRoadCanvas* _canvas;
    QPropertyAnimation* _scrollAnimation;
};

} // namespace tivra
