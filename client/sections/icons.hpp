#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace tivra {

enum class IconKind {
    Person,         // Player
    Bank,           // Banker
    Question,       // no recommendation
    HourglassEmpty, // not enough data
    HourglassTop,   // still collecting
    CheckCircle,    // ready
    NewBadge,       // a new game began
    ExpandLess,     // open card
    ExpandMore,     // closed card
};

// The icon of an outcome word: a person for Player, a bank for Banker, a question mark otherwise.
IconKind outcomeIcon(const QString& outcome);

// Draws the icon into the square `box`, line work and fills in `colour`.
void paintIcon(QPainter& painter, IconKind kind, const QRectF& box, const QColor& colour);

// A fixed-size square showing one icon.
class IconWidget : public QWidget {
    Q_OBJECT
public:
    IconWidget(IconKind kind, int size, QWidget* parent = nullptr);

    void setIcon(IconKind kind);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconKind _kind;
    QColor _colour;
};

} // namespace tivra
