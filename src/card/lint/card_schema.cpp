// The JSON Schema of a card, generated from the card format table so that other editors
// complete and check card files exactly as far as the table describes them.

#include "card/lint/card_schema.h"

#include "card/card_format.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cardformat {

namespace {

// What the reader or the warnings refuse but JSON Schema cannot say, each with its reason.
// Everything else the schema refuses gets an error or a warning, and the other way round
// (tests/card/check_schema_agreement.py mutates the shipped cards to check both ways).
constexpr const char* kUnexpressed[] = {
    "JSON Schema cannot tell 1.0 from 1: the schema takes 1.0 where an integer is due and 1 "
    "where a decimal number is due; the reader refuses both.",
    "A pattern cannot bound the value of a number written as a text: integer texts beyond the "
    "64-bit range and decimal texts too large for a double are refused by the reader only.",
    "Ids must be unique across the card: a schema checks each node on its own.",
    "A button row's \"formId\" must be one that a radio group or input of the card has: a "
    "schema cannot look across nodes.",
    "Cards nesting deeper than 256 levels are refused by the reader only.",
    "A placeholder stands for a value of any type: what it gives is checked once the card is "
    "filled with its data.",
};

// Number texts as the reader takes them (surrounding white space, a sign; hexadecimal only
// for integers). An empty text counts as a missing member.
constexpr const char* kSpace = "[ \\t\\n\\r\\f\\v]*";

std::string integerPattern() {
    return std::string("^$|^") + kSpace + "[+-]?(0[xX][0-9a-fA-F]+|[0-9]+)" + kSpace + "$";
}

std::string decimalPattern() {
    return std::string("^$|^") + kSpace +
           "[+-]?(([0-9]+\\.[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+)" + kSpace +
           "$";
}

std::string heightPattern() {
    return std::string("^") + kSpace + "[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?" +
           kSpace + "$";
}

// Picture addresses the warnings take: empty, http or https; or one a placeholder gives.
constexpr const char* kPictureAddress = "^$|^https?://|^\\$\\{";

// Integers outside the 64-bit range are the reader's errors.
Json integerType(const char* also = nullptr) {
    Json type = also ? Json::array({"integer", also}) : Json("integer");
    return Json{{"type", type},
                {"minimum", std::numeric_limits<std::int64_t>::min()},
                {"maximum", std::numeric_limits<std::int64_t>::max()}};
}

std::string definitionName(const Record& record) {
    return record.name;
}

Json ref(const Record& record) {
    return Json{{"$ref", "#/$defs/" + definitionName(record)}};
}

// Cards with data (docs/card-data.md): a string that is one placeholder may stand where any
// value goes, and the elements of arrays may carry "$data" and "$when".
Json placeholderRef() {
    return Json{{"$ref", "#/$defs/Placeholder"}};
}

Json placeholderSchema() {
    return Json{{"description", "A placeholder, filled from the card's data: the value it finds "
                                "takes its place with its JSON type."},
                {"type", "string"},
                {"pattern", "^\\$\\{[^}]*\\}$"}};
}

void addControlMembers(Json& properties) {
    properties["$data"] = Json{
        {"description", "Repeats this element once per element of the array the placeholder "
                        "finds (once for an object), each copy filled with that element as its "
                        "scope; nothing found drops it. Removed by filling."},
        {"$ref", "#/$defs/Placeholder"}};
    properties["$when"] =
        Json{{"description", "Keeps this element (each copy of a repeated one) only when the "
                             "placeholder's condition is true; false are false, null, 0, \"\", [], "
                             "{} and a value the data lacks. Removed by filling."},
             {"$ref", "#/$defs/Placeholder"}};
}

std::string describe(const Member& member) {
    std::string text = member.summary;
    if (!member.values.empty()) {
        text += " Values:";
        for (const auto& value : member.values) {
            text += " " + dumpCompact(value.value) + " " + value.meaning + ";";
        }
        text.back() = '.';
    }
    return text;
}

Json memberSchema(const Member& member) {
    Json schema = Json::object();
    schema["description"] = describe(member);
    if (member.defaultValue) {
        schema["default"] = *member.defaultValue;
    }
    // Kept for old cards but never read by this kind: any value passes the reader.
    if (!member.read) {
        return schema;
    }
    Json alternatives = Json::array();
    // Values with a meaning come first, so editors offer them with their explanation.
    for (const auto& value : member.values) {
        alternatives.push_back(Json{{"const", value.value}, {"description", value.meaning}});
    }
    switch (member.way) {
    case Way::text:
    case Way::nodeType:
        if (member.url) {
            alternatives.push_back(Json{{"type", "string"}, {"pattern", kPictureAddress}});
            alternatives.push_back(Json{{"type", "null"}});
        } else {
            alternatives.push_back(Json{{"type", Json::array({"string", "null"})}});
        }
        break;
    case Way::integer:
        alternatives.push_back(integerType());
        alternatives.push_back(Json{{"type", "string"}, {"pattern", integerPattern()}});
        alternatives.push_back(Json{{"type", "null"}});
        break;
    case Way::decimal:
        alternatives.push_back(Json{{"type", "number"}});
        alternatives.push_back(Json{{"type", "string"}, {"pattern", decimalPattern()}});
        alternatives.push_back(Json{{"type", "null"}});
        break;
    case Way::height:
        alternatives.push_back(Json{{"type", "number"}});
        alternatives.push_back(Json{{"type", "string"}, {"pattern", heightPattern()}});
        alternatives.push_back(Json{{"type", "null"}});
        break;
    case Way::strictInteger:
        alternatives.push_back(integerType("null"));
        break;
    case Way::object:
        alternatives.push_back(Json{{"type", Json::array({"object", "null"})}});
        break;
    case Way::record:
        alternatives.push_back(ref(*member.record));
        alternatives.push_back(Json{{"type", "null"}});
        break;
    case Way::recordList:
        alternatives.push_back(
            Json{{"type", Json::array({"array", "null"})}, {"items", ref(*member.record)}});
        break;
    case Way::textList:
        alternatives.push_back(Json{{"type", Json::array({"array", "null"})}});
        break;
    case Way::nodeList:
        alternatives.push_back(
            Json{{"type", Json::array({"array", "null"})}, {"items", {{"$ref", "#/$defs/Node"}}}});
        break;
    case Way::nodeObject:
    case Way::any:
        return schema;
    }
    if (member.way != Way::text && member.way != Way::nodeType) {
        alternatives.push_back(placeholderRef());
    }
    if (alternatives.size() == 1) {
        schema.update(alternatives.front());
    } else {
        schema["anyOf"] = std::move(alternatives);
    }
    return schema;
}

Json recordSchema(const Record& record, bool listElement) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const auto& member : record.members) {
        properties[member.name] = memberSchema(member);
        if (member.required) {
            required.push_back(member.name);
        }
    }
    if (listElement) {
        addControlMembers(properties);
    }
    Json schema{{"description", record.summary}, {"type", "object"}, {"properties", properties}};
    if (!required.empty()) {
        schema["required"] = required;
    }
    // The reader ignores unknown members; a schema that refuses them finds the typos.
    schema["additionalProperties"] = false;
    return schema;
}

Json nodeSchema() {
    const Record& node = nodeRecord();
    Json properties = Json::object();
    for (const auto& member : node.members) {
        properties[member.name] = memberSchema(member);
    }
    addControlMembers(properties);
    Json kindTexts = Json::array();
    for (const auto& kind : nodeKinds()) {
        kindTexts.push_back(Json{{"const", kind.type}, {"description", kind.summary}});
    }
    // An unknown kind draws nothing and is warned about: only the known ones are valid.
    properties["type"]["anyOf"] = kindTexts;
    properties["type"].erase("type");

    Json rules = Json::array();
    for (const auto& kind : nodeKinds()) {
        Json then = Json::object();
        if (kind.param) {
            bool anyRequired = false;
            for (const auto& member : kind.param->members) {
                anyRequired = anyRequired || member.required;
            }
            // A null "param" reads as a missing one, which lacks the required members.
            if (anyRequired) {
                then["properties"]["param"] =
                    Json{{"anyOf", Json::array({ref(*kind.param), placeholderRef()})}};
                then["required"] = Json::array({"param"});
            } else {
                then["properties"]["param"] = Json{
                    {"anyOf",
                     Json::array({ref(*kind.param), Json{{"type", "null"}}, placeholderRef()})}};
            }
        }
        rules.push_back(Json{
            {"if", {{"properties", {{"type", {{"const", kind.type}}}}}, {"required", {"type"}}}},
            {"then", then}});
    }
    // Columns alone hold children.
    rules.push_back(Json{{"if", {{"required", {"children"}}}},
                         {"then", {{"properties", {{"type", {{"const", "column"}}}}}}}});
    return Json{{"description", node.summary + " An empty object draws nothing."},
                {"type", "object"},
                {"properties", properties},
                // An empty node object is read as nothing; any other needs its kind.
                {"anyOf", Json::array({Json{{"maxProperties", 0}},
                                       Json{{"required", Json::array({"type"})}}})},
                {"allOf", rules},
                {"additionalProperties", false}};
}

} // namespace

Json jsonSchema() {
    // The records that are elements of arrays: they may be repeated and have conditions.
    std::vector<const Record*> listElements;
    for (const Record* record : records()) {
        for (const auto& member : record->members) {
            if (member.way == Way::recordList && member.record) {
                listElements.push_back(member.record);
            }
        }
    }
    Json defs = Json::object();
    defs["Node"] = nodeSchema();
    for (const Record* record : records()) {
        if (record != &nodeRecord()) {
            const bool listElement =
                std::find(listElements.begin(), listElements.end(), record) != listElements.end();
            defs[definitionName(*record)] = recordSchema(*record, listElement);
        }
    }
    defs["Placeholder"] = placeholderSchema();
    // The root holds the form state and every block: a column with a list of children (an
    // empty card draws nothing).
    const Json rootKind = Json::array(
        {Json{{"maxProperties", 0}},
         Json{{"properties",
               {{"type", {{"const", "column"}}},
                {"children",
                 {{"anyOf", Json::array({Json{{"type", "array"}}, placeholderRef()})}}}}},
              {"required", {"type", "children"}}}});
    std::string description = "A message card: a root column whose children are typed nodes. "
                              "Generated by \"hv-card schema\" from the card format table. "
                              "What it cannot express, \"hv-card validate --warnings\" checks:";
    for (const char* reason : kUnexpressed) {
        description += std::string(" ") + reason;
    }
    return Json{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                {"$id", "urn:hv-card-editor:card"},
                {"title", "Hivora message card"},
                {"description", description},
                {"$ref", "#/$defs/Node"},
                {"anyOf", rootKind},
                // The card itself is no element of an array.
                {"properties", {{"$data", false}, {"$when", false}}},
                {"$defs", defs}};
}

} // namespace cardformat
