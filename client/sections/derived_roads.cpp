/*
 * Turns the list of hands into three small road views and two previews of the next hand.
 * setResults reduces the hands to letters, builds the Big road from them, derives the three roads
 * and hands the marks to the child widgets, which do the painting and scrolling. Titles, views,
 * mark lists and derivedRoadKinds share one index order, so a change to one order must be made in
 * all of them.
 */
#include "derived_roads.hpp"

#include "sections/big_road_grid.hpp"
#include "sections/card_frame.hpp"
#include "sections/derived_road_view.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tivra {

using orvane::roads::DerivedRoad;
using orvane::roads::Side;

// Outcomes are compared exactly, and one that matches none of the three adds no letter, so the
// string can be shorter than the list.
std::string bigRoadLetters(const QList<BaccaratResult>& results)
{
    std::string letters;
    letters.reserve(static_cast<std::size_t>(results.size()));
    for (const BaccaratResult& r : results) {
        if (r.outcome == outcome::player)
            letters += 'P';
        else if (r.outcome == outcome::banker)
            letters += 'B';
        else if (r.outcome == outcome::tie)
            letters += 'T';
    }
    return letters;
}

namespace {

const char* const roadTitles[] = {"Big Eye Boy", "Small Road", "Cockroach Pig"};

} // namespace

DerivedRoadsSection::DerivedRoadsSection(QWidget* parent)
    : QWidget(parent), _card(new CardFrame(this)), _bankerLabel(new QLabel(QCoreApplication::translate("DerivedRoads", "B 다음"))),
      _playerLabel(new QLabel(QCoreApplication::translate("DerivedRoads", "P 다음"))), _bankerPreview(new PreviewMarks),
      _playerPreview(new PreviewMarks)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    _card->setShadow(true);

    auto* row = new QHBoxLayout(_card);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    // Equal stretch shares the width evenly among the roads, while the previews added later
    // without stretch keep their natural width.
    for (std::size_t i = 0; i < _views.size(); ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        _titles[i] = new QLabel(QString::fromLatin1(roadTitles[i]));
        _views[i] = new DerivedRoadView(orvane::roads::derivedRoadKinds[i], cellExtent);
        column->addWidget(_titles[i]);
        column->addWidget(_views[i]);
        column->addStretch(1);
        row->addLayout(column, 1);
    }

    auto* previews = new QVBoxLayout;
    previews->setSpacing(8);
    previews->addStretch(1);
    for (auto [label, marks] : {std::pair{_bankerLabel, _bankerPreview}, std::pair{_playerLabel, _playerPreview}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(label);
        line->addWidget(marks);
        previews->addLayout(line);
    }
    previews->addStretch(1);
    row->addLayout(previews);

    setFixedHeight(sectionHeight);
    // Starts from the roads of an empty shoe, so that _roads and the previews are filled from a
    // real computation.
    setResults({});
}

DerivedRoadView* DerivedRoadsSection::roadView(DerivedRoad road) const
{
    // The enum values count from 1 in the order of _views, so the value less one is the index.
    return _views[static_cast<std::size_t>(road) - 1];
}

PreviewMarks* DerivedRoadsSection::preview(Side next) const
{
    return next == Side::Banker ? _bankerPreview : _playerPreview;
}

void DerivedRoadsSection::setResults(const QList<BaccaratResult>& results)
{
    std::string letters = bigRoadLetters(results);
    // Empty input is let through, since _letters starts empty and the constructor's call would
    // otherwise return here. An added tie changes the letters and passes too, but each view
    // ignores marks equal to its own, so its scroll position stays.
    if (letters == _letters && !_letters.empty())
        return;
    _letters = std::move(letters);
    // Reads the member, because letters has just been moved from.
    _roads = orvane::roads::derivedRoads(orvane::roads::bigRoad(_letters));
    for (std::size_t i = 0; i < _views.size(); ++i)
        _views[i]->setMarks(_roads.marks[i]);
    _bankerPreview->setMarks(_roads.afterBanker);
    _playerPreview->setMarks(_roads.afterPlayer);
}

void DerivedRoadsSection::setTheme(const AppTheme& theme)
{
    _card->setTheme(theme);
    for (std::size_t i = 0; i < _views.size(); ++i) {
        _views[i]->setDivider(theme.divider);
        styleScrollBar(_views[i]->horizontalScrollBar(), theme);
        // Adds the bar's height to the 60 pixels of the six rows, so the bar does not cover the
        // lowest row. The hint is read after the bar is styled, since styling may alter it.
        _views[i]->setFixedHeight(gridHeight + _views[i]->horizontalScrollBar()->sizeHint().height());
        styleLabel(_titles[i], theme.titleMedium.color, 11, QFont::Bold);
    }
    for (PreviewMarks* marks : {_bankerPreview, _playerPreview})
        marks->setDivider(theme.divider);
    styleLabel(_bankerLabel, theme.bankerText, 12, QFont::Bold);
    styleLabel(_playerLabel, theme.playerText, 12, QFont::Bold);
}

} // namespace tivra
