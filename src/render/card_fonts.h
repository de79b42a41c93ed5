#pragma once

#include <QFont>

// Makes the card family "SourceHanSansCN" resolve: bundled font files when the build
// ships them (assets/fonts/), else the installed Noto Sans CJK SC; with neither the
// default font stands in. Needs a QGuiApplication; safe to call any number of times.
void ensureCardFonts();

// The card font at a pixel size and CSS weight (100..900). Cached; GUI thread only.
const QFont& cardFont(double pixelSize, int weight);

// Where a shipped resource ("assets/svgs/x.svg") lives: in shippedAssetsFolder(), else
// (tests) under $HV_SOURCE_DIR. Empty when it is nowhere.
QString assetFilePath(const QString& relative);
