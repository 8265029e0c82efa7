#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <expected>
#include <optional>

namespace tivra {

// The provider's local key-value store: an ini file written through QSettings. Every operation
// opens the file afresh and every write is flushed to disk before it returns, so a write that did
// not reach the disk reports its failure and is not seen by later reads. The file is rewritten
// whole on every write; apply() makes several changes cost one rewrite and one sync. Any thread
// may use a store, one operation at a time.
class PreferenceStore {
public:
    // $XDG_CONFIG_HOME/orvane/tivra.ini (~/.config/orvane/tivra.ini when unset; the per-user
    // roaming folder on Windows).
    static QString defaultPath();

    explicit PreferenceStore(QString path = defaultPath());
    virtual ~PreferenceStore() = default;
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    virtual std::expected<std::optional<QString>, QString> getString(const QString& key);
    virtual std::expected<void, QString> setString(const QString& key, const QString& value);
    virtual std::expected<void, QString> setInt(const QString& key, qint64 value);
    virtual std::expected<void, QString> clear();

    // Changes made in one pass over the file: each copy first (the value `from` holds before the
    // batch, when it holds one, goes to `to`), then each value.
    struct Batch {
        QList<std::pair<QString, QString>> copies;
        QList<std::pair<QString, QVariant>> values;
    };
    virtual std::expected<void, QString> apply(const Batch& batch);

    const QString& path() const { return _path; }

protected:
    std::expected<void, QString> write(const QString& key, const QVariant& value);

private:
    QString _path;
};

} // namespace tivra
