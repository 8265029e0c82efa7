/*
 * Lists the archived shoes and replays the chosen one hand by hand. The model loads the list in
 * pages; a click or activation passes a shoe's id to _open, which fetches that shoe and hands it
 * to showShoe. That keeps it in _shoe, sets the slider's range and calls showHand, which redraws
 * the roads and the table for one hand; moving the slider calls showHand again without another
 * fetch. Failures of the list and of a single shoe share one message label.
 */
#include "screens/past_shoes_dialog.hpp"

#include "models/strategy_names.hpp"
#include "screens/past_shoes_model.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "sections/derived_roads.hpp"
#include "services/api_service.hpp"
#include "theme_provider.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tivra {

namespace {

// Wraps each outcome, in order, in the result type the derived roads take; the other two fields
// stay empty.
QList<BaccaratResult> resultsOf(const QStringList& outcomes)
{
    QList<BaccaratResult> results;
    results.reserve(outcomes.size());
    for (const auto& outcome : outcomes)
        results.append({outcome, {}, {}});
    return results;
}

} // namespace

// The widgets get their parent when their layouts are installed, while the model is given the
// dialog directly. The service is held by reference, so it must outlive the dialog.
PastShoesDialog::PastShoesDialog(ApiService& api, QWidget* parent)
    : QDialog(parent), _api(api), _model(new PastShoesModel(api, PastShoesModel::defaultPageSize, this)),
      _list(new QListView), _message(new QLabel), _shoeTitle(new QLabel), _tiesNote(new QLabel), _bigRoad(new BigRoad),
      _beadPlate(new BeadPlate), _derivedRoads(new DerivedRoadsSection), _slider(new QSlider(Qt::Horizontal)),
      _turnLabel(new QLabel), _turnTable(new QTableWidget(0, 3))
{
    setWindowTitle(tr("기록"));
    setObjectName(QStringLiteral("pastShoesDialog"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    _list->setModel(_model);
    _list->setUniformItemSizes(true);
    _list->setMinimumWidth(340);
    left->addWidget(_list, 1);
    _message->setWordWrap(true);
    _message->hide();
    left->addWidget(_message);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    _shoeTitle->setText(tr("왼쪽 목록에서 슈를 고르세요."));
    right->addWidget(_shoeTitle);
    _tiesNote->setObjectName(QStringLiteral("tiesNote"));
    _tiesNote->setWordWrap(true);
    _tiesNote->setText(tr("이 슈의 타이는 알 수 없습니다: 타이를 보관하기 전의 슈이거나, 페이지의 타이 표시를 읽지 "
                          "못했습니다. 두 로드에는 플레이어와 뱅커만 나옵니다."));
    _tiesNote->hide();
    right->addWidget(_tiesNote);
    auto* roads = new QHBoxLayout;
    _beadPlate->setFixedHeight(BigRoad::emptyHeight + 30);
    _bigRoad->setFixedHeight(BigRoad::emptyHeight + 30);
    roads->addWidget(_beadPlate);
    roads->addWidget(_bigRoad, 1);
    right->addLayout(roads);
    right->addWidget(_derivedRoads);
    _slider->setEnabled(false);
    _slider->setPageStep(6);
    right->addWidget(_slider);
    right->addWidget(_turnLabel);
    _turnTable->setHorizontalHeaderLabels({tr("전략"), tr("예측"), tr("결과")});
    _turnTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _turnTable->verticalHeader()->hide();
    _turnTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _turnTable->setSelectionMode(QAbstractItemView::NoSelection);
    right->addWidget(_turnTable, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(tr("닫기"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons);
    layout->addLayout(right, 1);

    connect(_model, &PastShoesModel::failed, this, &PastShoesDialog::_showMessage);
    // An empty archive is a successful load, so it is recognised by its total. Any other page
    // hides a message left by an earlier failure.
    connect(_model, &PastShoesModel::pageLoaded, this, [this] {
        if (_model->total() == 0)
            _showMessage(tr("아직 기록된 슈가 없습니다."));
        else
            _message->hide();
    });
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        _open(index.data(PastShoesModel::IdRole).toLongLong());
    });
    // Activation lets the keyboard open a shoe, which sends no click.
    connect(_list, &QListView::activated, this, [this](const QModelIndex& index) {
        _open(index.data(PastShoesModel::IdRole).toLongLong());
    });
    connect(_slider, &QSlider::valueChanged, this, &PastShoesDialog::showHand);
    resize(1100, 720);
    // Started last, so that the handlers for the page and for a failure are already connected.
    _model->reload();
}

void PastShoesDialog::setTheme(const AppTheme& theme)
{
    _bigRoad->setTheme(theme);
    _beadPlate->setTheme(theme);
    _derivedRoads->setTheme(theme);
}

// The parameter has the same name as the namespace `outcome`, but a name before `::` is looked up
// among namespaces and types alone, so the constants are still found.
QString PastShoesDialog::sideName(const QString& outcome)
{
    if (outcome == outcome::player)
        return tr("플레이어");
    if (outcome == outcome::banker)
        return tr("뱅커");
    if (outcome == outcome::tie)
        return tr("타이");
    return tr("알 수 없음");
}

void PastShoesDialog::_showMessage(const QString& message)
{
    _message->setText(message);
    _message->show();
}

// The id is noted before the request goes out. If shoe 7 is asked for and then shoe 5, a late
// answer for 7 fails the comparison and is dropped, its error included. A failed fetch shows a
// message and leaves the shoe already on screen.
void PastShoesDialog::_open(qint64 id)
{
    _asked = id;
    _api.fetchShoe(id, this, [this, id](ApiResult result) {
        if (id != _asked)
            return;
        if (!result)
            return _showMessage(result.error());
        if (result->statusCode != 200)
            return _showMessage(
                tr("서비스가 기록을 주지 않았습니다 (HTTP %1): %2").arg(result->statusCode).arg(result->body.trimmed()));
        // With exceptions turned off, malformed JSON gives a discarded value instead of throwing
        // out of the callback.
        auto shoe = PastShoe::fromJson(nlohmann::ordered_json::parse(result->body.toStdString(), nullptr, false));
        if (!shoe)
            return _showMessage(tr("기록을 읽을 수 없습니다: %1").arg(shoe.error()));
        _message->hide();
        showShoe(*shoe);
        emit shoeShown(id);
    });
}

void PastShoesDialog::showShoe(const PastShoe& shoe)
{
    _shoe = shoe;
    _shoeTitle->setText(PastShoesModel::lineOf(shoe.summary));
    _tiesNote->setVisible(!shoe.tiesKnown);
    const int hands = static_cast<int>(shoe.outcomes.size());
    // Setting the range and the value could each emit valueChanged and draw a hand in between. The
    // signals are held back and showHand is called once, directly; that also covers a new shoe
    // with the same number of hands, where the value would not change and nothing would be
    // emitted.
    const QSignalBlocker quiet(_slider);
    _slider->setEnabled(hands > 0);
    // 36 hands give the range 1 to 36; a shoe without hands gives 0 to 0 and a disabled slider.
    _slider->setRange(hands > 0 ? 1 : 0, hands);
    _slider->setValue(hands);
    showHand(hands);
}

void PastShoesDialog::showHand(int hand)
{
    if (!_shoe)
        return;
    // A hand shows with the ties dealt after it, before the next hand.
    const QStringList dealt = _shoe->dealtThrough(hand);
    _bigRoad->setOutcomes(dealt);
    _beadPlate->setOutcomes(dealt);
    _derivedRoads->setResults(resultsOf(dealt));
    // Emptied before the early returns below, so that an unscored hand does not keep the rows of
    // the hand shown before.
    _turnTable->setRowCount(0);
    if (hand < 1) {
        _turnLabel->setText(tr("이 슈에는 읽은 핸드가 없습니다."));
        return;
    }
    const PastTurn* turn = _shoe->turnOf(hand);
    // Hands count from 1 and the list from 0: hand 11 is at index 10.
    const QString actual = sideName(_shoe->outcomes.value(hand - 1));
    if (!turn) {
        _turnLabel->setText(tr("%1번째 핸드: %2 · 채점하지 않은 핸드입니다 (11번째 핸드부터 채점합니다).")
                                .arg(hand)
                                .arg(actual));
        return;
    }
    // The overall prediction, when there is one, becomes the last row but stays out of the hits,
    // which are counted over turn->predictions. Four strategies right and the overall right too
    // still reads as 4.
    QList<TurnPrediction> rows = turn->predictions;
    if (turn->overall)
        rows.append(*turn->overall);
    int hits = 0;
    for (const auto& p : turn->predictions)
        hits += p.correct ? 1 : 0;
    _turnLabel->setText(tr("%1번째 핸드: %2 · 여섯 전략 중 %3개 적중").arg(hand).arg(actual).arg(hits));
    _turnTable->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const auto& p = rows[row];
        // The percentage is the Player's chance whichever side was predicted: a Banker prediction
        // with 0.41 shows 41%.
        const QString chance = tr("%1 (플레이어 %2%)").arg(sideName(p.predicted)).arg(qRound(p.player * 100));
        // The table takes ownership of its items, and setRowCount(0) deletes them on the next
        // call.
        _turnTable->setItem(row, 0, new QTableWidgetItem(strategyDisplayName(p.strategy)));
        _turnTable->setItem(row, 1, new QTableWidgetItem(chance));
        _turnTable->setItem(row, 2, new QTableWidgetItem(p.correct ? tr("적중") : tr("빗나감")));
    }
}

} // namespace tivra
