// hv-card diff [--json] [--png OUT] [--width W] [--scale S] [--data FILE] [--set NAME]
//              [--strict] OLD NEW
//
// What changed from the card OLD to the card NEW, block by block of the root (the matching
// is carddiff's: blocks that keep their order are unchanged whatever their index, an equal
// block out of that order moved, alike blocks between two unchanged ones changed):
//   words (default) one line per block, "KIND  PLACE TYPE", with KIND added, removed,
//                   moved or changed, PLACE "children[i]" or
//                   "children[i] → children[j]"; under a changed block one line per value,
//                   "    PATH: OLD → NEW" (PATH relative to the block; "added VALUE",
//                   "removed VALUE", "member order A, B → B, A"); the card's own members
//                   under "changed  card". Nothing when the cards are the same.
//   --json          the same as one compact JSON list (carddiff::toJson).
//   --png OUT       the two cards side by side, drawn as "hv-card render" draws them, the
//                   changed blocks framed in the colour of their change, with a legend;
//                   runs of unchanged blocks as thin bands, and a picture taller than
//                   CardDiffPicture's cap cut, with a note in it and on stderr.
// Cards with placeholders are compared as templates; with --data or --set both are filled
// first (each with its own sample data file unless --data names one). A picture shows
// cards, so with --png a template is filled as "hv-card render" fills it (its sample data
// file, the first set) and the words tell the changes of what the picture shows.
// Exit 0 when the cards are the same JSON (member order and 1 against 1.0 count), 1 when
// they differ, 2 on bad arguments, a side that cannot be read, is no JSON or no card
// (told as "OLD FILE: error: ..." or "NEW FILE: ..."), or an unwritable PNG.

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>

#include "card/diff/card_diff.h"
#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/fill/fill.h"
#include "card/json_to_node.h"
#include "card_check.h"
#include "card_data.h"
#include "cli_io.h"
#include "commands.h"
#include "headless.h"
#include "render/card_diff_picture.h"

namespace {

const std::string kUsage =
    std::string("usage: hv-card diff [--json] [--png OUT] [--width W] [--scale S] "
                "[--data FILE] [--set NAME] [--strict] OLD NEW\n"
                "Tells what changed from card OLD to card NEW, block by block; exit 0 when they\n"
                "are the same, 1 when they differ, 2 on an error. With --png a card with\n"
                "placeholders is drawn, and compared, filled with its data as render fills it.\n"
                "  --json       print the changes as a JSON list\n") +
    kPictureOptionsUsage + kDataOptionsUsage;

struct Side {
    std::string path;
    std::string name; // "OLD FILE" or "NEW FILE", how messages name the side
    Json card;
};

// Reads one side: the card as compared (filled when the options ask for data, or when it is
// to be drawn). Nothing after printing why.
std::optional<Json> readSide(const Side& side, const DataOptions& data, bool drawn) {
    std::string text;
    try {
        text = readInput(side.path);
    } catch (const InputError& error) {
        errorLine(side.name + ": error: " + error.what());
        return std::nullopt;
    }
    std::optional<Json> card = parseCard(side.name, text);
    if (!card) {
        return std::nullopt;
    }
    if (data.file || data.set || (drawn && cardfill::isTemplate(*card))) {
        int exitCode = kExitOk;
        card = fillOneCard(side.path, *card, data, &exitCode);
        if (!card) {
            errorLine(side.name + ": error: the card could not be filled");
            return std::nullopt;
        }
    }
    if (const auto problem = carddiff::whyNotCard(*card)) {
        errorLine(side.name + ": error: " + *problem);
        return std::nullopt;
    }
    return card;
}

int writePicture(const std::array<Side, 2>& sides, const carddiff::CardDiff& diff,
                 const PictureOptions& picture) {
    std::array<std::shared_ptr<AstNode>, 2> nodes;
    for (std::size_t k = 0; k < sides.size(); ++k) {
        try {
            nodes[k] =
                JsonToNodeParser::instance().toNode(sides[k].card, nullptr, picture.config(), true);
        } catch (const CardError& error) {
            errorLine(sides[k].name + ": error: " + error.path() + ": " + error.message() +
                      " (a template is drawn once filled: give --data or --set)");
            return kExitUsage;
        }
    }
    const auto app = startHeadless();
    CardDiffPicture::Options options;
    const double pictureWidth = CardDiffPicture::widthFor(picture.cardWidth());
    options.maxHeight = std::min(options.maxHeight, drawableHeight(pictureWidth, picture.scale));
    CardDiffPicture drawing(*nodes[0], *nodes[1], diff, picture.cardWidth(),
                            QString::fromStdString(sides[0].name),
                            QString::fromStdString(sides[1].name), options);
    if (!drawableSize(drawing.size(), picture.scale)) {
        return kExitUsage;
    }
    if (const auto& cut = drawing.cut()) {
        errorLine(*picture.png + ": note: the picture is cut at " +
                  std::to_string(int(options.maxHeight)) + " pixels; " +
                  std::to_string(cut->changes) + " changes are not drawn (the words list all)");
    }
    drawing.askForPictures();
    waitForPictures();
    return writePng(drawing.draw(picture.scale), *picture.png) ? kExitOk : kExitUsage;
}

} // namespace

int runDiff(const CommandArgs& args) {
    DataOptions data;
    PictureOptions picture;
    bool json = false;
    std::vector<std::string> paths;
    bool optionsDone = false;
    auto usageError = [](const std::string& message) {
        std::cerr << "hv-card diff: " << message << '\n' << kUsage;
        return kExitUsage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = !optionsDone && arg.size() > 1 && arg[0] == '-';
        std::string error;
        if (option && isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (option && arg == "--") {
            optionsDone = true;
        } else if (option && arg == "--json") {
            json = true;
        } else if (option && (takePictureOption(args, i, picture, &error) ||
                              takeDataOption(args, i, data, &error))) {
            if (!error.empty()) {
                return usageError(error);
            }
        } else if (option) {
            return usageError("unknown option: " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return usageError("two cards to compare: OLD NEW");
    }
    if (paths[0] == "-" && paths[1] == "-") {
        return usageError("only one side can be standard input");
    }

    std::array<Side, 2> sides{Side{paths[0], "OLD " + paths[0], Json()},
                              Side{paths[1], "NEW " + paths[1], Json()}};
    {
        // One line per bad side: the parser's console lines would only add noise.
        const ScopedDiagnosticSink silence([](const std::string&) {});
        bool readable = true;
        for (auto& side : sides) {
            std::optional<Json> card = readSide(side, data, picture.png.has_value());
            readable = readable && card.has_value();
            if (card) {
                side.card = std::move(*card);
            }
        }
        if (!readable) {
            return kExitUsage;
        }
    }

    const carddiff::CardDiff diff = carddiff::diffCards(sides[0].card, sides[1].card);
    if (json) {
        std::cout << dumpCompact(carddiff::toJson(diff)) << '\n';
    } else {
        std::cout << carddiff::describe(diff);
    }
    std::cout.flush();
    if (picture.png) {
        const ScopedDiagnosticSink silence([](const std::string&) {});
        if (const int status = writePicture(sides, diff, picture); status != kExitOk) {
            return status;
        }
    }
    return diff.same() ? kExitOk : kExitInvalid;
}
