// hv-card render [--width W] [--scale S] [--png OUT] [--layout] [--data FILE] [--set NAME]
//                [--strict] FILE|-
//
// Parses a card as a root without form state and draws it headless:
//   --width W   card width (a configuration with that width); without it the views have
//               no configuration: width 304, built-in marks and arrow
//   --scale S   device pixel ratio of the PNG (default 1)
//   --png OUT   writes the whole card as a PNG, after waiting a short while for its
//               network pictures
//   --layout    prints one compact JSON object on standard output:
//               {"width": W, "height": H, "blocks": [{"type", "y", "height"}, ...]}
//               one block per direct child of the root, numbers rounded to 3 decimals
//   --data, --set, --strict  the card is first filled with a data set, as "hv-card fill" does
// Without --png, --layout is implied. Errors as for "hv-card parse": a card that breaks a
// reading rule prints "error: PATH: MESSAGE", text that is not JSON
// "LINE:COLUMN: error: MESSAGE" (exit 1); bad arguments, unreadable input or an
// unwritable PNG exit 2.

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "card/card_error.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/widget_nodes.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"
#include "render/card_canvas.h"
#include "render/card_picture.h"
#include "render/dyna_widget_visitor.h"
#include "render/image_loader.h"

namespace {

const std::string kUsage =
    std::string("usage: hv-card render [--width W] [--scale S] [--png OUT] [--layout] "
                "[--data FILE] [--set NAME] [--strict] FILE|-\n"
                "Draws a card as the chat client does. --png writes it as a PNG at device pixel\n"
                "ratio S (default 1); --layout prints the block geometry as JSON (the default\n"
                "without --png).\n") +
    kDataOptionsUsage;

// How long a PNG waits for the card's network pictures.
constexpr int kPictureWaitMs = 5000;
// Larger images would need gigabytes; such a card is refused instead.
constexpr qint64 kMaxPixels = 200ll * 1000 * 1000;
constexpr int kMaxSide = 32767;

double rounded3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

std::optional<double> parsePositive(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

// Offscreen unless the caller chose a platform or there is a display to use.
void choosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

Json layoutJson(const AstNode& node, CardView& root) {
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

// Qt's complaint about a missing XDG_RUNTIME_DIR says nothing about the card; a bot
// author's pipeline should not see it. Everything else goes through.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

void waitForPictures() {
    ImageLoader& loader = ImageLoader::instance();
    if (loader.pendingCount() == 0)
        return;
    QEventLoop loop;
    QObject::connect(&loader, &ImageLoader::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPictureWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int runRender(const CommandArgs& args) {
    std::optional<double> width;
    double scale = 1.0;
    std::optional<std::string> pngPath;
    bool layout = false;
    std::string path;
    bool havePath = false;
    bool optionsDone = false;
    DataOptions data;
    auto usageError = [](const std::string& message) {
        std::cerr << "hv-card render: " << message << '\n' << kUsage;
        return kExitUsage;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = !optionsDone && arg.size() > 1 && arg[0] == '-';
        if (option && isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (option && arg == "--") {
            optionsDone = true;
        } else if (option && (arg == "--width" || arg == "--scale" || arg == "--png")) {
            if (i + 1 >= args.size())
                return usageError(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--png") {
                pngPath = value;
                continue;
            }
            const auto number = parsePositive(value);
            if (!number)
                return usageError(arg + " needs a positive number, got \"" + value + "\"");
            if (arg == "--width")
                width = *number;
            else if (*number > 16)
                return usageError("--scale is at most 16");
            else
                scale = *number;
        } else if (option && arg == "--layout") {
            layout = true;
        } else if (std::string error; option && takeDataOption(args, i, data, &error)) {
            if (!error.empty())
                return usageError(error);
        } else if (option) {
            return usageError("unknown option: " + arg);
        } else if (havePath) {
            return usageError("one input at a time");
        } else {
            path = arg;
            havePath = true;
        }
    }
    if (!havePath)
        return usageError("no input file");
    if (!pngPath)
        layout = true;

    std::string text;
    try {
        text = readInput(path);
    } catch (const InputError& error) {
        errorLine(path + ": error: " + error.what());
        return kExitUsage;
    }

    std::shared_ptr<AstNode> node;
    std::shared_ptr<TempWidgetConfig> config;
    if (width) {
        config = std::make_shared<TempWidgetConfig>();
        config->commonConfig.cardWidth = *width;
    }
    try {
        int exitCode = kExitOk;
        const std::optional<Json> filled = fillOneCard(path, parseCardText(text), data, &exitCode);
        if (!filled)
            return exitCode;
        node = JsonToNodeParser::instance().toNode(*filled, nullptr, config, true);
    } catch (const JsonSyntaxError& error) {
        errorLine(std::to_string(error.line()) + ":" + std::to_string(error.column()) +
                  ": error: " + error.message());
        return kExitInvalid;
    } catch (const CardError& error) {
        errorLine("error: " + error.path() + ": " + error.message());
        return kExitInvalid;
    }

    choosePlatform();
    qInstallMessageHandler(quietMessages);
    static int qtArgc = 1;
    static char qtName[] = "hv-card";
    static char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    const double cardWidth = width ? *width : 304.0;
    CardPicture picture(*node, cardWidth);
    CardView* root = &picture.root();

    int status = kExitOk;
    if (pngPath) {
        const double w = std::ceil(root->width() * scale);
        const double h = std::ceil(root->height() * scale);
        if (w > kMaxSide || h > kMaxSide || w * h > double(kMaxPixels)) {
            errorLine("error: the card is too large to draw at this scale (" +
                      std::to_string(qint64(w)) + " x " + std::to_string(qint64(h)) + " pixels)");
            return kExitInvalid;
        }
        picture.draw(scale); // asks for the pictures
        waitForPictures();
        const QImage image = picture.draw(scale);
        QImageWriter writer(QString::fromStdString(*pngPath), "png");
        if (!writer.write(image)) {
            errorLine(*pngPath + ": error: " + writer.errorString().toStdString());
            status = kExitUsage;
        }
    }
    if (layout && status == kExitOk) {
        std::cout << dumpCompact(layoutJson(*node, *root)) << '\n';
        std::cout.flush();
    }
    return status;
}
