/*
 * Lays out the dashboard and keeps it in step with a DashboardState. A provider change is turned
 * into a state and handed to applyState, which stores it and pushes it to the cards, charts and
 * roads; theme changes and strategy toggles send the stored state through the same path. User
 * actions go back to the provider, the theme provider or a dialog. The widgets must be built
 * before any state is applied, and an archive export runs beside all this, one at a time, guarded
 * by _export.
 */
#include "dashboard_screen.hpp"

#include "providers/svg_data_provider.hpp"
#include "screens/dashboard_cards.hpp"
#include "screens/hangul_font.hpp"
#include "screens/help_dialog.hpp"
#include "screens/past_shoes_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "screens/table_strip.hpp"
#include "screens/tables_mode_card.hpp"
#include "screens/theme_switch.hpp"
#include "services/api_service.hpp"
#include "services/console.hpp"
#include "services/export_download.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "sections/charts_section.hpp"
#include "sections/derived_roads.hpp"
#include "sections/prediction_section.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace tivra {

// The order matters: the rebuild at the end writes to widgets that _build creates, and it fills
// the screen at once instead of waiting for the provider's first signal.
DashboardScreen::DashboardScreen(SvgDataProvider& provider, ThemeProvider& theme, QWidget* parent)
    : QWidget(parent), _provider(&provider), _themeProvider(theme)
{
    _build();
    connect(&provider, &SvgDataProvider::changed, this, &DashboardScreen::_rebuildFromProvider);
    // The ages in the status line move every second; nothing else needs rebuilding for that.
    connect(&provider, &SvgDataProvider::freshnessChanged, this, [this] {
        if (_provider)
            _freshness->refresh(_provider->freshness(), _provider->tableReading(), _theme());
    });
    _rebuildFromProvider();
}

// Without a provider the screen shows whatever applyState is given. Choosing a table, changing the
// mode and exporting then do nothing, while the dialogs fall back to the shared ApiService.
DashboardScreen::DashboardScreen(ThemeProvider& theme, QWidget* parent) : QWidget(parent), _themeProvider(theme)
{
    _build();
    applyState(_state);
}

DashboardScreen::~DashboardScreen() = default;

ThemeSwitch* DashboardScreen::themeSwitch() const
{
    return _themeCard->themeSwitch();
}

const AppTheme& DashboardScreen::_theme() const
{
    return _themeProvider.themeData();
}

// Called once by each constructor. Widgets are created without a parent and get one from the
// layout or stack they are added to. The connections come last, since themeSwitch() and the button
// accessors need the theme card to exist.
void DashboardScreen::_build()
{
    // Set on the screen rather than the application: an application style sheet (the theme's) makes
    // QApplication::setFont unreliable, while a widget's font still reaches all its children.
    setFont(hangulFont(font()));
    QToolTip::setFont(hangulFont(QToolTip::font()));
    setMinimumSize(smallestWidth, smallestHeight);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(margin, margin, margin, margin);
    screen->setSpacing(6);
    _freshness = new FreshnessBar;
    connect(_freshness, &FreshnessBar::restartRequested, this, &DashboardScreen::serviceRestartRequested);
    screen->addWidget(_freshness);
    _strip = new TableStrip;
    // Stays hidden until applyState sees more than one table.
    _strip->hide();
    screen->addWidget(_strip);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(gap);
    screen->addLayout(body, 1);

    // Columns share the width two to three whatever their contents would like.
    auto* left = new QWidget;
    auto* right = new QWidget;
    for (QWidget* column : {left, right})
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The Ignored policy above takes the columns' size hints out of the reckoning, so these
    // factors alone divide the width: 1000 pixels left after the gap become 400 and 600.
    body->addWidget(left, 2);
    body->addWidget(right, 3);

    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);
    _header = new HeaderCard;
    _summary = new SummaryCard;
    _themeCard = new ThemeCard;
    _tablesMode = new TablesModeCard;
    _tablesMode->hide();
    _status = new StatusCard;
    _banner = new NewGameBanner;
    for (QWidget* card :
         std::initializer_list<QWidget*>{_header, _summary, _themeCard, _tablesMode, _status, _banner})
        leftLayout->addWidget(card);
    // Two pages share one place: the collection card while results are still gathering, the charts
    // afterwards. applyState picks the page.
    _flexible = new QStackedWidget;
    _collection = new CollectionCard;
    _charts = new ChartsSection;
    _flexible->addWidget(_collection);
    _flexible->addWidget(_charts);
    // The flexible area takes what height is left, so the column ends with the window.
    leftLayout->addWidget(_flexible, 1);

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(gap);
    _prediction = new PredictionSection;
    rightLayout->addWidget(_prediction, 1);
    _bigRoad = new BigRoad;
    // The big road and the bead plate have the same fixed height so that they line up in one row;
    // the prediction section above takes the height that remains.
    _bigRoad->setFixedHeight(bigRoadStripHeight);
    _beadPlate = new BeadPlate;
    _beadPlate->setFixedHeight(bigRoadStripHeight);
    auto* roadsRow = new QHBoxLayout;
    roadsRow->setSpacing(gap);
    roadsRow->addWidget(_beadPlate);
    roadsRow->addWidget(_bigRoad, 1);
    rightLayout->addLayout(roadsRow);
    _derivedRoads = new DerivedRoadsSection;
    rightLayout->addWidget(_derivedRoads);

    // toggleTheme flips and does not set, so it is called only when the switch and the theme
    // disagree. Without the check, a toggle to the theme already in force would turn it away
    // again.
    connect(themeSwitch(), &ThemeSwitch::toggled, this, [this](bool dark) {
        if (dark != _themeProvider.isDarkMode())
            _themeProvider.toggleTheme();
    });
    // The stored state is applied again rather than fetched, so a theme change also works without
    // a provider.
    connect(&_themeProvider, &ThemeProvider::changed, this, [this] { applyState(_state); });
    connect(_prediction, &PredictionSection::toggleRequested, this, &DashboardScreen::_toggleStrategyExpansion);
    connect(_prediction, &PredictionSection::exportRequested, this, &DashboardScreen::_exportArchive);
    connect(_strip, &TableStrip::tableChosen, this, &DashboardScreen::_chooseTable);
    connect(_tablesMode, &TablesModeCard::modeRequested, this, [this](const QString& mode) {
        if (_provider)
            _provider->setTablesMode(mode);
    });
    connect(_themeCard->settingsButton(), &QToolButton::clicked, this, &DashboardScreen::openSettings);
    connect(_themeCard->helpButton(), &QToolButton::clicked, this, &DashboardScreen::openHelp);
    connect(_themeCard->pastShoesButton(), &QToolButton::clicked, this, &DashboardScreen::openPastShoes);
    auto* pastShoesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(pastShoesKey, &QShortcut::activated, this, &DashboardScreen::openPastShoes);
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settingsKey, &QShortcut::activated, this, &DashboardScreen::openSettings);
    // Ctrl+1 to Ctrl+9 choose the first nine tables: i = 0 gives Ctrl+1 and index 0. The index is
    // captured by value because the loop variable is gone when the shortcut fires.
    for (int i = 0; i < 9; ++i) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] { _chooseTableAt(i); });
    }
}

// Creates the dialog on first use and afterwards brings the open one to the front, so there is one
// settings window at most. Closing deletes the dialog, so _settings has to read as null after that
// for the next call to build a new one.
SettingsDialog* DashboardScreen::openSettings()
{
    if (!_settings) {
        // The provider's own API service is preferred, so the dialog talks to the same service as
        // the dashboard.
        ApiService* api = _provider ? _provider->apiService() : nullptr;
        _settings = new SettingsDialog(api ? *api : ApiService::getInstance(), this);
        _settings->setAttribute(Qt::WA_DeleteOnClose);
        _settings->setFont(font());
        connect(_settings, &SettingsDialog::themeChosen, this, [this](bool dark) {
            if (dark != _themeProvider.isDarkMode())
                _themeProvider.toggleTheme();
        });
        connect(_settings, &SettingsDialog::exportRequested, this, &DashboardScreen::_exportArchive);
        connect(_settings, &SettingsDialog::settingSaved, this, &DashboardScreen::settingSaved);
        // Clearing the archive makes the lifetime figures on the dashboard out of date, so they
        // are requested anew.
        connect(_settings, &SettingsDialog::archiveCleared, this, [this] {
            if (_provider)
                _provider->refreshLifetimeStats();
        });
    }
    _settings->show();
    _settings->raise();
    _settings->activateWindow();
    return _settings;
}

bool DashboardScreen::settingsOpen() const
{
    return _settings && _settings->isVisible();
}

PastShoesDialog* DashboardScreen::openPastShoes()
{
    if (!_pastShoes) {
        ApiService* api = _provider ? _provider->apiService() : nullptr;
        _pastShoes = new PastShoesDialog(api ? *api : ApiService::getInstance(), this);
        _pastShoes->setAttribute(Qt::WA_DeleteOnClose);
        _pastShoes->setFont(font());
    }
    // Set on each call, outside the creation block, so a dialog that was already open also takes
    // the theme now in force.
    _pastShoes->setTheme(_themeProvider.themeData());
    _pastShoes->show();
    _pastShoes->raise();
    _pastShoes->activateWindow();
    return _pastShoes;
}

HelpDialog* DashboardScreen::openHelp()
{
    if (!_help) {
        _help = new HelpDialog(this);
        _help->setAttribute(Qt::WA_DeleteOnClose);
        _help->setFont(font());
    }
    _help->show();
    _help->raise();
    return _help;
}

void DashboardScreen::_chooseTable(const QString& id)
{
    if (_provider)
        _provider->chooseTable(id);
}

// The shortcuts exist for nine places however many tables there are, so an index past the end is
// ignored. With a single table the strip is hidden and the keys do nothing.
void DashboardScreen::_chooseTableAt(int index)
{
    if (_strip->isVisible() && index < _state.tables.size())
        _chooseTable(_state.tables[index].table.id);
}

// Checked before the file dialog so that nobody is asked for a path that could not be used.
// exportArchiveTo checks again, because events are still handled while the dialog is open and it
// can also be called directly.
void DashboardScreen::_exportArchive()
{
    if (!_provider || _export)
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, QCoreApplication::translate("DashboardScreen", "기록 내보내기"),
                                                      QDir(documents).filePath(QStringLiteral("orvane-archive.csv")),
                                                      QCoreApplication::translate("DashboardScreen", "CSV 파일 (*.csv)"));
    // Closing the file dialog without a choice gives an empty path, and nothing is started.
    if (!path.isEmpty())
        exportArchiveTo(path);
}

// Runs one export from request to message. _export is set once the download exists and cleared in
// the end function below, so a second call in between returns at once. If the provider returns no
// download, the button and _export stay as they were.
void DashboardScreen::exportArchiveTo(const QString& path)
{
    if (!_provider || _export)
        return;
    ExportDownload* download = _provider->exportArchive(path, this);
    if (!download)
        return;
    _export = download;
    _prediction->exportButton()->setEnabled(false);

    // The reply is chunked, so its size is not known: the dialog counts what has arrived. It shows
    // only when the export takes a while.
    auto* progress = new QProgressDialog(QCoreApplication::translate("DashboardScreen", "기록을 받는 중…"), QCoreApplication::translate("DashboardScreen", "취소"), 0, 0, this);
    progress->setWindowTitle(QCoreApplication::translate("DashboardScreen", "기록 내보내기"));
    progress->setWindowModality(Qt::WindowModal);
    // The dialog must not close or reset itself; hiding and deleting it is left to the end
    // function, whichever way the export finishes.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // At zero, the dialog counts the delay below from now.
    progress->setValue(0);
    progress->setMinimumDuration(exportProgressDelayMillis);
    progress->setMinimumWidth(320);
    // Cancelling only asks the download to stop. The cleanup waits for the download's own
    // cancelled signal, so all three endings pass through the same code.
    connect(progress, &QProgressDialog::canceled, download, &ExportDownload::cancel);
    // The dialog is the context object, so this connection ends with it and the captured pointer
    // is not used after its deletion.
    connect(download, &ExportDownload::progressed, progress, [progress](qint64 bytes) {
        progress->setLabelText(QCoreApplication::translate("DashboardScreen", "받은 기록: ") + QLocale::system().formattedDataSize(bytes));
    });

    // The common ending, copied into the three handlers below. It runs inside a signal of the
    // download, so both objects go through deleteLater: deleting the sender outright would pull it
    // away while it is still emitting.
    const auto end = [this, progress, download](QMessageBox::Icon icon, const QString& message) {
        progress->hide();
        progress->deleteLater();
        download->deleteLater();
        // Clearing this and enabling the button again are what allow the next export, so both
        // happen before the early return for a cancelled one.
        _export = nullptr;
        _prediction->exportButton()->setEnabled(true);
        if (message.isEmpty())
            return;
        // Not exec(): the dashboard goes on updating behind the message.
        auto* box = new QMessageBox(icon, QCoreApplication::translate("DashboardScreen", "기록 내보내기"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    connect(download, &ExportDownload::saved, this, [end, path] {
        end(QMessageBox::Information, QCoreApplication::translate("DashboardScreen", "기록을 저장했습니다: ") + QDir::toNativeSeparators(path));
    });
    connect(download, &ExportDownload::failed, this, [end](const QString& error) {
        end(QMessageBox::Warning, QCoreApplication::translate("DashboardScreen", "기록을 저장하지 못했습니다: ") + error);
    });
    connect(download, &ExportDownload::cancelled, this, [end] { end(QMessageBox::NoIcon, {}); });
}

// Reads the figures from the summary card's labels, so it has to run after the card's refresh.
// Empty results are skipped because the labels then still hold the earlier figures. The
// four-argument arg fills the places in one pass, so percent signs inside the values are not taken
// for further places.
void DashboardScreen::_logSummary(const DashboardState& state)
{
    if (!_provider || state.results.isEmpty())
        return;
    // The counts as the summary shows them, once per change: what the player saw, to hold beside the
    // table's own counts.
    const QString line = QStringLiteral("[TAVEN][SUMMARY] 총 게임: %1 | 플레이어: %2 | 뱅커: %3 | 타이: %4")
                             .arg(_summary->valueText(0), _summary->valueText(1), _summary->valueText(2),
                                  _summary->valueText(3));
    // applyState also runs for theme changes and strategy toggles, which leave the figures alone;
    // comparing with the last line keeps those out of the log.
    if (line == _loggedSummary)
        return;
    _loggedSummary = line;
    consoleLog(line);
}

void DashboardScreen::_rebuildFromProvider()
{
    if (_provider)
        applyState(DashboardState::fromProvider(*_provider));
}

// A strategy without an entry counts as collapsed, so its first toggle expands it. The flags live
// outside the state and survive a new one from the provider.
void DashboardScreen::_toggleStrategyExpansion(const QString& strategy)
{
    _expandedStrategies[strategy] = !_expandedStrategies.value(strategy, false);
    applyState(_state);
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    _fitDerivedRoads();
    QWidget::resizeEvent(event);
}

// Shows the derived roads only if enough height is left for them. Called on resize and from
// applyState, since the strip can appear or vanish without the window changing size. isVisibleTo
// is used because it gives the right answer even before the screen itself is shown, when isVisible
// would still be false.
void DashboardScreen::_fitDerivedRoads()
{
    // The strip of several tables adds its own height; what the cards have is the rest.
    const int stripHeight = _strip->isVisibleTo(this) ? _strip->height() + layout()->spacing() : 0;
    _derivedRoads->setVisible(height() - stripHeight >= derivedRoadsLeastHeight);
}

// The single path by which a state reaches the widgets. The strip comes first, since its
// visibility decides the minimum height and the room for the derived roads; the summary must be
// refreshed before it is logged.
void DashboardScreen::applyState(const DashboardState& state)
{
    // The theme and toggle handlers pass _state itself, in which case this is a self-assignment
    // and the reference stays valid.
    _state = state;
    const AppTheme& theme = _theme();

    _freshness->refresh(state.freshness, state.reading, theme);
    // One table is the dashboard itself; the strip is for choosing among several.
    const bool severalTables = state.tables.size() > 1;
    _strip->setVisible(severalTables);
    _strip->setTables(severalTables ? state.tables : QList<TableChipState>{}, theme);
    // The strip adds to the smallest window rather than taking its height from the cards, which are
    // laid out for exactly that window.
    setMinimumHeight(smallestHeight + (severalTables ? _strip->height() + layout()->spacing() : 0));
    _fitDerivedRoads();
    _tablesMode->refresh(state, theme);
    _header->refresh(theme);
    _summary->refresh(state, theme);
    _logSummary(state);
    _themeCard->refresh(theme);
    _status->refresh(state, theme);
    // A new shoe after one was read; an empty road before anything was read is no new game.
    const bool newShoe = state.isNewGame && !state.currentSessionId.isEmpty();
    // The banner is refreshed just when it is shown, so it picks up the current theme as it
    // appears.
    _banner->setVisible(newShoe);
    if (newShoe)
        _banner->refresh(theme);

    // A new shoe brings the collection page back even while isAnalysisReady is still set. The cast
    // below gives both branches of the choice a common pointer type.
    const bool collecting = !state.isAnalysisReady || state.isNewGame;
    _flexible->setCurrentWidget(collecting ? static_cast<QWidget*>(_collection) : _charts);
    _collection->refresh(state, theme);
    _charts->setTheme(theme);
    // While results are collecting the charts are behind the other page and receive the theme but
    // no data; they are filled in the same pass that brings them to the front.
    if (!collecting)
        _charts->setData(state.results, state.isAnalysisReady);

    // The prediction section gets one bundle of values, with the expansion flags passed separately
    // because they belong to the screen and not to the state.
    PredictionInputs inputs;
    inputs.predictions = state.predictions;
    inputs.isAnalysisReady = state.isAnalysisReady;
    inputs.isNewGame = state.isNewGame;
    inputs.histories = state.histories;
    inputs.lifetime = state.lifetime;
    inputs.stale = state.freshness.stale;
    _prediction->setState(inputs, _expandedStrategies, theme);

    _bigRoad->setTheme(theme);
    // Ties are not among the results, so the roads receive them differently: the big road takes
    // the marks beside the results, the bead plate takes one list with the ties merged in, and the
    // derived roads do without them.
    _bigRoad->setResults(state.results, state.reading.marks);
    _beadPlate->setTheme(theme);
    _beadPlate->setOutcomes(outcomesWithTies(state.results, state.reading.marks));
    _derivedRoads->setTheme(theme);
    _derivedRoads->setResults(state.results);
}

} // namespace tivra
