/*
 * Builds the "next game" panel once and then refreshes the same widgets on each setState. The
 * inputs first decide between a waiting page and the recommendation page; the lifetime figures are
 * refreshed in both cases, the recommendation and the strategy cards when there are predictions to
 * show. Strategy cards are kept in _cards and reused by strategy name, in the order of the
 * predictions. The section does not own the expanded state or do the export: it takes the first as
 * an argument and passes clicks on as signals.
 */
#include "prediction_section.hpp"

#include "models/baccarat_result.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/card_frame.hpp"
#include "sections/icons.hpp"
#include "sections/lifetime_text.hpp"
#include "sections/percent.hpp"
#include "sections/recommendation.hpp"
#include "sections/strategy_card.hpp"
#include "sections/text_style.hpp"
#include "sections/trust_line.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QMessageBox>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tivra {

// Most widgets are created here without a parent; the layouts they are added to in the body give
// them one, and with it an owner. The body sets structure and fixed text, while colours and
// changing text wait for setState, which has the theme.
PredictionSection::PredictionSection(QWidget* parent)
    : QWidget(parent), _card(new CardFrame(this)), _title(new QLabel(QCoreApplication::translate("PredictionSection", "다음 게임 예측"))),
      _pages(new QStackedLayout), _waitingIcon(new IconWidget(IconKind::HourglassEmpty, 40)),
      _waitingTitle(new QLabel(QCoreApplication::translate("PredictionSection", "이번 슈의 예측 대기 중"))),
      _waitingHint(new QLabel(QCoreApplication::translate("PredictionSection", "결과가 10개 모이면 전략별 예측이 나옵니다"))), _recommendation(new CardFrame),
      _recommendationTitle(new QLabel(QCoreApplication::translate("PredictionSection", "최종 추천"))), _evidence(new QLabel),
      _leanCaption(new QLabel(QCoreApplication::translate("PredictionSection", "전략들의 기울기"))), _labelIcon(new IconWidget(IconKind::Question, 28)),
      _label(new QLabel), _confidence(new QLabel), _votes(new QLabel),
      _confidenceCaption(new QLabel(QCoreApplication::translate("PredictionSection", "백분율: 이 쪽을 고른 전략들의 확률 합 ÷ 6"))),
      _pagesHost(new QWidget), _trust(new QLabel), _trustHelp(new QToolButton), _fairness(new QLabel),
      _overallLifetimeCaption(new QLabel(QCoreApplication::translate("PredictionSection", "최종 추천 누적"))), _overallLifetime(new QLabel),
      _baseline(new QLabel), _archiveWarning(new QLabel),
      _exportButton(new QPushButton(QCoreApplication::translate("PredictionSection", "기록 내보내기"))),
      _caption(new QLabel(QCoreApplication::translate("PredictionSection", "전략별 상세 분석"))), _scroll(new QScrollArea), _list(nullptr),
      _noPredictions(new QLabel(QCoreApplication::translate("PredictionSection", "생성된 예측이 없습니다.")))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(_title, 1);
    _exportButton->setCursor(Qt::PointingHandCursor);
    _exportButton->setToolTip(QCoreApplication::translate("PredictionSection", "모든 슈의 예측 기록을 CSV 파일로 저장합니다"));
    connect(_exportButton, &QPushButton::clicked, this, &PredictionSection::exportRequested);
    titleRow->addWidget(_exportButton);
    cardLayout->addLayout(titleRow);
    // The stacked layout gets a widget of its own so that the card's layout can give it a stretch
    // factor and be told when its size needs change.
    _pagesHost->setLayout(_pages);
    cardLayout->addWidget(_pagesHost, 1);

    // What the figures show so far, and the archive's records: always in view, during a new shoe's
    // first hands too, when only this shoe's picks wait.
    auto* trustRow = new QHBoxLayout;
    trustRow->setSpacing(6);
    _trust->setWordWrap(true);
    trustRow->addWidget(_trust, 1);
    _trustHelp->setText(QStringLiteral("?"));
    _trustHelp->setCursor(Qt::PointingHandCursor);
    _trustHelp->setToolTip(QCoreApplication::translate("PredictionSection", "구간과 기준(항상 뱅커)이 무슨 뜻인지"));
    connect(_trustHelp, &QToolButton::clicked, this, &PredictionSection::_showTrustHelp);
    trustRow->addWidget(_trustHelp, 0, Qt::AlignTop);
    cardLayout->addLayout(trustRow);
    _fairness->setWordWrap(true);
    cardLayout->addWidget(_fairness);
    auto* overallRow = new QHBoxLayout;
    overallRow->setSpacing(6);
    overallRow->addWidget(_overallLifetimeCaption);
    _overallLifetime->setWordWrap(true);
    overallRow->addWidget(_overallLifetime, 1);
    cardLayout->addLayout(overallRow);
    cardLayout->addWidget(_baseline);
    _archiveWarning->setWordWrap(true);
    cardLayout->addWidget(_archiveWarning);

    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(_waitingIcon, 0, Qt::AlignHCenter);
    for (QLabel* line : {_waitingTitle, _waitingHint}) {
        line->setAlignment(Qt::AlignCenter);
        waitingLayout->addWidget(line);
    }
    waitingLayout->addStretch(1);
    // The waiting page is added first and so has index 0; the recommendation page added further
    // down has index 1. _buildPredictionSection switches by these numbers, so the order of the two
    // addWidget calls matters.
    _pages->addWidget(waiting);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);

    auto* recommendationLayout = new QVBoxLayout(_recommendation);
    recommendationLayout->setContentsMargins(12, 8, 12, 10);
    recommendationLayout->setSpacing(4);
    // What the records have shown comes first, above what the strategies lean to.
    _evidence->setWordWrap(true);
    _evidence->setAlignment(Qt::AlignCenter);
    recommendationLayout->addWidget(_evidence);
    // Title, pick and agreement share one row, so that the strategy list below keeps room for more
    // than one card at the window's smallest size.
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(_recommendationTitle, 0, Qt::AlignVCenter);
    labelRow->addStretch(1);
    labelRow->addWidget(_leanCaption, 0, Qt::AlignVCenter);
    labelRow->addWidget(_labelIcon);
    labelRow->addWidget(_label);
    labelRow->addWidget(_confidence);
    labelRow->addSpacing(8);
    labelRow->addWidget(_votes, 0, Qt::AlignVCenter);
    labelRow->addStretch(1);
    recommendationLayout->addLayout(labelRow);
    _confidenceCaption->setAlignment(Qt::AlignCenter);
    recommendationLayout->addWidget(_confidenceCaption);
    contentLayout->addWidget(_recommendation);


    auto* listHost = new QWidget;
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(0, 0, 4, 0);
    _list->setSpacing(4);
    _noPredictions->setAlignment(Qt::AlignCenter);
    // The list ends with this label and a stretch. Cards are later inserted from index 0, ahead of
    // both, and the stretch keeps a short list at the top.
    _list->addWidget(_noPredictions);
    _list->addStretch(1);
    _scroll->setWidget(listHost);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns background filling on for the widget it is given.
    // With it off here and on the viewport, the card behind the list shows through.
    listHost->setAutoFillBackground(false);
    _pages->addWidget(content);
    cardLayout->addWidget(_caption);
    // The caption and the list sit in the card's own layout, outside the stacked pages, below the
    // lifetime figures. Switching pages does not hide them, so _buildPredictionSection sets their
    // visibility itself.
    cardLayout->addWidget(_scroll, 1);
}

// The cards in the order of the predictions last shown. While the waiting page is up, these are
// still the cards of the earlier predictions, hidden with the list, and a later call may delete
// some of them.
QList<StrategyCard*> PredictionSection::strategyCards() const
{
    return _cards;
}

void PredictionSection::setState(const PredictionInputs& inputs, const QMap<QString, bool>& expanded,
                                 const AppTheme& theme)
{
    _buildPredictionSection(inputs, expanded, theme);
}

// Refreshes everything from one set of inputs, in a fixed order: page, lifetime figures, layout,
// then either the waiting texts or the recommendation and cards. Nothing is carried over from the
// previous inputs except the widgets themselves.
void PredictionSection::_buildPredictionSection(const PredictionInputs& inputs, const QMap<QString, bool>& expanded,
                                                const AppTheme& theme)
{
    _card->setTheme(theme);
    styleLabel(_title, theme.titleMedium.color, 16, QFont::Bold);
    // All three conditions are needed: a new game goes back to the waiting page even if
    // predictions from the last one are still in the inputs.
    const bool show = inputs.isAnalysisReady && !inputs.isNewGame && !inputs.predictions.isEmpty();
    if (_pages->currentIndex() != (show ? 1 : 0)) {
        _pages->setCurrentIndex(show ? 1 : 0);
        // A stack is as tall as its tallest page; only the page shown may ask for height, so that the
        // pick's card does not keep the waiting page's height away from the strategy list.
        for (int i = 0; i < _pages->count(); ++i)
            _pages->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                             i == _pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        _pagesHost->updateGeometry();
    }
    // This comes before the early return below, so the records stay up to date while the picks
    // wait.
    _buildLifetime(inputs.lifetime, theme);
    // The list takes the height while there is one; while waiting, the waiting page does.
    auto* cardLayout = static_cast<QVBoxLayout*>(_card->layout());
    // The list has a fixed stretch of 1. Setting the pages to 0 leaves the spare height to the
    // list; while the list is hidden, 1 lets the waiting page fill the card.
    cardLayout->setStretchFactor(_pagesHost, show ? 0 : 1);
    _caption->setVisible(show);
    _scroll->setVisible(show);
    if (!show) {
        _waitingIcon->setColour(theme.disabled);
        styleLabel(_waitingTitle, theme.disabled, 14, QFont::DemiBold);
        styleLabel(_waitingHint, theme.disabled, 12);
        return;
    }
    // Without lifetime data evidenceHeadline gets an empty list of verdicts, so it is still the
    // one to decide the headline. An empty headline is what allows the full-colour recommendation.
    _buildOverallRecommendation(
        inputs.predictions, inputs.stale,
        evidenceHeadline(inputs.lifetime ? recordVerdicts(*inputs.lifetime) : QList<RecordVerdict>{}), theme);
    styleLabel(_caption, theme.secondaryText, 12, QFont::DemiBold);
    _buildStrategyPredictions(inputs, expanded, theme);
}

// Opens the explanation without blocking: open() returns at once, so refreshes go on behind the
// box. That is why the box lives on the heap and deletes itself when closed. Its text is fixed at
// opening, from the _verdictMeaning that _buildLifetime last stored.
void PredictionSection::_showTrustHelp()
{
    auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("PredictionSection", "이 수치를 얼마나 믿을 수 있나"),
                                trustExplanation(_verdictMeaning), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Shows the overall pick in one of several looks. Three flags drive it: split (equal votes), stale
// (old data) and leanOnly (there is an evidence headline). The widgets are reused, so visibility,
// colours and sizes are set again on each call instead of assuming what the last one left.
void PredictionSection::_buildOverallRecommendation(const QList<Prediction>& predictions, bool stale,
                                                    const QString& evidence, const AppTheme& theme)
{
    const Recommendation r = overallRecommendation(predictions);
    // As many strategies lean each way: the pick names no side (and nothing is scored for it).
    const bool split = r.label == evenLabel && r.playerVotes > 0;
    // A stale pick is greyed and shown without its side's colour, so it cannot pass for a live one.
    const bool none = r.label == noRecommendationLabel || stale || split;
    const QColor colour = stale || split ? theme.disabled : resultTextColour(r.label, theme);
    // The card is tinted with the side's fill, lightly enough for the text over it to stay legible.
    const QColor tint = getResultColor(r.label);
    // Until some record has shown an edge, the evidence leads and the strategies' lean is set back:
    // no side's colour on the card, and the side in smaller type.
    const bool leanOnly = !evidence.isEmpty();

    _evidence->setVisible(leanOnly);
    _leanCaption->setVisible(leanOnly);
    if (leanOnly) {
        setLabelText(_evidence, evidence);
        styleLabel(_evidence, theme.titleMedium.color, 18, QFont::Bold);
        styleLabel(_leanCaption, theme.secondaryText, 12);
    }
    if (none || leanOnly) {
        // The last call may have left a side's gradient and border on this card, so the neutral
        // look replaces both.
        _recommendation->setGradient({}, {});
        _recommendation->setFill(theme.surface);
        _recommendation->setBorder(theme.divider, 1.0);
    } else {
        _recommendation->setGradient(withAlpha(tint, 0.2), withAlpha(tint, 0.08));
        _recommendation->setBorder(withAlpha(tint, 0.5), 1.0);
    }
    styleLabel(_recommendationTitle, theme.titleMedium.color, leanOnly ? 12 : 14, QFont::Bold);
    // A split is passed on as "no recommendation" to get the question mark, while the label beside
    // it still says that the votes are even.
    _labelIcon->setIcon(outcomeIcon(split ? noRecommendationLabel : r.label));
    _labelIcon->setColour(colour);
    setLabelText(_label, split ? splitLabel() : r.label);
    styleLabel(_label, colour, leanOnly ? 15 : 22, QFont::Bold);
    const bool noLabel = r.label == noRecommendationLabel;
    // No label hides the percentage, the votes and the caption. A split hides the percentage and
    // its caption, which speak of the side picked, but keeps the votes. Visibility is settled
    // before the returns below, so no text from an earlier pick stays on view.
    _confidence->setVisible(!noLabel && !split);
    _votes->setVisible(!noLabel);
    _confidenceCaption->setVisible(!noLabel && !split);
    if (noLabel)
        return;
    if (split) {
        // A draw names both counts, as in "(Player 3 · Banker 3)", because "so many agree" would
        // need a side.
        setLabelText(_votes, QStringLiteral("(Player ") + QString::number(r.playerVotes) + QStringLiteral(" · Banker ") +
                                 QString::number(r.bankerVotes) + QStringLiteral(")"));
        styleLabel(_votes, theme.bodyMedium.color, 13, QFont::DemiBold);
        return;
    }
    styleLabel(_confidenceCaption, stale ? theme.disabled : theme.secondaryText, 11);
    // fractionPercent rounds halves up: a confidence of 0.583 gives "(58%)", 0.585 gives "(59%)".
    setLabelText(_confidence, QStringLiteral("(") + QString::number(fractionPercent(r.confidence)) + QStringLiteral("%)"));
    styleLabel(_confidence, colour, leanOnly ? 11 : 16, leanOnly ? QFont::Normal : QFont::DemiBold);
    // How many strategies agree is the figure that says what it is; it stands out before the average.
    setLabelText(_votes, QStringLiteral("(") + QString::number(r.votesForLabel()) + QStringLiteral("/") +
                             QString::number(strategyCount) + QCoreApplication::translate("PredictionSection", " 전략 일치)"));
    // Stale is tested first and greys the votes in either layout. Otherwise the lean-only layout
    // makes them larger and bolder, since there the side itself is set back.
    styleLabel(_votes, stale ? theme.disabled : leanOnly ? theme.bodyMedium.color : theme.secondaryText,
               leanOnly ? 13 : 12, leanOnly ? QFont::DemiBold : QFont::Normal);
}

// Fills the records' part of the panel, which is shown with or without predictions. Optional lines
// (fairness, baseline, archive warning) are hidden when they have no text, so they leave no gap.
// With no lifetime data the trust line and the overall record say so instead.
void PredictionSection::_buildLifetime(const std::optional<LifetimeStats>& lifetime, const AppTheme& theme)
{
    // This points into the caller's data and is passed on for this call alone; it must not be
    // stored.
    const LifetimeRecord* alwaysBanker = lifetime ? &lifetime->alwaysBanker : nullptr;
    // Kept as a member because the help box may be opened long after this call, when the inputs
    // are gone.
    _verdictMeaning = lifetime ? lifetime->verdictMeaning : QString();
    setLabelText(_trust, lifetime ? trustLine(recordVerdicts(*lifetime)) : QCoreApplication::translate("PredictionSection", "누적 기록을 아직 받지 못했습니다"));
    styleLabel(_trust, theme.bodyMedium.color, 13, QFont::DemiBold);
    // A 16-pixel content box plus a 1-pixel border on each side is 18 across, so a radius of 9
    // makes a circle. The icon colour is blended over the card first because name() writes #RRGGBB
    // and drops any transparency.
    _trustHelp->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %2; border-radius: 9px; "
                                             "min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px; "
                                             "font-weight: bold; }")
                                  .arg(solidOver(theme.icon, theme.card).name(), theme.divider.name()));
    const QString fairness = lifetime ? lifetime->fairnessLine : QString();
    _fairness->setVisible(!fairness.isEmpty());
    if (!fairness.isEmpty()) {
        setLabelText(_fairness, fairness);
        // A non-empty fairness text can only have come from lifetime, so the optional holds a
        // value here. A departure from fairness is shown in the miss colour and heavier type.
        styleLabel(_fairness, lifetime->fairnessDeparts ? theme.missText : theme.secondaryText, 12,
                   lifetime->fairnessDeparts ? QFont::DemiBold : QFont::Normal);
    }
    styleLabel(_overallLifetimeCaption, theme.secondaryText, 11, QFont::DemiBold);
    showLifetime(_overallLifetime, lifetime ? &lifetime->overall : nullptr, alwaysBanker, theme);
    _baseline->setVisible(alwaysBanker != nullptr);
    if (alwaysBanker) {
        setLabelText(_baseline, baselineLine(*alwaysBanker));
        styleLabel(_baseline, theme.secondaryText, 11);
    }
    // archiveWarningLine returns nothing while the archive is in neither warning state, and the
    // empty text hides the label.
    const QString warning = lifetime ? archiveWarningLine(lifetime->archive) : QString();
    _archiveWarning->setVisible(!warning.isEmpty());
    if (!warning.isEmpty()) {
        setLabelText(_archiveWarning, warning);
        styleLabel(_archiveWarning, theme.missText, 11);
    }
}

// Works in two steps: first match the cards to the predictions, then fill each card. Reusing cards
// by strategy name avoids rebuilding widgets on each refresh and keeps whatever state a card holds
// itself.
void PredictionSection::_buildStrategyPredictions(const PredictionInputs& inputs, const QMap<QString, bool>& expanded,
                                                  const AppTheme& theme)
{
    const auto& predictions = inputs.predictions;
    styleScrollBar(_scroll->verticalScrollBar(), theme);
    _noPredictions->setVisible(predictions.isEmpty());
    styleLabel(_noPredictions, theme.disabled, 13);

    // Reuse the card of each strategy that is still there, in the new order; drop the others.
    QList<StrategyCard*> ordered;
    // A matched card is taken out of spare, so two predictions with the same strategy name get a
    // card each. What is left at the end belongs to strategies that are gone.
    QList<StrategyCard*> spare = _cards;
    for (const auto& prediction : predictions) {
        const auto it = std::find_if(spare.begin(), spare.end(),
                                     [&](StrategyCard* c) { return c->strategy() == prediction.strategy; });
        StrategyCard* card = nullptr;
        if (it != spare.end()) {
            card = *it;
            spare.erase(it);
        } else {
            card = new StrategyCard(prediction.strategy);
            // Connected once, when the card is made; connecting reused cards again would send
            // toggleRequested several times for one click.
            connect(card, &StrategyCard::toggleRequested, this, &PredictionSection::toggleRequested);
        }
        ordered.append(card);
    }
    for (StrategyCard* gone : spare) {
        _list->removeWidget(gone);
        // Deletion waits for the event loop, so a card is not destroyed under its own signal
        // handler if a click on it led to this refresh.
        gone->deleteLater();
    }
    // With the same cards in the same order the layout is left alone. Otherwise all are taken out
    // and put back: from A, B, C to C, A, D, card B was dropped above, D is new, and the three go
    // in at 0, 1 and 2. Removing D, not yet in the layout, does nothing.
    if (ordered != _cards) {
        for (StrategyCard* card : ordered)
            _list->removeWidget(card);
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            _list->insertWidget(static_cast<int>(i), ordered[i]);
            // A widget added to a shown parent would otherwise appear only on the next turn of the loop.
            ordered[i]->show();
        }
    }
    // This must come before the loop below, which relies on _cards[i] belonging to predictions[i].
    _cards = ordered;

    for (qsizetype i = 0; i < predictions.size(); ++i) {
        const auto& prediction = predictions[i];
        // With no winning entry the card gets an empty pick and no probability, rather than a
        // made-up 0.
        const auto winner = winningEntry(prediction.probabilities);
        const QString pick = winner ? winner->first : QString();
        const std::optional<double> probability = winner ? std::optional<double>(winner->second) : std::nullopt;
        const LifetimeRecord* lifetime = inputs.lifetime ? inputs.lifetime->find(prediction.strategy) : nullptr;
        // A strategy missing from the maps gets an empty history and a closed card. The lifetime
        // pointers refer into inputs and are null when there is no lifetime data.
        _cards[i]->setData(pick, probability, inputs.histories.value(prediction.strategy),
                           expanded.value(prediction.strategy, false), theme, lifetime,
                           inputs.lifetime ? &inputs.lifetime->alwaysBanker : nullptr, inputs.stale);
    }
}

} // namespace tivra
