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

#include <iostream>
#include <memory>
#include <optional>

#include "card/card_error.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"
#include "headless.h"
#include "render/card_canvas.h"
#include "render/card_picture.h"

namespace {

const std::string kUsage =
    std::string("usage: hv-card render [--width W] [--scale S] [--png OUT] [--layout] "
                "[--data FILE] [--set NAME] [--strict] FILE|-\n"
                "Draws a card as the chat client does. --png writes it as a PNG at device pixel\n"
                "ratio S (default 1); --layout prints the block geometry as JSON (the default\n"
                "without --png).\n") +
    kDataOptionsUsage;

} // namespace

int runRender(const CommandArgs& args) {
    PictureOptions picture;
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
        } else if (std::string error; option && takePictureOption(args, i, picture, &error)) {
            if (!error.empty())
                return usageError(error);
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
    if (!picture.png)
        layout = true;

    int exitCode = kExitOk;
    const std::optional<Json> card = readJsonFile(path, &exitCode, SyntaxLine::bare);
    if (!card)
        return exitCode;
    std::shared_ptr<AstNode> node;
    const std::shared_ptr<TempWidgetConfig> config = picture.config();
    try {
        const std::optional<Json> filled = fillOneCard(path, *card, data, &exitCode);
        if (!filled)
            return exitCode;
        node = JsonToNodeParser::instance().toNode(*filled, nullptr, config, true);
    } catch (const CardError& error) {
        errorLine("error: " + error.path() + ": " + error.message());
        return kExitInvalid;
    }

    const auto app = startHeadless();
    CardPicture drawing(*node, picture.cardWidth());
    CardView* root = &drawing.root();

    int status = kExitOk;
    if (picture.png) {
        if (!drawableSize(QSizeF(root->width(), root->height()), picture.scale))
            return kExitInvalid;
        drawing.draw(picture.scale); // asks for the pictures
        waitForPictures();
        if (!writePng(drawing.draw(picture.scale), *picture.png))
            status = kExitUsage;
    }
    if (layout && status == kExitOk) {
        std::cout << dumpCompact(cardLayout(*node, *root)) << '\n';
        std::cout.flush();
    }
    return status;
}
