#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tivra {

// A small on/off switch: a rounded track with a knob that sits right while checked.
class ThemeSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThemeSwitch(QWidget* parent = nullptr);

    void setColours(const QColor& on, const QColor& off, const QColor& knob);
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _on;
    QColor _off;
    QColor _knob;
};

} // namespace tivra
