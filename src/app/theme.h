#pragma once
// The editor's own look (not the card's): the application theme installed on the whole
// program and the screen theme the editor screen reads for its text roles.

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPalette>
#include <QString>

// A primary colour with its shades (50, 100, ..., 900).
struct ColorSwatch {
    QColor main;
    QMap<int, QColor> shades;
    QColor operator[](int shade) const { return shades.value(shade, main); }
};

// The application's primary swatch.
const ColorSwatch& primaryColor();

// A text role: size (0 = the toolkit's default), weight (0 = default), line height factor
// (0 = default) and colour.
struct TextRole {
    double size = 0;
    int weight = 0;
    double height = 0;
    QColor color;
    QFont font() const;
};

struct ThemeData {
    QString fontFamily;
    ColorSwatch primarySwatch;
    QColor scaffoldBackground;
    QColor background;
    QColor iconColor;
    double iconSize = 24;
    QColor dividerColor;
    double dividerThickness = 0.5;
    QColor disabledColor;
    bool compactDensity = false;
    double buttonRadius = 6;
    QColor appBarText;
    QMap<QString, TextRole> textTheme; // "displaySmall", "headlineMedium", "bodyLarge", ...

    TextRole text(const QString& role) const;
    // A light palette built from the values above, whatever the desktop's appearance.
    QPalette palette() const;
    // The one application style sheet built from the values above. Pressed controls show
    // no ripple or flash: the pressed state keeps the normal look.
    QString styleSheet() const;
};

// The application theme, built when a DefaultTheme is created.
class DefaultTheme {
public:
    DefaultTheme();
    ThemeData themeData;
};

// The screen theme, built on first read.
const ThemeData& appThemeData();

// Installs a DefaultTheme's palette, style sheet and font on the application.
void installApplicationTheme();

// "#AARRGGBB"-free CSS colour text (rgba()) for style sheets.
QString cssColor(const QColor& color);
