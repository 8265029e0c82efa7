#pragma once

#include "models/past_shoes.hpp"

#include <QDialog>

#include <optional>

class QLabel;
class QListView;
class QSlider;
class QTableWidget;

namespace tivra {

struct AppTheme;
class ApiService;
class BeadPlate;
class BigRoad;
class DerivedRoadsSection;
class PastShoesModel;

// "기록": the archived shoes, newest first, and the replay of the one chosen: its Big road, bead plate
// and derived roads up to a hand the slider picks, and what each strategy predicted for that hand and
// whether it hit, all as the service archived them.
class PastShoesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PastShoesDialog(ApiService& api, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // Replays a shoe from its first hand to its last (the slider at the last).
    void showShoe(const PastShoe& shoe);
    // Shows the shoe up to and including hand `hand` (1-based).
    void showHand(int hand);

    PastShoesModel* model() const { return _model; }
    QListView* list() const { return _list; }
    QSlider* slider() const { return _slider; }
    QTableWidget* turnTable() const { return _turnTable; }
    QLabel* turnLabel() const { return _turnLabel; }
    QLabel* tiesNote() const { return _tiesNote; }
    BigRoad* bigRoad() const { return _bigRoad; }
    BeadPlate* beadPlate() const { return _beadPlate; }
    DerivedRoadsSection* derivedRoads() const { return _derivedRoads; }
    const std::optional<PastShoe>& shoe() const { return _shoe; }

    // A side's name in the interface's language.
    static QString sideName(const QString& outcome);

signals:
    // A shoe chosen in the list has arrived and is shown.
    void shoeShown(qint64 id);

private:
    void _open(qint64 id);
    void _showMessage(const QString& message);

    ApiService& _api;
    PastShoesModel* _model;
    QListView* _list;
    QLabel* _message;
    QLabel* _shoeTitle;
    QLabel* _tiesNote;
    BigRoad* _bigRoad;
    BeadPlate* _beadPlate;
    DerivedRoadsSection* _derivedRoads;
    QSlider* _slider;
    QLabel* _turnLabel;
    QTableWidget* _turnTable;
    std::optional<PastShoe> _shoe;
    qint64 _asked = 0; // the shoe last asked for; an older answer is dropped
};

} // namespace tivra
