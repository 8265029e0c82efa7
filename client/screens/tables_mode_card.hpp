#pragma once

#include "screens/dashboard_state.hpp"
#include "sections/card_frame.hpp"

class QLabel;

namespace tivra {

struct AppTheme;
class ThemeSwitch;

// The switch "여러 테이블 읽기": on while the service reads every table window, off while it reads the
// newest only. It shows the service's mode; a change it could not make is said under it and the switch
// goes back. Hidden for a service without the setting.
class TablesModeCard : public CardFrame {
    Q_OBJECT
public:
    explicit TablesModeCard(QWidget* parent = nullptr);
    void refresh(const DashboardState& state, const AppTheme& theme);

    ThemeSwitch* modeSwitch() const { return _switch; }
    QString labelText() const;
    QString errorText() const;

signals:
    // The user turned the switch: "all" or "newest".
    void modeRequested(const QString& mode);

private:
    QLabel* _label;
    ThemeSwitch* _switch;
    QLabel* _error;
};

} // namespace tivra
