#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace tivra {

// The process id given as "--parent-pid=N"; nullopt when the option is absent or not a positive number.
std::optional<qint64> parentPidArgument(const QStringList& arguments);

// Whether a process with the id still runs (a process that has ended and waits only to be reaped does
// not count).
bool processRunning(qint64 pid);

// Looks once a second whether the process that started the client still runs, and says so once when it
// does not: a service killed outright can end nothing, so the client ends itself.
class ParentWatch : public QObject {
    Q_OBJECT
public:
    ParentWatch(qint64 parentPid, QObject* parent = nullptr);

signals:
    void parentGone();

private:
    void _check();

    qint64 _parentPid;
    QTimer _timer;
};

} // namespace tivra
