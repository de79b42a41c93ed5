// The tools that draw cards: render_card (one card, as hv-card render draws it) and
// diff_cards (what changed, and the two cards side by side as hv-card diff draws them).

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>
#include <memory>

#include "card/diff/card_diff.h"
#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card/json_to_node.h"
#include "cli/headless.h"
#include "cli/mcp/tool_input.h"
#include "render/card_diff_picture.h"
#include "render/card_fonts.h"
#include "render/card_picture.h"
#include "render/image_loader.h"

namespace mcp {

namespace {

// Unlike the card tools, drawing is open-world: painting a card can fetch its pictures over the
// network.
const Json kDrawing = {{"readOnlyHint", true}, {"openWorldHint", true}};
// How long a drawing waits for the card's network pictures, as hv-card render does.
constexpr int kPictureWaitMs = 5000;
// Rows of device pixels painted between two looks at cancellation.
constexpr int kBandRows = 512;
// These bounds are used both by numberArgument and by the advertised schema, so the range a model
// is shown is the range that is checked.
constexpr double kMaxScale = 4;
constexpr double kMaxWidth = 4096;

// Waits for the pictures the drawing asked for, a short while at most, and stops at once
// when the call is cancelled.
void waitForPictures(const ToolContext& context) {
    // Each turn runs a fresh event loop that quits when the loader goes idle or after 50 ms,
    // whichever comes first. Cancellation is therefore looked at about every 50 ms. The wait ends
    // when nothing is pending or 5000 ms have passed.
    ImageLoader& loader = ImageLoader::instance();
    QElapsedTimer waited;
    waited.start();
    while (loader.pendingCount() > 0 && waited.elapsed() < kPictureWaitMs) {
        context.checkCancelled();
        QEventLoop loop;
        QObject::connect(&loader, &ImageLoader::idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Looked at once more, so a cancellation during the last turn is seen before drawing
    // continues.
    context.checkCancelled();
}

// The card as renderCardImage draws it, painted in bands of whole device rows so that a long
// card can be cancelled and its progress told between bands. Each band paints only its own
// rows, so the picture is the one a single pass paints.
QImage drawInBands(CardView& root, double scale, ToolContext& context, int firstStep, int steps) {
    // The device size is the logical size times scale, rounded up and at least 1 pixel. For
    // example, a card 304 wide and 1200 high at scale 2 gives 608 x 2400 pixels, painted in bands
    // starting at rows 0, 512, 1024, 1536 and 2048; the last band is 352 rows.
    ensureCardFonts();
    const double h = root.height();
    const QSize device(std::max(1, int(std::ceil(root.width() * scale))),
                       std::max(1, int(std::ceil(h * scale))));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    // With this ratio the painter works in logical coordinates, so band rows are divided by scale
    // to get logical rectangles.
    image.setDevicePixelRatio(scale);
    // Pixels the card does not paint stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Each band advances the progress by one step past firstStep, so the caller sizes steps as its
    // own steps plus the number of bands.
    int step = firstStep;
    for (int row = 0; row < device.height(); row += kBandRows) {
        context.checkCancelled();
        const int rows = std::min(kBandRows, device.height() - row);
        const QRectF band(0, row / scale, root.width(), rows / scale);
        p.setClipRect(band);
        // The dirty rectangle is cut to the card's logical bounds, because rounding up the device
        // height can make the last band reach past h.
        root.paint(p, QPointF(), band.intersected(QRectF(0, 0, root.width(), h)));
        context.progress(++step, steps, "drawn to row " + std::to_string(row + rows));
    }
    p.end();
    return image;
}

// Encodes into memory. A failed write becomes a ToolError carrying the writer's message.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw ToolError("the picture could not be written as PNG: " +
                        writer.errorString().toStdString());
    return bytes;
}

// An MCP image content block: the PNG as base64 text and its mime type.
Json imageContent(const QByteArray& png) {
    return {{"type", "image"},
            {"data", QString::fromLatin1(png.toBase64()).toStdString()},
            {"mimeType", "image/png"}};
}

// width and height are device pixels, that is the logical size times scale. bytes is the PNG's
// size.
Json imageFacts(const QImage& image, double scale, const QByteArray& png) {
    return {{"width", image.width()},
            {"height", image.height()},
            {"scale", scale},
            {"bytes", png.size()}};
}

// Compares the logical height with what drawableHeight allows for this width and scale. The
// refusal quotes device pixels, for example width 304 and height 9000 at scale 2 read "608 x 18000
// pixels".
void checkDrawable(double logicalWidth, double logicalHeight, double scale) {
    if (logicalHeight > drawableHeight(logicalWidth, scale)) {
        throw ToolError("the card is too large to draw at scale " + dumpCompact(Json(scale)) +
                        " (" + std::to_string(int(std::ceil(logicalWidth * scale))) + " x " +
                        std::to_string(int(std::ceil(logicalHeight * scale))) +
                        " pixels); draw it at a smaller scale, or fewer blocks at a time");
    }
}

// 304 logical pixels unless a width is given; the same default is used for layout below.
std::shared_ptr<TempWidgetConfig> widthConfig(const std::optional<double>& width) {
    return pictureConfig(width.value_or(304.0));
}

// Fills, parses the filled card into nodes, lays it out, paints it in bands, and encodes a PNG.
// Fill errors and parse errors are answered with ok false before anything is drawn. The structured
// answer is the block layout from cardLayout plus ok, errors, image facts and the set's name; the
// picture itself goes into content.
ToolOutput renderCard(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments,
                  {"card", "path", "data", "data_path", "set", "strict", "width", "scale"});
    const auto width = numberArgument(arguments, "width", 1, kMaxWidth);
    const double scale = numberArgument(arguments, "scale", 0.25, kMaxScale).value_or(1.0);
    ToolOutput out;
    auto failed = [&out](Json errors) {
        out.isError = true;
        out.structured = {{"ok", false}, {"errors", std::move(errors)}};
        return out;
    };
    Json syntax;
    const auto source = readCardArgument(arguments, context, "card", "path", &syntax);
    if (!source)
        return failed(Json::array({syntax}));
    const DataSet set = dataSetsFor(arguments, *source, context, false).front();
    cardfill::Options options;
    options.strict = boolArgument(arguments, "strict", false);
    cardfill::Filled filled = cardfill::fill(source->card, set.data, options);
    if (filled.hasErrors()) {
        Json errors = Json::array();
        for (const auto& diagnostic : filled.diagnostics) {
            if (diagnostic.severity == cardfill::Diagnostic::Severity::error)
                errors.push_back(problem(diagnostic.path, diagnostic.message, set.name));
        }
        return failed(std::move(errors));
    }
    std::shared_ptr<AstNode> node;
    try {
        node = JsonToNodeParser::instance().toNode(filled.card, nullptr, widthConfig(width), true);
    } catch (const CardError& error) {
        return failed(Json::array({problem(error.path(), error.message(), set.name)}));
    }
    // Reported against a total of 3 because the band count is not known until the card is laid
    // out.
    context.progress(1, 3, "read");
    context.checkCancelled();
    CardPicture drawing(*node, width.value_or(304.0));
    CardView& root = drawing.root();
    checkDrawable(root.width(), root.height(), scale);
    // The number of bands, rounded up. For 2400 device rows this is (2400 + 511) / 512 = 5, so
    // steps = 8: step 2 laid out, steps 3 to 7 the bands, step 8 encoded.
    const int bands = (int(std::ceil(root.height() * scale)) + kBandRows - 1) / kBandRows;
    const int steps = 3 + std::max(1, bands);
    context.progress(2, steps, "laid out");
    QImage image = drawInBands(root, scale, context, 2, steps);
    // Pictures the first pass asked for may still be loading. After waiting, the card is painted
    // again from scratch with the same step numbers, so a second pass repeats steps 3 to 7.
    if (ImageLoader::instance().pendingCount() > 0) {
        waitForPictures(context);
        image = drawInBands(root, scale, context, 2, steps);
    }
    const QByteArray png = pngBytes(image);
    context.progress(steps, steps, "encoded");
    out.structured = cardLayout(*node, root);
    out.structured["ok"] = true;
    out.structured["errors"] = Json::array();
    out.structured["image"] = imageFacts(image, scale, png);
    if (!set.name.empty())
        out.structured["set"] = set.name;
    out.content.push_back(imageContent(png));
    return out;
}

// One side of a comparison: the argument prefix ("old" or "new"), the card as read, and the
// caption drawn above it.
struct Side {
    const char* key; // "old", "new"
    std::optional<CardSource> source;
    std::string label;
};

// Both sides are read and checked before any return, so the problems of both come back together,
// each marked with its "side". Templates are filled only when data arguments are given. The text
// diff is always made; the picture is made only with "picture".
ToolOutput diffCards(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments, {"old_card", "old_path", "new_card", "new_path", "data", "data_path",
                              "set", "strict", "picture", "width", "scale"});
    const bool picture = boolArgument(arguments, "picture", false);
    const auto width = numberArgument(arguments, "width", 1, kMaxWidth);
    const double scale = numberArgument(arguments, "scale", 0.25, kMaxScale).value_or(1.0);
    // Only these three keys turn filling on; "strict" alone does not.
    const bool withData =
        arguments.contains("data") || arguments.contains("data_path") || arguments.contains("set");
    ToolOutput out;
    Json errors = Json::array();
    std::array<Side, 2> sides{Side{"old", {}, {}}, Side{"new", {}, {}}};
    std::array<Json, 2> cards;
    for (std::size_t k = 0; k < sides.size(); ++k) {
        Side& side = sides[k];
        const std::string prefix = std::string(side.key) + "_";
        Json syntax;
        side.source =
            readCardArgument(arguments, context, prefix + "card", prefix + "path", &syntax);
        if (!side.source) {
            syntax["side"] = side.key;
            errors.push_back(syntax);
            continue;
        }
        // The caption is "OLD " or "NEW " followed by the resolved file path, or "card" for an
        // inline card.
        side.label = (k == 0 ? "OLD " : "NEW ") +
                     (side.source->file ? *side.source->file : std::string("card"));
        cards[k] = side.source->card;
        if (withData) {
            // Each side gets its data sets from its own source. Without "data" or "data_path",
            // each side can therefore be filled from its own NAME.data.json.
            const DataSet set = dataSetsFor(arguments, *side.source, context, false).front();
            cardfill::Options options;
            options.strict = boolArgument(arguments, "strict", false);
            cardfill::Filled filled = cardfill::fill(cards[k], set.data, options);
            for (const auto& diagnostic : filled.diagnostics) {
                if (diagnostic.severity != cardfill::Diagnostic::Severity::error)
                    continue;
                Json entry = problem(diagnostic.path, diagnostic.message, set.name);
                entry["side"] = side.key;
                errors.push_back(std::move(entry));
            }
            cards[k] = std::move(filled.card);
        }
        // whyNotCard's text is split at its first ": " into a path and a message; without that
        // separator the problem is put at "$".
        if (const auto why = carddiff::whyNotCard(cards[k])) {
            const std::size_t colon = why->find(": ");
            Json entry = colon == std::string::npos
                             ? problem("$", *why)
                             : problem(why->substr(0, colon), why->substr(colon + 2));
            entry["side"] = side.key;
            errors.push_back(std::move(entry));
        }
    }
    if (!errors.empty()) {
        out.isError = true;
        out.structured = {{"ok", false}, {"errors", std::move(errors)}};
        return out;
    }
    // cards[0] is always the old side and cards[1] the new one; at this point both are filled when
    // data was given.
    const carddiff::CardDiff diff = carddiff::diffCards(cards[0], cards[1]);
    out.structured = {{"ok", true},
                      {"same", diff.same()},
                      {"changes", carddiff::toJson(diff)},
                      {"text", carddiff::describe(diff)},
                      {"errors", Json::array()}};
    // Without "picture" the answer is the text comparison only, and nothing is parsed or drawn.
    if (!picture)
        return out;
    context.checkCancelled();
    // Parse failures are appended to the "errors" already in the answer. When data was not given,
    // a template usually fails here, hence the hint in the message.
    std::array<std::shared_ptr<AstNode>, 2> nodes;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        try {
            nodes[k] =
                JsonToNodeParser::instance().toNode(cards[k], nullptr, widthConfig(width), true);
        } catch (const CardError& error) {
            Json entry =
                problem(error.path(), error.message() + " (a template is drawn once filled: give "
                                                        "\"data\", \"data_path\" or \"set\")");
            entry["side"] = sides[k].key;
            out.structured["errors"].push_back(std::move(entry));
        }
    }
    // The comparison fields stay in the answer; only ok and isError change.
    if (!out.structured["errors"].empty()) {
        out.structured["ok"] = false;
        out.isError = true;
        return out;
    }
    const double cardWidth = width.value_or(304.0);
    CardDiffPicture::Options options;
    const double pictureWidth = CardDiffPicture::widthFor(cardWidth);
    // The height is capped at what can be drawn at this scale, so a long pair of cards is cut and
    // counted in cut() rather than refused outright. The drawing's size is still checked below.
    options.maxHeight = std::min(options.maxHeight, drawableHeight(pictureWidth, scale));
    CardDiffPicture drawing(*nodes[0], *nodes[1], diff, cardWidth,
                            QString::fromStdString(sides[0].label),
                            QString::fromStdString(sides[1].label), options);
    checkDrawable(drawing.size().width(), drawing.size().height(), scale);
    context.progress(1, 3, "laid out");
    // Pictures are requested and waited for before the one and only draw, so unlike render_card
    // there is no second pass.
    drawing.askForPictures();
    waitForPictures(context);
    const QImage image = drawing.draw(scale);
    context.progress(2, 3, "drawn");
    const QByteArray png = pngBytes(image);
    context.progress(3, 3, "encoded");
    Json facts = imageFacts(image, scale, png);
    // Present only when the picture was cut; it counts the changes below the cut.
    if (const auto& cut = drawing.cut())
        facts["changes_not_drawn"] = cut->changes;
    out.structured["image"] = std::move(facts);
    out.content.push_back(imageContent(png));
    return out;
}

// changes_not_drawn is optional because only diff_cards writes it.
Json imageSchema() {
    return schema::object(
        {{"width", {{"type", "integer"}, {"description", "in pixels"}}},
         {"height", {{"type", "integer"}}},
         {"scale", {{"type", "number"}}},
         {"bytes", {{"type", "integer"}, {"description", "size of the PNG"}}},
         {"changes_not_drawn",
          {{"type", "integer"}, {"description", "changes below the picture's height cap"}}}},
        {"width", "height", "scale", "bytes"});
}

// The schema states the same ranges and defaults that the handlers use: width from 1 to kMaxWidth,
// defaulting to 304, and scale from 0.25 to kMaxScale, defaulting to 1.
void addPictureProperties(Json& properties) {
    properties["width"] = {{"type", "number"},
                           {"minimum", 1},
                           {"maximum", kMaxWidth},
                           {"description", "card width in logical pixels (default 304, the chat "
                                           "client's)"}};
    properties["scale"] = {{"type", "number"},
                           {"minimum", 0.25},
                           {"maximum", kMaxScale},
                           {"description", "device pixel ratio of the PNG (default 1)"}};
}

} // namespace

void addPictureTools(std::vector<Tool>& tools) {
    {
        Json properties = Json::object();
        schema::addCardProperties(properties);
        schema::addDataProperties(properties);
        addPictureProperties(properties);
        const Json number = {{"type", "number"}};
        tools.push_back(
            Tool{"render_card", "Draw a card",
                 std::string("Draw a message card as the chat client shows it, with the editor's "
                             "own renderer (the same picture as \"hv-card render --png\"), and "
                             "return it as a PNG image together with the block layout: the card's "
                             "size and the top and height of each block of its root, in logical "
                             "pixels. A card with placeholders is filled first (\"data\", or the "
                             "first set of its data file). ") +
                     kCardArguments +
                     " Look at the picture after each change: check that texts are not cut, that "
                     "the blocks come in the order meant and that the card is not longer than a "
                     "chat message should be. A long card reports progress when asked and can be "
                     "cancelled.",
                 schema::object(properties),
                 schema::object({{"ok", {{"type", "boolean"}}},
                                 {"width", number},
                                 {"height", number},
                                 {"blocks",
                                  {{"type", "array"},
                                   {"items", schema::object({{"type", {{"type", "string"}}},
                                                             {"y", number},
                                                             {"height", number}},
                                                            {"type", "y", "height"})}}},
                                 {"image", imageSchema()},
                                 {"set", {{"type", "string"}}},
                                 {"errors", schema::problems()}},
                                {"ok", "errors"}),
                 kDrawing, renderCard});
    }
    {
        Json properties = Json::object();
        // The prefixes produce old_card, old_path, new_card and new_path, the keys diffCards reads
        // and lists in onlyArguments.
        schema::addCardProperties(properties, "old_", "the old card");
        schema::addCardProperties(properties, "new_", "the new card");
        schema::addDataProperties(properties);
        addPictureProperties(properties);
        // Off unless given, matching boolArgument's default of false in diffCards.
        properties["picture"] = {{"type", "boolean"},
                                 {"description", "also draw both cards side by side with the "
                                                 "changed blocks framed (default false)"}};
        tools.push_back(Tool{
            "diff_cards", "Compare two cards",
            std::string("Tell what changed between two versions of a card, block by block of "
                        "its root: blocks added, removed, moved or changed (matched by content, "
                        "so a moved block is a move), and inside a changed block each value "
                        "that differs, with its path relative to the block. Member order and "
                        "1 against 1.0 are changes, as the card format reads them. Templates "
                        "are compared as written unless \"data\", \"data_path\" or \"set\" is "
                        "given. Give each side as old_card/old_path and new_card/new_path. With "
                        "\"picture\", also the two cards drawn side by side with the changed "
                        "blocks framed. Use it to check that an edit changed only what was "
                        "meant, and to tell a user what changed."),
            schema::object(properties),
            schema::object({{"ok", {{"type", "boolean"}}},
                            {"same", {{"type", "boolean"}}},
                            {"changes",
                             {{"type", "array"},
                              {"description", "one object per block: change, old, new, type, "
                                              "moved, members [{change, path, old, new}]"},
                              {"items", {{"type", "object"}}}}},
                            {"text", {{"type", "string"}, {"description", "the changes in words"}}},
                            {"image", imageSchema()},
                            {"errors", schema::problems()}},
                           {"ok", "errors"}),
            kDrawing, diffCards});
    }
}

} // namespace mcp
