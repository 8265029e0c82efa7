/*
 * Keeps a tray icon in step with the provider: both of its signals lead to _refresh, which works
 * out the state anew and sets the dot and the tooltip from it. The window and the provider are
 * held by reference and must outlive this object.
 */
#include "alerts/status_tray.hpp"

#include "providers/svg_data_provider.hpp"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tivra {

namespace {

QIcon dot(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    // A new pixmap's pixels are undefined until filled. The circle spans 3 to 29 and its 2-pixel
    // pen reaches one further on each side, so it stays within the 32.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x21, 0x21, 0x21), 2));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    return QIcon(pixmap);
}

} // namespace

StatusTray::StatusTray(SvgDataProvider& provider, QWidget& window, QObject* parent)
    : QObject(parent), _provider(provider), _window(window)
{
    // Without a tray nothing is connected and _icon stays null, so isShown() is false and state()
    // stays Stopped.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    _icon = new QSystemTrayIcon(this);
    connect(_icon, &QSystemTrayIcon::activated, this, [this] {
        _window.showNormal();
        _window.raise();
        _window.activateWindow();
    });
    connect(&provider, &SvgDataProvider::freshnessChanged, this, &StatusTray::_refresh);
    connect(&provider, &SvgDataProvider::changed, this, &StatusTray::_refresh);
    _state = stateOf(provider);
    _refresh();
    _icon->show();
}

StatusTray::~StatusTray() = default;

bool StatusTray::isShown() const { return _icon && _icon->isVisible(); }

StatusTray::State StatusTray::stateOf(const SvgDataProvider& provider)
{
    const Freshness freshness = provider.freshness();
    // Asked first, so a lost connection shows as Stopped even when the reading is stale as well.
    if (!freshness.connected)
        return State::Stopped;
    return freshness.stale ? State::Stale : State::Reading;
}

QString StatusTray::stateText(State state)
{
    switch (state) {
    case State::Reading: return QCoreApplication::translate("StatusTray", "오르바네: 읽는 중");
    case State::Stale: return QCoreApplication::translate("StatusTray", "오르바네: 읽기 멈춤");
    case State::Stopped: return QCoreApplication::translate("StatusTray", "오르바네: 서비스에 연결되지 않음");
    }
    return {};
}

void StatusTray::_refresh()
{
    _state = stateOf(_provider);
    if (!_icon)
        return;
    // Drawn once, at the first refresh and not at program start, because a QPixmap needs the
    // application object to exist.
    static const QIcon reading = dot(QColor(0x2e, 0x9d, 0x5b));
    static const QIcon stale = dot(QColor(0xf0, 0xa2, 0x02));
    static const QIcon stopped = dot(QColor(0x9e, 0x9e, 0x9e));
    _icon->setIcon(_state == State::Reading ? reading : _state == State::Stale ? stale : stopped);
    _icon->setToolTip(stateText(_state));
}

} // namespace tivra
