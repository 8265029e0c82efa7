#pragma once

#include "models/past_shoes.hpp"

#include <QAbstractListModel>

namespace tivra {

class ApiService;

// The archived shoes, newest first, fetched from the service a page at a time as the list scrolls
// towards its end; nothing beyond the pages shown is loaded.
class PastShoesModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr qint64 defaultPageSize = 50;
    enum Role { IdRole = Qt::UserRole + 1 };

    explicit PastShoesModel(ApiService& api, qint64 pageSize = defaultPageSize, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const QList<PastShoeSummary>& shoes() const { return _shoes; }
    // Shoes in the archive as of the last page; -1 before the first.
    qint64 total() const { return _total; }
    // Pages asked for so far.
    int pagesFetched() const { return _pagesFetched; }
    // Forgets every row and fetches the first page again.
    void reload();

    // A shoe's line in the list: number, local start time, hands and the overall pick's hits.
    static QString lineOf(const PastShoeSummary& shoe);

signals:
    void pageLoaded();
    void failed(const QString& message);

private:
    void _fetch(qint64 page);

    ApiService& _api;
    qint64 _pageSize;
    QList<PastShoeSummary> _shoes;
    qint64 _total = -1;
    qint64 _nextPage = 1;
    int _pagesFetched = 0;
    bool _loading = false;
    bool _failed = false;
    int _generation = 0; // a reply to a request made before the last reload is dropped
};

} // namespace tivra
