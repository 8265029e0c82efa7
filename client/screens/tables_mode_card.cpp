/*
 * Shows the service's table-reading mode as a labelled switch with an error line beneath it. A
 * turn of the switch leaves the card only as modeRequested; the mode itself is not stored here,
 * and refresh() sets the switch from the DashboardState it is handed. A state without a mode hides
 * the card and leaves its other widgets as they were.
 */
#include "screens/tables_mode_card.hpp"

#include "screens/theme_switch.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace tivra {

TablesModeCard::TablesModeCard(QWidget* parent)
    : CardFrame(parent), _label(new QLabel(QCoreApplication::translate("TablesModeCard", "여러 테이블 읽기"))), _switch(new ThemeSwitch), _error(new QLabel)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setVerticalSpacing(3);
    layout->addWidget(_label, 0, 0);
    layout->addWidget(_switch, 0, 1);
    layout->addWidget(_error, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    _error->setWordWrap(true);
    _error->hide();
    connect(_switch, &ThemeSwitch::toggled, this,
            [this](bool on) { emit modeRequested(on ? QStringLiteral("all") : QStringLiteral("newest")); });
}

QString TablesModeCard::labelText() const
{
    return _label->text();
}

QString TablesModeCard::errorText() const
{
    // Visibility is asked relative to the card, so a shown error is reported even while the card
    // is off screen. refresh() hides the label without clearing it, so its old text must not be
    // returned.
    return _error->isVisibleTo(this) ? _error->text() : QString();
}

void TablesModeCard::refresh(const DashboardState& state, const AppTheme& theme)
{
    setVisible(state.tablesMode.has_value());
    if (!state.tablesMode)
        return;
    setTheme(theme);
    styleLabel(_label, theme.bodyMedium.color, 13, QFont::DemiBold);
    _switch->setColours(theme.primary, theme.disabled, Qt::white);
    // While a change is out the switch stays where the user put it; then it shows what the service
    // reads, which puts it back after a refusal.
    _switch->setEnabled(!state.tablesModeChanging);
    const bool all = *state.tablesMode == QLatin1String("all");
    if (!state.tablesModeChanging && _switch->isChecked() != all) {
        // setChecked() emits toggled, which would send the service's own mode back out as a user
        // request.
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(all);
    }
    // An error from an earlier attempt stays hidden while a new change is out.
    const bool failed = !state.tablesModeError.isEmpty() && !state.tablesModeChanging;
    _error->setVisible(failed);
    if (failed) {
        setLabelText(_error, QCoreApplication::translate("TablesModeCard", "바꾸지 못했습니다: ") + state.tablesModeError);
        styleLabel(_error, bankerBorderColour, 12);
    }
}

} // namespace tivra
