/*
 * Builds the dashboard's small cards once, in their constructors, and later restyles and refills
 * the same widgets in refresh. Data flows one way: the screen passes in the state and theme, and a
 * card works out its text, colour and icon from them without keeping a copy of the state. User
 * actions travel the other way, either as a signal, as with the restart request, or through the
 * child widgets that the theme card exposes for its owner to connect. The cards need a refresh
 * after construction, because the constructors set neither colours nor live figures.
 */
#include "dashboard_cards.hpp"

#include "screens/dashboard_texts.hpp"
#include "screens/theme_switch.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/icons.hpp"
#include "sections/indicators.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"
#include "providers/freshness.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tivra {

namespace {

constexpr int cardTitlePixels = 15;
constexpr int rowPixels = 13;

// Constructing the layout on the card installs it there, so widgets added to it are reparented to
// the card. That is why the constructors can create their labels without a parent and never delete
// them.
QVBoxLayout* cardColumn(QWidget* card, int spacing = 4)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

FreshnessBar::FreshnessBar(QWidget* parent)
    : CardFrame(parent), _icon(new IconWidget(IconKind::HourglassTop, 16)), _text(new QLabel),
      _restart(new QPushButton(QCoreApplication::translate("DashboardCards", "다시 시작")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(8);
    layout->addWidget(_icon);
    // The stretch factor gives the text the spare width, which keeps the restart button at the far
    // end.
    layout->addWidget(_text, 1);
    layout->addWidget(_restart);
    // Hidden until a refresh reports a stopped service.
    _restart->hide();
    // The click is passed on as the bar's own signal; the bar does not know how a restart is done
    // and leaves that to its owner.
    connect(_restart, &QPushButton::clicked, this, &FreshnessBar::restartRequested);
}

QString FreshnessBar::text() const
{
    return _text->text();
}

// Picks one of three looks: amber with a question mark, live with a check, or waiting with an
// hourglass. Amber takes precedence, so a connected bar that has been read but is stale shows the
// question mark and not the check.
void FreshnessBar::refresh(const Freshness& freshness, const TableReading& reading, const AppTheme& theme)
{
    setTheme(theme);
    // The missing road counts only while the service is running and connected. Otherwise the flag
    // belongs to a reading that cannot be current, and the text about the connection matters more.
    const bool noRoad = freshness.connected && !freshness.serviceStopped && reading.noRoadWindow;
    const bool amber = freshness.stale || noRoad;
    // Being connected is not enough: while sinceRead tests false the bar stays on the hourglass.
    const bool live = freshness.connected && freshness.sinceRead && !amber;
    if (amber) {
        setFill(staleColour);
        setBorder(staleColour.darker(120), 1.0);
    } else {
        // The bar is the same object from one refresh to the next, so the ordinary fill and border
        // are put back here once an amber state ends.
        setFill(theme.card);
        setBorder(theme.divider, 1.0);
    }
    // The amber fill is the same in both themes, so its ink is fixed to black and not taken from
    // the theme.
    const QColor ink = amber ? QColor(Qt::black) : live ? theme.tieText : theme.secondaryText;
    _icon->setIcon(amber ? IconKind::Question : live ? IconKind::CheckCircle : IconKind::HourglassTop);
    _icon->setColour(ink);
    setLabelText(_text, readingStatusText(freshness, reading));
    // Outside amber the text keeps the body colour, and the icon alone tells live from waiting.
    styleLabel(_text, amber ? ink : theme.bodyMedium.color, rowPixels, QFont::DemiBold);
    // Depends on the stopped service alone; a stale reading turns the bar amber without offering a
    // restart.
    _restart->setVisible(freshness.serviceStopped);
}

HeaderCard::HeaderCard(QWidget* parent)
    : CardFrame(parent), _title(new QLabel(QCoreApplication::translate("DashboardCards", "바카라 기록과 통계"))),
      _caption(new QLabel(QCoreApplication::translate("DashboardCards", "지난 결과의 통계일 뿐, 다음 게임을 맞힌다는 보장은 없습니다")))
{
    auto* layout = cardColumn(this, 2);
    layout->addWidget(_title);
    layout->addWidget(_caption);
}

void HeaderCard::refresh(const AppTheme& theme)
{
    setTheme(theme);
    styleLabel(_title, theme.titleLarge.color, theme.titleLarge.pixelSize, QFont::Bold);
    styleLabel(_caption, theme.secondaryText, 12);
    _caption->setWordWrap(true);
}

SummaryCard::SummaryCard(QWidget* parent)
    : CardFrame(parent), _title(new QLabel(QCoreApplication::translate("DashboardCards", "요약 통계"))), _collecting(new QLabel(QCoreApplication::translate("DashboardCards", "데이터 수집 중..."))),
      _rows(new QWidget)
{
    auto* layout = cardColumn(this);
    layout->addWidget(_title);
    layout->addWidget(_collecting);
    // The grid sits in a widget of its own, so one setVisible call hides or shows all four rows.
    auto* grid = new QGridLayout(_rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    const QString labels[4] = {QCoreApplication::translate("DashboardCards", "총 게임:"), QCoreApplication::translate("DashboardCards", "플레이어:"), QCoreApplication::translate("DashboardCards", "뱅커:"),
                               QCoreApplication::translate("DashboardCards", "타이:")};
    // The row index is also the argument of valueText: 0 total, 1 player, 2 banker, 3 tie.
    // Changing the order here means changing the arrays in refresh and the log line in
    // DashboardScreen::_logSummary.
    for (int i = 0; i < 4; ++i) {
        _labels[i] = new QLabel(labels[i]);
        _values[i] = new QLabel;
        _values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(_labels[i], i, 0);
        grid->addWidget(_values[i], i, 1);
    }
    layout->addWidget(_rows);
}

void SummaryCard::refresh(const DashboardState& state, const AppTheme& theme)
{
    setTheme(theme);
    styleLabel(_title, theme.titleMedium.color, cardTitlePixels, QFont::Bold);
    const bool empty = state.results.isEmpty();
    // Exactly one of the two is visible: the collecting line for an empty road, the rows
    // otherwise.
    _collecting->setVisible(empty);
    _rows->setVisible(!empty);
    // Returning here leaves the hidden value labels with the text of the last non-empty state, so
    // valueText must not be read as current while the results are empty.
    if (empty) {
        styleLabel(_collecting, theme.bodyMedium.color, rowPixels);
        return;
    }
    // Ties are not hands of the road; the page's tie marks make the count whole, and where it marks
    // none the row says so rather than showing a count of zero.
    const auto total = state.hands();
    const OutcomeCounts counts = countOutcomes(state.results);
    const auto ties = state.ties();
    const QString values[4] = {QString::number(total), countWithPercent(counts.player, total),
                               countWithPercent(counts.banker, total),
                               ties ? countWithPercent(*ties, total) : QStringLiteral("—")};
    const QColor colours[4] = {theme.bodyMedium.color, theme.playerText, theme.bankerText, theme.tieText};
    // Both arrays follow the row order set up in the constructor, which is what pairs each figure
    // with its caption and colour.
    for (int i = 0; i < 4; ++i) {
        styleLabel(_labels[i], theme.bodyMedium.color, rowPixels);
        setLabelText(_values[i], values[i]);
        styleLabel(_values[i], colours[i], rowPixels, QFont::Bold);
    }
}

// Returns the text as displayed, percentages included. The row is not range checked and must be 0
// to 3; before the first non-empty refresh the text is empty.
QString SummaryCard::valueText(int row) const
{
    return _values[row]->text();
}

ThemeCard::ThemeCard(QWidget* parent)
    : CardFrame(parent), _label(new QLabel), _switch(new ThemeSwitch), _settingsButton(new QToolButton),
      _helpButton(new QToolButton), _pastShoesButton(new QToolButton)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(_label, 1);
    layout->addWidget(_switch);
    _settingsButton->setText(QCoreApplication::translate("DashboardCards", "⚙ 설정"));
    _settingsButton->setToolTip(QCoreApplication::translate("DashboardCards", "설정 (Ctrl+,)"));
    _helpButton->setText(QStringLiteral("?"));
    _helpButton->setToolTip(QCoreApplication::translate("DashboardCards", "도움말"));
    _pastShoesButton->setText(QCoreApplication::translate("DashboardCards", "기록"));
    _pastShoesButton->setToolTip(QCoreApplication::translate("DashboardCards", "지난 슈 다시 보기 (Ctrl+H)"));
    layout->addWidget(_pastShoesButton);
    layout->addWidget(_settingsButton);
    layout->addWidget(_helpButton);
}

void ThemeCard::refresh(const AppTheme& theme)
{
    setTheme(theme);
    // The label says what turning the switch does, in both states.
    setLabelText(_label, theme.isDark ? QCoreApplication::translate("DashboardCards", "야간 모드 끄기") : QCoreApplication::translate("DashboardCards", "야간 모드 켜기"));
    styleLabel(_label, theme.bodyMedium.color, rowPixels, QFont::DemiBold);
    // The switch follows the theme here, which may have been changed elsewhere, such as in the
    // settings. Blocking its signals keeps this correction from looking like a click by the user,
    // and the blocker lifts again at the end of this block.
    if (_switch->isChecked() != theme.isDark) {
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(theme.isDark);
    }
    _switch->setColours(theme.primary, theme.disabled, Qt::white);
}

QString ThemeCard::labelText() const
{
    return _label->text();
}

QString StatusCard::text() const
{
    return _text->text();
}

StatusCard::StatusCard(QWidget* parent) : CardFrame(parent), _icon(new IconWidget(IconKind::HourglassTop, 18)), _text(new QLabel)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(_icon);
    layout->addWidget(_text, 1);
}

void StatusCard::refresh(const DashboardState& state, const AppTheme& theme)
{
    setTheme(theme);
    // Stale outranks ready, and ready outranks collecting. A stale state therefore shows the
    // hourglass in the stale colour even when the analysis had been ready.
    const bool stale = state.freshness.stale;
    // A new shoe's first hands are not ready, whatever the count of the shoe before.
    const bool ready = state.isAnalysisReady && !state.isNewGame && !stale;
    const QColor colour = stale ? theme.staleText : ready ? theme.tieText : theme.secondaryText;
    _icon->setIcon(ready ? IconKind::CheckCircle : IconKind::HourglassTop);
    _icon->setColour(colour);
    setLabelText(_text, stale   ? QCoreApplication::translate("DashboardCards", "읽기 멈춤: 아래 수치는 마지막으로 읽은 때의 것입니다")
                        : ready ? QCoreApplication::translate("DashboardCards", "분석 준비 완료")
                                : collectingStatusText(state.results.size()));
    _text->setWordWrap(true);
    styleLabel(_text, colour, rowPixels, QFont::DemiBold);
}

NewGameBanner::NewGameBanner(QWidget* parent)
    : CardFrame(parent), _icon(new IconWidget(IconKind::NewBadge, 28)), _title(new QLabel(QCoreApplication::translate("DashboardCards", "새로운 게임 시작됨"))),
      _line(new QLabel(QCoreApplication::translate("DashboardCards", "데이터 업데이트 중...")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(_title);
    texts->addWidget(_line);
    layout->addLayout(texts, 1);
}

// Sets colours alone, since the two texts are fixed at construction. Whether the banner is visible
// is decided by DashboardScreen::applyState, which calls this when it shows the banner.
void NewGameBanner::refresh(const AppTheme& theme)
{
    setTheme(theme);
    setFill(theme.tertiaryContainer);
    setBorder(theme.divider, 1.0);
    _icon->setColour(theme.onTertiaryContainer);
    styleLabel(_title, theme.onTertiaryContainer, 14, QFont::Bold);
    styleLabel(_line, theme.onTertiaryContainer, 12);
}

CollectionCard::CollectionCard(QWidget* parent)
    : CardFrame(parent), _spinner(new Spinner(24)), _title(new QLabel(QCoreApplication::translate("DashboardCards", "게임 결과 수집 중"))),
      _hint(new QLabel(QCoreApplication::translate("DashboardCards", "전략들은 이번 슈의 결과가 10개 모이면 예측을 시작합니다."))), _count(new QLabel), _bar(new FillBar)
{
    auto* layout = cardColumn(this, 6);
    // Equal stretches here and at the end keep the contents centred vertically, whatever height
    // the flexible area has.
    layout->addStretch(1);
    layout->addWidget(_spinner, 0, Qt::AlignHCenter);
    for (QLabel* line : {_title, _hint, _count}) {
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    _hint->setWordWrap(true);
    _bar->setFixedWidth(barWidth);
    layout->addWidget(_bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

// Read back from the bar itself, so it reports what is drawn and not a separately kept count.
double CollectionCard::progress() const
{
    return _bar->fraction();
}

void CollectionCard::refresh(const DashboardState& state, const AppTheme& theme)
{
    setTheme(theme);
    _spinner->setColour(theme.primary);
    styleLabel(_title, theme.titleMedium.color, 14, QFont::Bold);
    styleLabel(_hint, theme.bodyMedium.color, 12);
    const auto count = state.results.size();
    setLabelText(_count, collectedText(count));
    styleLabel(_count, theme.bodyMedium.color, 12);
    // Ten results make a full bar, the same number the hint names: 4 results give 0.4 and 10 give
    // 1.0. The card is refreshed even while the charts are in front, so larger counts pass through
    // here too.
    _bar->setFraction(static_cast<double>(count) / 10.0);
    _bar->setColours(theme.primary, withAlpha(theme.primary, 0.2));
}

} // namespace tivra
