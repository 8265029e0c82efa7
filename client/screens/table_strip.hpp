#pragma once

#include "screens/dashboard_state.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace tivra {

struct AppTheme;

// One place of a chip's small Big road: its column counted from the first column shown, its row, and
// its side.
struct MiniRoadCell {
    int column = 0;
    int row = 0;
    bool player = false;
    int ties = 0;

    friend bool operator==(const MiniRoadCell&, const MiniRoadCell&) = default;
};

// The newest `columns` columns of the Big road of a road given as outcome letters, laid out by the
// road rules the service and the backtest use.
QList<MiniRoadCell> miniRoadCells(const QString& letters, int columns);

// One table at a glance: its title, the hands of its shoe, its last columns of the Big road, and a
// mark when the service has stopped reading it. Clicking it shows the table.
class TableChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int miniColumns = 12;
    static constexpr int miniCell = 7;
    static constexpr int chipWidth = 220;
    static constexpr int chipHeight = 54;

    explicit TableChip(QWidget* parent = nullptr);

    // `index` counts from 0; the first nine chips are reached with Ctrl+1…9.
    void setState(const TableChipState& state, int index, const AppTheme& theme);
    const TableChipState& state() const { return _state; }

    QString titleText() const;
    QString handsText() const;
    // "멈춤" for a table no longer read, "닫힘" for a closed window, empty otherwise.
    QString markText() const;
    const QList<MiniRoadCell>& cells() const { return _cells; }

    QSize sizeHint() const override { return {chipWidth, chipHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TableChipState _state;
    QList<MiniRoadCell> _cells;
    int _index = 0;
    bool _dark = false;
    QColor _card;
    QColor _primary;
    QColor _text;
    QColor _secondary;
    QColor _divider;
};

// The strip above the cards: one chip per table the service lists, in its order, the shown one
// highlighted. Scrolls sideways when the chips do not fit.
class TableStrip : public QWidget {
    Q_OBJECT
public:
    explicit TableStrip(QWidget* parent = nullptr);

    void setTables(const QList<TableChipState>& tables, const AppTheme& theme);
    const QList<TableChip*>& chips() const { return _chips; }
    QScrollArea* scrollArea() const { return _scroll; }

signals:
    void tableChosen(const QString& id);

private:
    QScrollArea* _scroll;
    QWidget* _row;
    QHBoxLayout* _rowLayout;
    QList<TableChip*> _chips;
};

} // namespace tivra
