#pragma once
// A card with placeholders read as the program that fills it: which values are fixed,
// which are one placeholder, which texts hold placeholders, and which array elements
// repeat or depend on a condition. The bot code generators write this out in their
// language; the fill engine's rules decide what each part means.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card/fill/fill.h"
#include "card/fill/fill_expression.h"
#include "card/json.h"

namespace botcode {

struct Placeholder {
    std::string written; // "${votes}", as in the card
    cardfill::Expression expression;
};

struct TextPart {
    std::string text; // literal text, "$${" already read as "${"
    std::optional<Placeholder> placeholder;
};

struct Item;
struct Member;

struct Value {
    enum class Kind {
        fixed,  // no placeholder anywhere inside: the JSON as it is
        object, // members, some of which hold placeholders
        array,  // elements, some of which hold placeholders, repeat or have conditions
        whole,  // a string that is exactly one placeholder: the value with its type
        text,   // a string with placeholders among other text
    };
    Kind kind = Kind::fixed;
    Json fixed;
    std::vector<Member> members;
    std::vector<Item> items;
    std::optional<Placeholder> placeholder;
    std::vector<TextPart> parts;
};

// A member of an object value, in the order the card has it.
struct Member {
    std::string name;
    Value value;
};

// An element of an array: a value, or an object that repeats ("$data") over a scope of
// its own and/or is kept only when its condition ("$when") holds.
struct Item {
    Value value;
    std::optional<Placeholder> repeat;
    std::optional<Placeholder> when;
    std::string scopeName; // of a repeating element: the name its copies' scope goes by
};

struct CardTemplate {
    Value card;
    bool hasData = false;       // any placeholder, repetition or condition
    bool hasRepetition = false; // "$data" anywhere
    bool hasCondition = false;  // "$when" anywhere
    bool hasText = false;       // placeholders inside longer texts
    bool hasWhole = false;      // strings that are one placeholder
    bool hasComparison = false; // "==", "<", ... in any expression
    bool hasOrdering = false;   // "<", "<=", ">", ">=" in any expression
    bool hasLogic = false;      // "!", "&&", "||" in any expression
};

// Reads the card. Errors that no data can mend (a syntax error in a placeholder, "$data"
// that is not one placeholder or not on an element of an array) are the fill engine's
// errors for every data set; they are returned with the same paths and messages, and the
// template is then of no use.
CardTemplate readCardTemplate(const Json& card, std::vector<cardfill::Diagnostic>* errors);

} // namespace botcode
