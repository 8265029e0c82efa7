// The dashboard in English: every text it shows is translated, and the choice of language.
#include "language.hpp"
#include "my_app.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/help_dialog.hpp"
#include "screens/past_shoes_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "sections/big_road.hpp"
#include "services/api_service.hpp"
#include "testing/scripted_server.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include "screens/testing/dashboard_samples.hpp"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tivra {
namespace {

bool hasHangul(const QString& text)
{
    // U+AC00 to U+D7A3 is the block of composed Hangul syllables. Single jamo lie outside it and
    // are not found, and an empty string gives false.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// Every text a widget and its children show or tell (titles, labels, buttons, tool tips, list entries,
// table headings, chart axes) that still holds Korean.
QStringList koreanTexts(QWidget* root)
{
    QStringList texts{root->windowTitle()};
    // findChildren goes down through all levels but leaves out the root itself, so the root is put
    // in front to have its own tool tip and, if it is a label or button, its text read as well.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        texts << w->toolTip() << w->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        // The entries of the language chooser are not collected; those of other combo boxes are,
        // including the ones not currently selected.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->objectName() != QLatin1String("languageField"))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        // A column without a header item gives null here, so it is tested before its text is read.
        if (auto* table = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < table->columnCount(); ++i)
                if (table->horizontalHeaderItem(i))
                    texts << table->horizontalHeaderItem(i)->text();
        // Axes belong to the chart's graphics scene and are not child widgets, so the search above
        // does not reach them. Only their titles are read, not the tick labels.
        if (auto* chart = qobject_cast<QChartView*>(w))
            for (QAbstractAxis* axis : chart->chart()->axes())
                texts << axis->titleText();
    }
    // An empty result is the passing case. Otherwise the offending texts come back whole, so that
    // a failed check can name them.
    QStringList korean;
    for (const QString& text : texts)
        if (hasHangul(text))
            korean << text;
    return korean;
}

std::string shown(const QStringList& texts)
{
    return texts.join(QStringLiteral("\n")).toStdString();
}

// The installed language holds for the whole process, not for one window. It is set before the
// test body builds its widgets, and a failed install ends the test there. Korean is put back
// afterwards because other tests expect Korean texts.
class InEnglish : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installLanguage(Language::English)); }
    void TearDown() override { installLanguage(Language::Korean); }
};

TEST_F(InEnglish, TheDashboardShowsNoKoreanInAnyState)
{
    ThemeProvider theme;
    QMainWindow window;
    window.resize(1400, 900);
    auto* screen = new DashboardScreen(theme, &window);
    window.setCentralWidget(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Staleness is only a flag on the state, so a copy of the ready sample with the flag set keeps
    // its 40 hands and shows the stale wording beside full figures.
    DashboardState stale = samples::ready(40);
    stale.freshness.stale = true;
    const std::vector<std::pair<const char*, DashboardState>> states{
        {"no hands", samples::noResults()}, {"collecting", samples::collecting(5)},
        {"ready", samples::ready(40)},       {"new shoe", samples::newGame()},
        {"stale", stale},
    };
    for (const auto& [name, state] : states) {
        screen->applyState(state);
        // Runs the event loop briefly so that updates posted by applyState are done before the
        // texts are collected.
        QTest::qWait(50);
        EXPECT_EQ(koreanTexts(&window), QStringList()) << name << ":\n" << shown(koreanTexts(&window));
    }
    // Both chart tabs.
    for (auto* tab : screen->findChildren<QAbstractButton*>())
        if (tab->text() == QStringLiteral("Runs"))
            tab->click();
    // The screen still holds the last state of the list, the stale one, when the tabs are checked.
    EXPECT_EQ(koreanTexts(&window), QStringList()) << shown(koreanTexts(&window));
    // takeCentralWidget hands ownership back to the caller, so the screen is deleted here, while
    // the window and the theme it refers to still exist.
    delete window.takeCentralWidget();
}

TEST_F(InEnglish, TheDialogsShowNoKorean)
{
    // A service that does not answer: the dialogs say so, in English too.
    ApiService api(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"));
    SettingsDialog settings(api);
    settings.show();
    HelpDialog help;
    help.show();
    PastShoesDialog pastShoes(api);
    pastShoes.show();
    // The dialogs are shown without blocking, so this one wait gives the requests of all of them
    // time to fail and their messages time to appear.
    QTest::qWait(500);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&settings, &help, &pastShoes})
        EXPECT_EQ(koreanTexts(dialog), QStringList()) << dialog->objectName().toStdString() << ":\n"
                                                      << shown(koreanTexts(dialog));
    // koreanTexts reads labels, buttons, combo boxes and table headings but no text views, so the
    // help's body is checked through its plain text.
    EXPECT_FALSE(hasHangul(help.plainText()));
}

TEST(Language, TheSystemsLanguageAtFirstStartThenTheOneKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings preferences(dir.filePath(QStringLiteral("tivra.ini")), QSettings::IniFormat);
    // Nothing is stored yet, so the system's language decides, and the call also stores its
    // answer. That is why the next call returns English although it is given a Korean system.
    EXPECT_EQ(chosenLanguage(preferences, QLocale(QLocale::English, QLocale::UnitedKingdom)), Language::English);
    EXPECT_EQ(chosenLanguage(preferences, QLocale(QLocale::Korean)), Language::English) << "kept from the first start";
    keepLanguage(preferences, Language::Korean);
    EXPECT_EQ(chosenLanguage(preferences, QLocale(QLocale::English)), Language::Korean);

    // Each case starts from a stored code that is not recognised, which must count as no choice at
    // all. Of the systems tried, only the English one gives English; German and the C locale fall
    // back to Korean.
    struct Case {
        QLocale system;
        Language first;
    };
    for (const auto& c : {Case{QLocale(QLocale::Korean), Language::Korean}, Case{QLocale(QLocale::German), Language::Korean},
                          Case{QLocale::c(), Language::Korean}, Case{QLocale(QLocale::English), Language::English}}) {
        preferences.setValue(QLatin1String(languageKey), QStringLiteral("xx")); // not one this build knows
        EXPECT_EQ(chosenLanguage(preferences, c.system), c.first) << c.system.name().toStdString();
        // The unknown code must also be overwritten, so the next start finds a valid choice.
        EXPECT_EQ(preferences.value(QLatin1String(languageKey)).toString(), languageCode(c.first));
    }
}

// Korean is the texts' own language; Qt's own texts (standard buttons, file dialogs) come in Korean
// from Qt's translations.
TEST(Language, KoreanTranslatesQtsOwnTexts)
{
    ASSERT_TRUE(installLanguage(Language::Korean));
    // Looks for any Hangul instead of an exact word, so the test does not depend on how Qt's
    // translation phrases it.
    EXPECT_TRUE(hasHangul(QCoreApplication::translate("QPlatformTheme", "Cancel")));
    ASSERT_TRUE(installLanguage(Language::English));
    // translate returns the source text when no installed translator has an entry, so this also
    // shows that the Korean translator was removed.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QCoreApplication::translate("BigRoad", "대길표"), QStringLiteral("Big road"));
    installLanguage(Language::Korean);
}

// A language chosen in the settings takes effect at once: the window and its screen speak it without a
// restart, the settings stay open (in it too), and the choice is kept for the next start.
TEST(Language, AChoiceInTheSettingsChangesTheWindowAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Both variables are set before the app is built, so that it keeps its preferences in the
    // temporary folder and talks to the scripted server.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    testing::ScriptedServer server;
    qputenv("ORVANE_SERVICE_URL", server.url().toUtf8());
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", configHome);
        qunsetenv("ORVANE_SERVICE_URL");
    });
    {
        // The inner scope matters: the QSettings destructor writes the choice out before the app
        // starts. A fixed Korean start also makes the test independent of the machine's locale.
        QSettings preferences(preferencesPath(), QSettings::IniFormat);
        keepLanguage(preferences, Language::Korean);
    }
    // The app goes before the folder's variables are put back: it keeps the window's size there.
    MyApp app;
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    // Fetched anew on each call, so no pointer to a screen is held across a language change, which
    // may put another one in its place.
    auto screen = [&] { return qobject_cast<DashboardScreen*>(app.window().centralWidget()); };
    // Accepts the title in either language and returns an empty string if neither is found, so the
    // same lookup serves before and after a switch.
    auto bigRoadTitle = [&] {
        for (auto* label : screen()->bigRoad()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("대길표") || label->text() == QStringLiteral("Big road"))
                return label->text();
        return QString();
    };
    ASSERT_EQ(bigRoadTitle(), QStringLiteral("대길표"));

    // The order counts: the app starts in Korean, so English comes first and both steps are real
    // changes.
    struct Step {
        Language language;
        QString title, bigRoad, settingsTitle;
    };
    for (const auto& step : {Step{Language::English, QStringLiteral("ZEMTA Predictor-2025"), QStringLiteral("Big road"),
                                  QStringLiteral("Settings")},
                             Step{Language::Korean, QStringLiteral("ZEMTA 예측기-2025"), QStringLiteral("대길표"),
                                  QStringLiteral("설정")}}) {
        const std::string name = languageCode(step.language).toStdString();
        SettingsDialog* settings = screen()->openSettings();
        auto* field = settings->findChild<QComboBox*>(QStringLiteral("languageField"));
        ASSERT_NE(field, nullptr);
        field->setCurrentIndex(field->findData(languageCode(step.language)));
        // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit field->activated(field->currentIndex());
        // The screen is tested first because bigRoadTitle dereferences it. From here on, the
        // dialog and field fetched above are not used again, as the change may have replaced them.
        ASSERT_TRUE(testing::waitUntil([&] { return screen() && bigRoadTitle() == step.bigRoad; }, 5000)) << name;
        EXPECT_EQ(app.window().windowTitle(), step.title) << name;
        EXPECT_TRUE(screen()->settingsOpen()) << name;
        EXPECT_EQ(screen()->openSettings()->windowTitle(), step.settingsTitle) << name;
        QSettings preferences(preferencesPath(), QSettings::IniFormat);
        EXPECT_EQ(preferences.value(QLatin1String(languageKey)).toString(), languageCode(step.language)) << name;
    }
}

} // namespace
} // namespace tivra
