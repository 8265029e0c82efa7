/*
 * Builds the light and the dark theme and applies the current one to Qt. Each theme lists its
 * colours and text styles, and finish then derives the QPalette from them, so a colour changed in
 * a table reaches the widgets through paletteFor. ThemeProvider's own state is the dark-mode flag,
 * by which themeData picks the theme. Toggling repaints nothing by itself: a listener to changed
 * has to call applyTo.
 */
#include "theme_provider.hpp"

#include "sections/text_style.hpp"

#include <QApplication>
#include <QWidget>

namespace tivra {

namespace {

// Active and Inactive get the same colours, so a window keeps its look when it loses focus.
// Disabled is filled separately with fewer roles; the rest keep what a default-constructed
// QPalette holds.
QPalette paletteFor(const AppTheme& t) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, t.bodyMedium.color);
        p.setColor(group, QPalette::Base, t.card);
        p.setColor(group, QPalette::AlternateBase, t.surface);
        p.setColor(group, QPalette::Text, t.bodyMedium.color);
        p.setColor(group, QPalette::Button, t.card);
        p.setColor(group, QPalette::ButtonText, t.titleMedium.color);
        p.setColor(group, QPalette::Highlight, t.primary);
        // This text lies on the primary colour: the dark theme's pale teal takes black, the light
        // theme's deeper one takes white.
        p.setColor(group, QPalette::HighlightedText, t.isDark ? QColor(Qt::black) : QColor(Qt::white));
        p.setColor(group, QPalette::ToolTipBase, t.card);
        p.setColor(group, QPalette::ToolTipText, t.bodyMedium.color);
        p.setColor(group, QPalette::PlaceholderText, t.secondaryText);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::Shadow, t.shadow);
        p.setColor(group, QPalette::Mid, t.divider);
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.disabled);
    p.setColor(QPalette::Disabled, QPalette::Window, t.background);
    p.setColor(QPalette::Disabled, QPalette::Base, t.card);
    p.setColor(QPalette::Disabled, QPalette::Button, t.card);
    return p;
}

// Has to run after the colours are set, because paletteFor reads them; the empty palette in the
// tables is overwritten here.
AppTheme finish(AppTheme t) {
    t.palette = paletteFor(t);
    return t;
}

} // namespace

// Starts from a copy, so the base's family carries over, while the pixel size replaces a size
// given in points. Bold is set either way, so a style with bold false also undoes a bold base. A
// QFont holds no colour; the caller applies that itself.
QFont TextStyle::font(const QFont& base) const {
    QFont f(base);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The static is built on the first call and lives until the program ends, so references to it
// outlast a theme change.
const AppTheme& ThemeProvider::lightTheme() {
    static const AppTheme theme = finish(AppTheme{
        .isDark = false,
        .primary = QColor(0xFF009688),
        .background = QColor(Qt::white),
        .card = QColor(Qt::white),
        .shadow = withAlpha(Qt::black, 0.12),
        .titleLarge = {20, true, QColor(0xFF00695C)},
        .titleMedium = {16, true, QColor(0xFF00695C)},
        .bodyMedium = {14, false, QColor(0xFF004D40)},
        .icon = QColor(0xFF00695C),
        .divider = withAlpha(Qt::black, 0.12),
        // Greyed text still reads at 4.5:1 on the cards; it stays lighter than the secondary text.
        .disabled = withAlpha(Qt::black, 0.58),
        .secondaryText = withAlpha(Qt::black, 0.64),
        .surface = QColor(0xFFFAFAFA),
        .tertiaryContainer = QColor(0xFFFFD8E4),
        .onTertiaryContainer = QColor(0xFF31111D),
        .bankerText = QColor(0xFFB71C1C),
        .playerText = QColor(0xFF0D47A1),
        .tieText = QColor(0xFF1B5E20),
        .hitText = QColor(0xFF2E7D32),
        .missText = QColor(0xFFC62828),
        .staleText = QColor(0xFF7A5C00),
        .palette = {},
    });
    return theme;
}

// Designated initialisers must follow the order of AppTheme's members. A field added there but
// left out here or in lightTheme compiles and stays at its default.
const AppTheme& ThemeProvider::darkTheme() {
    static const AppTheme theme = finish(AppTheme{
        .isDark = true,
        .primary = QColor(0xFF4DB6AC),
        .background = QColor(0xFF212121),
        .card = QColor(0xFF424242),
        .shadow = withAlpha(Qt::black, 0.54),
        .titleLarge = {20, true, withAlpha(Qt::white, 0.78)},
        .titleMedium = {16, true, withAlpha(Qt::white, 0.78)},
        .bodyMedium = {14, false, withAlpha(Qt::white, 0.72)},
        .icon = withAlpha(Qt::white, 0.70),
        .divider = withAlpha(Qt::white, 0.12),
        // Greyed text still reads at 4.5:1 on the cards; it stays darker than the secondary text.
        .disabled = withAlpha(Qt::white, 0.60),
        .secondaryText = withAlpha(Qt::white, 0.70),
        .surface = QColor(0xFF303030),
        .tertiaryContainer = QColor(0xFF633B48),
        .onTertiaryContainer = QColor(0xFFFFD8E4),
        .bankerText = QColor(0xFFFFB4AB),
        .playerText = QColor(0xFFA5D6FF),
        .tieText = QColor(0xFFA5D6A7),
        .hitText = QColor(0xFFA5D6A7),
        .missText = QColor(0xFFFFB4AB),
        .staleText = QColor(0xFFFFD54F),
        .palette = {},
    });
    return theme;
}

ThemeProvider::ThemeProvider(QObject* parent) : QObject(parent) {}

// The flag flips before the signal goes out, so a slot that calls themeData already gets the new
// theme.
void ThemeProvider::toggleTheme() {
    _isDarkMode = !_isDarkMode;
    emit changed();
}

void ThemeProvider::applyTo(QWidget& window) const {
    const AppTheme& theme = themeData();
    // Application-wide, so that every screen, popup and tooltip changes in the same step.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::setPalette(theme.palette);
    // Also runs without a QApplication, when the step above is skipped, and replaces a palette set
    // on this window earlier.
    window.setPalette(theme.palette);
}

} // namespace tivra
