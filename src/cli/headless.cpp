/*
 * Draws cards without a display for the picture commands, from reading the --width, --scale and
 * --png values to writing the PNG and the block geometry. startHeadless must run before any
 * drawing, because the Qt platform is chosen from the environment when the application is built.
 * For a PNG, a caller checks drawableSize, draws once so the image loader starts fetching network
 * pictures, blocks in waitForPictures, and then draws again to get the final image. cardLayout
 * reads the positions from the same root view the drawing laid out.
 */
#include "headless.h"

#include "base/platform.h"

#include <QEventLoop>
#include <QImageWriter>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "card/widget_nodes.h"
#include "cli_io.h"
#include "render/card_picture.h"
#include "render/card_view.h"
#include "render/image_loader.h"

namespace {

// How long a PNG waits for the card's network pictures.
constexpr int kPictureWaitMs = 5000;
// Larger images would need gigabytes; such a card is refused instead.
constexpr qint64 kMaxPixels = 200ll * 1000 * 1000;
constexpr int kMaxSide = 32767;
constexpr double kMaxScale = 16;

// The whole text must be a finite number above zero, so "1.5" gives 1.5 while "", "12px", "0",
// "-2", "inf" and "nan" all give nothing.
std::optional<double> parsePositive(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

// Qt's complaint about a missing XDG_RUNTIME_DIR says nothing about the card; a bot
// author's pipeline should not see it. Everything else goes through.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only messages starting with this prefix are dropped.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    // Every other message gets Qt's usual format, and endl flushes it at once.
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

// For example, 12.34567 becomes 12345.67, rounds to 12346 and comes back as 12.346.
double rounded3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

} // namespace

std::shared_ptr<TempWidgetConfig> PictureOptions::config() const {
    return pictureConfig(cardWidth());
}

// Returns true whenever the option is recognised, even on error, so the caller stops searching.
// The --png path is taken as given. --width has no upper bound, while --scale accepts 16 but
// refuses 16.5.
bool takePictureOption(const CommandArgs& args, std::size_t& i, PictureOptions& options,
                       std::string* error) {
    const std::string& arg = args[i];
    if (arg != "--width" && arg != "--scale" && arg != "--png")
        return false;
    if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return true;
    }
    const std::string& value = args[++i];
    if (arg == "--png") {
        options.png = value;
        return true;
    }
    const auto number = parsePositive(value);
    if (!number)
        *error = arg + " needs a positive number, got \"" + value + "\"";
    else if (arg == "--width")
        options.width = *number;
    else if (*number > kMaxScale)
        *error = "--scale is at most 16";
    else
        options.scale = *number;
    return true;
}

std::unique_ptr<QGuiApplication> startHeadless() {
    // Falls back to offscreen only when no platform is chosen and neither an X11 nor a Wayland
    // display is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::useShippedFontsOffscreen();
    qInstallMessageHandler(quietMessages);
    // These are static because QGuiApplication keeps argc and argv for its whole life, which
    // outlasts this function.
    static int qtArgc = 1;
    static char qtName[] = "hv-card";
    static char* qtArgv[] = {qtName, nullptr};
    return std::make_unique<QGuiApplication>(qtArgc, qtArgv);
}

void waitForPictures() {
    ImageLoader& loader = ImageLoader::instance();
    // With nothing pending, no event loop is started, so a card with no network pictures doesn't
    // wait.
    if (loader.pendingCount() == 0)
        return;
    QEventLoop loop;
    QObject::connect(&loader, &ImageLoader::idle, &loop, &QEventLoop::quit);
    // The loop ends at whichever comes first: the loader going idle or five seconds passing.
    QTimer::singleShot(kPictureWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool drawableSize(const QSizeF& logical, double scale) {
    // Sides are rounded up to whole device pixels. Width 304, height 1000 at scale 16 gives 4864 x
    // 16000, which is accepted; a height of 3000 gives 48000 rows and is refused.
    const double w = std::ceil(logical.width() * scale);
    const double h = std::ceil(logical.height() * scale);
    if (w > kMaxSide || h > kMaxSide || w * h > double(kMaxPixels)) {
        errorLine("error: the card is too large to draw at this scale (" +
                  std::to_string(qint64(w)) + " x " + std::to_string(qint64(h)) + " pixels)");
        return false;
    }
    return true;
}

// The max with 1 keeps a zero width from dividing by zero. For example, width 304 at scale 2 gives
// w = 608 and 200000000/608 ≈ 328947, which is capped at 32767 and yields 16383.5 logical pixels.
double drawableHeight(double logicalWidth, double scale) {
    const double w = std::max(1.0, std::ceil(logicalWidth * scale));
    return std::floor(std::min(double(kMaxSide), double(kMaxPixels) / w)) / scale;
}

bool writePng(const QImage& image, const std::string& path) {
    QImageWriter writer(QString::fromStdString(path), "png");
    if (!writer.write(image)) {
        errorLine(path + ": error: " + writer.errorString().toStdString());
        return false;
    }
    return true;
}

// Blocks are listed only when the root node is a column. Children and views are paired by index
// and stop at the shorter list.
Json cardLayout(const AstNode& node, CardView& root) {
    Json blocks = Json::array();
    if (const auto* column = dynamic_cast<const ColumnNode*>(&node)) {
        const auto& views = root.children();
        for (size_t i = 0; i < column->children.size() && i < views.size(); ++i)
            blocks.push_back(Json{{"type", column->children[i]->widgetType()},
                                  {"y", rounded3(views[i].pos.y())},
                                  {"height", rounded3(views[i].view->height())}});
    }
    return Json{{"width", rounded3(root.width())},
                {"height", rounded3(root.height())},
                {"blocks", std::move(blocks)}};
}
