#include "language.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <memory>

// The compiled English translation lives in a resource of the static library, which must be named
// once for the linker to keep it.
static void initTranslationResource()
{
    Q_INIT_RESOURCE(tivra_translations);
}

namespace tivra {

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ko");
}

std::optional<Language> languageFromCode(const QString& code)
{
    if (code == QLatin1String("ko"))
        return Language::Korean;
    if (code == QLatin1String("en"))
        return Language::English;
    return std::nullopt;
}

Language languageOfSystem(const QLocale& system)
{
    return system.language() == QLocale::English ? Language::English : Language::Korean;
}

QString preferencesPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orvane/tivra-window.ini");
}

Language chosenLanguage(QSettings& preferences, const QLocale& system)
{
    if (auto kept = languageFromCode(preferences.value(QLatin1String(languageKey)).toString()))
        return *kept;
    const Language first = languageOfSystem(system);
    keepLanguage(preferences, first);
    return first;
}

void keepLanguage(QSettings& preferences, Language language)
{
    preferences.setValue(QLatin1String(languageKey), languageCode(language));
    preferences.sync();
}

namespace {

Language installed = Language::Korean;

} // namespace

Language currentLanguage()
{
    return installed;
}

QLocale interfaceLocale()
{
    return installed == Language::English ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Korean);
}

bool installLanguage(Language language)
{
    static const bool resourceReady = (initTranslationResource(), true);
    (void)resourceReady;
    // One translator for the dashboard and one for Qt's own texts, replaced on each call.
    static std::unique_ptr<QTranslator> own, qt;
    for (auto* translator : {&own, &qt})
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    bool loaded = true;
    if (language == Language::English) {
        own = std::make_unique<QTranslator>();
        loaded = own->load(QStringLiteral(":/i18n/tivra_en.qm"));
        if (loaded)
            QCoreApplication::installTranslator(own.get());
        else
            own.reset();
        installed = loaded ? Language::English : Language::Korean;
    } else {
        // The texts Qt draws itself (file dialogs, standard buttons), from Qt's own translations: the
        // packaged program's translations folder first, then Qt's.
        qt = std::make_unique<QTranslator>();
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        loaded = qt->load(QStringLiteral("qtbase_ko"), beside) ||
                 qt->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (loaded)
            QCoreApplication::installTranslator(qt.get());
        else
            qt.reset();
        installed = Language::Korean;
    }
    return loaded;
}

} // namespace tivra
