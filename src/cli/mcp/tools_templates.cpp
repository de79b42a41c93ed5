// The shipped templates and components as tools (list_templates, get_template) and the
// server's resources: the card schema, the card data language and the templates.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "card/card_format.h"
#include "card/lint/card_schema.h"
#include "card/json_text.h"
#include "card/fill/sample_data.h"
#include "cli/mcp/mcp_resources.h"
#include "cli/mcp/tool_input.h"
#include "render/shipped_assets.h"

namespace mcp {

// docs/card-data.md, written into the program by the build.
extern const char* const kCardDataDoc;

namespace {

// Tool annotations shared by both tools below: they only read shipped files and reach nothing
// outside the program.
const Json kReadOnly = {{"readOnlyHint", true}, {"openWorldHint", false}};
constexpr const char* kSchemaUri = "hv-card://schema/card.schema.json";
constexpr const char* kDocUri = "hv-card://docs/card-data.md";
constexpr const char* kTemplatePrefix = "hv-card://templates/";
constexpr const char* kComponentPrefix = "hv-card://components/";

// One shipped card found in the two index files. findEntry and the resource URIs match on name
// alone, so two files with the same stem in different folders share a name.
struct Entry {
    std::string name;  // the file's name without ".json"
    std::string title; // as the editor lists it
    std::string kind;  // "template" or "component"
    std::string group; // a component's palette group
    std::string file;  // the absolute path
};

// The "json" folder under the shipped assets folder, where both index files and the card files
// sit.
std::string jsonFolder() {
    return (std::filesystem::path(shippedAssetsFolder().toStdString()) / "json").string();
}

// Reads the whole file as bytes and parses it as card text. A missing file or a syntax error
// becomes a ToolError that names the path, so the caller sees which shipped file failed.
// readResource also throws it.
Json readJson(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ToolError("a shipped file is missing: " + path);
    // The extra parentheses around the first iterator keep this a variable definition rather than
    // a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    try {
        return parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        throw ToolError("a shipped file is no JSON: " + path + ": " + error.message());
    }
}

// Drops the directories and the last extension: "forms/poll.json" gives "poll".
std::string stem(const std::string& file) {
    return std::filesystem::path(file).stem().string();
}

// The reference templates (masterplate.json) and the palette's components (data.json).
std::vector<Entry> entries() {
    // Both index files are read again on every call, with nothing cached. Templates come first and
    // components after, each in index order, so findEntry without a kind prefers a template over a
    // component of the same name.
    const std::string folder = jsonFolder();
    std::vector<Entry> out;
    const Json templates = readJson(folder + "/masterplate.json");
    // A missing "children" gives an empty list. Items without a "file" are left out.
    for (const auto& item : templates.value("children", Json::array())) {
        const std::string file = item.value("file", "");
        if (!file.empty())
            out.push_back(
                {stem(file), item.value("text", ""), "template", "", folder + "/" + file});
    }
    // The palette has two levels: groups, whose children are the components. Their files sit in
    // the "child" subfolder.
    const Json palette = readJson(folder + "/data.json");
    for (const auto& group : palette.value("children", Json::array())) {
        for (const auto& item : group.value("children", Json::array())) {
            const std::string file = item.value("file", "");
            if (!file.empty())
                out.push_back({stem(file), item.value("text", ""), "component",
                               group.value("text", ""), folder + "/child/" + file});
        }
    }
    return out;
}

// Returns the first match by name and, when kind is given, by kind. The pointer points into all,
// so callers keep that vector in a named local for as long as they use the result.
const Entry* findEntry(const std::vector<Entry>& all, const std::string& name,
                       const std::string& kind = {}) {
    for (const auto& entry : all) {
        if (entry.name == name && (kind.empty() || entry.kind == kind))
            return &entry;
    }
    return nullptr;
}

// Takes no arguments; onlyArguments is given an empty list of allowed names.
ToolOutput listTemplates(const Json& arguments, ToolContext&) {
    onlyArguments(arguments, {});
    Json templates = Json::array();
    Json components = Json::array();
    for (const auto& entry : entries()) {
        // The error_code form of exists does not throw; a failed check counts as no sample data.
        std::error_code ignored;
        if (entry.kind == "template") {
            templates.push_back(
                {{"name", entry.name},
                 {"title", entry.title},
                 {"has_data", std::filesystem::exists(sampleDataPath(entry.file), ignored)}});
        } else {
            components.push_back(
                {{"name", entry.name}, {"title", entry.title}, {"group", entry.group}});
        }
    }
    ToolOutput out;
    out.structured = {{"templates", std::move(templates)}, {"components", std::move(components)}};
    return out;
}

// "name" is the only allowed argument and is required. Since no kind is given, a template wins
// when a component shares its name.
ToolOutput getTemplate(const Json& arguments, ToolContext&) {
    onlyArguments(arguments, {"name"});
    const auto name = stringArgument(arguments, "name");
    if (!name)
        throw ToolError("\"name\" is needed: a name from list_templates");
    // Must outlive entry, which points into it.
    const auto all = entries();
    const Entry* entry = findEntry(all, *name);
    if (!entry)
        throw ToolError("no template or component \"" + *name + "\"; list_templates lists them");
    ToolOutput out;
    out.structured = {{"name", entry->name},
                      {"title", entry->title},
                      {"kind", entry->kind},
                      {"card", readJson(entry->file)}};
    std::error_code ignored;
    // data_sets appears only when a sample data file sits beside the card, which is why the output
    // schema does not require it.
    if (const std::string data = sampleDataPath(entry->file);
        std::filesystem::exists(data, ignored))
        out.structured["data_sets"] = readJson(data);
    return out;
}

// The resource read result: a "contents" array holding one text item with the URI echoed back.
Json textContents(const std::string& uri, const std::string& mimeType, std::string text) {
    return {{"contents",
             Json::array({{{"uri", uri}, {"mimeType", mimeType}, {"text", std::move(text)}}})}};
}

} // namespace

// Lists the schema, the data language document and one entry per template. Components are not
// listed one by one; resourceTemplateList gives the URI pattern that reaches them.
Json resourceList() {
    Json list = Json::array();
    list.push_back({{"uri", kSchemaUri},
                    {"name", "card.schema.json"},
                    {"title", "Card JSON Schema"},
                    {"description", "The JSON Schema (draft 2020-12) of a message card"},
                    {"mimeType", "application/schema+json"}});
    list.push_back({{"uri", kDocUri},
                    {"name", "card-data.md"},
                    {"title", "Cards with data"},
                    {"description", "Placeholders, repetitions and conditions: the language a "
                                    "card is filled with"},
                    {"mimeType", "text/markdown"}});
    for (const auto& entry : entries()) {
        if (entry.kind != "template")
            continue;
        list.push_back({{"uri", kTemplatePrefix + entry.name},
                        {"name", entry.name},
                        {"title", entry.title},
                        {"description", "A shipped reference card: " + entry.title},
                        {"mimeType", "application/json"}});
    }
    return list;
}

// Two URI patterns whose "{name}" is an entry name. readResource resolves both.
Json resourceTemplateList() {
    return Json::array({{{"uriTemplate", std::string(kTemplatePrefix) + "{name}"},
                         {"name", "template"},
                         {"title", "Reference template"},
                         {"description", "A shipped reference card by its name (list_templates)"},
                         {"mimeType", "application/json"}},
                        {{"uriTemplate", std::string(kComponentPrefix) + "{name}"},
                         {"name", "component"},
                         {"title", "Component"},
                         {"description", "A block of the editor's component palette by its name"},
                         {"mimeType", "application/json"}}});
}

Json readResource(const std::string& uri) {
    if (uri == kSchemaUri)
        return textContents(uri, "application/schema+json", cardformat::jsonSchema().dump(2));
    if (uri == kDocUri)
        return textContents(uri, "text/markdown", kCardDataDoc);
    for (const auto& [prefix, kind] : {std::pair{std::string(kTemplatePrefix), "template"},
                                       std::pair{std::string(kComponentPrefix), "component"}}) {
        // rfind from position 0 tests whether uri starts with prefix.
        if (uri.rfind(prefix, 0) != 0)
            continue;
        const auto all = entries();
        // The card is parsed and formatted again rather than sent as the file's raw text. If no
        // entry is found, the loop goes on, and the throw below ends it.
        if (const Entry* entry = findEntry(all, uri.substr(prefix.size()), kind))
            return textContents(uri, "application/json", formatCardText(readJson(entry->file)));
    }
    throw ResourceMissing("no resource " + uri);
}

void addTemplateTools(std::vector<Tool>& tools) {
    // One item schema serves both arrays. Only name and title are required, since group appears
    // only for components and has_data only for templates.
    const Json entry = schema::object({{"name", {{"type", "string"}}},
                                       {"title", {{"type", "string"}}},
                                       {"group", {{"type", "string"}}},
                                       {"has_data", {{"type", "boolean"}}}},
                                      {"name", "title"});
    tools.push_back(
        Tool{"list_templates", "List the shipped templates",
             "List the reference cards shipped with the editor (whole cards: polls, sign-up forms, "
             "approvals, reports; some with sample data) and the components of its palette (single "
             "blocks: titles, texts, votes, inputs, buttons, pictures, dividers), each with its "
             "name and title. Start a new card from the template closest to what is asked, or "
             "build one from components; fetch either with get_template.",
             schema::object(Json::object()),
             schema::object({{"templates", {{"type", "array"}, {"items", entry}}},
                             {"components", {{"type", "array"}, {"items", entry}}}},
                            {"templates", "components"}),
             kReadOnly, listTemplates});
    tools.push_back(
        Tool{"get_template", "Get a template or component",
             "The JSON of a shipped reference card or palette component by its name from "
             "list_templates, with the template's sample data sets when it has them. A component "
             "is one block: put it into a card's \"children\". Change its texts and values, then "
             "check the card with validate_card and look at it with render_card.",
             schema::object(
                 {{"name", {{"type", "string"}, {"description", "a name from list_templates"}}}},
                 {"name"}),
             schema::object({{"name", {{"type", "string"}}},
                             {"title", {{"type", "string"}}},
                             {"kind", {{"type", "string"}, {"enum", {"template", "component"}}}},
                             {"card", {{"type", "object"}}},
                             {"data_sets", {{"type", "object"}}}},
                            {"name", "title", "kind", "card"}),
             kReadOnly, getTemplate});
}

} // namespace mcp
