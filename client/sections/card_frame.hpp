#pragma once

#include <QColor>
#include <QWidget>

namespace tivra {

struct AppTheme;

// A rounded card: the theme's card colour with a thin divider-coloured border, or, when given, a
// vertical gradient and a border colour of its own. Painted by hand so that window-wide style rules
// cannot change it.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // A vertical gradient from top to bottom instead of the card colour; invalid colours restore it.
    void setGradient(const QColor& top, const QColor& bottom);
    void setBorder(const QColor& colour, double width);
    void setFill(const QColor& colour);
    void setShadow(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    QColor _gradientTop;
    QColor _gradientBottom;
    QColor _border;
    QColor _shadowColour;
    double _borderWidth = 1.0;
    static constexpr double cornerRadius = 8.0;
    bool _shadow = false;
    bool _customFill = false;
    bool _customBorder = false;
};

} // namespace tivra
