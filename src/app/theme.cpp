/*
 * Defines the editor's own colours and fonts as two ThemeData values and turns one of them into Qt
 * settings. DefaultTheme fills the application theme, and installApplicationTheme turns it into a
 * style, palette, font and style sheet for the whole QApplication. appThemeData builds a second,
 * separate ThemeData once, on first read, with its own swatch, colours and text roles. Both use
 * ThemeData::text, which falls back to a default role, and primaryColor builds its swatch once and
 * reuses it on every later call.
 */
#include "app/theme.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

// QColor::fromRgba reads the value as AARRGGBB, so the top byte is the alpha.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

const QString kFamily = QStringLiteral("SourceHanSansCN");

} // namespace

// The lambda runs only on the first call, and later calls return the same swatch. Shades 50–400
// share one colour, 500 equals main, and 600–900 share a third colour.
const ColorSwatch& primaryColor() {
    static const ColorSwatch swatch = [] {
        ColorSwatch s;
        s.main = argb(0xFF198CFE);
        for (int shade : {50, 100, 200, 300, 400}) {
            s.shades[shade] = argb(0xFF98A8FF);
        }
        s.shades[500] = argb(0xFF198CFE);
        for (int shade : {600, 700, 800, 900}) {
            s.shades[shade] = argb(0xFF1B4EBF);
        }
        return s;
    }();
    return swatch;
}

// A zero size or weight leaves the font's default in place. For example, size 16 gives
// setPixelSize(16), and a fractional size such as 16.6 is rounded to 17.
QFont TextRole::font() const {
    QFont f(kFamily);
    if (size > 0) {
        f.setPixelSize(qRound(size));
    }
    if (weight > 0) {
        f.setWeight(QFont::Weight(weight));
    }
    return f;
}

// A role missing from textTheme yields size 0, weight 0 and black. For example, "headlineMedium"
// read from appThemeData is absent there, so it comes back black at the default font size.
TextRole ThemeData::text(const QString& role) const {
    return textTheme.value(role, TextRole{0, 0, 0, QColor(Qt::black)});
}

QPalette ThemeData::palette() const {
    QPalette p;
    const QColor ink = text(QStringLiteral("bodyMedium")).color;
    // Active and Inactive get identical colours, so the editor looks the same whether or not its
    // window has focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::AlternateBase, scaffoldBackground);
        p.setColor(group, QPalette::Button, background);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::ButtonText, primarySwatch.main);
        p.setColor(group, QPalette::Highlight, primarySwatch.main);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, primarySwatch.main);
        p.setColor(group, QPalette::ToolTipBase, QColor(0xFF1F2329));
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, disabledColor);
    }
    // Only these text roles and the three background roles below are set for Disabled; every other
    // disabled role keeps QPalette's default.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledColor);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::Disabled, QPalette::Base, background);
    p.setColor(QPalette::Disabled, QPalette::Button, background);
    return p;
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// Multi-argument arg() fills the lowest placeholders first and replaces every occurrence. So %1–%3
// come from the first call, buttonRadius (6, written as "6") fills %4, and the last call fills
// %5–%7. The %3 colour appears in three rules. frameShape 4 and 5 are QFrame::HLine and
// QFrame::VLine. The divider colour's alpha byte 0x1A is 26/255, so cssColor writes it as 0.102.
QString ThemeData::styleSheet() const {
    const TextRole body = text(QStringLiteral("bodyMedium"));
    // The pressed state repeats the normal look: no ripple, no flash.
    return QStringLiteral("QWidget { font-family: \"%1\"; }"
                          "QMainWindow, QDialog { background: %2; }"
                          "QToolTip { color: white; background: rgba(31,35,41,0.92); border: none;"
                          " border-radius: 4px; padding: 4px 8px; }"
                          "QPushButton { color: %3; background: transparent; border: none;"
                          " border-radius: %4px; padding: 4px 12px; }"
                          "QPushButton:pressed { color: %3; background: transparent; }"
                          "QPushButton:disabled { color: %5; }"
                          "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %6; }"
                          "QLabel { color: %7; }"
                          "QLineEdit { selection-background-color: %3; }")
        .arg(fontFamily, cssColor(scaffoldBackground), cssColor(primarySwatch.main))
        .arg(buttonRadius)
        .arg(cssColor(disabledColor), cssColor(dividerColor), cssColor(body.color));
}

// These values are independent of appThemeData: the font family is the same, but the backgrounds,
// icon size, disabled colour and text roles differ.
DefaultTheme::DefaultTheme() {
    ThemeData& t = themeData;
    t.fontFamily = kFamily;
    t.primarySwatch = primaryColor();
    t.scaffoldBackground = argb(0xFFF2F4F7);
    t.background = Qt::white;
    t.iconColor = argb(0xFF363940);
    t.iconSize = 20;
    t.dividerColor = argb(0x1A8D93A6);
    t.dividerThickness = 0.5;
    t.disabledColor = argb(0xFF8D93A6);
    t.buttonRadius = 6;
    t.appBarText = argb(0xFF4F545C);
    t.textTheme = {
        {QStringLiteral("displaySmall"), {0, 0, 0, argb(0xFF1F2329)}},
        {QStringLiteral("headlineMedium"), {22, 500, 0, argb(0xFF17181A)}},
        {QStringLiteral("headlineSmall"), {17, 600, 0, argb(0xFF1F2125)}},
        {QStringLiteral("bodyLarge"), {16, 400, 1.35, argb(0xFF646A73)}},
        {QStringLiteral("bodyMedium"), {16, 400, 1.35, argb(0xFF1F2125)}},
    };
}

// Built once, on first call. Unlike DefaultTheme, its swatch maps each shade individually and
// compactDensity is set.
const ThemeData& appThemeData() {
    static const ThemeData data = [] {
        ThemeData t;
        t.fontFamily = kFamily;
        t.primarySwatch.main = argb(0xFF198CFE);
        t.primarySwatch.shades = {{50, argb(0xFFFFEBEE)},  {100, argb(0xFFFFCDD2)},
                                  {200, argb(0xFFEF9A9A)}, {300, argb(0xFFE57373)},
                                  {400, argb(0xFFEF5350)}, {500, argb(0xFF198CFE)},
                                  {600, argb(0xFFE53935)}, {700, argb(0xFFD32F2F)},
                                  {800, argb(0xFF1452CC)}, {900, QColor(0xB7, 0x1C, 0x1C)}};
        // Desktop systems lay controls out compactly.
        t.compactDensity = true;
        t.background = Qt::white;
        t.scaffoldBackground = argb(0xFFF5F6FA);
        t.iconSize = 24;
        t.iconColor = argb(0xFF5C6273);
        t.dividerColor = argb(0x1A8F959E);
        t.dividerThickness = 0.5;
        t.disabledColor = argb(0xFF5C6273);
        t.textTheme = {
            {QStringLiteral("displayLarge"), {22, 0, 0, argb(0xFF1A2033)}},
            {QStringLiteral("displayMedium"), {0, 0, 0, argb(0xFF8F959E)}},
            {QStringLiteral("bodyLarge"), {17, 0, 0, argb(0xFF1A2033)}},
            {QStringLiteral("bodyMedium"), {16, 0, 0, argb(0xFF1A2033)}},
            {QStringLiteral("bodySmall"), {14, 0, 0, argb(0xFF5C6273)}},
        };
        return t;
    }();
    return data;
}

// The theme is a local object, so every value it sets is copied into the application. The style
// sheet is applied last, and its font-family rule applies on top of the 14-pixel application font.
void installApplicationTheme() {
    const DefaultTheme theme;
    // Fusion draws from the palette alone, so a dark desktop cannot leak into the editor.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(theme.themeData.palette());
    QFont font(theme.themeData.fontFamily);
    font.setPixelSize(14);
    QApplication::setFont(font);
    qApp->setStyleSheet(theme.themeData.styleSheet());
}
