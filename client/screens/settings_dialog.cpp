/*
 * Builds the settings form and keeps it in step with the service. reload sends one request per
 * member; each reply goes through _show, which fills the matching field. A user's change goes the
 * other way, through _save, and the value the service returns is put back through _show as well,
 * so the field ends up with what was kept. Filling a field must not count as a change: the combo
 * boxes listen to activated only, the address checks its modified flag, and the alerts check
 * _filling. The language is the exception, stored in local preferences without the service.
 */
#include "screens/settings_dialog.hpp"

#include "language.hpp"
#include "services/api_service.hpp"
#include "settings/setting_members.hpp"
#include "settings/settings.hpp"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tivra {

namespace {

// The members reload asks for, each by the key the service knows it under. The same strings select
// the branch in _show and the error label in _errors, so a new member needs an entry here, a
// branch there and a row made by _addRow.
const QStringList members = {QStringLiteral("startUrl"), QStringLiteral("browserPath"), QStringLiteral("tables"),
                             QStringLiteral("theme"), QStringLiteral("alerts")};

// One alert check box. The name is both the key in the alerts JSON and the key in _alertBoxes; the
// label is only marked for translation here and is translated when the box is made.
struct AlertField {
    const char* name;
    const char* label;
};
// The order matters: _show pairs these entries by index with its own array of flags.
const AlertField alertFields[] = {{"readingStopped", QT_TRANSLATE_NOOP("SettingsDialog", "읽기가 멈추거나 다시 시작될 때")},
                                  {"streak", QT_TRANSLATE_NOOP("SettingsDialog", "같은 쪽이 연달아 나올 때")},
                                  {"pickChanged", QT_TRANSLATE_NOOP("SettingsDialog", "최종 추천이 반대쪽으로 바뀔 때")},
                                  {"everyHand", QT_TRANSLATE_NOOP("SettingsDialog", "새 핸드마다")},
                                  {"sound", QT_TRANSLATE_NOOP("SettingsDialog", "알림과 함께 짧은 소리")}};

// A refusal in red, legible on either theme's window; anything else in the window's own text colour.
void showAsError(QLabel* label, bool error)
{
    // An empty palette sets no role: the label follows the window's again.
    QPalette palette;
    // The label's own window colour decides the shade: a lightness under 128 counts as dark and
    // gets the pale red, anything else the deep red.
    if (error)
        palette.setColor(QPalette::WindowText, label->palette().color(QPalette::Window).lightness() < 128
                                                   ? QColor(0xff, 0x8a, 0x80)
                                                   : QColor(0xb4, 0x23, 0x18));
    label->setPalette(palette);
}

// Turns plain text into a JSON string, with quotes and escapes, since _save takes JSON text: dark
// becomes "dark" with the quotes included.
QByteArray jsonText(const QString& text) { return QByteArray::fromStdString(nlohmann::json(text.toStdString()).dump()); }

} // namespace

SettingsDialog::SettingsDialog(ApiService& api, QWidget* parent)
    : QDialog(parent), _api(api), _startUrl(new QLineEdit), _browser(new QComboBox), _tables(new QComboBox),
      _theme(new QComboBox), _streakLength(new QSpinBox), _archive(new QLabel),
      _clearArchive(new QPushButton(QCoreApplication::translate("SettingsDialog", "기록 지우기"))), _clearResult(new QLabel), _loadError(new QLabel)
{
    setWindowTitle(QCoreApplication::translate("SettingsDialog", "설정"));
    setObjectName(QStringLiteral("settingsDialog"));
    auto* layout = new QVBoxLayout(this);
    _loadError->setWordWrap(true);
    _loadError->hide();
    layout->addWidget(_loadError);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form);

    _startUrl->setPlaceholderText(QStringLiteral("https://"));
    _addRow(form, QCoreApplication::translate("SettingsDialog", "게임 사이트 주소"), _startUrl, QStringLiteral("startUrl"));
    // editingFinished comes on Return and again when the focus leaves. Only typing sets the
    // modified flag, and it is cleared after the save, so one edit is sent once and merely passing
    // through the field sends nothing.
    connect(_startUrl, &QLineEdit::editingFinished, this, [this] {
        if (_startUrl->isModified())
            _save(QStringLiteral("startUrl"), jsonText(_startUrl->text().trimmed()));
        _startUrl->setModified(false);
    });

    _browser->setEditable(true);
    _browser->addItem(QCoreApplication::translate("SettingsDialog", "자동으로 찾기"), QString());
    // The path is the item's data as well as its text, so that _show can find a stored path with
    // findData.
    for (const QString& found : foundBrowsers())
        _browser->addItem(found, found);
    _addRow(form, QCoreApplication::translate("SettingsDialog", "브라우저 프로그램"), _browser, QStringLiteral("browserPath"));
    auto browserChosen = [this] {
        const int index = _browser->findText(_browser->currentText());
        const QString path = index >= 0 ? _browser->itemData(index).toString() : _browser->currentText().trimmed();
        _save(QStringLiteral("browserPath"), jsonText(path));
    };
    // activated fires for a user's choice only. currentIndexChanged would also fire when _show
    // selects an item, and every loaded value would be sent straight back.
    connect(_browser, &QComboBox::activated, this, browserChosen);

    // The data, not the translated text, is what is saved and what _show looks up. The first entry
    // is also the one shown when a stored value matches neither.
    _tables->addItem(QCoreApplication::translate("SettingsDialog", "가장 최근 창 하나"), QStringLiteral("newest"));
    _tables->addItem(QCoreApplication::translate("SettingsDialog", "열린 모든 창"), QStringLiteral("all"));
    _addRow(form, QCoreApplication::translate("SettingsDialog", "읽을 테이블"), _tables, QStringLiteral("tables"));
    connect(_tables, &QComboBox::activated, this,
            [this] { _save(QStringLiteral("tables"), jsonText(_tables->currentData().toString())); });

    _theme->addItem(QCoreApplication::translate("SettingsDialog", "밝게"), QStringLiteral("light"));
    _theme->addItem(QCoreApplication::translate("SettingsDialog", "어둡게"), QStringLiteral("dark"));
    _addRow(form, QCoreApplication::translate("SettingsDialog", "테마"), _theme, QStringLiteral("theme"));
    connect(_theme, &QComboBox::activated, this, [this] {
        const QString theme = _theme->currentData().toString();
        // Sent before the service has answered, so the theme's listeners need not wait for the
        // save.
        emit themeChosen(theme == QLatin1String("dark"));
        _save(QStringLiteral("theme"), jsonText(theme));
    });

    // tivra's own choice, kept beside the window's size. The window is made again in the language at
    // once (this dialog with it).
    // Each language is named in itself, so that it can be found whatever the one shown.
    auto* language = new QComboBox;
    language->setObjectName(QStringLiteral("languageField"));
    language->addItem(QStringLiteral("한국어"), languageCode(Language::Korean));
    language->addItem(QStringLiteral("English"), languageCode(Language::English));
    {
        QSettings preferences(preferencesPath(), QSettings::IniFormat);
        // Selecting the stored language here does not run the handler below, which answers only to
        // a user's choice.
        language->setCurrentIndex(language->findData(languageCode(chosenLanguage(preferences))));
    }
    form->addRow(QCoreApplication::translate("SettingsDialog", "언어"), language);
    connect(language, &QComboBox::activated, this, [language] {
        if (auto chosen = languageFromCode(language->currentData().toString())) {
            QSettings preferences(preferencesPath(), QSettings::IniFormat);
            // Stored before it is installed, because a dialog built anew picks its language entry
            // from these preferences. Choosing the language already shown stores it but installs
            // nothing.
            keepLanguage(preferences, *chosen);
            if (*chosen != currentLanguage())
                installLanguage(*chosen);
        }
    });
    _language = language;

    auto* alerts = new QWidget;
    auto* alertsLayout = new QVBoxLayout(alerts);
    alertsLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto& field : alertFields) {
        auto* box = new QCheckBox(QCoreApplication::translate("SettingsDialog", field.label));
        _alertBoxes.insert(QString::fromLatin1(field.name), box);
        alertsLayout->addWidget(box);
        // Unlike activated, toggled also fires when the code sets the box, hence the check of
        // _filling. Any one box sends the whole alerts object, as all alerts are a single member.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!_filling)
                _save(QStringLiteral("alerts"), _alertsValue());
        });
        // The length belongs to the streak alert, so its row is placed directly under that box and
        // indented.
        if (QLatin1String(field.name) == QLatin1String("streak")) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(24, 0, 0, 0);
            row->addWidget(new QLabel(QCoreApplication::translate("SettingsDialog", "연속 핸드 수")));
            _streakLength->setRange(orvane::settings::minStreakLength, orvane::settings::maxStreakLength);
            // The range and the default are set before valueChanged is connected; _filling is
            // false at this point, so the other way round, building the dialog could save a value.
            _streakLength->setValue(orvane::settings::AlertSettings{}.streakLength);
            row->addWidget(_streakLength);
            row->addStretch(1);
            alertsLayout->addLayout(row);
            connect(_streakLength, &QSpinBox::valueChanged, this, [this] {
                if (!_filling)
                    _save(QStringLiteral("alerts"), _alertsValue());
            });
        }
    }
    _addRow(form, QCoreApplication::translate("SettingsDialog", "알림"), alerts, QStringLiteral("alerts"));

    _archive->setWordWrap(true);
    _archive->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* archiveBox = new QWidget;
    auto* archiveLayout = new QVBoxLayout(archiveBox);
    archiveLayout->setContentsMargins(0, 0, 0, 0);
    archiveLayout->addWidget(_archive);
    auto* exportButton = new QPushButton(QCoreApplication::translate("SettingsDialog", "기록 내보내기"));
    connect(exportButton, &QPushButton::clicked, this, &SettingsDialog::exportRequested);
    auto* archiveButtons = new QHBoxLayout;
    archiveButtons->addWidget(exportButton);
    archiveButtons->addWidget(_clearArchive);
    archiveButtons->addStretch(1);
    archiveLayout->addLayout(archiveButtons);
    connect(_clearArchive, &QPushButton::clicked, this, &SettingsDialog::_confirmClear);
    _clearResult->setObjectName(QStringLiteral("clearArchiveResult"));
    _clearResult->setWordWrap(true);
    // Hidden until a clearing has been answered; clearResultText takes a hidden label as no
    // result.
    _clearResult->hide();
    archiveLayout->addWidget(_clearResult);
    form->addRow(QCoreApplication::translate("SettingsDialog", "기록 보관"), archiveBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QCoreApplication::translate("SettingsDialog", "닫기"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
    // Comes last, since the replies write into the fields and error labels made above.
    reload();
}

// Puts the field above a hidden error label and registers that label under the member's name.
// _save looks the label up without a null check, so every member it is called with must have had
// its row made here.
void SettingsDialog::_addRow(QFormLayout* form, const QString& label, QWidget* field, const QString& member)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(field);
    auto* error = new QLabel;
    error->setObjectName(member + QStringLiteral("Error"));
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    _errors.insert(member, error);
    form->addRow(label, box);
}

QString SettingsDialog::errorText(const QString& member) const
{
    QLabel* error = _errors.value(member);
    // isHidden tells whether the label itself was hidden, not whether it is on screen, so the text
    // can be read even while the dialog is not shown. An unknown member has no label and gives an
    // empty string.
    return error && !error->isHidden() ? error->text() : QString();
}

QString SettingsDialog::archiveText() const { return _archive->text(); }

QString SettingsDialog::clearResultText() const { return _clearResult->isHidden() ? QString() : _clearResult->text(); }

QString SettingsDialog::clearWarning()
{
    return QCoreApplication::translate("SettingsDialog", "보관한 모든 슈의 기록이 지워집니다: 대길표, 전략별 예측과 적중 여부, 누적 적중률과 "
                          "항상 뱅커 기준, 내보낼 기록까지 모두입니다. 되돌릴 수 없으니, 남겨 둘 기록은 먼저 "
                          "내보내세요. 지금 읽고 있는 슈는 다음 핸드부터 새 슈로 다시 기록됩니다.");
}

// Asks without blocking: open returns at once and the answer arrives through buttonClicked. The
// box therefore lives on the heap and deletes itself when closed.
void SettingsDialog::_confirmClear()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("SettingsDialog", "기록을 모두 지울까요?"), clearWarning(),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("clearArchiveConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* clear = box->addButton(QCoreApplication::translate("SettingsDialog", "모두 지우기"), QMessageBox::DestructiveRole);
    // Cancel is the default button, so pressing Return at once deletes nothing.
    box->setDefaultButton(box->addButton(QCoreApplication::translate("SettingsDialog", "취소"), QMessageBox::RejectRole));
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        // The signal comes for either button; only the destructive one goes on to _clear.
        if (button == clear)
            _clear();
    });
    box->open();
}

void SettingsDialog::_clear()
{
    // Disabled until the reply, so a second request cannot be started while one is running.
    _clearArchive->setEnabled(false);
    _api.clearArchive(this, [this](ApiResult result) {
        _clearArchive->setEnabled(true);
        // Only status 200 counts as cleared. Otherwise the message ends with the service's own
        // reply text, or with the request's error if there was no reply.
        const bool cleared = result && result->statusCode == 200;
        _clearResult->setText(cleared ? QCoreApplication::translate("SettingsDialog", "기록을 모두 지웠습니다.")
                                      : QCoreApplication::translate("SettingsDialog", "지우지 못했습니다: ") +
                                            (result ? result->body.trimmed() : result.error()));
        showAsError(_clearResult, !cleared);
        _clearResult->show();
        // The size is read again whatever the outcome, while archiveCleared is emitted for a
        // success only.
        _refreshArchive();
        if (cleared)
            emit archiveCleared();
    });
}

// Looks each name up on the PATH and keeps the full paths found, in the order of the names, which
// is also their order in the browser list.
QStringList SettingsDialog::foundBrowsers()
{
    QStringList found;
    for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty() && !found.contains(path))
            found << path;
    }
    return found;
}

QString SettingsDialog::archiveFile()
{
    // A path named in the settings wins. If the settings cannot be loaded or name none, the
    // default is built below: with XDG_DATA_HOME set to /data it is /data/orvane/orvane.db, and
    // with it unset the base is .local/share in the home folder.
    if (auto loaded = orvane::settings::loadSettings(); loaded && !loaded->archivePath.empty())
        return QString::fromStdString(loaded->archivePath);
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome;
    return base + QStringLiteral("/orvane/orvane.db");
}

void SettingsDialog::_refreshArchive()
{
    const QString file = archiveFile();
    qint64 bytes = 0;
    // The journal holds what is not yet folded into the file.
    for (const QString& part : {file, file + QStringLiteral("-wal")})
        bytes += QFileInfo(part).exists() ? QFileInfo(part).size() : 0;
    _archive->setText(QCoreApplication::translate("SettingsDialog", "%1\n크기: %2").arg(QDir::toNativeSeparators(file),
                                                          interfaceLocale().formattedDataSize(bytes)));
}

void SettingsDialog::reload()
{
    _loadError->hide();
    // The full count is set before the first request goes out, so isLoaded cannot turn true while
    // some members are still to be asked for.
    _pendingLoads = static_cast<int>(members.size());
    for (const QString& member : members)
        _load(member);
    _refreshArchive();
}

void SettingsDialog::_load(const QString& member)
{
    _api.fetchSetting(member, this, [this, member](ApiResult result) {
        // Counted down for failures too: isLoaded says that every request was answered, not that
        // each one succeeded. The failures share one label, so the latest message is the one
        // shown.
        --_pendingLoads;
        if (!result || result->statusCode != 200) {
            _loadError->setText(QCoreApplication::translate("SettingsDialog", "서비스에서 설정을 읽지 못했습니다: ") +
                                (result ? result->body.trimmed() : result.error()));
            _loadError->show();
            return;
        }
        const auto body = nlohmann::json::parse(result->body.toStdString(), nullptr, false);
        // The reply is an object holding the value under the member's name. With any other shape
        // the field stays as it was.
        if (body.is_object() && body.contains(member.toStdString()))
            _show(member, QByteArray::fromStdString(body[member.toStdString()].dump()));
    });
}

// Fills the field of one member from its JSON text, both after a load and after a save. A value of
// an unexpected type matches no branch and changes nothing.
void SettingsDialog::_show(const QString& member, const QByteArray& value)
{
    const auto json = nlohmann::json::parse(value.toStdString(), nullptr, false);
    const QSignalBlocker quietUrl(_startUrl);
    // Without this the first box changed below would send the alerts at once, with the remaining
    // boxes still at their old values. There is no early return before it is cleared again.
    _filling = true;
    if (member == QLatin1String("startUrl") && json.is_string()) {
        _startUrl->setText(QString::fromStdString(json.get<std::string>()));
        _startUrl->setModified(false);
    } else if (member == QLatin1String("browserPath") && json.is_string()) {
        const QString path = QString::fromStdString(json.get<std::string>());
        int index = _browser->findData(path);
        // A stored path that was not among the browsers found is added to the list, so that it can
        // be shown and chosen again.
        if (index < 0) {
            _browser->addItem(path, path);
            index = _browser->count() - 1;
        }
        _browser->setCurrentIndex(index);
    } else if ((member == QLatin1String("tables") || member == QLatin1String("theme")) && json.is_string()) {
        QComboBox* box = member == QLatin1String("tables") ? _tables : _theme;
        // findData gives -1 for a value not in the list; max turns that into 0, the first entry.
        box->setCurrentIndex(std::max(0, box->findData(QString::fromStdString(json.get<std::string>()))));
    } else if (member == QLatin1String("alerts") && json.is_object()) {
        const auto alerts = orvane::settings::alertsFromJson(json);
        // In the same order as alertFields. An alert added to one must be added to the other at
        // the same place, or the boxes show each other's values.
        const bool flags[] = {alerts.readingStopped, alerts.streak, alerts.pickChanged, alerts.everyHand, alerts.sound};
        for (std::size_t i = 0; i < std::size(alertFields); ++i)
            _alertBoxes.value(QString::fromLatin1(alertFields[i].name))->setChecked(flags[i]);
        _streakLength->setValue(alerts.streakLength);
    }
    _filling = false;
}

// Builds the complete alerts object from the widgets, one boolean per check box under its name,
// plus streakLength as a number.
QByteArray SettingsDialog::_alertsValue() const
{
    nlohmann::json alerts = nlohmann::json::object();
    for (auto it = _alertBoxes.begin(); it != _alertBoxes.end(); ++it)
        alerts[it.key().toStdString()] = it.value()->isChecked();
    alerts["streakLength"] = _streakLength->value();
    return QByteArray::fromStdString(alerts.dump());
}

// Sends one member and handles the answer under that member's row. On a refusal the field keeps
// what the user entered, with the reason below it.
void SettingsDialog::_save(const QString& member, const QByteArray& value)
{
    _api.putSetting(member, value, this, [this, member](ApiResult result) {
        QLabel* error = _errors.value(member);
        if (result && result->statusCode == 200) {
            error->hide();
            const auto body = nlohmann::json::parse(result->body.toStdString(), nullptr, false);
            if (body.is_object() && body.contains(member.toStdString())) {
                // What the service returned is used, not what was sent, so a value it adjusted
                // appears in the field and reaches the listeners of settingSaved in its kept form.
                const QByteArray kept = QByteArray::fromStdString(body[member.toStdString()].dump());
                _show(member, kept);
                emit settingSaved(member, kept);
            }
            return;
        }
        error->setText(QCoreApplication::translate("SettingsDialog", "저장하지 못했습니다: ") + (result ? result->body.trimmed() : result.error()));
        showAsError(error, true);
        error->show();
    });
}

} // namespace tivra
