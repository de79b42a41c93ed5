#pragma once
// Drawing cards without a display, shared by the commands that write pictures ("render",
// "diff"): the options --width, --scale and --png, the Qt application they draw in, the wait
// for network pictures and the checks and writing of the PNG.

#include <QGuiApplication>
#include <QImage>
#include <QSizeF>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "card/ast_node.h"
#include "card/json.h"
#include "card/widget_config.h"
#include "commands.h"

class CardView;

struct PictureOptions {
    std::optional<double> width;    // --width
    double scale = 1.0;             // --scale, the device pixel ratio of the PNG
    std::optional<std::string> png; // --png OUT

    // The chat client's width unless --width chose another.
    double cardWidth() const { return width ? *width : 304.0; }
    // A configuration with the chosen width and the card's own form state (pictureConfig);
    // a new one for each card.
    std::shared_ptr<TempWidgetConfig> config() const;
};

// The lines the usage texts show for the picture options.
inline constexpr const char* kPictureOptionsUsage =
    "  --width W    card width in logical pixels (default 304, the chat client's)\n"
    "  --scale S    device pixel ratio of the PNG (default 1, at most 16)\n"
    "  --png OUT    write the picture as a PNG file\n";

// Takes the picture option at args[i] and its value (advancing i). False when args[i] is no
// picture option; error is set when its value is missing or bad.
bool takePictureOption(const CommandArgs& args, std::size_t& i, PictureOptions& options,
                       std::string* error);

// The Qt application pictures are drawn in: offscreen unless the caller chose a platform or
// there is a display, and without Qt's complaints that say nothing about the card.
std::unique_ptr<QGuiApplication> startHeadless();

// Waits a short while for the network pictures the drawings asked for.
void waitForPictures();

// False after printing why, when a picture of this logical size at this scale is too large.
bool drawableSize(const QSizeF& logical, double scale);

// The tallest picture of this logical width that can be drawn at this scale, in logical
// pixels.
double drawableHeight(double logicalWidth, double scale);

// Writes the image as a PNG; false after printing why it could not.
bool writePng(const QImage& image, const std::string& path);

// The geometry of a drawn card, as "hv-card render --layout" prints it:
// {"width": W, "height": H, "blocks": [{"type", "y", "height"}, ...]}, one block per direct
// child of the root, numbers rounded to 3 decimals.
Json cardLayout(const AstNode& node, CardView& root);
