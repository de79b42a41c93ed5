/*
 * Turns a card's JSON tree into AstNode objects. buildNode checks the node-level keys, looks the
 * type up in kNodeKinds and calls its builder, which reads param into a record. toColumn goes back
 * into buildNode for each child. A ParseContext carried down the tree holds the callback, config
 * and depth, and decides whether form empty-checks go straight to the controller or into a staged
 * registry. toNode drives a parse, and for a root it swaps the staged checks into the controller,
 * sets the root column and refreshes the form buttons.
 */
#include "card/json_to_node.h"

#include <array>
#include <string>

#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/records.h"
#include "card/widget_nodes.h"

namespace {

// What one parse carries down the tree.
struct ParseContext {
    // References, not copies: the context is a local of toNode, whose arguments outlive it.
    const ButtonCallback& callback;
    const std::shared_ptr<TempWidgetConfig>& config;
    NodeController* controller; // the config's controller, may be null
    // A whole-card parse with a controller stages its checks here; they reach the
    // controller only when the whole card was read.
    EmptyCheckRegistry* staged;
    // Nodes of an earlier parse for the root column's children, if offered.
    const JsonToNodeParser::KeepChild* keep = nullptr;
    // Counts the node objects open on the current path; DepthGuard raises and lowers it, and
    // toColumn reads it to recognise the root's children.
    std::size_t depth = 0;
};

using Builder = std::shared_ptr<AstNode> (*)(const Json& map, const Json& param,
                                             const RootParam& rootParam, ParseContext& context);

// Declared ahead because toColumn recurses into buildNode and re-registers the checks of kept
// children, and both are defined below the builders.
std::shared_ptr<AstNode> buildNode(const Json& map, ParseContext& context, bool& built);
void registerKeptChecks(const std::shared_ptr<AstNode>& node, ParseContext& context);

// Shared by the builders whose node takes a record: the record is moved into shared ownership,
// then the root param and config are set on the node.
template <typename Node, typename Record>
std::shared_ptr<AstNode> makeNode(Record record, const RootParam& rootParam,
                                  const ParseContext& context) {
    auto node = std::make_shared<Node>();
    node->setRecord(std::make_shared<Record>(std::move(record)));
    node->setRootParam(rootParam);
    node->setConfig(context.config);
    return node;
}

// A missing or null "children" gives an empty column; any other non-array fails. An error in a
// child is rethrown with the child's index and then "children" put in front of its path.
std::shared_ptr<AstNode> toColumn(const Json& map, const Json&, const RootParam& rootParam,
                                  ParseContext& context) {
    const auto it = map.find("children");
    const Json* children = (it == map.end() || it->is_null()) ? nullptr : &*it;
    if (children && !children->is_array()) {
        throw CardError::expected("children", "an array", *children);
    }
    // A column has no record; only its config and root param are set.
    auto column = std::make_shared<ColumnNode>();
    column->setConfig(context.config);
    column->setRootParam(rootParam);
    if (!children) {
        return column;
    }
    std::vector<std::shared_ptr<AstNode>> nodes;
    nodes.reserve(children->size());
    for (std::size_t i = 0; i < children->size(); ++i) {
        const Json& element = (*children)[i];
        try {
            if (!element.is_object()) {
                throw CardError::expected("", "an object", element);
            }
            // Depth 1: the children of the root column itself.
            if (context.keep && context.depth == 1) {
                // keep may offer a node from an earlier parse for this index and element. Its
                // checks are registered again because the staged registry that later replaces the
                // controller's checks holds only what this parse registers.
                if (auto kept = (*context.keep)(i, element)) {
                    registerKeptChecks(kept, context);
                    nodes.push_back(std::move(kept));
                    continue;
                }
            }
            // Whether a kind matched does not matter here: an unknown child still takes its place
            // in the list as a ContainerNode.
            bool built = false;
            nodes.push_back(buildNode(element, context, built));
        } catch (const CardError& error) {
            throw error.prefixed(i).prefixed("children");
        }
    }
    column->children = std::move(nodes);
    return column;
}

std::shared_ptr<AstNode> toTitle(const Json&, const Json& param, const RootParam& rootParam,
                                 ParseContext& context) {
    return makeNode<TitleNode>(TitleData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toVoteTitle(const Json&, const Json& param, const RootParam& rootParam,
                                     ParseContext& context) {
    return makeNode<VoteTitleNode>(VoteTitleData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toIconTitle(const Json&, const Json& param, const RootParam& rootParam,
                                     ParseContext& context) {
    return makeNode<IconTitleNode>(IconTitleData::fromIconTitle(param), rootParam, context);
}

std::shared_ptr<AstNode> toIconBgTitle(const Json&, const Json& param, const RootParam& rootParam,
                                       ParseContext& context) {
    return makeNode<IconTitleNode>(IconTitleData::fromIconBgTitle(param), rootParam, context);
}

std::shared_ptr<AstNode> toText(const Json&, const Json& param, const RootParam& rootParam,
                                ParseContext& context) {
    return makeNode<TextNode>(TextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toHintText(const Json&, const Json& param, const RootParam& rootParam,
                                    ParseContext& context) {
    return makeNode<HintTextNode>(HintTextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toTitleText(const Json&, const Json& param, const RootParam& rootParam,
                                     ParseContext& context) {
    return makeNode<TitleTextNode>(TitleTextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toMultiText(const Json&, const Json& param, const RootParam& rootParam,
                                     ParseContext& context) {
    return makeNode<MultiTextNode>(MultiTextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toContentText(const Json&, const Json& param, const RootParam& rootParam,
                                       ParseContext& context) {
    return makeNode<ContentTextNode>(ContentTextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toVoteText(const Json&, const Json& param, const RootParam& rootParam,
                                    ParseContext& context) {
    return makeNode<VoteTextNode>(VoteTextData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toRadio(const Json&, const Json& param, const RootParam& rootParam,
                                 ParseContext& context) {
    return makeNode<RadioNode>(RadioData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toInput(const Json&, const Json& param, const RootParam& rootParam,
                                 ParseContext& context) {
    return makeNode<InputNode>(InputData::fromJson(param), rootParam, context);
}

// A divider reads no param and gets neither a record nor a root param; only the config is set.
std::shared_ptr<AstNode> toDivider(const Json&, const Json&, const RootParam&,
                                   ParseContext& context) {
    auto node = std::make_shared<DividerNode>();
    node->setConfig(context.config);
    return node;
}

std::shared_ptr<AstNode> toGapDivider(const Json&, const Json& param, const RootParam& rootParam,
                                      ParseContext& context) {
    return makeNode<GapDividerNode>(GapDividerData::fromJson(param), rootParam, context);
}

std::shared_ptr<AstNode> toDropdown(const Json&, const Json& param, const RootParam& rootParam,
                                    ParseContext& context) {
    return makeNode<DropdownButtonNode>(DropdownData::fromJson(param), rootParam, context);
}

// Built by hand instead of through makeNode because a button also takes the parse's callback.
std::shared_ptr<AstNode> toButton(const Json&, const Json& param, const RootParam& rootParam,
                                  ParseContext& context) {
    auto node = std::make_shared<ButtonNode>();
    node->setRecord(std::make_shared<ButtonData>(ButtonData::fromJson(param)));
    node->setRootParam(rootParam);
    node->setConfig(context.config);
    node->callback = context.callback;
    return node;
}

std::shared_ptr<AstNode> toImage(const Json&, const Json& param, const RootParam& rootParam,
                                 ParseContext& context) {
    return makeNode<ImageNode>(ImageData::fromJson(param), rootParam, context);
}

// The node kinds. Adding a kind is one row here, its node class and its record.
struct NodeKind {
    std::string_view type;
    Builder build;
    bool readsParam; // "param" must be an object and feeds the record
};

// findKind scans this table in order, and nodeTypes lists the kinds in the same order. column and
// divider are the two kinds whose param is not checked to be an object.
constexpr std::array kNodeKinds{
    NodeKind{"column", &toColumn, false},       NodeKind{"title", &toTitle, true},
    NodeKind{"vo_title", &toVoteTitle, true},   NodeKind{"ic_title", &toIconTitle, true},
    NodeKind{"ic_bg_tt", &toIconBgTitle, true}, NodeKind{"text", &toText, true},
    NodeKind{"hin_text", &toHintText, true},    NodeKind{"tit_text", &toTitleText, true},
    NodeKind{"mul_text", &toMultiText, true},   NodeKind{"con_text", &toContentText, true},
    NodeKind{"vo_text", &toVoteText, true},     NodeKind{"radio", &toRadio, true},
    NodeKind{"input", &toInput, true},          NodeKind{"divider", &toDivider, false},
    NodeKind{"g_divider", &toGapDivider, true}, NodeKind{"dropdown", &toDropdown, true},
    NodeKind{"button", &toButton, true},        NodeKind{"image", &toImage, true},
};

// Only a string type can match, and it must match exactly. A missing, null or non-string type
// gives null, and buildNode then makes a ContainerNode.
const NodeKind* findKind(const Json* type) {
    if (!type || !type->is_string()) {
        return nullptr;
    }
    const auto& text = type->get_ref<const std::string&>();
    for (const auto& kind : kNodeKinds) {
        if (kind.type == text) {
            return &kind;
        }
    }
    return nullptr;
}

// A node-level key; null counts as missing.
const Json* nodeKey(const Json& map, const char* key) {
    const auto it = map.find(key);
    return (it == map.end() || it->is_null()) ? nullptr : &*it;
}

// An empty formId registers nothing. A whole-card parse stages the check under its form and node
// id, creating the form's entry on first use. Other parses hand the check to the controller at
// once, so a non-staged call needs a controller.
void registerCheck(const std::shared_ptr<AstNode>& node, const std::string& formId,
                   ParseContext& context) {
    if (formId.empty()) {
        return;
    }
    // Held weakly: a check must never reach a node that is gone.
    std::weak_ptr<AstNode> weak = node;
    // The check reports empty only while the node is alive and its data is empty; a destroyed node
    // reads as not empty.
    EmptyCheck check = [weak] {
        const auto alive = weak.lock();
        return alive && alive->isDataEmpty();
    };
    if (context.staged) {
        EmptyChecks* checks = context.staged->find(formId);
        if (!checks) {
            checks = &context.staged->set(formId, EmptyChecks{});
        }
        checks->set(node->nodeId(), std::move(check));
    } else {
        context.controller->setEmptyCallback(formId, std::move(check), node->nodeId());
    }
}

// A kept node's form checks, in the order reading its object registered them: the
// children's before their parent's.
void registerKeptChecks(const std::shared_ptr<AstNode>& node, ParseContext& context) {
    // Without a controller nothing is registered, matching buildNode, which also skips
    // registration then.
    if (!context.controller) {
        return;
    }
    if (const auto* column = dynamic_cast<const ColumnNode*>(node.get())) {
        for (const auto& child : column->children) {
            if (child) {
                registerKeptChecks(child, context);
            }
        }
    }
    const RootParam* param = node->rootParam();
    // Buttons are skipped as in buildNode, so a button with a formId gets no empty check.
    if (param && param->formId && node->widgetType() != "button") {
        registerCheck(node, *param->formId, context);
    }
}

// Raises the shared depth for the span of one buildNode call and lowers it on exit, throws
// included. Past kMaxNestingDepth it undoes its own increment before throwing, because a
// constructor that throws never runs the destructor.
struct DepthGuard {
    explicit DepthGuard(std::size_t& depth) : m_depth(depth) {
        if (++m_depth > kMaxNestingDepth) {
            --m_depth;
            throw CardError("", "nodes nest deeper than " + std::to_string(kMaxNestingDepth) +
                                    " levels");
        }
    }
    ~DepthGuard() { --m_depth; }
    // Not copyable, so one increment is never lowered twice.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::size_t& m_depth;
};

// Reads one node object; built tells whether a kind matched (else a ContainerNode).
std::shared_ptr<AstNode> buildNode(const Json& map, ParseContext& context, bool& built) {
    built = false;
    if (!map.is_object()) {
        throw CardError::expected("", "an object", map);
    }
    // An empty object returns before the depth guard and without a diagnostic, giving a
    // ContainerNode with built left false.
    if (map.empty()) {
        return std::make_shared<ContainerNode>();
    }
    const DepthGuard depth(context.depth);

    const Json* type = nodeKey(map, "type");
    static const Json kEmptyObject = Json::object();
    const Json* paramValue = nodeKey(map, "param");
    // A missing or null param reads as an empty object, so a kind whose record has defaults for
    // every field needs no param.
    const Json& param = paramValue ? *paramValue : kEmptyObject;
    // id is only checked to be a string; its value is not used here.
    if (const Json* id = nodeKey(map, "id"); id && !id->is_string()) {
        throw CardError::expected("id", "a string", *id);
    }
    RootParam rootParam;
    // formId becomes the node's root param and, unless the node is a button, the key of its empty
    // check.
    if (const Json* formId = nodeKey(map, "formId")) {
        if (!formId->is_string()) {
            throw CardError::expected("formId", "a string", *formId);
        }
        rootParam.formId = formId->get<std::string>();
    }
    // external may be any JSON value; it is set on the node only once the builder has succeeded.
    const Json* external = nodeKey(map, "external");

    const NodeKind* kind = findKind(type);
    if (!kind) {
        // An unknown type is not an error. It is reported with its text, which is empty when the
        // type is missing and JSON text when it is no string, and the node becomes a
        // ContainerNode.
        const std::string typeText = !type               ? std::string()
                                     : type->is_string() ? type->get<std::string>()
                                                         : dumpCompact(*type);
        diagnosticLine("未知的Node类型:" + typeText + "      json:" + dumpCompact(map));
        return std::make_shared<ContainerNode>();
    }

    std::shared_ptr<AstNode> node;
    // Builder errors are rethrown with "param" in front of their path. Kinds that read no param
    // report their own paths, such as column's "children".
    if (kind->readsParam) {
        if (!param.is_object()) {
            throw CardError::expected("param", "an object", param);
        }
        try {
            node = kind->build(map, param, rootParam, context);
        } catch (const CardError& error) {
            throw error.prefixed("param");
        }
    } else {
        node = kind->build(map, param, rootParam, context);
    }
    built = true;
    if (external) {
        node->setExternal(*external);
    }
    // Registration follows the builder, so a column's children register before the column itself,
    // the order registerKeptChecks repeats.
    if (rootParam.formId && kind->type != "button" && context.controller) {
        registerCheck(node, *rootParam.formId, context);
    }
    return node;
}

} // namespace

JsonToNodeParser& JsonToNodeParser::instance() {
    static JsonToNodeParser parser;
    return parser;
}

// The type names in table order, as views of literals that stay valid for the program's life.
std::vector<std::string_view> JsonToNodeParser::nodeTypes() {
    std::vector<std::string_view> types;
    for (const auto& kind : kNodeKinds) {
        types.push_back(kind.type);
    }
    return types;
}

// A non-root call returns the built node and hands form checks straight to the controller. A root
// call with a controller stages them, and only after the whole tree has been read does it replace
// the controller's checks, set the root column and refresh the buttons. keep is used only for a
// root parse.
std::shared_ptr<AstNode> JsonToNodeParser::toNode(const Json& map, ButtonCallback callback,
                                                  std::shared_ptr<TempWidgetConfig> config,
                                                  bool isRoot, const KeepChild& keep) const {
    const std::shared_ptr<NodeController> controller = config ? config->nodeController : nullptr;
    EmptyCheckRegistry staged;
    // Staging is chosen only for a root parse with a controller, so a root parse that throws
    // leaves the controller's earlier checks untouched.
    ParseContext context{callback, config, controller.get(),
                         (isRoot && controller) ? &staged : nullptr};
    if (isRoot && keep) {
        context.keep = &keep;
    }

    bool built = false;
    std::shared_ptr<AstNode> node = buildNode(map, context, built);
    if (!isRoot) {
        return node;
    }

    // The whole card has been read: from here on nothing fails except the root check.
    std::shared_ptr<ColumnNode> rootColumn;
    // With a controller, a root that matched a kind must be a column. An unknown or empty root,
    // where built is false, passes with a null root column.
    if (controller && built) {
        rootColumn = std::dynamic_pointer_cast<ColumnNode>(node);
        if (!rootColumn) {
            throw CardError::expected("type", "\"column\" at the root of a card with form state",
                                      node->widgetType());
        }
    }
    // Runs only after the root check, so a rejected root also leaves the earlier checks in place.
    if (controller) {
        controller->replaceEmptyCallbacks(std::move(staged));
    }
    if (map.is_object() && map.empty()) {
        // An empty card: the checks are cleared, nothing is refreshed.
        return node;
    }
    // The root column set here is null when the root's type was unknown, for example {"type":
    // "x"}.
    if (controller) {
        controller->setRootColumn(rootColumn);
    }

    // Refresh every form's buttons once the views of the new tree exist.
    std::weak_ptr<TempWidgetConfig> weakConfig = config;
    auto refresh = [weakConfig] {
        const auto liveConfig = weakConfig.lock();
        if (liveConfig && liveConfig->nodeController) {
            liveConfig->nodeController->refreshAllButton();
        }
    };
    // With a frame hook the refresh waits for the next frame; without one it runs at once, before
    // toNode returns.
    if (controller && controller->hasFrameHook()) {
        controller->runAfterNextFrame(std::move(refresh));
    } else {
        refresh();
    }
    return node;
}
