#pragma once

#include "sections/road_scroll.hpp"

#include <QStringList>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace tivra {

struct AppTheme;
class BeadPlateCanvas;
class CardFrame;

// Every hand of the shoe in the order dealt, ties included: one filled disc per hand, six to a column
// from the top, columns left to right, Banker red, Player blue, Tie green, each with its side's letter;
// the newest column brought into view whenever the hands change.
class BeadPlate : public QWidget {
    Q_OBJECT
public:
    static constexpr int cellExtent = 18;
    static constexpr int rows = 6;
    static constexpr int gridHeight = rows * cellExtent;
    // Columns in view at once.
    static constexpr int visibleColumns = 8;

    explicit BeadPlate(QWidget* parent = nullptr);

    // The hands as outcome words ("Player", "Banker", "Tie"), oldest first. Equal hands change nothing,
    // so the position the user scrolled to stays.
    void setOutcomes(const QStringList& outcomes);
    void setTheme(const AppTheme& theme);

    const QStringList& outcomes() const { return _outcomes; }
    QScrollArea* scrollArea() const { return _scroll; }
    // The letter a hand shows in the interface's language; empty for an outcome that is none of the three.
    static QString letterOf(const QString& outcome);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _scrollToLatest();

    QStringList _outcomes;
    DeferredScroll _deferredScroll{this, [this] { _scrollToLatest(); }};
    CardFrame* _card;
    QLabel* _title;
    QScrollArea* _scroll;
    BeadPlateCanvas* _canvas;
};

// Where hand `index` (0-based, in the order dealt) sits on the plate.
struct BeadPlace {
    int column = 0;
    int row = 0;
    friend bool operator==(const BeadPlace&, const BeadPlace&) = default;
};
inline BeadPlace beadPlaceOf(qsizetype index)
{
    return {static_cast<int>(index / BeadPlate::rows), static_cast<int>(index % BeadPlate::rows)};
}

} // namespace tivra
