// The tools that read cards without drawing them: validate_card, fill_card, card_schema.

#include <string>

#include "card/card_format.h"
#include "card/fill/fill.h"
#include "card/lint/card_schema.h"
#include "card/lint/lint.h"
#include "cli/mcp/tool_input.h"
#include "editor/json_pane/card_assist.h"

namespace mcp {

namespace {

// Tool annotations shared by the three tools registered below: each reads only its arguments and
// the files they name, and none of them reaches an outside service.
const Json kReadOnly = {{"readOnlyHint", true}, {"openWorldHint", false}};

// The warning's sentence without the path message() puts in front.
std::string warningSentence(const cardlint::Warning& warning) {
    // message() starts with the warning's path, for example "$.body[2]: unknown member". When the
    // text begins with that path and ": ", only the sentence after it ("unknown member") is kept,
    // because the path already goes into the problem's own "path" field. Text that does not start
    // that way is returned whole.
    const std::string text = warning.message();
    const std::string lead = warning.path + ": ";
    return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

// Turns one of the JSON pane's edits into the object a model can apply: a machine kind, a sentence
// built from from/to (a rename of "colour" to "color" reads 'rename the member "colour" to
// "color"'), and the raw from, to and insert text.
Json fixJson(const jsonpane::Fix& fix) {
    using Kind = jsonpane::Fix::Kind;
    Json out;
    switch (fix.kind) {
    case Kind::numberFromText:
        out = {{"kind", "number_from_text"},
               {"description", "write the number " + fix.to + " in place of " + fix.from}};
        break;
    case Kind::rename:
        out = {{"kind", "rename_member"},
               {"description", "rename the member \"" + fix.from + "\" to \"" + fix.to + "\""}};
        break;
    case Kind::renameKind:
        out = {{"kind", "rename_kind"},
               {"description", "change the kind \"" + fix.from + "\" to \"" + fix.to + "\""}};
        break;
    case Kind::insertMember:
        out = {{"kind", "add_member"}, {"description", "add the member \"" + fix.to + "\""}};
        break;
    }
    // "from" is written only when the edit replaces something. An insertMember edit with an empty
    // from therefore carries only "to" and "text".
    if (!fix.from.empty())
        out["from"] = fix.from;
    out["to"] = fix.to;
    out["text"] = fix.insert;
    return out;
}

// Fills the card with every data set, then checks each filled card in three stages: fill
// diagnostics, the editor's own reading, and lint warnings. Each problem carries the set's name
// when the set has one. "valid" depends on errors alone, so warnings never make a card invalid.
ToolOutput validateCard(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments, {"card", "path", "data", "data_path", "set", "strict"});
    Json syntax;
    const auto source = readCardArgument(arguments, context, "card", "path", &syntax);
    ToolOutput out;
    Json errors = Json::array();
    Json warnings = Json::array();
    Json sets = Json::array();
    // Text that is not JSON is answered as an ordinary result with valid false and the syntax
    // problem as the only error. It is not raised as a ToolError, so the model gets a path and a
    // message it can act on.
    if (!source) {
        errors.push_back(syntax);
        out.structured = {
            {"valid", false}, {"errors", errors}, {"warnings", warnings}, {"sets", sets}};
        return out;
    }
    const bool strict = boolArgument(arguments, "strict", false);
    // The fixes are the JSON pane's, found in the text as given; a template's problems are
    // those of its filled copies, whose paths the text does not have.
    const bool fixable = !cardfill::isTemplate(source->card);
    // With all set to true, every set of the data file is checked, not only the first. A card with
    // no data gets one empty set, so the loop runs at least once.
    for (const auto& set : dataSetsFor(arguments, *source, context, true)) {
        // Each set fills, reads and lints the whole card, so a cancellation is looked at before
        // every set rather than only once per call.
        context.checkCancelled();
        if (!set.name.empty())
            sets.push_back(set.name);
        cardfill::Options options;
        options.strict = strict;
        const cardfill::Filled filled = cardfill::fill(source->card, set.data, options);
        for (const auto& diagnostic : filled.diagnostics) {
            const bool error = diagnostic.severity == cardfill::Diagnostic::Severity::error;
            Json entry = problem(diagnostic.path, diagnostic.message, set.name);
            // A column of 0 or less means the diagnostic has no column, so the key is left out.
            if (diagnostic.column > 0)
                entry["column"] = diagnostic.column;
            (error ? errors : warnings).push_back(std::move(entry));
        }
        // Once filling has failed, the filled card of this set is neither read nor linted; only
        // its fill errors are reported, and the loop moves on to the next set.
        if (filled.hasErrors())
            continue;
        // The edit is looked up by the reading error's path and message in the card's text as
        // given. This matches only when the filled card's paths are the text's paths, which is why
        // it is limited to non-templates.
        if (auto error = readingProblem(filled.card, set.name)) {
            if (fixable) {
                if (const auto fix =
                        jsonpane::fixForError(source->text, (*error)["path"].get<std::string>(),
                                              (*error)["message"].get<std::string>()))
                    (*error)["fix"] = fixJson(*fix);
            }
            errors.push_back(std::move(*error));
        }
        // Lint runs on the filled card even after a reading problem, so a set can report an error
        // and warnings together.
        for (const auto& warning : cardlint::lintCard(filled.card)) {
            Json entry = problem(warning.path, warningSentence(warning), set.name);
            if (fixable) {
                if (const auto fix = jsonpane::fixForWarning(source->text, warning))
                    entry["fix"] = fixJson(*fix);
            }
            warnings.push_back(std::move(entry));
        }
    }
    // The "sets" entry lists only named sets. A card checked against only its empty default set
    // answers with an empty list.
    out.structured = {{"valid", errors.empty()},
                      {"errors", std::move(errors)},
                      {"warnings", std::move(warnings)},
                      {"sets", std::move(sets)}};
    return out;
}

// Fills with one set, the first one, or the one "set" names. Error diagnostics go to "errors" and
// all other diagnostics go to "missing". A syntax error or a fill error marks the whole result
// isError. A reading problem only sets "ok" to false.
ToolOutput fillCard(const Json& arguments, ToolContext& context) {
    onlyArguments(arguments, {"card", "path", "data", "data_path", "set", "strict"});
    Json syntax;
    const auto source = readCardArgument(arguments, context, "card", "path", &syntax);
    ToolOutput out;
    if (!source) {
        out.structured = {
            {"ok", false}, {"errors", Json::array({syntax})}, {"missing", Json::array()}};
        out.isError = true;
        return out;
    }
    // front() is safe because dataSetsFor returns at least one set; an unknown set raises a
    // ToolError instead.
    const DataSet set = dataSetsFor(arguments, *source, context, false).front();
    cardfill::Options options;
    options.strict = boolArgument(arguments, "strict", false);
    cardfill::Filled filled = cardfill::fill(source->card, set.data, options);
    Json errors = Json::array();
    Json missing = Json::array();
    for (const auto& diagnostic : filled.diagnostics) {
        Json entry = problem(diagnostic.path, diagnostic.message, set.name);
        if (diagnostic.column > 0)
            entry["column"] = diagnostic.column;
        (diagnostic.severity == cardfill::Diagnostic::Severity::error ? errors : missing)
            .push_back(std::move(entry));
    }
    // The filled card is read as the editor reads it only when filling gave no errors, so "errors"
    // never mixes fill and reading problems.
    if (errors.empty()) {
        if (auto error = readingProblem(filled.card, set.name))
            errors.push_back(std::move(*error));
    }
    // isError and the presence of "card" follow the fill errors only. A card that fills but fails
    // to read is still returned, with ok false and its reading problem listed.
    out.isError = filled.hasErrors();
    out.structured = {{"ok", errors.empty()}, {"errors", errors}, {"missing", missing}};
    if (!filled.hasErrors())
        out.structured["card"] = std::move(filled.card);
    if (!set.name.empty())
        out.structured["set"] = set.name;
    return out;
}

// Takes no arguments: an empty list makes onlyArguments refuse any key. The answer is the
// generated JSON Schema plus, for each node kind, its type, a summary and its minimal example.
ToolOutput cardSchema(const Json& arguments, ToolContext&) {
    onlyArguments(arguments, {});
    ToolOutput out;
    Json kinds = Json::array();
    for (const auto& kind : cardformat::nodeKinds())
        kinds.push_back(
            {{"type", kind.type}, {"summary", kind.summary}, {"example", kind.minimal}});
    out.structured = {{"schema", cardformat::jsonSchema()}, {"kinds", std::move(kinds)}};
    return out;
}

} // namespace

// Registers validate_card, fill_card and card_schema. Each Tool is built from its name, title,
// model-facing description, input schema, output schema, annotations and handler, in that order.
void addCardTools(std::vector<Tool>& tools) {
    {
        Json properties = Json::object();
        // No property is marked required. readCardArgument itself insists on exactly one of "card"
        // and "path" and raises a ToolError otherwise.
        schema::addCardProperties(properties);
        schema::addDataProperties(properties);
        // The output schema requires valid, errors and warnings. "sets" is always present in the
        // answer but is left optional.
        tools.push_back(Tool{
            "validate_card", "Check a card",
            std::string("Check a message card exactly as the editor and the chat client read it, "
                        "before it is sent or shown. Returns every error (the card cannot be "
                        "shown) and warning (read, but almost surely a mistake: a misspelled "
                        "member, a form button whose form has no input, a picture address that "
                        "is not http or https), each with its JSON path and, where the editor "
                        "offers one, a one-step fix. A card with placeholders is filled with "
                        "each of its data sets and each filled card is checked. ") +
                kCardFormatRules + " " + kCardArguments +
                " Use it after every change to a card; mend each error at its path (apply the "
                "fix when there is one) and check again until \"valid\" is true and the "
                "warnings are ones you mean.",
            schema::object(properties),
            schema::object({{"valid", {{"type", "boolean"}}},
                            {"errors", schema::problems()},
                            {"warnings", schema::problems()},
                            {"sets",
                             {{"type", "array"},
                              {"items", {{"type", "string"}}},
                              {"description", "the named data sets the card was filled with"}}}},
                           {"valid", "errors", "warnings"}),
            kReadOnly, validateCard});
    }
    {
        // Same input as validate_card: card or path, plus the data properties, which include
        // "strict".
        Json properties = Json::object();
        schema::addCardProperties(properties);
        schema::addDataProperties(properties);
        tools.push_back(Tool{
            "fill_card", "Fill a card with data",
            std::string("Fill a card's placeholders (\"${name}\"), repetitions (\"$data\") and "
                        "conditions (\"$when\") with one data set, exactly as a bot's code and "
                        "the editor fill it, and return the ordinary card that results, with the "
                        "values the data lacks (left as written). ") +
                kCardArguments +
                " The data set is \"data\", else the first (or \"set\") of \"data_path\" or of "
                "the card file's NAME.data.json. Use it to see what a bot will send; add the "
                "missing values to the data, or make them errors with \"strict\".",
            schema::object(properties),
            schema::object({{"ok", {{"type", "boolean"}}},
                            {"card", {{"description", "the filled card"}}},
                            {"missing", schema::problems()},
                            {"errors", schema::problems()},
                            {"set", {{"type", "string"}}}},
                           {"ok", "missing", "errors"}),
            kReadOnly, fillCard});
    }
    // The input schema is an empty object, matching the empty argument list that cardSchema
    // checks.
    tools.push_back(
        Tool{"card_schema", "The card format",
             std::string("The JSON Schema (draft 2020-12) of a message card, generated from the "
                         "same table the editor's reader uses, with every block kind, a one-line "
                         "summary and a small valid example block of each. ") +
                 kCardFormatRules +
                 " Read it before writing a card from scratch; copy the example of the kind you "
                 "need and change its values.",
             schema::object(Json::object()),
             schema::object({{"schema", {{"type", "object"}}},
                             {"kinds",
                              {{"type", "array"},
                               {"items",
                                {{"type", "object"},
                                 {"properties",
                                  {{"type", {{"type", "string"}}},
                                   {"summary", {{"type", "string"}}},
                                   {"example", {{"type", "object"}}}}},
                                 {"required", {"type", "summary", "example"}}}}}}},
                            {"schema", "kinds"}),
             kReadOnly, cardSchema});
}

} // namespace mcp
