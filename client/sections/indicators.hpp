#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tivra {

// A thin horizontal bar: a track with a part of it filled from the left.
class FillBar : public QWidget {
    Q_OBJECT
public:
    explicit FillBar(QWidget* parent = nullptr);

    // Clamped to [0, 1].
    void setFraction(double fraction);
    double fraction() const { return _fraction; }
    void setColours(const QColor& fill, const QColor& track);

    QSize sizeHint() const override { return {60, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _fraction = 0;
    QColor _fill;
    QColor _track;
};

// A small spinning arc that turns only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(int size, QWidget* parent = nullptr);

    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor _colour;
    QVariantAnimation* _turn;
};

} // namespace tivra
