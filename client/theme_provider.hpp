#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

class QWidget;

namespace tivra {

struct TextStyle {
    int pixelSize;
    bool bold;
    QColor color;

    QFont font(const QFont& base) const;
};

// One of the client's two themes. The colours the theme table names, plus the few Material
// defaults the dashboard needs (divider, disabled grey, secondary text, surfaces).
struct AppTheme {
    bool isDark;
    QColor primary;
    QColor background;  // page
    QColor card;
    QColor shadow;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle bodyMedium;
    QColor icon;
    QColor divider;
    QColor disabled;
    QColor secondaryText;
    QColor surface;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    // Text in a side's or a record's colour: the fills' families, dark on the light theme and pale on
    // the dark one, so that a name stands out from the card and from its own side's tint.
    QColor bankerText;
    QColor playerText;
    QColor tieText;
    QColor hitText;
    QColor missText;
    QColor staleText;
    QPalette palette; // for the application and its widgets
};

// The theme holder. A new holder is light; the app sets the theme the settings keep.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    explicit ThemeProvider(QObject* parent = nullptr);

    static const AppTheme& lightTheme();
    static const AppTheme& darkTheme();

    bool isDarkMode() const { return _isDarkMode; }
    const AppTheme& themeData() const { return _isDarkMode ? darkTheme() : lightTheme(); }
    // Flips the theme and notifies once.
    void toggleTheme();

    // Applies the current theme to the whole application at once.
    void applyTo(QWidget& window) const;

signals:
    void changed();

private:
    bool _isDarkMode = false;
};

} // namespace tivra
