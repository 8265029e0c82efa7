/*
 * Shows the provider's state as plain text in one selectable label. The constructor connects the
 * provider's changed signal to _rebuild, which replaces the whole text with what describe returns.
 * describe is static and takes the provider as a const reference, so the text can be had without a
 * widget; the view keeps no copy of the state.
 */
#include "live_state_view.hpp"

#include "providers/svg_data_provider.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace tivra {

namespace {

// The pick of a prediction: the non-"Tie" entry with the largest value, the later one on a tie.
QString pickOf(const Prediction& p) {
    // Stays "-" when there are no entries or none but Tie.
    QString pick = QStringLiteral("-");
    double best = -1;
    for (const auto& [key, value] : p.probabilities) {
        if (key == outcome::tie) continue;
        // The order of the entries settles equal values: Banker 0.5 then Player 0.5 gives Player,
        // the reverse order gives Banker.
        if (value >= best) {
            best = value;
            pick = key;
        }
    }
    return pick;
}

} // namespace

LiveStateView::LiveStateView(SvgDataProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider), _text(new QLabel(this)) {
    // Strategy names and error texts are shown literally; the label's default would guess, and
    // could render them as markup.
    _text->setTextFormat(Qt::PlainText);
    _text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(_text);
    connect(&_provider, &SvgDataProvider::changed, this, &LiveStateView::_rebuild);
    // Fills the label at once, as it would otherwise stay empty until the next change.
    _rebuild();
}

QString LiveStateView::describe(const SvgDataProvider& provider) {
    QStringList lines;
    const auto& results = provider.results();
    lines << QStringLiteral("Hands: %1 (road records: %2)").arg(results.size()).arg(provider.currentResultCount());
    lines << QStringLiteral("Player %1 · Banker %2 · Tie %3")
                 .arg(provider.outcomeCount(outcome::player))
                 .arg(provider.outcomeCount(outcome::banker))
                 .arg(provider.outcomeCount(outcome::tie));
    lines << QStringLiteral("Session: %1")
                 .arg(provider.currentSessionId().isEmpty() ? QStringLiteral("N/A") : provider.currentSessionId());
    QString status;
    // A new game wins over a ready analysis. Only when neither holds is progress shown, so 7 hands
    // read "collecting (7/10)"; the 10 is fixed text.
    if (provider.isNewGame())
        status = QStringLiteral("new game");
    else if (provider.isAnalysisReady())
        status = QStringLiteral("analysis ready");
    else
        status = QStringLiteral("collecting (%1/10)").arg(results.size());
    lines << QStringLiteral("Status: ") + status;
    if (!provider.lastError().isEmpty()) lines << QStringLiteral("Last error: ") + provider.lastError();
    lines << QString();
    if (provider.predictions().isEmpty()) lines << QStringLiteral("Predictions: none");
    for (const Prediction& p : provider.predictions()) {
        const auto history = provider.generateFullHistoryForStrategy(p.strategy);
        const auto hits = std::count_if(history.cbegin(), history.cend(), [](const auto& h) { return h.isCorrect; });
        // A side missing from the probabilities prints as 0.0000.
        lines << QStringLiteral("%1: %2  (Player %3, Banker %4; history %5/%6 correct)")
                     .arg(p.strategy, pickOf(p))
                     .arg(p.probabilities.value(outcome::player).value_or(0), 0, 'f', 4)
                     .arg(p.probabilities.value(outcome::banker).value_or(0), 0, 'f', 4)
                     .arg(hits)
                     .arg(history.size());
    }
    return lines.join(QLatin1Char('\n'));
}

void LiveStateView::_rebuild() { _text->setText(describe(_provider)); }

} // namespace tivra
