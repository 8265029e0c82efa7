// Every text the user reads stands out from what is really drawn behind it, in both themes: each
// label of the screenshot tool's states, the settings screen (with a refusal under a field) and the
// help page is measured on the rendered window.
#include "screens/dashboard_screen.hpp"
#include "screens/help_dialog.hpp"
#include "screens/settings_dialog.hpp"
#include "screens/testing/screenshot_states.hpp"
#include "sections/text_style.hpp"
#include "services/api_service.hpp"
#include "testing/dashboard_fixture.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTcpServer>
#include <QTest>

#include <cmath>

namespace tivra {
namespace {

// The least contrast a text of any size may have.
constexpr double leastContrast = 4.5;

double channelLuminance(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channelLuminance(c.redF()) + 0.7152 * channelLuminance(c.greenF()) +
           0.0722 * channelLuminance(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours that cover at least a tenth of `area` of the image: what a text there is drawn on (a
// gradient gives several).
QList<QColor> backgroundsOf(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    const qsizetype total = qsizetype(clipped.width()) * clipped.height();
    QList<QColor> found;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() * 10 >= total)
            found.append(QColor::fromRgb(it.key()));
    return found;
}

struct Shortfall {
    QString text;
    QColor ink;
    QColor background;
    double ratio;
};

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* box = qobject_cast<const QCheckBox*>(widget))
        return box->text();
    return {};
}

// Each visible label (and check box) of `window` whose text falls short of the least contrast. The
// window is rendered once with every such text made transparent, so that what is measured is the
// background alone, as drawn. `measured` gets every text looked at.
QList<Shortfall> shortfalls(QWidget& window, QStringList* measured = nullptr)
{
    struct Probe {
        QWidget* widget;
        QRect area; // in the window
        QColor ink;
        QPalette kept;
    };
    QList<Probe> probes;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || textOf(widget).trimmed().isEmpty())
            continue;
        const QRect visible = widget->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        const auto group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
        probes.append({widget, QRect(widget->mapTo(&window, visible.topLeft()), visible.size()),
                       widget->palette().color(group, widget->foregroundRole()), widget->palette()});
    }
    for (const Probe& probe : probes) {
        QPalette clear = probe.kept;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            clear.setColor(group, probe.widget->foregroundRole(), Qt::transparent);
        probe.widget->setPalette(clear);
    }
    const QImage image = window.grab().toImage();
    for (const Probe& probe : probes)
        probe.widget->setPalette(probe.kept);

    const double scale = image.devicePixelRatio();
    QList<Shortfall> found;
    for (const Probe& probe : probes) {
        if (measured)
            measured->append(textOf(probe.widget));
        const QRect inImage(QPoint(int(probe.area.left() * scale), int(probe.area.top() * scale)),
                            QSize(int(probe.area.width() * scale), int(probe.area.height() * scale)));
        for (const QColor& background : backgroundsOf(image, inImage)) {
            const QColor ink = solidOver(probe.ink, background);
            const double ratio = contrast(ink, background);
            if (ratio < leastContrast)
                found.append({textOf(probe.widget), ink, background, ratio});
        }
    }
    return found;
}

std::string describe(const QList<Shortfall>& list)
{
    std::string text;
    for (const auto& s : list)
        text += "  " + s.text.left(40).toStdString() + ": " + s.ink.name().toStdString() + " on " +
                s.background.name().toStdString() + " = " + std::to_string(s.ratio) + "\n";
    return text;
}

class LabelContrast : public testing::DashboardStateTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { openScreen(GetParam()); }
};

TEST_P(LabelContrast, EveryDashboardStateAtBothSizes)
{
    for (const auto& size : samples::screenshotSizes) {
        window.resize(size.size);
        for (const auto& state : samples::screenshotStates()) {
            screen->applyState(state.make());
            QCoreApplication::processEvents();
            QStringList measured;
            const auto found = shortfalls(window, &measured);
            EXPECT_TRUE(found.isEmpty()) << state.name << " at " << size.name << ":\n" << describe(found);
            EXPECT_TRUE(measured.contains(QStringLiteral("바카라 기록과 통계"))) << state.name;
        }
    }
}

TEST_P(LabelContrast, SettingsWithARefusalAndHelp)
{
    // A loopback port nobody answers on: the settings cannot be loaded and a change is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ApiService api(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("ContrastKeyContrastKey12"));
    SettingsDialog settings(api, &window);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.startUrlField()->setText(QStringLiteral("http://127.0.0.1:8090/"));
    settings.startUrlField()->setModified(true);
    emit settings.startUrlField()->editingFinished();
    ASSERT_TRUE(testing::waitUntil([&] { return !settings.errorText(QStringLiteral("startUrl")).isEmpty(); }));
    QStringList measured;
    EXPECT_TRUE(shortfalls(settings, &measured).isEmpty()) << describe(shortfalls(settings));
    EXPECT_TRUE(measured.contains(QStringLiteral("게임 사이트 주소"))) << measured.join(" | ").toStdString();
    EXPECT_TRUE(measured.contains(settings.errorText(QStringLiteral("startUrl"))));

    HelpDialog help(&window);
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    EXPECT_TRUE(shortfalls(help).isEmpty()) << describe(shortfalls(help));
}

// The measure itself: the fill red written on the dark theme's card, and the fill blue on its own tint,
// fall short; the theme's text shades do not.
TEST(LabelContrastMeasure, TellsTheFillColoursFromTheTextShades)
{
    const AppTheme& dark = ThemeProvider::darkTheme();
    struct Case {
        QColor ink;
        QColor background;
        bool legible;
    };
    const Case cases[] = {
        {QColor(0xFFE53935), dark.card, false},
        {QColor(0xFF1E88E5), solidOver(withAlpha(QColor(0xFF1E88E5), 0.3), dark.card), false},
        {dark.bankerText, dark.card, true},
        {dark.playerText, solidOver(withAlpha(QColor(0xFF1E88E5), 0.2), dark.card), true},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, c.background);
        window.setPalette(palette);
        auto* label = new QLabel(QStringLiteral("Banker 59%"), &window);
        styleLabel(label, c.ink, 16, QFont::Bold);
        label->move(10, 10);
        window.resize(200, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStringList measured;
        EXPECT_EQ(shortfalls(window, &measured).isEmpty(), c.legible) << c.ink.name().toStdString();
        EXPECT_EQ(measured, QStringList{QStringLiteral("Banker 59%")});
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, LabelContrast, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
} // namespace tivra
