#pragma once

#include <QList>
#include <QString>

namespace tivra {

// Which alerts the player switched on (all off by default), as the settings keep them.
struct AlertSwitches {
    bool readingStopped = false;
    bool streak = false;
    int streakLength = 6;
    bool pickChanged = false;
    bool everyHand = false;
    bool sound = false;
};

// What the alerts look at, taken from the dashboard's state at each change.
struct AlertView {
    bool known = false;     // the service has answered once
    bool stale = false;     // the dashboard's "읽기 멈춤"
    QString sessionId;      // the shoe
    qsizetype hands = 0;    // Player and Banker hands of the shoe
    QString lastSide;       // "Player" or "Banker" of the last hand
    int runLength = 0;      // how many hands in a row ended on lastSide
    QString pick;           // the overall pick: "Player", "Banker", or no side
};

enum class AlertKind { ReadingStopped, ReadingAgain, Streak, PickChanged, NewHand };

struct AlertEvent {
    AlertKind kind;
    QString text; // one Korean line

    friend bool operator==(const AlertEvent&, const AlertEvent&) = default;
};

// The alerts that going from `before` to `after` raises, in the order above; none for an alert that
// is switched off. A streak is told once, when it reaches its length; a pick only when it turns from
// one side to the other; a new shoe is no new hand.
QList<AlertEvent> alertEvents(const AlertView& before, const AlertView& after, const AlertSwitches& switches);

// "플레이어" or "뱅커".
QString sideWord(const QString& side);

} // namespace tivra
