// hv-card parse [--no-controller] FILE|-
//
// Prints the node tree of one card as one compact JSON object:
//   {"node": NODE, "forms": {FORMID: {"checks": N, "empty": BOOL}, ...}}
//   NODE = {"type", "param" (record or null), "empty", then "external", "formId" and
//           "children" when present}
// "forms" lists the forms that have emptiness checks after the parse (none without a
// controller). The parser's console lines go to standard error. A card that breaks a
// reading rule prints "error: PATH: MESSAGE", text that is not JSON
// "LINE:COLUMN: error: MESSAGE", both with exit 1 and nothing on standard output.

#include <iostream>
#include <memory>

#include "card/card_error.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_nodes.h"
#include "card_check.h"
#include "cli_io.h"
#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage: hv-card parse [--no-controller] FILE|-\n"
    "Prints the node tree of a card as JSON. --no-controller reads it as a root without\n"
    "form state (a root of any kind is allowed).\n";

Json describeNode(const AstNode& node) {
    const auto record = node.data();
    Json json{{"type", node.widgetType()},
              {"param", record ? record->toJson() : Json(nullptr)},
              {"empty", node.isDataEmpty()}};
    if (node.external()) {
        json["external"] = *node.external();
    }
    if (const RootParam* param = node.rootParam(); param && param->formId) {
        json["formId"] = *param->formId;
    }
    if (const auto* column = dynamic_cast<const ColumnNode*>(&node)) {
        Json children = Json::array();
        for (const auto& child : column->children) {
            children.push_back(describeNode(*child));
        }
        json["children"] = std::move(children);
    }
    return json;
}

Json describeForms(const NodeController* controller) {
    Json forms = Json::object();
    if (!controller) {
        return forms;
    }
    for (const auto& [formId, checks] : controller->emptyCallbacks()) {
        bool anyEmpty = false;
        for (const auto& entry : checks) {
            if (entry.second && entry.second()) {
                anyEmpty = true;
            }
        }
        forms[formId] = Json{{"checks", checks.size()}, {"empty", anyEmpty}};
    }
    return forms;
}

} // namespace

int runParse(const CommandArgs& args) {
    bool withController = true;
    std::string path;
    bool havePath = false;
    bool optionsDone = false;
    for (const auto& arg : args) {
        if (!optionsDone && isHelpFlag(arg)) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--no-controller") {
            withController = false;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "hv-card parse: unknown option: " << arg << '\n' << kUsage;
            return kExitUsage;
        } else if (havePath) {
            std::cerr << "hv-card parse: one input at a time\n" << kUsage;
            return kExitUsage;
        } else {
            path = arg;
            havePath = true;
        }
    }
    if (!havePath) {
        std::cerr << "hv-card parse: no input file\n" << kUsage;
        return kExitUsage;
    }

    int exitCode = kExitOk;
    const std::optional<Json> card = readJsonFile(path, &exitCode, SyntaxLine::bare);
    if (!card) {
        return exitCode;
    }
    try {
        auto config = std::make_shared<TempWidgetConfig>();
        if (withController) {
            config->nodeController = std::make_shared<NodeController>();
        }
        const auto node = JsonToNodeParser::instance().toNode(*card, nullptr, config, true);
        const Json out{{"node", describeNode(*node)},
                       {"forms", describeForms(config->nodeController.get())}};
        std::cout << dumpCompact(out) << '\n';
        std::cout.flush();
    } catch (const CardError& error) {
        errorLine("error: " + error.path() + ": " + error.message());
        return kExitInvalid;
    }
    return kExitOk;
}
