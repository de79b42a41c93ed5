#pragma once
// Cards with data. A card may carry placeholders ("${votes}", "共 ${count} 人"),
// repetitions ("$data": "${items}" on an element of an array) and conditions
// ("$when": "${open && count > 0}"); filling puts one data set into them and gives an
// ordinary card. The editor's preview, the command-line tool and bot code all fill through
// this one function, so a card fills the same everywhere. The language is described in
// docs/card-data.md; its cases are tests/fixtures/fill.

#include <cstddef>
#include <string>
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
    bool hasErrors() const;
};

// The card with data filled in: "$root" is data. Never throws on any card or data; what
// cannot be filled is left as written and told in diagnostics. A card without placeholders,
// "$data" or "$when" fills to itself, member order and numbers included.
Filled fill(const Json& card, const Json& data, const Options& options = {});

} // namespace cardfill
