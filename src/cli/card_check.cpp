#include "card_check.h"

#include <memory>

#include "card/card_error.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "cli_io.h"

std::optional<Json> readCard(const std::string& name, const std::string& text) {
    try {
        Json card = parseCardText(text);
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        return card;
    } catch (const JsonSyntaxError& error) {
        errorLine(name + ":" + std::to_string(error.line()) + ":" + std::to_string(error.column()) +
                  ": error: " + error.message());
    } catch (const CardError& error) {
        errorLine(name + ": error: " + error.path() + ": " + error.message());
    }
    return std::nullopt;
}
