#pragma once

#include "screens/dashboard_state.hpp"
#include "sections/card_frame.hpp"

class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace tivra {

struct AppTheme;
class FillBar;
class IconWidget;
class Spinner;
class ThemeSwitch;

// The small cards of the dashboard's left column. Each keeps its widgets and only changes texts,
// colours and visibility when updated, so a rebuild every second does not flicker.

// The status line at the top: connected or not, how long since the service read the table and from
// what, the amber "읽기 멈춤" state while the figures below may no longer be the table's, and the amber
// word that the watched window shows no road.
class FreshnessBar : public CardFrame {
    Q_OBJECT
public:
    explicit FreshnessBar(QWidget* parent = nullptr);
    void refresh(const Freshness& freshness, const TableReading& reading, const AppTheme& theme);
    QString text() const;
    // "다시 시작", shown while the service is stopped.
    QPushButton* restartButton() const { return _restart; }

signals:
    void restartRequested();

private:
    IconWidget* _icon;
    QLabel* _text;
    QPushButton* _restart;
};

class HeaderCard : public CardFrame {
    Q_OBJECT
public:
    explicit HeaderCard(QWidget* parent = nullptr);
    void refresh(const AppTheme& theme);

private:
    QLabel* _title;
    QLabel* _caption;
};

class SummaryCard : public CardFrame {
    Q_OBJECT
public:
    explicit SummaryCard(QWidget* parent = nullptr);
    void refresh(const DashboardState& state, const AppTheme& theme);

private:
    QLabel* _title;
    QLabel* _collecting;
    QWidget* _rows;
    QLabel* _labels[4];
    QLabel* _values[4];

public:
    QString valueText(int row) const;
};

class ThemeCard : public CardFrame {
    Q_OBJECT
public:
    explicit ThemeCard(QWidget* parent = nullptr);
    void refresh(const AppTheme& theme);
    QString labelText() const;
    ThemeSwitch* themeSwitch() const { return _switch; }
    QToolButton* settingsButton() const { return _settingsButton; }
    QToolButton* helpButton() const { return _helpButton; }
    QToolButton* pastShoesButton() const { return _pastShoesButton; }

private:
    QLabel* _label;
    ThemeSwitch* _switch;
    QToolButton* _settingsButton;
    QToolButton* _helpButton;
    QToolButton* _pastShoesButton;
};

class StatusCard : public CardFrame {
    Q_OBJECT
public:
    explicit StatusCard(QWidget* parent = nullptr);
    void refresh(const DashboardState& state, const AppTheme& theme);
    QString text() const;

private:
    IconWidget* _icon;
    QLabel* _text;
};

class NewGameBanner : public CardFrame {
    Q_OBJECT
public:
    explicit NewGameBanner(QWidget* parent = nullptr);
    void refresh(const AppTheme& theme);

private:
    IconWidget* _icon;
    QLabel* _title;
    QLabel* _line;
};

class CollectionCard : public CardFrame {
    Q_OBJECT
public:
    static constexpr int barWidth = 160;

    explicit CollectionCard(QWidget* parent = nullptr);
    void refresh(const DashboardState& state, const AppTheme& theme);
    double progress() const;

private:
    Spinner* _spinner;
    QLabel* _title;
    QLabel* _hint;
    QLabel* _count;
    FillBar* _bar;
};

} // namespace tivra
