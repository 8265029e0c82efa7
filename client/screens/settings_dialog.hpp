#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tivra {

class ApiService;

// The settings screen (the gear, Ctrl+,): the game site's address, the browser program, the reading
// mode, the theme and the alerts, each read from the service and changed through it one member at a
// time; a change the service refuses is said under its field. It also shows where the archive lies
// and how large it is, and offers the export.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(ApiService& api, QWidget* parent = nullptr);

    // Asks the service for every member again.
    void reload();
    bool isLoaded() const { return _pendingLoads == 0; }

    QLineEdit* startUrlField() const { return _startUrl; }
    QComboBox* browserField() const { return _browser; }
    QComboBox* tablesField() const { return _tables; }
    QComboBox* themeField() const { return _theme; }
    QComboBox* languageField() const { return _language; }
    QCheckBox* alertField(const QString& name) const { return _alertBoxes.value(name); }
    QSpinBox* streakLengthField() const { return _streakLength; }
    // What is said under a member's field: its refusal, or nothing.
    QString errorText(const QString& member) const;
    QString archiveText() const;
    QPushButton* clearArchiveButton() const { return _clearArchive; }
    // What the last clearing of the archive came to: done, or why not; empty before any.
    QString clearResultText() const;
    // What the confirmation before clearing says is lost.
    static QString clearWarning();

    // The programs on the PATH that the service would start (google-chrome, chromium, ...).
    static QStringList foundBrowsers();
    // The archive's file as the settings name it, else the user's data folder's.
    static QString archiveFile();

signals:
    // The service kept a new value of a member (its JSON text).
    void settingSaved(const QString& member, const QByteArray& value);
    void themeChosen(bool dark);
    void exportRequested();
    // The service deleted every archived shoe.
    void archiveCleared();

private:
    void _addRow(QFormLayout* form, const QString& label, QWidget* field, const QString& member);
    void _load(const QString& member);
    void _show(const QString& member, const QByteArray& value);
    void _save(const QString& member, const QByteArray& value);
    QByteArray _alertsValue() const;
    void _refreshArchive();
    void _confirmClear();
    void _clear();

    ApiService& _api;
    int _pendingLoads = 0;
    bool _filling = false;
    QLineEdit* _startUrl;
    QComboBox* _browser;
    QComboBox* _tables;
    QComboBox* _theme;
    QComboBox* _language = nullptr;
    QMap<QString, QCheckBox*> _alertBoxes;
    QSpinBox* _streakLength;
    QMap<QString, QLabel*> _errors;
    QLabel* _archive;
    QPushButton* _clearArchive;
    QLabel* _clearResult;
    QLabel* _loadError;
};

} // namespace tivra
