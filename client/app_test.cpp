/*
 * Checks the theme holder by itself, then the whole app against a scripted service, then the text
 * view on a provider built by hand. The app test runs on the real poll and so waits for its
 * results. The view test turns polling off and sets the clock, which lets it expect exact text.
 */
#include "live_state_view.hpp"
#include "my_app.hpp"
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"

#include <QApplication>
#include <QSignalSpy>

namespace tivra {
namespace {

TEST(ThemeProviderTest, StartsLightAndTwoTogglesReturnToLightNotifyingEachTime) {
    ThemeProvider theme;
    QSignalSpy changed(&theme, &ThemeProvider::changed);
    EXPECT_FALSE(theme.isDarkMode());
    // The addresses are compared: themeData() hands out the shared theme object itself, not a copy
    // of it.
    EXPECT_EQ(&theme.themeData(), &ThemeProvider::lightTheme());

    theme.toggleTheme();
    EXPECT_TRUE(theme.isDarkMode());
    EXPECT_EQ(&theme.themeData(), &ThemeProvider::darkTheme());
    EXPECT_EQ(changed.count(), 1);

    theme.toggleTheme();
    EXPECT_FALSE(theme.isDarkMode());
    EXPECT_EQ(&theme.themeData(), &ThemeProvider::lightTheme());
    EXPECT_EQ(changed.count(), 2);

    // A new holder is light whatever the last one chose.
    theme.toggleTheme();
    EXPECT_FALSE(ThemeProvider().isDarkMode());
}

TEST(ThemeProviderTest, ThemesCarryTheirColours) {
    const AppTheme& light = ThemeProvider::lightTheme();
    const AppTheme& dark = ThemeProvider::darkTheme();
    EXPECT_EQ(light.primary.rgba(), 0xFF009688u);
    EXPECT_EQ(dark.primary.rgba(), 0xFF4DB6ACu);
    EXPECT_EQ(light.background.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.background.rgba(), 0xFF212121u);
    EXPECT_EQ(dark.card.rgba(), 0xFF424242u);
    EXPECT_EQ(light.titleLarge.pixelSize, 20);
    EXPECT_EQ(light.titleLarge.color.rgba(), 0xFF00695Cu);
    EXPECT_EQ(light.bodyMedium.color.rgba(), 0xFF004D40u);
    // 255 × 0.72 is 183.6, rounded to 184.
    EXPECT_EQ(dark.bodyMedium.color.alpha(), 184); // white at 72 %, legible on the dark cards
    EXPECT_EQ(light.palette.color(QPalette::Window), light.background);
    EXPECT_EQ(dark.palette.color(QPalette::Window), dark.background);
}

// The whole app against a scripted service, with the store in a temporary config folder.
class AppTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testing::ScriptedServer server;
};

TEST_F(AppTest, OpensTheTitledWindowPollsAndSwitchesTheWholeThemeAtOnce) {
    ASSERT_TRUE(dir.isValid());
    // Both variables are set before the app is built, so that it uses the temporary folder and the
    // scripted service, not the user's own. They stay set for the rest of the process.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("ORVANE_SERVICE_URL", server.url().toUtf8());
    EXPECT_EQ(PreferenceStore::defaultPath(), dir.path() + "/orvane/tivra.ini");
    server.setReply("/api/svgdata", {200, testing::roadJson(testing::roadOf("PBP", "1"))});

    MyApp app;
    app.show();
    EXPECT_EQ(app.window().windowTitle(), QStringLiteral("ZEMTA 예측기-2025"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeProvider::lightTheme().background);

    app.themeProvider().toggleTheme();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeProvider::darkTheme().background);
    // The window is checked besides the application, as a palette of its own could keep it light.
    EXPECT_EQ(app.window().palette().color(QPalette::Window), ThemeProvider::darkTheme().background);
    app.themeProvider().toggleTheme();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeProvider::lightTheme().background);

    // The real one-second poll reaches the scripted service and fills the store.
    ASSERT_TRUE(testing::waitUntil([&] { return app.svgDataProvider().results().size() == 3; }, 10000));
    // The cache is read through a separate store on the default path, so the road must have got
    // beyond the app's own objects. The outer test is for the read itself, the inner one for a
    // value under the key.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto cached = PreferenceStore().getString(SvgDataProvider::cacheKey);
        return cached && cached->has_value();
    }));
}

TEST_F(AppTest, PlaceholderShowsCountsPicksAndSession) {
    SvgDataProvider::Dependencies deps;
    // The provider gets a plain pointer to this, so it is declared first and outlives the
    // provider.
    ApiService api(server.url(), "k");
    auto clock = std::make_shared<testing::ManualClock>(std::chrono::system_clock::time_point(std::chrono::seconds(7)));
    deps.api = &api;
    deps.clock = clock;
    deps.store = std::make_shared<PreferenceStore>(dir.filePath("tivra.ini"));
    deps.isOffline = [] { return false; };
    // With no polling the provider is still empty at the first describe, and it fetches only when
    // told to below.
    deps.startPolling = false;
    SvgDataProvider provider(std::move(deps));
    LiveStateView view(provider);
    EXPECT_TRUE(LiveStateView::describe(provider).startsWith("Hands: 0 (road records: 0)\n"));

    server.setReply("/api/svgdata", {200, testing::roadJson(testing::roadOfLength(12, "5"))});
    server.setReply("/api/predict", {200, testing::predictJson({{"3차 다항 회귀", 0.7}, {"로지스틱 회귀", 0.5}}, {})});
    // Both served strategies must be in before the text is taken, or the picks would be missing
    // from it.
    provider.fetchSvgData();
    // The road is shown first; the predictions follow.
    ASSERT_TRUE(testing::waitUntil([&] { return provider.predictions().size() == 2; }));
    const QString text = LiveStateView::describe(provider);
    EXPECT_TRUE(text.contains("Hands: 12 (road records: 12)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Player 4 · Banker 8 · Tie 0"));
    // The 5 is the one given to roadOfLength, and 7000 is the manual clock's 7 s in milliseconds.
    EXPECT_TRUE(text.contains("Session: 5_7000"));
    EXPECT_TRUE(text.contains("Status: analysis ready"));
    EXPECT_TRUE(text.contains("3차 다항 회귀: Player"));
    EXPECT_TRUE(text.contains("로지스틱 회귀: Player")); // equal values: the later entry wins
}

} // namespace
} // namespace tivra
