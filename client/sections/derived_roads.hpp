#pragma once

#include "models/baccarat_result.hpp"
#include "roads/derived_roads.hpp"

#include <QList>
#include <QWidget>

#include <array>
#include <string>

class QLabel;

namespace tivra {

struct AppTheme;
class CardFrame;
class DerivedRoadView;
class PreviewMarks;

// The three roads derived from the Big road, side by side under it, each placed like the Big road (a
// new column when the colour changes, six rows) and scrolled to its newest column; beside them what
// each road would add if the next hand went to Banker ("B 다음") or to Player ("P 다음").
class DerivedRoadsSection : public QWidget {
    Q_OBJECT
public:
    // Places are 8 pixels across with a 1-pixel margin on every side.
    static constexpr int cellExtent = 10;
    static constexpr int gridHeight = orvane::roads::roadRows * cellExtent;
    static constexpr int sectionHeight = 108;

    explicit DerivedRoadsSection(QWidget* parent = nullptr);

    // Recomputes the roads from the hands, oldest first; Player and Banker wins make the Big road, ties
    // and unknown hands take no place. Hands that make the same Big road change nothing, so a position
    // the user scrolled to stays.
    void setResults(const QList<BaccaratResult>& results);
    void setTheme(const AppTheme& theme);

    const orvane::roads::DerivedRoads& roads() const { return _roads; }
    DerivedRoadView* roadView(orvane::roads::DerivedRoad road) const;
    PreviewMarks* preview(orvane::roads::Side next) const;

private:
    std::string _letters;
    orvane::roads::DerivedRoads _roads;

    CardFrame* _card;
    std::array<QLabel*, 3> _titles{};
    std::array<DerivedRoadView*, 3> _views{};
    QLabel* _bankerLabel;
    QLabel* _playerLabel;
    PreviewMarks* _bankerPreview;
    PreviewMarks* _playerPreview;
};

// The Big road's Player and Banker wins as letters, ties as "T"; unknown hands left out.
std::string bigRoadLetters(const QList<BaccaratResult>& results);

} // namespace tivra
