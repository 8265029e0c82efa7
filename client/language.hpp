#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class QSettings;

namespace tivra {

// The languages the dashboard speaks. Its texts are written in Korean; English comes from the
// translation built into the program.
enum class Language { Korean, English };

// "ko", "en": the form the preferences keep.
QString languageCode(Language language);
std::optional<Language> languageFromCode(const QString& code);

// The language of a system: English for an English system, Korean for any other.
Language languageOfSystem(const QLocale& system);

// tivra's own preferences beside the service's settings (the window's size, the language).
QString preferencesPath();

// The preference key that holds the choice.
inline constexpr const char* languageKey = "language";

// The language kept in the preferences; at first start (none kept, or one this build does not know)
// the system's, which is then kept.
Language chosenLanguage(QSettings& preferences, const QLocale& system = QLocale::system());
void keepLanguage(QSettings& preferences, Language language);

// Makes the application speak `language` from now on: the dashboard's own texts and Qt's (file
// dialogs, standard buttons). Widgets made before keep their texts. False when a translation could
// not be loaded; the texts then stay Korean.
bool installLanguage(Language language);
// The language last installed (Korean before any), and a locale for its numbers and units.
Language currentLanguage();
QLocale interfaceLocale();

} // namespace tivra
