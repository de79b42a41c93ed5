#pragma once
// Cards with data. A card may carry placeholders ("${votes}", "共 ${count} 人"),
// repetitions ("$data": "${items}" on an element of an array) and conditions
// ("$when": "${open && count > 0}"); filling puts one data set into them and gives an
// ordinary card. The editor's preview, the command-line tool and bot code all fill through
// this one function, so a card fills the same everywhere. The language is described in
// docs/card-data.md; its cases are tests/fixtures/fill.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

namespace cardfill {

// What one fill may cost, so that hostile cards and data end in an error, not a hang.
// A repetition makes at most this many copies of its element.
inline constexpr std::size_t kMaxCopies = 10000;
// Parentheses inside one placeholder.
inline constexpr std::size_t kMaxExpressionDepth = 64;
// Steps of one fill: every value visited or written, every 16 bytes of text written or of an
// expression read. Beyond it the card is given back unfilled, with an error.
inline constexpr std::size_t kMaxWork = 2'000'000;

struct Diagnostic {
    enum class Severity { warning, error };
    Severity severity = Severity::warning;
    // The value in the template, written as CardError writes paths
    // ("children[2].param.text", "$" for the card itself). The copies a repetition makes
    // share their template's path, and a problem they share is told once.
    std::string path;
    // A syntax error's 1-based column within the string, in characters; 0 for others.
    std::size_t column = 0;
    std::string message;

    // "PATH: MESSAGE", or "PATH: column C: MESSAGE".
    std::string text() const;
};

struct Options {
    // A value the data does not have is an error instead of a warning.
    bool strict = false;
};

struct Filled {
    Json card;
    std::vector<Diagnostic> diagnostics; // in the order of the template
    // For a card whose root has "children": for each child of the filled card, the index of
    // the template child it was made from (a repetition makes several from one).
    std::vector<std::size_t> childSources;
    bool hasErrors() const;
};

// The card with data filled in: "$root" is data. Never throws on any card or data; what
// cannot be filled is left as written and told in diagnostics. A card without placeholders,
// "$data" or "$when" fills to itself, member order and numbers included.
Filled fill(const Json& card, const Json& data, const Options& options = {});

// The card has something to fill: a placeholder (or "$${"), "$data" or "$when". A card
// without fills to itself, so it needs no fill at all.
bool isTemplate(const Json& card);

// A placeholder in a string: bytes [begin, end), from "${" to its "}". An unclosed one
// runs to the end of the string and ends the list. "$${" is no placeholder.
struct PlaceholderSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = true;
};
std::vector<PlaceholderSpan> placeholdersIn(std::string_view text);

// What a placeholder at one place of the template sees of the data, for the editor's
// questions about that place (the value under the pointer, the names to offer, where a
// value goes).
struct Place {
    struct Scope {
        const Json* value = nullptr;      // into the data set given to placesAt
        std::optional<std::size_t> index; // "$index"
        // The scope's JSON pointer into the data set, when the repetition that made it
        // named a path.
        std::optional<std::string> pointer;
    };
    std::vector<Scope> scopes; // innermost first; the last is the data set itself
};

// The places a template path ("children[2].param.text", as diagnostics write paths) stands
// for once filled with data: one per copy the repetitions around it make, in order, at most
// limit. None when the template has no such path or its repetitions make no copy. A
// "$data" member is read in the scope around its element. The places point into data.
std::vector<Place> placesAt(const Json& card, const Json& data, std::string_view path,
                            std::size_t limit);

// An expression (the text between "${" and "}") evaluated at a place.
struct Evaluation {
    std::optional<Json> value; // none when a path found nothing, or on a syntax error
    std::string missing;       // the first path that found nothing, as written
    std::string error;         // a syntax error's message
    // When the expression is one path: the JSON pointer into the data set of the value it
    // names, also of a value the data lacks (where it would go: beside the first name's
    // scope, the innermost scope when none has it). None for "$index" and for a scope that
    // a repetition made from a value that is no path.
    std::optional<std::string> pointer;
};
Evaluation evaluate(std::string_view expression, const Place& place);

// The paths a placeholder at a place may name: the members of each scope (innermost
// first, each name once, as the lookup finds them), their members one level down, then
// "$index" inside a repetition, "$data" and "$root".
struct Name {
    std::string path;
    const Json* value = nullptr; // none for "$index"
};
std::vector<Name> namesAt(const Place& place, std::size_t limit);

} // namespace cardfill
