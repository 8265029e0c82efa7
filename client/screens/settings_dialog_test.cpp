// The settings screen against the real service's settings routes (its HTTP front in this process on a
// loopback port), on a settings file in a temporary folder.
#include "my_app.hpp"
#include "screens/dashboard_cards.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/help_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "testing/scripted_server.hpp"
#include "services/api_service.hpp"
#include "testing/wait.hpp"

#include "archive/archive.hpp"
#include "archive/stats.hpp"
#include "base/config.hpp"
#include "reader/tables.hpp"
#include "shell/http_server.hpp"
#include "shell/routes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

namespace tivra {
namespace {

using namespace orvane;

// SetUp writes this same text as apiKey into the settings file and hands it to both the service
// and the client, so the three have to change together.
const std::string settingsKey = "SettingsKeySettingsKey123";

// Gives each test a fresh folder, a running server and a dialog that has finished loading. The
// dialog talks to the server through api, so a saved field can be checked where it ends up, in the
// file.
class SettingsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("settings.json"));
        // Set before the server and the dialog exist, so that their first read already goes to the
        // temporary file.
        qputenv("ORVANE_SETTINGS", settingsFile.toUtf8());
        // Only the key and the address are given. What the first test expects of the other fields,
        // such as "newest", "light" and 6, is therefore what shows when the file lacks them.
        writeFile(R"({"apiKey":"SettingsKeySettingsKey123","startUrl":"http://127.0.0.1:8090/"})");
        setConfig(ServiceConfig{settingsKey, "s", "", ""});
        // The road state lives outside the fixture, in the process, so it is reset before the test
        // and again in TearDown.
        road::resetForTests();
        // Port 0 lets the system pick a free port; the client's address is then built from
        // server->port().
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:%1").arg(server->port()),
                                           QString::fromStdString(settingsKey));
        dialog = std::make_unique<SettingsDialog>(*api);
        dialog->show();
        // The tests read the fields directly, so none may start before the values have come from
        // the service.
        ASSERT_TRUE(testing::waitUntil([&] { return dialog->isLoaded(); }));
    }
    void TearDown() override {
        // The dialog goes first, while the client it refers to and the server still exist.
        dialog.reset();
        server->stop();
        road::resetForTests();
        qunsetenv("ORVANE_SETTINGS");
    }
    // Replaces the whole content. Closing the file before returning flushes it, so a read that
    // follows finds the full text.
    void writeFile(const QByteArray& text) {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Reads the file anew on each call. It gives null when the file cannot be opened and a
    // discarded value when the text does not parse, instead of throwing, so it can be polled while
    // the service is writing.
    nlohmann::json fileJson() {
        QFile file(settingsFile);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // Types as a user would: with the old address selected, the first key replaces it, and Return
    // commits the new one.
    void typeAddress(const QString& text) {
        dialog->startUrlField()->selectAll();
        QTest::keyClicks(dialog->startUrlField(), text);
        QTest::keyClick(dialog->startUrlField(), Qt::Key_Return);
    }
    // Polls until the member has the value, and gives false on a timeout. The contains() check
    // comes before the index because indexing a non-const object would insert a missing member as
    // null.
    bool fileHas(const char* member, const nlohmann::json& value) {
        return testing::waitUntil([&] {
            auto json = fileJson();
            return json.is_object() && json.contains(member) && json[member] == value;
        });
    }

    // Members are destroyed in reverse order, so the folder outlasts whatever still uses the files
    // in it.
    QTemporaryDir dir;
    QString settingsFile;
    std::unique_ptr<shell::Server> server;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<SettingsDialog> dialog;
};

TEST_F(SettingsScreen, ShowsWhatTheServiceKeepsAndEachFieldReachesIt) {
    EXPECT_EQ(dialog->startUrlField()->text(), "http://127.0.0.1:8090/");
    EXPECT_EQ(dialog->tablesField()->currentData().toString(), "newest");
    EXPECT_EQ(dialog->themeField()->currentData().toString(), "light");
    EXPECT_FALSE(dialog->alertField("everyHand")->isChecked());
    EXPECT_EQ(dialog->streakLengthField()->value(), 6);
    EXPECT_TRUE(dialog->archiveText().startsWith(SettingsDialog::archiveFile())) << dialog->archiveText().toStdString();

    typeAddress(QStringLiteral("https://casino.example/lobby"));
    EXPECT_TRUE(fileHas("startUrl", "https://casino.example/lobby"));

    // A spy records only what is emitted after it is made, so it has to come before the change.
    QSignalSpy themeChosen(dialog.get(), &SettingsDialog::themeChosen);
    dialog->themeField()->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which Qt keeps for a user's choice,
    // so the test emits it itself.
    emit dialog->themeField()->activated(1);
    EXPECT_TRUE(fileHas("theme", "dark"));
    ASSERT_EQ(themeChosen.count(), 1);
    EXPECT_TRUE(themeChosen[0][0].toBool());

    dialog->tablesField()->setCurrentIndex(1);
    emit dialog->tablesField()->activated(1);
    EXPECT_TRUE(fileHas("tables", "all"));
    // The file alone does not prove that the running reader took the mode up. It shares this
    // process, so it can be asked directly.
    EXPECT_TRUE(testing::waitUntil([] { return road::tablesMode() == road::TablesMode::All; }));

    dialog->alertField("everyHand")->click();
    dialog->streakLengthField()->setValue(8);
    // The object is compared whole: the check box and the length, changed one right after the
    // other, must both be in it, and the four untouched switches must still be false.
    EXPECT_TRUE(fileHas("alerts", nlohmann::json::parse(R"({"readingStopped":false,"streak":false,"streakLength":8,
        "pickChanged":false,"everyHand":true,"sound":false})")));

    // Depends on the machine, so it is skipped where no browser is found. Entry 1 of the list is
    // the first browser found.
    if (!SettingsDialog::foundBrowsers().isEmpty()) {
        dialog->browserField()->setCurrentIndex(1);
        emit dialog->browserField()->activated(1);
        EXPECT_TRUE(fileHas("browserPath", SettingsDialog::foundBrowsers().first().toStdString()));
    }
    EXPECT_EQ(fileJson()["apiKey"], settingsKey) << "every other member kept";

    // Another program changed the file meanwhile: opening the screen again shows its values.
    auto edited = fileJson();
    // Changing a copy of what was read keeps the other members, the key among them.
    edited["startUrl"] = "http://edited.example/";
    writeFile(QByteArray::fromStdString(edited.dump()));
    dialog->reload();
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->isLoaded(); }));
    EXPECT_EQ(dialog->startUrlField()->text(), "http://edited.example/");
}

TEST_F(SettingsScreen, ARefusedValueIsSaidBesideItsFieldAndChangesNothing) {
    // Compared once after both refusals, so it covers the address and the browser alike.
    const auto before = fileJson();
    // Has no scheme, so the service refuses it; its own words follow the dialog's prefix in the
    // message.
    typeAddress(QStringLiteral("casino.example"));
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog->errorText("startUrl").isEmpty(); }));
    EXPECT_EQ(dialog->errorText("startUrl"),
              QStringLiteral("저장하지 못했습니다: Refused: the address must begin with http:// or https://"));

    dialog->browserField()->setEditText(QStringLiteral("/no/such/browser"));
    // Index -1 goes with typed text that is none of the list's entries.
    emit dialog->browserField()->activated(-1);
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog->errorText("browserPath").isEmpty(); }));
    EXPECT_EQ(dialog->errorText("browserPath"), QStringLiteral("저장하지 못했습니다: Refused: no program is at /no/such/browser"));
    EXPECT_EQ(fileJson(), before);

    // A good value afterwards clears the message.
    typeAddress(QStringLiteral("http://casino.example/"));
    // The file is read once right after this, without polling, so the test counts on the message
    // clearing no earlier than the save.
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->errorText("startUrl").isEmpty(); }));
    EXPECT_EQ(fileJson()["startUrl"], "http://casino.example/");
}

TEST(SettingsOnDashboard, TheGearCtrlCommaAndTheQuestionMarkOpenTheirPages) {
    // No service: the screen says so and stays usable.
    qputenv("ORVANE_SERVICE_URL", "http://127.0.0.1:9");
    // Declared before the window so that it outlives the screen, which holds on to it.
    ThemeProvider theme;
    QMainWindow window;
    auto* screen = new DashboardScreen(theme, &window);
    window.setCentralWidget(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    screen->themeCard()->settingsButton()->click();
    auto* settings = screen->findChild<SettingsDialog*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    settings->close();
    // Without this check, a dialog that had stayed open would pass for one opened by the shortcut.
    ASSERT_FALSE(settings->isVisible());
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(testing::waitUntil([&] {
        // Looked up anew on each try: the shortcut may show the closed dialog again or a new one,
        // and either will do.
        auto* again = screen->findChild<SettingsDialog*>();
        return again && again->isVisible();
    }));

    screen->themeCard()->helpButton()->click();
    auto* help = screen->findChild<HelpDialog*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    for (const char* says : {"하우스 에지를 넘지 못하며", "표본 부족", "95% 구간", "읽기 멈춤"})
        EXPECT_TRUE(help->plainText().contains(QString::fromUtf8(says))) << says;
    qunsetenv("ORVANE_SERVICE_URL");
}

// Runs the app twice in one process over the same folder: the first run reads the dark theme and
// is resized, the second must come up in that size.
TEST(KeptBetweenStarts, TheThemeAndTheWindowSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::ScriptedServer service;
    // Moves the per-user configuration folder into the temporary one before the first app starts,
    // which keeps the user's own out of the test.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("ORVANE_SERVICE_URL", service.url().toUtf8());
    const QString settingsFile = dir.filePath(QStringLiteral("settings.json"));
    qputenv("ORVANE_SETTINGS", settingsFile.toUtf8());
    {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"apiKey":"KeptKeyKeptKeyKeptKey12","theme":"dark"})");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        // The enclosing block ends the first app before the second is built, so a size stored as
        // late as its destruction still counts.
        MyApp app;
        EXPECT_TRUE(app.themeProvider().isDarkMode());
        app.window().resize(1111, 777);
        // Turned light: the service is asked to keep it.
        app.themeProvider().toggleTheme();
        ASSERT_TRUE(testing::waitUntil([&] { return service.requestCount("/api/settings/theme") == 1; }));
        // The app may send other requests as well, so the theme's is picked out by its path.
        for (const auto& request : service.requests())
            if (request.path == "/api/settings/theme") {
                EXPECT_EQ(request.method, "PUT");
                EXPECT_EQ(request.body, R"({"theme":"light"})");
            }
    }
    MyApp again;
    EXPECT_EQ(again.window().size(), QSize(1111, 777));
    qunsetenv("ORVANE_SETTINGS");
    qunsetenv("ORVANE_SERVICE_URL");
}

} // namespace
} // namespace tivra

namespace tivra {
namespace {

// A failed read gives -1, so it cannot be taken for an empty archive, which gives 0.
std::int64_t archivedShoes()
{
    auto stats = orvane::archive::readStatistics({});
    return stats ? stats->shoes : -1;
}

// Clicks the clear button and answers the confirmation with the button named `answer`; returns what the
// confirmation said.
QString answerClear(SettingsDialog& dialog, const QString& answer)
{
    // The click has to return while the question is still open; a box run by a blocking exec()
    // would hold the test here.
    QTest::mouseClick(dialog.clearArchiveButton(), Qt::LeftButton);
    QMessageBox* box = nullptr;
    testing::waitUntil([&] { return (box = dialog.findChild<QMessageBox*>("clearArchiveConfirmation")) != nullptr; });
    // On a timeout the caller gets an empty text, and its comparison fails instead of a null box
    // being used.
    if (!box)
        return {};
    // Copied before a button is clicked, since the box goes away once answered.
    const QString said = box->text();
    for (QAbstractButton* button : box->buttons())
        if (button->text() == answer)
            QTest::mouseClick(button, Qt::LeftButton);
    // Waiting for the box to go keeps the next call from finding this one.
    testing::waitUntil([&] { return dialog.findChild<QMessageBox*>("clearArchiveConfirmation") == nullptr; });
    return said;
}

TEST_F(SettingsScreen, ClearingTheArchiveIsConfirmedFirstAndReachesTheService) {
    // With the archive off the service refuses, and the refusal is said under the buttons.
    EXPECT_EQ(answerClear(*dialog, QStringLiteral("모두 지우기")), SettingsDialog::clearWarning());
    EXPECT_TRUE(testing::waitUntil([&] { return !dialog->clearResultText().isEmpty(); }));
    EXPECT_EQ(dialog->clearResultText(), QStringLiteral("지우지 못했습니다: The archive is off"));

    // The service runs in this process, so the archive opened here is the one its route clears.
    ASSERT_TRUE(orvane::archive::openArchive(dir.filePath(QStringLiteral("orvane.db")).toStdString()));
    orvane::archive::recordRoad({0, ""}, "PBBPB", true, "http://127.0.0.1:8090/table/1");
    // Has to come before the count, so that the recorded road is among what the statistics read.
    ASSERT_TRUE(orvane::archive::flushArchive());
    ASSERT_EQ(archivedShoes(), 1);

    // Cancelled: nothing is sent.
    QSignalSpy cleared(dialog.get(), &SettingsDialog::archiveCleared);
    answerClear(*dialog, QStringLiteral("취소"));
    EXPECT_EQ(archivedShoes(), 1);
    EXPECT_EQ(cleared.count(), 0);

    answerClear(*dialog, QStringLiteral("모두 지우기"));
    EXPECT_TRUE(testing::waitUntil([&] { return cleared.count() == 1; }));
    EXPECT_EQ(dialog->clearResultText(), QStringLiteral("기록을 모두 지웠습니다."));
    EXPECT_EQ(archivedShoes(), 0);
    // The archive belongs to the process and its file lies in the fixture's folder, so it is
    // closed before that folder is removed.
    orvane::archive::closeArchive();
}

} // namespace
} // namespace tivra
