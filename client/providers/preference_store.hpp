#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <optional>

class QSettings;

namespace tivra {

// The provider's local key-value store: an ini file written through QSettings. Every write is
// flushed to disk at once and reports a failure; a write that did not reach the disk is undone in
// memory too, so that what is read back is what the file holds.
class PreferenceStore {
public:
    // $XDG_CONFIG_HOME/orvane/tivra.ini (~/.config/orvane/tivra.ini when unset; the per-user
    // roaming folder on Windows).
    static QString defaultPath();

    explicit PreferenceStore(const QString& path = defaultPath());
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    std::expected<std::optional<QString>, QString> getString(const QString& key);
    std::expected<void, QString> setString(const QString& key, const QString& value);
    std::expected<void, QString> setInt(const QString& key, qint64 value);
    std::expected<void, QString> clear();

    const QString& path() const { return _path; }

private:
    std::expected<void, QString> _set(const QString& key, const QVariant& value);
    std::expected<void, QString> _flush();

    QString _path;
    std::unique_ptr<QSettings> _settings;
};

} // namespace tivra
