#pragma once
// The editor screen's own sizes, colours and text roles (the card's look lives in the
// rendering layer). The values mirror the application's screen theme; the editor layer
// cannot reach the application layer, so the few it needs are kept here.

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGui/qrgb.h>

class QPushButton;
class QWidget;

class QLabel;

namespace screen {

inline constexpr const char* fontFamily = "SourceHanSansCN";

inline constexpr QRgb primary = 0xFF198CFE;
inline constexpr QRgb blueAccent = 0xFF448AFF;
inline constexpr QRgb cyanAccent = 0xFF00B8D4; // the accent's darker shade: readable on white
inline constexpr QRgb redAccent = 0xFFFF5252;
inline constexpr QRgb grey = 0xFF9E9E9E;
inline constexpr QRgb blue = 0xFF2196F3;
inline constexpr QRgb buttonText = 0xFF1A2033;
inline constexpr QRgb tabUnselected = 0xCC5C6273; // 0xFF5C6273 at 80 %
inline constexpr QRgb scaffold = 0xFFF5F6FA;
inline constexpr QRgb componentText = 0xDE000000; // black at 87 %
inline constexpr QRgb errorText = 0xFFD93025;
inline constexpr QRgb dividerLine = 0x809E9E9E; // grey at 50 %

inline constexpr int leftPaneWidth = 330;
inline constexpr int centrePaneWidth = 560;
inline constexpr int panePadding = 20;
inline constexpr int tabBarHeight = 48;
inline constexpr int tabHeight = 32;
inline constexpr int buttonHeight = 38;
inline constexpr int buttonRadius = 6;
inline constexpr int dividerSpace = 20;
#ifdef Q_OS_MACOS
inline constexpr int paletteWidth = 280;
#else
inline constexpr int paletteWidth = 200;
#endif
// Thumbnails draw the card at the chat client's card width, scaled down to the entry, on
// every platform: a card laid out narrower wraps and cuts its texts as it never would.
inline constexpr double thumbnailCardWidth = 304;

// The text roles of the screen: the toolkit defaults for the title roles, the theme's
// values for the body roles.
enum class Role { titleMedium, titleSmall, bodyLarge, bodySmall };
QFont font(Role role, double size = 0);
QColor color(Role role);
// The fixed-pitch font of the screen's code and JSON texts.
QFont monospace(int pointSize = 10);

// The flat 38-pixel button of the screen and its dialogs (plain: white, primary: blue).
QPushButton* buildMaterialButton(const QString& label, bool primary, QWidget* parent = nullptr);

// A text that acts as a button (pointing cursor, reachable with Tab, Space presses it).
QPushButton* buildTextButton(const QString& label, QRgb color, int pixelSize,
                             QWidget* parent = nullptr);

// A 0.5-pixel grey line with 20 pixels of space above and below.
QWidget* buildDivider(QWidget* parent = nullptr, int width = -1);

// A text of the screen in a role's font and a colour, on a transparent background.
QLabel* buildLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr);

} // namespace screen
