#pragma once
// What the card tools of hv-card mcp share: a card given inline or as a path, the data sets
// it is filled with, the arguments' checks, the problems they report and the pieces of
// JSON Schema that describe all of these.

#include <optional>
#include <string>
#include <vector>

#include "card/json.h"
#include "card/fill/sample_data.h"
#include "cli/mcp/mcp_tool.h"

namespace mcp {

// A card as a tool was given it.
struct CardSource {
    Json card;
    std::string text;                // its JSON text (as given, or the card formatted)
    std::optional<std::string> file; // the file it was read from, resolved
};

// The card of argument cardKey (an object, or its JSON text) or pathKey (a file below the
// allowed folders). Exactly one must be given; else, or when the file may not be read,
// ToolError. Text that is no JSON gives no source and its syntax problem in *problem.
std::optional<CardSource> readCardArgument(const Json& arguments, const ToolContext& context,
                                           const std::string& cardKey, const std::string& pathKey,
                                           Json* problem);

// The data sets to fill the card with: "data" (one set, inline), else the sets of the file
// "data_path", else those of the card file's NAME.data.json, else one empty set; only the
// one "set" names, and without all only the first. ToolError for an unknown set or a data
// file that cannot be used.
std::vector<DataSet> dataSetsFor(const Json& arguments, const CardSource& source,
                                 const ToolContext& context, bool all);

// Checks that arguments holds only the given names; ToolError names the first other one.
void onlyArguments(const Json& arguments, const std::vector<std::string>& names);
// An optional argument, ToolError when it has the wrong type.
std::optional<std::string> stringArgument(const Json& arguments, const std::string& name);
std::optional<double> numberArgument(const Json& arguments, const std::string& name, double least,
                                     double most);
bool boolArgument(const Json& arguments, const std::string& name, bool otherwise);

// A problem found in a card: {"path", "message"}, and "set" when the card was filled with
// a named data set.
Json problem(const std::string& path, const std::string& message, const std::string& set = {});
// The card read as the editor's preview reads it (whole, with form state): the error as a
// problem, or nothing when it reads.
std::optional<Json> readingProblem(const Json& card, const std::string& set = {});

// JSON Schema pieces.
namespace schema {
// "card" and "path" properties of a tool that takes one card (prefix: "old_", "new_").
void addCardProperties(Json& properties, const std::string& prefix = {},
                       const std::string& which = "the card");
// "data", "data_path", "set", "strict".
void addDataProperties(Json& properties);
// {"type": "array", "items": a problem}.
Json problems();
// An object schema of these properties, with the required ones.
Json object(Json properties, const std::vector<std::string>& required = {});
} // namespace schema

// The paragraph on the card format that descriptions for a model share.
extern const char* const kCardFormatRules;
// How the card arguments are given, for descriptions.
extern const char* const kCardArguments;

} // namespace mcp
