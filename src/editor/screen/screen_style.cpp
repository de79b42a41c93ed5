/*
 * Builds the screen's fonts, colours and ready-styled widgets from the constants in
 * screen_style.h. css turns a QRgb into a style-sheet colour, and each builder puts that colour
 * into the widget's own style sheet. Divider paints the hairline that buildDivider returns. Every
 * builder creates a new widget under the given parent, or with no parent when none is passed.
 */
#include "editor/screen/screen_style.h"

#include <QLabel>

#include <QPainter>
#include <QPushButton>

namespace screen {

namespace {

// Alpha goes from 0–255 to 0–1 with three decimals, so dividerLine 0x809E9E9E becomes
// "rgba(158,158,158,0.502)", since 128 / 255 is about 0.50196.
QString css(QRgb c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(QString::number(qAlpha(c) / 255.0, 'f', 3));
}

// A line thinner than a device pixel, painted with antialiasing between two gaps.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        // With dividerSpace at 20 the widget is 41 pixels high: 20 pixels of gap, a 1-pixel row
        // holding the line, then 20 more pixels of gap.
        setFixedHeight(2 * dividerSpace + 1);
        // Clicks pass through to whatever lies under the gaps.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With antialiasing, a rectangle half a pixel high is blended at about half coverage
        // instead of filling a whole device pixel.
        p.fillRect(QRectF(0, dividerSpace, width(), 0.5), QColor::fromRgba(dividerLine));
    }
};

} // namespace

// The role sets the pixel size and the weight. A positive size replaces only the pixel size and
// keeps the weight, after truncation to an integer, so font(titleMedium, 13.7) is 13 px Medium.
QFont font(Role role, double size) {
    QFont f(QString::fromLatin1(fontFamily));
    switch (role) {
    case Role::titleMedium:
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        break;
    case Role::titleSmall:
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        break;
    case Role::bodyLarge:
        f.setPixelSize(17);
        break;
    case Role::bodySmall:
        f.setPixelSize(14);
        break;
    }
    if (size > 0)
        f.setPixelSize(int(size));
    return f;
}

QFont monospace(int pointSize) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // The style hint and fixed pitch let Qt fall back to another fixed-pitch family when this one
    // is not installed. The size is in points, unlike the pixel sizes of font().
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSize(pointSize);
    return f;
}

// Only bodySmall has a colour of its own; every other role shares buttonText.
QColor color(Role role) {
    switch (role) {
    case Role::bodySmall:
        return QColor::fromRgba(0xFF5C6273);
    default:
        return QColor::fromRgba(buttonText);
    }
}

QPushButton* buildMaterialButton(const QString& label, bool primary, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setFixedHeight(buttonHeight);
    b->setFont(font(Role::titleMedium, 14));
    b->setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click does not move the keyboard focus to it.
    b->setFocusPolicy(Qt::TabFocus);
    const QRgb bg = primary ? screen::primary : 0xFFFFFFFF;
    const QRgb fg = primary ? 0xFFFFFFFF : buttonText;
    // Pressing gives a slight tint only: the screen shows no ripple or flash.
    const QRgb pressed = primary ? 0xFF1580EA : 0xFFF2F4F7;
    // Each multi-argument arg fills the lowest placeholders still free. The first call fills
    // %1–%3, arg(buttonRadius) fills %4, and the last call fills %5–%7. Hover and pressed share
    // %5, which gives the same tint.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:0.5px solid %3;"
                                    "border-radius:%4px;padding:0 16px;}"
                                    "QPushButton:hover{background:%5;}"
                                    "QPushButton:pressed{background:%5;}"
                                    // A button that does nothing now must look so.
                                    "QPushButton:disabled{background:%6;color:%7;}")
                         .arg(css(bg), css(fg), css(0x331A2033))
                         .arg(buttonRadius)
                         .arg(css(pressed), css(0xFFF2F4F7), css(0xFFA9AEB8)));
    return b;
}

QPushButton* buildTextButton(const QString& label, QRgb color, int pixelSize, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    QFont f(QString::fromLatin1(fontFamily));
    f.setPixelSize(pixelSize);
    b->setFont(f);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    // Flat, so the style draws no button frame under the transparent sheet.
    b->setFlat(true);
    // This sheet contains ":focus", so ScreenKeys' hidesItsFocus treats these buttons as marking
    // focus themselves and paints no ring over them.
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;"
                                    "padding:0;}"
                                    "QPushButton:focus{text-decoration:underline;}")
                         .arg(css(color)));
    return b;
}

QWidget* buildDivider(QWidget* parent, int width) {
    auto* d = new Divider(parent);
    // A width of zero or less leaves the width to the layout.
    if (width > 0)
        d->setFixedWidth(width);
    return d;
}

QLabel* buildLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // The palette colour is set as well as the sheet colour below.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    // The application's style sheet gives every label the body colour, over any palette:
    // the label's own colour has to be in its own style sheet.
    l->setStyleSheet(QStringLiteral("background:transparent;color:%1;").arg(css(color)));
    return l;
}

} // namespace screen
