#pragma once
// What the JSON pane knows about the card format at a place in its text: completion items,
// the explanation shown on hover, and one-step fixes for errors and warnings. No Qt: the
// texts come from the card format table and positions are byte offsets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_format.h"
#include "card/lint/lint.h"
#include "editor/json_pane/json_locator.h"

namespace jsonpane {

// What the innermost container of a context holds.
struct Shape {
    enum class Kind { none, node, record, nodeList, recordList };
    Kind kind = Kind::none;
    const cardformat::Record* record = nullptr;     // record and recordList
    const cardformat::NodeKind* nodeKind = nullptr; // node: its kind, when known
    // Where a record is: in the node of ownerKind (when known), at place from the node
    // ("param", "param.list[].data").
    const cardformat::NodeKind* ownerKind = nullptr;
    std::string place;
};
Shape shapeOf(const Context& context);

struct CompletionItem {
    std::string label;     // what is chosen: a member name, a kind or a value
    std::string detail;    // its one-line explanation, in English
    std::string detailZh;  // the same in Chinese
    std::string insert;    // the text that replaces the completion's span
    std::size_t caret = 0; // where the caret goes, as an offset in insert
};

struct Completion {
    std::vector<CompletionItem> items;
    Span replace; // what a chosen item replaces (empty: inserted at the position)
};

// The items offered at a caret: node kinds for a node's "type" (and for an empty node object
// or a place in "children", as a whole minimal node), the members valid in the object, and
// the allowed values of a member.
Completion completeAt(std::string_view text, std::size_t position);

// What the member name or value under a position is, for the pane to say in its words.
struct Explanation {
    enum class Kind {
        none,        // nothing to explain
        member,      // a member's name or value: member, and value when it has a meaning
        notMember,   // a name the node or record does not read: name
        nodeKind,    // a node's "type" naming a kind: nodeKind
        unknownKind, // a node's "type" naming no kind
    };
    Kind kind = Kind::none;
    std::string name;
    const cardformat::Member* member = nullptr;
    const cardformat::AllowedValue* value = nullptr;
    const cardformat::NodeKind* nodeKind = nullptr;
    Shape owner; // the node or record holding the member
};
Explanation explainAt(std::string_view text, std::size_t position);

// One edit that mends a problem.
struct Fix {
    enum class Kind { numberFromText, rename, insertMember, renameKind };
    Kind kind;
    std::string from; // what is replaced (a text, name or kind)
    std::string to;   // what replaces it (a number, name or member)
    Span replace;
    std::string insert;
};

// A fix for a card error (path and message as CardError has them), when there is one.
std::optional<Fix> fixForError(std::string_view text, const std::string& path,
                               const std::string& message);
// A fix for a warning, when there is one.
std::optional<Fix> fixForWarning(std::string_view text, const cardlint::Warning& warning);

// text with the fix applied.
std::string applyFix(std::string_view text, const Fix& fix);

} // namespace jsonpane
