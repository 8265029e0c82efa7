#pragma once

#include "models/lifetime_stats.hpp"
#include "models/prediction.hpp"
#include "models/prediction_history.hpp"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tivra {

struct AppTheme;
class CardFrame;
class IconWidget;
class StrategyCard;

// What the prediction section shows, taken from the road data provider at one moment.
struct PredictionInputs {
    QList<Prediction> predictions;
    bool isAnalysisReady = false;
    bool isNewGame = false;
    // Strategy → its scored records in the current session, in stored order.
    QMap<QString, QList<PredictionHistory>> histories;
    // The archive's records over every shoe, when the service has given them.
    std::optional<LifetimeStats> lifetime;
    // The service has stopped reading the table (or cannot be reached): picks are shown greyed.
    bool stale = false;
};

// The top card of the right column: the overall recommendation and one card per strategy. Cards are
// kept across updates (by strategy), so open strips and scroll positions survive every rebuild.
class PredictionSection : public QWidget {
    Q_OBJECT
public:
    explicit PredictionSection(QWidget* parent = nullptr);

    // `expanded` holds the strategies whose cards are open.
    void setState(const PredictionInputs& inputs, const QMap<QString, bool>& expanded, const AppTheme& theme);

    // The cards in display order.
    QList<StrategyCard*> strategyCards() const;
    QScrollArea* strategyScroll() const { return _scroll; }
    QLabel* overallLifetimeLabel() const { return _overallLifetime; }
    QLabel* baselineLabel() const { return _baseline; }
    QLabel* trustLabel() const { return _trust; }
    QLabel* confidenceCaption() const { return _confidenceCaption; }
    QToolButton* trustHelpButton() const { return _trustHelp; }
    QLabel* recommendationLabel() const { return _label; }
    QLabel* evidenceLabel() const { return _evidence; }
    QLabel* fairnessLabel() const { return _fairness; }
    QLabel* archiveWarningLabel() const { return _archiveWarning; }
    QPushButton* exportButton() const { return _exportButton; }

signals:
    void toggleRequested(const QString& strategy);
    // The export button was pressed.
    void exportRequested();

private:
    void _buildPredictionSection(const PredictionInputs& inputs, const QMap<QString, bool>& expanded,
                                 const AppTheme& theme);
    void _buildOverallRecommendation(const QList<Prediction>& predictions, bool stale, const QString& evidence,
                                     const AppTheme& theme);
    void _showTrustHelp();
    void _buildLifetime(const std::optional<LifetimeStats>& lifetime, const AppTheme& theme);
    void _buildStrategyPredictions(const PredictionInputs& inputs, const QMap<QString, bool>& expanded,
                                   const AppTheme& theme);

    CardFrame* _card;
    QLabel* _title;
    QStackedLayout* _pages;
    IconWidget* _waitingIcon;
    QLabel* _waitingTitle;
    QLabel* _waitingHint;

    CardFrame* _recommendation;
    QLabel* _recommendationTitle;
    QLabel* _evidence;
    QLabel* _leanCaption;
    IconWidget* _labelIcon;
    QLabel* _label;
    QLabel* _confidence;
    QLabel* _votes;
    QLabel* _confidenceCaption;
    QWidget* _pagesHost;
    QLabel* _trust;
    QToolButton* _trustHelp;
    QLabel* _fairness;
    QLabel* _overallLifetimeCaption;
    QLabel* _overallLifetime;
    QLabel* _baseline;
    QLabel* _archiveWarning;
    QString _verdictMeaning;
    QPushButton* _exportButton;

    QLabel* _caption;
    QScrollArea* _scroll;
    QVBoxLayout* _list;
    QLabel* _noPredictions;
    QList<StrategyCard*> _cards;
};

} // namespace tivra
