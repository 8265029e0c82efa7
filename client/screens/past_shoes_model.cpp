/*
 * Feeds a Qt list view page by page, driven by the view's own canFetchMore and fetchMore calls.
 * _fetch sends one request, and its reply handler appends the rows and moves _nextPage and _total
 * on; canFetchMore only reads that state. A failed page stops further fetching until reload clears
 * the flag. reload also raises _generation, so that replies to earlier requests are ignored.
 */
#include "past_shoes_model.hpp"

#include "services/api_service.hpp"

#include <QDateTime>
#include <QSet>

namespace tivra {

PastShoesModel::PastShoesModel(ApiService& api, qint64 pageSize, QObject* parent)
    : QAbstractListModel(parent), _api(api), _pageSize(pageSize)
{
}

int PastShoesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(_shoes.size());
}

QVariant PastShoesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _shoes.size())
        return {};
    const auto& shoe = _shoes[index.row()];
    if (role == Qt::DisplayRole)
        return lineOf(shoe);
    if (role == IdRole)
        return shoe.id;
    if (role == Qt::ToolTipRole)
        return shoe.table;
    return {};
}

QString PastShoesModel::lineOf(const PastShoeSummary& shoe)
{
    const QDateTime started = QDateTime::fromString(shoe.started, Qt::ISODate).toLocalTime();
    // Counted as the dashboard's "총 게임": the hands and, where they are known, the ties.
    const QString when = started.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The tie count is optional. With 60 hands and 7 ties the line says 67 games and names the
    // ties; without a tie count it says 60 and leaves them out.
    QString line = shoe.ties ? tr("#%1 · %2 · %3게임 (뱅커 %4 · 플레이어 %5 · 타이 %6)")
                                   .arg(shoe.id)
                                   .arg(when)
                                   .arg(shoe.hands + *shoe.ties)
                                   .arg(shoe.banker)
                                   .arg(shoe.player)
                                   .arg(*shoe.ties)
                             : tr("#%1 · %2 · %3게임 (뱅커 %4 · 플레이어 %5)")
                                   .arg(shoe.id)
                                   .arg(when)
                                   .arg(shoe.hands)
                                   .arg(shoe.banker)
                                   .arg(shoe.player);
    if (shoe.overall.predictions > 0)
        line += tr(" · 최종 추천 %1/%2 적중").arg(shoe.overall.hits).arg(shoe.overall.predictions);
    return line;
}

bool PastShoesModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || _loading || _failed)
        return false;
    // Until a page has arrived the total is -1 and fetching is allowed. With 120 shoes in pages of
    // 50, _nextPage 3 gives 100 < 120, so one more page is due; at 4, 150 < 120 is false and the
    // list is complete.
    return _total < 0 || (_nextPage - 1) * _pageSize < _total;
}

void PastShoesModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        _fetch(_nextPage);
}

void PastShoesModel::reload()
{
    beginResetModel();
    _shoes.clear();
    _total = -1;
    _nextPage = 1;
    _failed = false;
    _loading = false;
    // An earlier request is not cancelled here. Its reply sees another generation and returns
    // before it touches _loading or the rows, which is why _loading can be cleared above while
    // that reply is still due.
    ++_generation;
    endResetModel();
    _fetch(1);
}

void PastShoesModel::_fetch(qint64 page)
{
    _loading = true;
    ++_pagesFetched;
    const int generation = _generation;
    _api.fetchShoes(page, _pageSize, this, [this, page, generation](ApiResult result) {
        if (generation != _generation)
            return;
        _loading = false;
        auto fail = [this](const QString& why) {
            _failed = true;
            emit failed(why);
        };
        if (!result)
            return fail(result.error());
        if (result->statusCode != 200)
            return fail(tr("서비스가 기록을 주지 않았습니다 (HTTP %1): %2").arg(result->statusCode).arg(result->body.trimmed()));
        const auto json = nlohmann::ordered_json::parse(result->body.toStdString(), nullptr, false);
        auto parsed = PastShoePage::fromJson(json);
        if (!parsed)
            return fail(tr("기록을 읽을 수 없습니다: %1").arg(parsed.error()));
        _total = parsed->total;
        _nextPage = page + 1;
        // A shoe archived while the list is read moves the older ones down a place: a shoe already
        // listed is not listed twice.
        QSet<qint64> listed;
        for (const auto& shoe : _shoes)
            listed.insert(shoe.id);
        QList<PastShoeSummary> fresh;
        for (auto& shoe : parsed->shoes)
            if (!listed.contains(shoe.id))
                fresh.append(std::move(shoe));
        if (!fresh.isEmpty()) {
            // The last row is inclusive: with 50 rows listed and 49 fresh ones the range is 50 to
            // 98. An empty batch would put the last row before the first, hence the check.
            beginInsertRows({}, static_cast<int>(_shoes.size()), static_cast<int>(_shoes.size() + fresh.size() - 1));
            _shoes.append(std::move(fresh));
            endInsertRows();
        }
        emit pageLoaded();
    });
}

} // namespace tivra
