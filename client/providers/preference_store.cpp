/*
 * Keeps string and integer values in an ini file and reports failures as text instead of throwing.
 * Each read or write builds its own QSettings for the path, so no open handle or cached state is
 * kept between calls. The single-value setters go through write() to apply(), which makes the
 * folder, checks the file, changes it and syncs.
 */
#include "providers/preference_store.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tivra {

namespace {

QString statusText(QSettings::Status status, const QString& path) {
    switch (status) {
    case QSettings::AccessError:
        return QStringLiteral("cannot access the preference file %1").arg(path);
    case QSettings::FormatError:
        return QStringLiteral("the preference file %1 is malformed").arg(path);
    case QSettings::NoError:
        break;
    }
    // NoError gives an empty text; callers ask for a text after they have seen another status.
    return {};
}

// QSettings does not create the folder of an ini file.
std::expected<void, QString> ensureFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QDir().mkpath(folder)) return {};
    return std::unexpected(QStringLiteral("cannot create the preference folder %1").arg(folder));
}

} // namespace

QString PreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orvane/tivra.ini");
}

PreferenceStore::PreferenceStore(QString path) : _path(std::move(path)) {}

std::expected<std::optional<QString>, QString> PreferenceStore::getString(const QString& key) {
    QSettings settings(_path, QSettings::IniFormat);
    // Checked before the lookup, so an unreadable file is an error and not a missing key.
    if (settings.status() != QSettings::NoError) return std::unexpected(statusText(settings.status(), _path));
    // A missing key is a success with an empty optional, which differs from a key stored with an
    // empty string.
    if (!settings.contains(key)) return std::optional<QString>();
    return std::optional<QString>(settings.value(key).toString());
}

std::expected<void, QString> PreferenceStore::setString(const QString& key, const QString& value) {
    return write(key, value);
}

std::expected<void, QString> PreferenceStore::setInt(const QString& key, qint64 value) { return write(key, value); }

std::expected<void, QString> PreferenceStore::clear() {
    if (auto folder = ensureFolder(_path); !folder) return folder;
    QSettings settings(_path, QSettings::IniFormat);
    settings.clear();
    // setValue() and clear() change memory first; sync() writes the file, so the status is read
    // after it.
    settings.sync();
    if (settings.status() != QSettings::NoError) return std::unexpected(statusText(settings.status(), _path));
    return {};
}

std::expected<void, QString> PreferenceStore::write(const QString& key, const QVariant& value) {
    return apply({.copies = {}, .values = {{key, value}}});
}

std::expected<void, QString> PreferenceStore::apply(const Batch& batch) {
    if (auto folder = ensureFolder(_path); !folder) return folder;
    QSettings settings(_path, QSettings::IniFormat);
    // A malformed file stops the batch before it changes anything.
    if (settings.status() != QSettings::NoError) return std::unexpected(statusText(settings.status(), _path));
    // Copies run before the values, so a batch can save an old value under another key and then
    // overwrite it. A source key that is absent leaves its target as it was.
    for (const auto& [from, to] : batch.copies)
        if (settings.contains(from)) settings.setValue(to, settings.value(from));
    for (const auto& [key, value] : batch.values) settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) return std::unexpected(statusText(settings.status(), _path));
    return {};
}

} // namespace tivra
