#include "alerts/alert_watch.hpp"

#include "providers/svg_data_provider.hpp"
#include "sections/recommendation.hpp"

namespace tivra {

AlertWatch::AlertWatch(SvgDataProvider& provider, QObject* parent) : QObject(parent), _provider(&provider)
{
    _last = viewOf(provider);
    _gather.setSingleShot(true);
    _gather.setInterval(gatherMillis);
    connect(&_gather, &QTimer::timeout, this, &AlertWatch::_flush);
    connect(&provider, &SvgDataProvider::changed, this, &AlertWatch::_look);
    connect(&provider, &SvgDataProvider::freshnessChanged, this, &AlertWatch::_look);
}

AlertView AlertWatch::viewOf(const SvgDataProvider& provider)
{
    AlertView view;
    const Freshness freshness = provider.freshness();
    view.known = freshness.connected || freshness.sinceRead.has_value();
    view.stale = freshness.stale;
    view.sessionId = provider.currentSessionId();
    for (const BaccaratResult& result : provider.results()) {
        if (result.outcome != outcome::player && result.outcome != outcome::banker)
            continue;
        ++view.hands;
        view.runLength = result.outcome == view.lastSide ? view.runLength + 1 : 1;
        view.lastSide = result.outcome;
    }
    const QString pick = overallRecommendation(provider.predictions()).label;
    view.pick = pick == outcome::player || pick == outcome::banker ? pick : QString();
    return view;
}

void AlertWatch::_look()
{
    if (!_provider)
        return;
    const AlertView now = viewOf(*_provider);
    const QList<AlertEvent> events = alertEvents(_last, now, _switches);
    // A reading that has not yet started says nothing about stopping; remember it only once it has.
    if (now.known || !_last.known)
        _last = now;
    for (const AlertEvent& event : events) {
        // Of one kind, the newest says it all (a pick that turned twice in the window).
        _pending.removeIf([&](const AlertEvent& pending) { return pending.kind == event.kind; });
        _pending.append(event);
    }
    if (!_pending.isEmpty() && !_gather.isActive())
        _gather.start();
}

void AlertWatch::_flush()
{
    if (_pending.isEmpty())
        return;
    QStringList lines;
    for (const AlertEvent& event : _pending)
        lines << event.text;
    _pending.clear();
    // The first line is the notification's title; the body holds only the others, so nothing is said twice.
    emit alerted(lines.first(), lines.mid(1).join(QLatin1Char('\n')), _switches.sound);
}

} // namespace tivra
