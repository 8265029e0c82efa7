#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace tivra {

class SvgDataProvider;

// The tray icon: a dot that is green while the table is read, amber when reading stopped and grey
// while the service is not reached; a click brings the dashboard forward. Nothing on a desktop
// without a tray.
class StatusTray : public QObject {
    Q_OBJECT
public:
    enum class State { Reading, Stale, Stopped };

    StatusTray(SvgDataProvider& provider, QWidget& window, QObject* parent = nullptr);
    ~StatusTray() override;

    static State stateOf(const SvgDataProvider& provider);
    static QString stateText(State state);
    State state() const { return _state; }
    bool isShown() const;

private:
    void _refresh();

    SvgDataProvider& _provider;
    QWidget& _window;
    QSystemTrayIcon* _icon = nullptr;
    State _state = State::Stopped;
};

} // namespace tivra
