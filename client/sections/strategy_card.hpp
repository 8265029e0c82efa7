#pragma once

#include "models/lifetime_stats.hpp"
#include "models/prediction_history.hpp"
#include "sections/recommendation.hpp"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QScrollArea;

namespace tivra {

struct AppTheme;
class CardFrame;
class IconWidget;
class HistoryMarks;

// Marks are drawn at this pitch: a 14-pixel symbol and a small gap.
inline constexpr int historyMarkPitch = 18;
inline const QColor hitColour{0xFF81C784};
inline const QColor missColour{0xFFE57373};

// One strategy: its pick, hit rate and, while open, its scored history as a strip of marks.
class StrategyCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int expandMillis = 200;
    static constexpr int stripScrollMillis = 300;

    StrategyCard(const QString& strategy, QWidget* parent = nullptr);

    // `history` is the strategy's records of the current session in stored order.
    // `lifetime` and `alwaysBanker` are the archive's records (null while it has given none).
    // `probability` is the strategy's own probability of its pick. While `stale`, the pick is greyed.
    void setData(const QString& pick, std::optional<double> probability, const QList<PredictionHistory>& history,
                 bool expanded, const AppTheme& theme, const LifetimeRecord* lifetime = nullptr,
                 const LifetimeRecord* alwaysBanker = nullptr, bool stale = false);
    QString lifetimeText() const;
    // "Banker 62%" and "이번 슈 45% · 11회".
    QString pickText() const;
    QString shoeRateText() const;

    const QString& strategy() const { return _strategy; }
    bool isExpanded() const { return _expanded; }
    // The strip's scroll area, present once the card has been opened with records.
    QScrollArea* historyScroll() const { return _stripScroll; }
    const HistoryMarks* historyMarks() const { return _marks; }

signals:
    void toggleRequested(const QString& strategy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildExpansionContent(const AppTheme& theme);
    void _animateExpansion(bool open);
    void _scrollStripToEnd();
    void _applyFrame(const AppTheme& theme);

    QString _strategy;
    QString _pick;
    QList<PredictionHistory> _sorted;
    std::size_t _historyFingerprint = 0;
    bool _expanded = false;
    bool _stripDirty = true;
    bool _stripAtEnd = false;
    int _stripMarksWidth = 0;

    CardFrame* _frame;
    QWidget* _row;
    QLabel* _name;
    IconWidget* _pickIcon;
    QLabel* _pickText;
    QLabel* _percent;
    QLabel* _lifetime;
    IconWidget* _arrow;
    QWidget* _expansion;
    QLabel* _noHistory;
    QLabel* _latestCaption;
    QScrollArea* _stripScroll;
    HistoryMarks* _marks;
    QPropertyAnimation* _heightAnimation;
    QPropertyAnimation* _stripAnimation;
};

// The row of hit and miss marks, oldest turn at the left; hovering a mark names its turn.
class HistoryMarks : public QWidget {
public:
    explicit HistoryMarks(QWidget* parent = nullptr);

    void setRecords(const QList<PredictionHistory>& sorted);
    // The tooltip for a point inside the row, empty between marks.
    QString tooltipAt(const QPoint& at) const;
    qsizetype count() const { return _records.size(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PredictionHistory> _records;
};

} // namespace tivra
