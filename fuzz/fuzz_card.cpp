// libFuzzer target: any bytes given as a card end in a node tree or a clear error.
// bytes -> JSON (depth-guarded; a syntax error worded) -> toNode (as a root with form
// state, and without) -> every answer of every node, including each record's toJson.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "card/card.h"

namespace {

std::size_t g_sink = 0; // keeps the answers from being optimised away

void walk(const AstNode& node, const ColumnNode* parent) {
    g_sink += node.widgetType().size();
    g_sink += node.isDataEmpty() ? 1 : 0;
    if (const auto record = node.data()) {
        g_sink += dumpCompact(record->toJson()).size();
    }
    if (node.external()) {
        g_sink += dumpCompact(*node.external()).size();
    }
    if (const RootParam* param = node.rootParam(); param && param->formId && parent) {
        g_sink += dumpCompact(parent->getFormIdData(*param->formId)).size();
    }
    if (const auto* column = dynamic_cast<const ColumnNode*>(&node)) {
        for (const auto& child : column->children) {
            walk(*child, column);
        }
    }
}

void parseAndWalk(const Json& card, const std::shared_ptr<TempWidgetConfig>& config) {
    try {
        const auto node = JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        walk(*node, nullptr);
        if (config && config->nodeController) {
            const auto& controller = config->nodeController;
            for (const auto& entry : controller->emptyCallbacks()) {
                controller->getButtonNotifier(entry.first);
            }
            controller->refreshAllButton();
        }
    } catch (const CardError& error) {
        g_sink += std::string_view(error.what()).size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setDiagnosticSink([](const std::string& line) { g_sink += line.size(); });
        return true;
    }();
    (void)quiet;

    Json card;
    try {
        card = parseCardText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonSyntaxError& error) {
        // The sentence the pane and hv-card show for it, which scans the text once more.
        g_sink += error.line() + error.column();
        g_sink += syntaxSentence(std::string_view(reinterpret_cast<const char*>(data), size), error)
                      .args.size();
        return 0;
    }

    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = std::make_shared<NodeController>();
    parseAndWalk(card, config);
    parseAndWalk(card, nullptr);
    return 0;
}
