#pragma once
// The card format as data: every node kind and every member of every record, with its way
// of reading, default, allowed values and a one-line explanation. The records read their
// members through this table (FieldReader), so the published schema, the editor's
// completion and hover, and the warnings cannot describe a member the reader does not
// read in that way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"
#include "card/read_json.h"

namespace cardformat {

// How a member's value is read (the ways of the card format, plus the node-level ones).
enum class Way {
    text,          // a string
    integer,       // an integer, or a string holding one ("3", "0x1F")
    decimal,       // a decimal number (with fraction or exponent), or a string holding one
    strictInteger, // a JSON integer only
    object,        // any object, kept as it is
    record,        // an object read as a nested record
    recordList,    // an array of objects, each read as a nested record
    textList,      // an array; elements that are no string are kept as their JSON text
    height,        // a number, or a string holding one
    nodeType,      // a node kind's "type" text
    nodeObject,    // the kind's record ("param")
    nodeList,      // an array of node objects ("children")
    any,           // any JSON value, kept as it is
};

// Short name of a way for explanations ("integer", "text", ...).
std::string_view wayName(Way way);

// Explanations come twice: in English (the published schema, and the interface on English
// systems) and in Chinese, the interface's own language.
struct AllowedValue {
    Json value;
    std::string meaning;
    std::string meaningZh;
};

struct Record;

struct Member {
    std::string name;
    Way way = Way::text;
    std::optional<Json> defaultValue; // what a missing or null member gives; none: absent
    bool required = false;            // the block is almost surely wrong without it
    std::vector<AllowedValue> values; // the values with a meaning; others are kept as read
    std::string summary;
    std::string summaryZh;
    const Record* record = nullptr; // for record and recordList
    bool url = false;               // holds a picture address
    bool read = true;               // false: accepted for old cards but not read by this kind

    // The value inserted when the member is added by hand: the default, or the emptiest
    // value of its way.
    Json insertValue() const;
};

struct Record {
    std::string name; // the record's class name, "TextData"
    std::string summary;
    std::vector<Member> members;

    const Member* find(std::string_view name) const;
};

struct NodeKind {
    std::string type;
    std::string summary;
    std::string summaryZh;
    const Record* param = nullptr; // none: "param" is not read
    bool hasFormId = true;         // its "formId" joins a form
    Json minimal;                  // a small valid node of this kind, as inserted by hand
};

// The kinds in the parser's order.
const std::vector<NodeKind>& nodeKinds();
const NodeKind* findKind(std::string_view type);
// The members of every node object ("type", "param", "id", "formId", "external",
// "children"); "children" belongs to columns only.
const Record& nodeRecord();
// Every record, nested ones included, each once.
std::vector<const Record*> records();

// The member a record reads; throws std::logic_error when the table lacks it or describes
// another way: a reader and the table out of step is a bug, found by the first test.
const Member& member(const Record& record, std::string_view name, Way way);

// Records looked up by class name (for the readers).
const Record& recordNamed(std::string_view name);

// A record's members read through the table: names, ways and defaults come from it. Every
// failure is a CardError with the member's path, as with cardread.
class FieldReader {
public:
    FieldReader(const Json& object, std::string_view recordName);

    std::string text(std::string_view name) const;
    std::int64_t integer(std::string_view name) const;
    std::optional<std::int64_t> optionalInteger(std::string_view name) const;
    double decimal(std::string_view name) const;
    std::int64_t strictInteger(std::string_view name) const;
    std::optional<std::int64_t> optionalStrictInteger(std::string_view name) const;
    // nullptr when missing or null.
    const Json* object(std::string_view name) const;
    const Json* list(std::string_view name) const;
    const Json* recordObject(std::string_view name) const;
    const Json* value(std::string_view name, Way way) const;
    // The list member read element by element as records (missing or null: empty).
    template <typename T, typename ReadOne>
    std::vector<T> recordList(std::string_view name, ReadOne readOne) const {
        const Json* array = list(name);
        if (!array) {
            return {};
        }
        try {
            return cardread::readObjects<T>(*array, readOne);
        } catch (const CardError& error) {
            throw error.prefixed(name);
        }
    }

    const Json& json() const { return m_object; }
    const Record& record() const { return m_record; }

private:
    const Json& m_object;
    const Record& m_record;
};

// Edit distance of two member names or kinds, capped: anything above limit gives limit+1.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit = 3);
// The closest name of candidates within one or two typos, or "".
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);

} // namespace cardformat
