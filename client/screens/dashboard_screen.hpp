#pragma once

#include "screens/dashboard_state.hpp"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;

namespace tivra {

struct AppTheme;
class BeadPlate;
class BigRoad;
class ChartsSection;
class CollectionCard;
class DerivedRoadsSection;
class ExportDownload;
class FreshnessBar;
class HelpDialog;
class PastShoesDialog;
class SettingsDialog;
class HeaderCard;
class SummaryCard;
class StatusCard;
class ThemeCard;
class NewGameBanner;
class PredictionSection;
class StatusCard;
class SummaryCard;
class SvgDataProvider;
class TableStrip;
class TablesModeCard;
class ThemeCard;
class ThemeProvider;
class ThemeSwitch;

// The client's only screen: a pure view of the road data provider. Every notification rebuilds it
// from the provider's state; the widgets themselves stay, so nothing flickers and scroll positions
// and open strategy cards survive.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;
    static constexpr int gap = 8;
    static constexpr int bigRoadStripHeight = 166;
    static constexpr int smallestWidth = 960;
    static constexpr int smallestHeight = 680;
    // Below this height the derived roads give their room to the strategy cards, so that at least three
    // of them stay in view whole.
    static constexpr int derivedRoadsLeastHeight = 820;
    // An export that ends sooner than this shows no progress dialog at all.
    static constexpr int exportProgressDelayMillis = 400;

    DashboardScreen(SvgDataProvider& provider, ThemeProvider& theme, QWidget* parent = nullptr);
    // A screen fed only through applyState, for checks, screenshots and measurements.
    explicit DashboardScreen(ThemeProvider& theme, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // Rebuilds every part of the screen from one state.
    void applyState(const DashboardState& state);

    const QMap<QString, bool>& expandedStrategies() const { return _expandedStrategies; }

    PredictionSection* predictionSection() const { return _prediction; }
    BigRoad* bigRoad() const { return _bigRoad; }
    BeadPlate* beadPlate() const { return _beadPlate; }
    DerivedRoadsSection* derivedRoads() const { return _derivedRoads; }
    ChartsSection* chartsSection() const { return _charts; }
    CollectionCard* collectionCard() const { return _collection; }
    FreshnessBar* freshnessBar() const { return _freshness; }
    SummaryCard* summaryCard() const { return _summary; }
    StatusCard* statusCard() const { return _status; }
    ThemeCard* themeCard() const { return _themeCard; }
    NewGameBanner* newGameBanner() const { return _banner; }
    TableStrip* tableStrip() const { return _strip; }
    TablesModeCard* tablesModeCard() const { return _tablesMode; }
    ThemeSwitch* themeSwitch() const;

    // Saves the archive's export to `path`, with a progress dialog that can cancel it and a message
    // at its end; what the export button does once the file dialog has given a path. One at a time.
    void exportArchiveTo(const QString& path);

    // The settings screen (the gear, Ctrl+,) and the help page ("?"); each opens once and is raised
    // when asked again.
    SettingsDialog* openSettings();
    bool settingsOpen() const;
    HelpDialog* openHelp();
    // The past shoes and their replay ("기록"), opened once and raised after.
    PastShoesDialog* openPastShoes();
    bool isExporting() const { return !_export.isNull(); }

signals:
    // The user asked for the stopped service to be started again.
    void serviceRestartRequested();
    // The settings screen's change that the service kept (the member and its value as JSON text).
    void settingSaved(const QString& member, const QByteArray& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    // Shows the derived roads while the height leaves the strategy cards their room.
    void _fitDerivedRoads();
    void _rebuildFromProvider();
    void _toggleStrategyExpansion(const QString& strategy);
    void _exportArchive();
    void _logSummary(const DashboardState& state);
    void _chooseTable(const QString& id);
    // Ctrl+1…9: the table of that chip, while the strip shows.
    void _chooseTableAt(int index);
    const AppTheme& _theme() const;

    QPointer<SvgDataProvider> _provider;
    ThemeProvider& _themeProvider;
    DashboardState _state;
    QMap<QString, bool> _expandedStrategies;
    QPointer<ExportDownload> _export;
    QPointer<SettingsDialog> _settings;
    QPointer<HelpDialog> _help;
    QPointer<PastShoesDialog> _pastShoes;
    QString _loggedSummary;

    FreshnessBar* _freshness = nullptr;
    TableStrip* _strip = nullptr;
    TablesModeCard* _tablesMode = nullptr;
    HeaderCard* _header = nullptr;
    SummaryCard* _summary = nullptr;
    ThemeCard* _themeCard = nullptr;
    StatusCard* _status = nullptr;
    NewGameBanner* _banner = nullptr;
    QStackedWidget* _flexible = nullptr;
    CollectionCard* _collection = nullptr;
    ChartsSection* _charts = nullptr;
    PredictionSection* _prediction = nullptr;
    BigRoad* _bigRoad = nullptr;
    BeadPlate* _beadPlate = nullptr;
    DerivedRoadsSection* _derivedRoads = nullptr;
};

} // namespace tivra
