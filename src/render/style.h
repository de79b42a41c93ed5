/*
 * Holds every visual constant of the card views, grouped by the kind of block that uses it. Two
 * small value types carry most entries: Insets for per-side padding and TextStyle for font size,
 * weight, line-height factor and colour. TextStyle's constexpr with* copies let each block style
 * derive from baseTextStyle at compile time, so changing a base value moves every style built from
 * it. A few constexpr helpers pick or derive colours: bandFor maps a numeric background code to a
 * title band, and withOpacityPercent turns a percentage into an alpha byte. Every entry is inline
 * constexpr, so all translation units share one definition with no runtime initialisation.
 */
#pragma once

// Every size, colour, weight, line height, line limit and fixed text of the card views.
// Sizes are logical pixels; colours are ARGB. Views never repeat these literals.

#include <QtGui/qrgb.h>

namespace style {

// Padding or margin on the four sides of a box. horizontal() and vertical() give the totals that
// layouts subtract from an available width or add to a content height; textPadding{12, 0, 12, 12},
// for example, gives 24 and 12.
struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    constexpr double horizontal() const { return left + right; }
    constexpr double vertical() const { return top + bottom; }
};

// The defaults equal baseTextStyle's values, so a default-constructed TextStyle draws like base
// text.
struct TextStyle {
    double size = 14;
    int weight = 400;
    double height = 1.25; // line box = size x height
    QRgb color = 0xFF1F2329;

    // Each with* returns a modified copy and leaves the original untouched. That is what allows
    // chains such as baseTextStyle.withSize(15).withWeight(700) inside the constant initialisers
    // below.
    constexpr TextStyle withSize(double s) const {
        TextStyle t = *this;
        t.size = s;
        return t;
    }
    constexpr TextStyle withWeight(int w) const {
        TextStyle t = *this;
        t.weight = w;
        return t;
    }
    constexpr TextStyle withHeight(double h) const {
        TextStyle t = *this;
        t.height = h;
        return t;
    }
    constexpr TextStyle withColor(QRgb c) const {
        TextStyle t = *this;
        t.color = c;
        return t;
    }
    // Height of one line box in logical pixels: 14 x 1.25 = 17.5 for base text, and 14 x 1.5 = 21
    // for textBody.
    constexpr double lineHeight() const { return size * height; }
};

// ---- shared -------------------------------------------------------------------------

inline constexpr const char* fontFamily = "SourceHanSansCN";
// What the family resolves to when the bundled files are not there.
inline constexpr const char* fontFallbackFamily = "Noto Sans CJK SC";

// Colours that look alike, such as primaryText and bodyText, have separate names, so one can
// change without the other.
inline constexpr QRgb primaryText = 0xFF1F2329;
inline constexpr QRgb bodyText = 0xFF1F2125;
inline constexpr QRgb accent = 0xFF5562F2;
inline constexpr QRgb red = 0xFFF24848;
inline constexpr QRgb grey = 0xFF8F959E;
inline constexpr QRgb grey20 = 0x338F959E; // borders, divider lines, bar tracks
inline constexpr QRgb hintRowText = 0xFF646A73;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb blueColor = 0xFF198CFE;

// Root of most styles below. Derived styles copy whatever they do not override, so its weight and
// line-height factor reach titles, hints and vote text.
inline constexpr TextStyle baseTextStyle{14, 400, 1.25, primaryText};
inline constexpr TextStyle accentTextStyle = baseTextStyle.withColor(accent);

// imageDecodeBaseWidth below uses the same number.
inline constexpr double defaultWidth = 304;

// Alpha of "N % opacity": round(255 * N / 100).
constexpr QRgb withOpacityPercent(QRgb c, int percent) {
    // Adding 50 before the integer division rounds to nearest with ties up: 10 % gives (2550 + 50)
    // / 100 = 26, and 50 % gives 128. The RGB bits of c are kept and its own alpha is replaced.
    // For percent in 0..100 the alpha stays within 0..255.
    const unsigned a = static_cast<unsigned>((255 * percent + 50) / 100);
    return (c & 0x00FFFFFFu) | (a << 24);
}

// ---- progress indicator (pictures, button press) -------------------------------------

inline constexpr double spinnerSize = 36;       // the indicator's own size when room allows
// VoteTextWidget passes this stroke to its LoadingImage for the spinner shown while a picture
// loads.
inline constexpr double imageSpinnerStroke = 4; // pictures while loading
inline constexpr QRgb spinnerColor = accent;
inline constexpr double spinnerTurnMs = 1333; // one sweep of the arc

// ---- titles ---------------------------------------------------------------------------

struct Band {
    // The text colour plus the colours for the left and right ends of the title background.
    QRgb text;
    QRgb left;
    QRgb right;
};
inline constexpr Band band1{0xFFFFFFFF, 0xFF4E83FD, 0xFF3371FF};
inline constexpr Band band2{0xFF1F2329, 0xFFF5F5F8, 0xFFE9EAEC};
inline constexpr Band band3{0xFFFFFFFF, 0xFF6179F2, 0xFF5562F2};
// Unlike the three numbered bands, both background colours here carry a low alpha over blueColor's
// RGB. This band is therefore a translucent tint of that blue, behind blue text.
inline constexpr Band bandDefault{blueColor, 0x26198CFE, 0x07198CFE};
// Maps the data's background code to a band: 1, 2 and 3 pick the matching band. Every other value,
// including 0 and negatives, falls back to bandDefault.
constexpr Band bandFor(long long bg) {
    switch (bg) {
    case 1:
        return band1;
    case 2:
        return band2;
    case 3:
        return band3;
    default:
        return bandDefault;
    }
}

inline constexpr Insets titlePadding{12, 8, 12, 8};
inline constexpr double titleMinHeight = 40;
inline constexpr double titleTopRadius = 6;
inline constexpr TextStyle titleText =
    baseTextStyle.withSize(15).withWeight(700).withColor(primaryText);

inline constexpr Insets iconTitlePadding{12, 8, 12, 8};
inline constexpr double iconTitleIconSize = 20;
inline constexpr double iconTitleIconGap = 6;
inline constexpr TextStyle iconTitleText = baseTextStyle.withSize(15).withWeight(400);
// As with textMaxLines and textMaxLinesCut below, one entry is an effectively unlimited line count
// and the other a one-line limit.
inline constexpr int iconTitleMaxLines = 99;
inline constexpr int iconTitleMaxLinesCut = 1;
inline constexpr double iconBgTitleStrip = 12;
inline constexpr TextStyle badgeText = baseTextStyle.withSize(10).withWeight(500);
inline constexpr Insets badgePadding{4, 2, 4, 2};
inline constexpr Insets badgeMargin{0, 1, 4, 0};
// The running and ended states each pair a text colour with a fill that reuses the same RGB at low
// alpha.
inline constexpr const char* badgeRunningText = "进行中";
inline constexpr QRgb badgeRunningColor = 0xFF6179F2;
inline constexpr QRgb badgeRunningFill = 0x156179F2;
inline constexpr const char* badgeEndedText = "已结束";
inline constexpr QRgb badgeEndedColor = 0xFF8F959E;
inline constexpr QRgb badgeEndedFill = 0x158F959E;

inline constexpr Insets voteTitlePadding{12, 8, 12, 8};
inline constexpr double voteTitleTopRadius = 6;
inline constexpr TextStyle voteTitleText = baseTextStyle.withSize(15);
inline constexpr double voteTitleSeparatorWidth = 0.5;
inline constexpr double voteTitleSeparatorHeight = 12;
inline constexpr double voteTitleSeparatorMargin = 8;
inline constexpr TextStyle voteTitleModeText = baseTextStyle.withSize(13);
inline constexpr const char* voteModeMultiple = "多选";
inline constexpr const char* voteModeSingle = "单选";
inline constexpr double voteTitleStrip = 8;

// ---- text blocks ----------------------------------------------------------------------

inline constexpr Insets textPadding{12, 0, 12, 12};
// TextWidget replaces this colour per block, switching to grey when the data's type is nonzero.
inline constexpr TextStyle textBody =
    baseTextStyle.withSize(14).withHeight(1.5).withColor(bodyText);
// TextWidget chooses between these two by the data's line field: nonzero gives one line, zero
// gives 99.
inline constexpr int textMaxLines = 99;
inline constexpr int textMaxLinesCut = 1;

inline constexpr Insets hintTextPadding{12, 8, 12, 14};
inline constexpr double hintTextGap = 16;
inline constexpr TextStyle hintText = baseTextStyle.withSize(13).withColor(hintRowText);

// Padding of each MultiTextWidget column. Entries are clipped to the column minus the horizontal
// part, so a column 152 wide leaves 128 for text.
inline constexpr Insets multiTextColumnPadding{12, 2, 12, 14};
inline constexpr double multiTextEntryGap = 2;
inline constexpr int multiTextBoldWeight = 700;

// Row spacing of TitleTextWidget. The first row adds titleTextFirstTop above and the last adds
// titleTextLastBottom below; rows in between use the Other values. A single row therefore gets 6
// above and 14 below.
inline constexpr double titleTextSide = 12;
inline constexpr double titleTextFirstTop = 6;
inline constexpr double titleTextOtherTop = 0;
inline constexpr double titleTextLastBottom = 14;
inline constexpr double titleTextOtherBottom = 8;

inline constexpr Insets contentTextPaddingSmall{12, 8, 12, 4}; // "type" != 0
inline constexpr Insets contentTextPaddingLarge{12, 4, 12, 4}; // "type" == 0
inline constexpr TextStyle contentTextSmall = baseTextStyle.withSize(14).withWeight(700);
inline constexpr TextStyle contentTextLarge = baseTextStyle.withSize(16).withWeight(700);

inline constexpr Insets voteTextPadding{12, 0, 12, 14};
inline constexpr Insets voteTextHeaderPadding{0, 8, 0, 8};
// Fixed width of the prefix box in VoteTextWidget. The prefix is right-aligned in it when it fits,
// and otherwise left-aligned and clipped.
inline constexpr double voteTextPreWidth = 18;
inline constexpr double voteTextImageSize = 48;
inline constexpr double voteTextImageRadius = 3;
inline constexpr double voteTextImageGapAfterPre = 5;
inline constexpr double voteTextTextGapAfterImage = 12;
// VoteTextWidget always replaces the colour with its selected or unselected colour; only size 11
// and the base weight carry through.
inline constexpr TextStyle voteTextCount = accentTextStyle.withSize(11);
// The two trailing spaces separate the vote count from the percentage that VoteTextWidget appends
// after this unit, for example "25.0%" for a ratio of 0.25.
inline constexpr const char* voteCountUnit = "票  ";
inline constexpr double voteTextBarGap = 3;
inline constexpr double voteTextBarHeight = 4;
inline constexpr double voteTextBarRadius = 4;

// ---- choice controls ------------------------------------------------------------------

inline constexpr double radioRowSideOuter = 12; // horizontal layout, outer edges
inline constexpr double radioRowSideInner = 6;  // horizontal layout, between items
inline constexpr double radioRowVertical = 8;

inline constexpr Insets radioItemPadding{12, 8, 12, 8};
inline constexpr double radioMarkGap = 6;
inline constexpr double radioLabelBottom = 1;
inline constexpr double radioPreGap = 8;
inline constexpr double radioImageSize = 48;
inline constexpr double radioImageRadius = 3;
inline constexpr double radioImageTextGap = 12;

inline constexpr double markBox = 20;
inline constexpr double markInset = 2;
inline constexpr double markSingleSelectedRing = 4;
inline constexpr double markUnselectedRing = 1;
inline constexpr double markGroupRadius = 2;
inline constexpr double markCheckSize = 9;

inline constexpr int pkFillOpacity = 10;
inline constexpr double pkBorder = 1;
inline constexpr double pkRadius = 3;
inline constexpr double pkCheckOffset = 8;
inline constexpr double pkCheckFallbackSize = 18;
inline constexpr double pkStatsHeight = 30;
inline constexpr QRgb pkStatsText = 0xFFFFFFFF;
// pkVotesUnit opens a parenthesis that pkShareEnd closes after the percentage.
inline constexpr const char* pkVotesUnit = "票 (";
inline constexpr const char* pkShareEnd = "%)";
inline constexpr double pkTextSide = 8;
inline constexpr int pkTextMaxLines = 4;
inline constexpr Insets pkImageMargin{12, 12, 12, 7};
inline constexpr double pkImageBorder = 2;
inline constexpr double pkImageBottomGap = 10;
// These paths start with the assets folder's own name rather than being absolute.
inline constexpr const char* checkBlueAsset = "assets/svgs/check_in_blue.svg";
inline constexpr const char* checkRedAsset = "assets/svgs/check_in_red.svg";

inline constexpr Insets dropdownPadding{12, 0, 12, 14};
inline constexpr Insets inputPadding{12, 4, 12, 8};
// fieldRadius is half of fieldHeight, so dropdown and input fields have fully rounded ends.
inline constexpr double fieldHeight = 40;
inline constexpr double fieldBorder = 1;
inline constexpr double fieldRadius = 20;
inline constexpr Insets fieldContentPadding{16, 10, 16, 10};
inline constexpr const char* dropdownDefaultHint = "请选择";
inline constexpr const char* inputDefaultHint = "请输入...";
inline constexpr TextStyle dropdownOption = baseTextStyle.withColor(bodyText);
inline constexpr double dropdownArrowSize = 24;
inline constexpr QRgb dropdownArrowColor = 0xFF616161;

// ---- buttons --------------------------------------------------------------------------

inline constexpr double buttonHeight = 40;
inline constexpr double buttonBorder = 1;
inline constexpr double buttonRadius = 5;
inline constexpr double buttonSide = 12;
inline constexpr double buttonBottom = 14;
inline constexpr double buttonSpinnerSlot = 14;
inline constexpr double buttonSpinnerStroke = 1;
inline constexpr double buttonSpinnerGap = 4;
inline constexpr double buttonTextTrailing = 20;
// Both overlays reuse primaryText's RGB at low alpha; the pressed overlay has the higher alpha of
// the two.
inline constexpr QRgb buttonPressedOverlay = 0x141F2329; // touch feedback
inline constexpr QRgb buttonHoverOverlay = 0x0A1F2329;

inline constexpr double textButtonHeight = 48;
inline constexpr double textButtonLine = 0.5;

// ---- images and dividers --------------------------------------------------------------

inline constexpr double imageHeightType0 = 84;
inline constexpr double imageHeightType1 = 154;
inline constexpr double imageHeightType2 = 171;
inline constexpr Insets imagePadding{12, 0, 12, 14};
inline constexpr double imageRadius = 3;
inline constexpr double imageDecodeBaseWidth = 304;
inline constexpr double imageDecodeMinRatio = 1.5;

inline constexpr double dividerSide = 12;
inline constexpr double dividerHeight = 8.5;
inline constexpr double dividerLine = 0.5;
inline constexpr double gapDividerDefaultHeight = 8.5;

// ---- diagnostic prefixes --------------------------------------------------------------

inline constexpr const char* unknownButtonLog = "未知按钮类型:";
inline constexpr const char* unknownButtonJson = "     json:";
inline constexpr const char* unknownImageLog = "未知图片类型:";
inline constexpr const char* unknownImageJson = "    json:";
inline constexpr const char* buttonErrorLog = "Button:";
inline constexpr const char* buttonErrorMiddle = " click error:";

} // namespace style
