#pragma once
// Card map -> node tree.

#include <memory>
#include <string_view>
#include <vector>

#include "card/ast_node.h"
#include "card/button_data.h"
#include "card/json.h"
#include "card/widget_config.h"

class JsonToNodeParser {
public:
    static JsonToNodeParser& instance();

    // Builds the node of one node object (isRoot: a whole card) and returns it; never
    // null (an empty or unknown node object gives a ContainerNode). Throws CardError on
    // the first value that breaks a reading rule; nodes nest at most kMaxNestingDepth deep.
    //
    // With isRoot and a controller in config, the parse is all-or-nothing for the
    // controller: the new emptiness checks and root column are committed only when the
    // whole card was read; after a failure the previous checks stay in force. The
    // refresh of all button flags is handed to the controller's frame hook, or run
    // before returning when there is no hook.
    std::shared_ptr<AstNode> toNode(const Json& map, ButtonCallback callback,
                                    std::shared_ptr<TempWidgetConfig> config,
                                    bool isRoot = false) const;

    // The "type" texts of every node kind, in table order.
    static std::vector<std::string_view> nodeTypes();

private:
    JsonToNodeParser() = default;
};
