/*
 * Checks card JSON for the dev server: cardProblem builds the card through the card library's
 * parser and reports the first CardError as path and message, while nestsDeeperThan measures
 * bracket depth on raw text, so it can run before anything is decoded.
 */
#include "card_check.h"

#include "card/card_error.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"

namespace hv::devserver {

std::optional<std::string> cardProblem(const nlohmann::ordered_json& card) {
    auto controller = std::make_shared<NodeController>();
    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = controller;
    // The tree and the controller's checks refer to each other; emptying the controller
    // afterwards lets both go.
    struct Disposer {
        std::shared_ptr<NodeController> controller;
        ~Disposer() { controller->dispose(); }
    } disposer{controller};
    try {
        JsonToNodeParser::instance().toNode(card, {}, config, true);
    } catch (const CardError& e) {
        return e.path() + ": " + e.message();
    }
    return std::nullopt;
}

// Brackets inside strings are skipped, an escaped quote does not end a string, and a closer at
// depth 0 is ignored so the unsigned depth cannot wrap; with limit 2, "[[[" returns true at its
// third bracket.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace hv::devserver
