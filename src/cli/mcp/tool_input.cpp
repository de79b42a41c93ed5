/*
 * Reads and checks the arguments of the card tools: a card given inline or as a file, the data
 * sets that fill its placeholders, and single typed arguments, failing with a ToolError whose text
 * tells the model what to change. Every path a client names goes through the context's PathPolicy
 * before readFile opens it, and readFile stops at kMaxMessageBytes. problem builds the {path,
 * message} objects the tools report, and readingProblem runs the card parser to find a card's
 * error. The schema namespace builds the matching JSON Schema pieces for tool schemas.
 */
#include "cli/mcp/tool_input.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "card/card_error.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "cli/mcp/mcp_protocol.h"

namespace mcp {

const char* const kCardFormatRules =
    "Card format: a card is one JSON object {\"type\": \"column\", \"children\": [BLOCK, ...]}; "
    "each block is {\"type\": KIND, \"param\": {...}} with the members its kind reads (the "
    "card_schema tool and the schema resource list every kind and member). Member names are "
    "exact and case-sensitive; integers and decimals differ (\"type\": 1 is not 1.0); a "
    "radio group or input joins a form through \"formId\", and a button row with the same "
    "\"formId\" submits it, so a form button needs at least one input or radio group of its "
    "form. Strings may hold placeholders \"${path}\" filled from a data set, a block may "
    "repeat over a list with \"$data\": \"${items}\" and show only when \"$when\": \"${cond}\" "
    "holds (the card-data resource describes the language).";

// Describes the same card-or-path pair that readCardArgument accepts.
const char* const kCardArguments =
    "Give the card inline as \"card\" (the JSON object, or its JSON text) or as \"path\" to a "
    "card file below the client's roots (the server's working folder when the client names no "
    "roots).";

namespace {

// Reads 64 KiB at a time and throws as soon as the total passes kMaxMessageBytes, so an oversized
// file is never read whole. Example: a 100 KiB file gives 65536 bytes, then a failed read whose
// gcount of 36864 bytes is still appended, then a read of 0 that ends the loop.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ToolError(path + ": cannot be read");
    std::string bytes;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, std::size_t(file.gcount()));
        if (bytes.size() > kMaxMessageBytes)
            throw ToolError(path + ": larger than " + std::to_string(kMaxMessageBytes) +
                            " bytes; no card is that large");
    }
    return bytes;
}

// A path refusal becomes a ToolError, so it ends the call as tool error text rather than a
// protocol error.
std::string readable(const ToolContext& context, const std::string& path) {
    try {
        return context.paths.readable(path);
    } catch (const PathRefused& refused) {
        throw ToolError(refused.what());
    }
}

} // namespace

// An argument set to null counts as absent. Nothing is returned only for a JSON syntax error,
// which is written to *syntaxProblem; that pointer must then be valid. source.file holds the
// resolved path, which dataSetsFor uses to look for a data file beside the card.
std::optional<CardSource> readCardArgument(const Json& arguments, const ToolContext& context,
                                           const std::string& cardKey, const std::string& pathKey,
                                           Json* syntaxProblem) {
    const auto inline_ = arguments.find(cardKey);
    const auto path = arguments.find(pathKey);
    const bool hasInline = inline_ != arguments.end() && !inline_->is_null();
    const bool hasPath = path != arguments.end() && !path->is_null();
    // Both given or neither given is refused.
    if (hasInline == hasPath)
        throw ToolError("give exactly one of \"" + cardKey + "\" (the card's JSON) and \"" +
                        pathKey + "\" (a card file)");
    CardSource source;
    if (hasPath) {
        if (!path->is_string())
            throw ToolError("\"" + pathKey + "\" must be a string");
        source.file = readable(context, path->get<std::string>());
        source.text = readFile(*source.file);
    } else if (inline_->is_string()) {
        source.text = inline_->get<std::string>();
    } else {
        // A non-string inline value is taken as the card itself, unparsed; its text is formatted
        // from it, so it never yields a syntax problem with line and column.
        source.card = *inline_;
        source.text = formatCardText(source.card);
        return source;
    }
    try {
        source.card = parseCardText(source.text);
    } catch (const JsonSyntaxError& error) {
        *syntaxProblem = problem("$", error.message());
        (*syntaxProblem)["line"] = error.line();
        (*syntaxProblem)["column"] = error.column();
        return std::nullopt;
    }
    return source;
}

// Data comes from inline "data" first, then "data_path", then a sample data file beside a card
// file. One set is returned unless all is set or "set" names one.
std::vector<DataSet> dataSetsFor(const Json& arguments, const CardSource& source,
                                 const ToolContext& context, bool all) {
    const auto set = stringArgument(arguments, "set");
    std::vector<DataSet> sets;
    std::optional<std::string> file;
    // Inline data is one unnamed set, so "data_path" and "set" are refused with it.
    if (const auto data = arguments.find("data"); data != arguments.end() && !data->is_null()) {
        if (!data->is_object())
            throw ToolError("\"data\" must be an object: the data set filled into the card");
        if (arguments.contains("data_path"))
            throw ToolError("give \"data\" or \"data_path\", not both");
        if (set)
            throw ToolError("\"set\" chooses among the sets of a data file; \"data\" is one set");
        return {DataSet{std::string(), *data}};
    }
    if (const auto dataPath = stringArgument(arguments, "data_path")) {
        file = readable(context, *dataPath);
    } else if (source.file) {
        // The data file beside the card is used only if it exists and the policy allows it;
        // otherwise the card goes on without data and no error is raised.
        std::error_code ignored;
        const std::string beside = sampleDataPath(*source.file);
        if (std::filesystem::exists(beside, ignored) && context.paths.allows(beside))
            file = beside;
    }
    if (file) {
        const std::string text = readFile(*file);
        try {
            // File errors are reported as file:line:column or file: path, so the model can find
            // them.
            sets = readDataSets(parseCardText(text));
        } catch (const JsonSyntaxError& error) {
            throw ToolError(*file + ":" + std::to_string(error.line()) + ":" +
                            std::to_string(error.column()) + ": " + error.message());
        } catch (const CardError& error) {
            throw ToolError(*file + ": " + error.path() + ": " + error.message());
        }
    }
    // Example: sets "a" and "b" with set "c" fails with: no data set "c" in FILE (its sets: "a",
    // "b").
    if (set) {
        for (auto& one : sets) {
            if (one.name == *set)
                return {std::move(one)};
        }
        std::string names;
        for (const auto& one : sets)
            names += (names.empty() ? "" : ", ") + ("\"" + one.name + "\"");
        throw ToolError("no data set \"" + *set + "\"" +
                        (file ? " in " + *file + (names.empty() ? "" : " (its sets: " + names + ")")
                              : std::string(" (no data file: give \"data_path\" or \"data\")")));
    }
    // With no data at all, one unnamed empty set is used.
    if (sets.empty())
        sets.push_back(DataSet{std::string(), Json::object()});
    if (!all)
        sets.resize(1);
    return sets;
}

// Any key not in names fails, and the message lists every name this tool takes.
void onlyArguments(const Json& arguments, const std::vector<std::string>& names) {
    for (const auto& [key, value] : arguments.items()) {
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            std::string known;
            for (const auto& name : names)
                known += (known.empty() ? "" : ", ") + name;
            throw ToolError("unknown argument \"" + key + "\" (this tool takes: " + known + ")");
        }
    }
}

// Null counts as absent; any other non-string fails.
std::optional<std::string> stringArgument(const Json& arguments, const std::string& name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw ToolError("\"" + name + "\" must be a string");
    return found->get<std::string>();
}

// The range is inclusive, and NaN or infinity fails. Example: least 0.5, most 4 and a value of 5
// fails with "must be a number from 0.5 to 4".
std::optional<double> numberArgument(const Json& arguments, const std::string& name, double least,
                                     double most) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null())
        return std::nullopt;
    if (!found->is_number() || !std::isfinite(found->get<double>()) ||
        found->get<double>() < least || found->get<double>() > most)
        throw ToolError("\"" + name + "\" must be a number from " + dumpCompact(Json(least)) +
                        " to " + dumpCompact(Json(most)));
    return found->get<double>();
}

bool boolArgument(const Json& arguments, const std::string& name, bool otherwise) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null())
        return otherwise;
    if (!found->is_boolean())
        throw ToolError("\"" + name + "\" must be true or false");
    return found->get<bool>();
}

// "set" is added only when it is not empty.
Json problem(const std::string& path, const std::string& message, const std::string& set) {
    Json out{{"path", path}, {"message", message}};
    if (!set.empty())
        out["set"] = set;
    return out;
}

// Parses the card with a fresh config and node controller each time; the CardError it throws
// becomes a problem, and a card that reads gives nothing.
std::optional<Json> readingProblem(const Json& card, const std::string& set) {
    try {
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        return std::nullopt;
    } catch (const CardError& error) {
        return problem(error.path(), error.message(), set);
    }
}

namespace schema {

// The prefix names a second card's pair: prefix "" gives "card" and "path". "card" has no type
// because it takes an object or a string.
void addCardProperties(Json& properties, const std::string& prefix, const std::string& which) {
    properties[prefix + "card"] = {
        {"description", which + ", inline: the card's JSON object, or its JSON text as a string "
                                "(text gives syntax errors with line and column)"}};
    properties[prefix + "path"] = {
        {"type", "string"},
        {"description", which +
                            " as a file path, below the client's roots (or the server's "
                            "working folder); instead of \"" +
                            prefix + "card\""}};
}

// The properties that dataSetsFor reads, plus "strict", which this file does not read.
void addDataProperties(Json& properties) {
    properties["data"] = {{"type", "object"},
                          {"description", "one data set to fill the card's placeholders with"}};
    properties["data_path"] = {
        {"type", "string"},
        {"description", "a data file: an object of data sets by name (default: NAME.data.json "
                        "beside a card file NAME.json)"}};
    properties["set"] = {{"type", "string"},
                         {"description", "the data set of the data file to use (default: "
                                         "every set for validate_card, else the first)"}};
    properties["strict"] = {
        {"type", "boolean"},
        {"description", "a placeholder the data has no value for is an error, not a warning"}};
}

// The schema of a problems array; each item needs path and message, and a fix needs kind, to and
// description.
Json problems() {
    const Json fix = {
        {"type", "object"},
        {"description", "the one-step fix the editor offers"},
        {"properties",
         {{"kind",
           {{"type", "string"},
            {"enum", {"number_from_text", "rename_member", "add_member", "rename_kind"}}}},
          {"from", {{"type", "string"}}},
          {"to", {{"type", "string"}}},
          {"text", {{"type", "string"}, {"description", "the JSON text written at the place"}}},
          {"description", {{"type", "string"}}}}},
        {"required", {"kind", "to", "description"}}};
    return {
        {"type", "array"},
        {"items",
         {{"type", "object"},
          {"properties",
           {{"path",
             {{"type", "string"},
              {"description", "the JSON path of the value: children[2].param.text; $ is "
                              "the card itself"}}},
            {"message", {{"type", "string"}}},
            {"set", {{"type", "string"}, {"description", "the data set the card was filled with"}}},
            {"side", {{"type", "string"}, {"enum", {"old", "new"}}}},
            {"line", {{"type", "integer"}}},
            {"column", {{"type", "integer"}}},
            {"fix", fix}}},
          {"required", {"path", "message"}}}}};
}

// "required" is left out when no property is required.
Json object(Json properties, const std::vector<std::string>& required) {
    Json out{{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.empty())
        out["required"] = required;
    return out;
}

} // namespace schema

} // namespace mcp
