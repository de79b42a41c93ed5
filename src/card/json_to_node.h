#pragma once
// Card map -> node tree.

#include <cstddef>
#include <functional>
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
    //
    // keep (whole cards only) may hand back, for the child at index of the root column, a
    // node an earlier parse with the same configuration read from an equal object; that
    // node is taken as it is (its form checks are registered again) instead of reading
    // the object. Null: read it.
    using KeepChild =
        std::function<std::shared_ptr<AstNode>(std::size_t index, const Json& element)>;
    std::shared_ptr<AstNode> toNode(const Json& map, ButtonCallback callback,
                                    std::shared_ptr<TempWidgetConfig> config, bool isRoot = false,
                                    const KeepChild& keep = {}) const;

    // The "type" texts of every node kind, in table order.
    static std::vector<std::string_view> nodeTypes();

private:
    JsonToNodeParser() = default;
};
