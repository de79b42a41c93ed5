#pragma once
// What the bot code generators share: quoting, the layout of nested literals and the
// texts that name the card and its data in a program's comments.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/bot_code.h"
#include "codegen/card_template.h"

namespace botcode {

struct Layout {
    std::string unit;  // one level of indentation
    std::size_t width; // the longest line a literal is kept on
};

// A quoted string literal that Python, JavaScript and Go all read as the text: JSON's
// escapes, non-ASCII characters as they are.
std::string stringLiteral(std::string_view text);

// How a language quotes a text: stringLiteral, or a stricter form of it.
using Quote = std::string (*)(std::string_view);

// levels units of indentation.
std::string indentation(std::size_t levels, const Layout& layout);

// open, the items and close on one line when they fit after indent levels; else one item
// per line, each followed by a comma, close on a line of its own.
std::string layoutList(std::string_view open, const std::vector<std::string>& items,
                       std::string_view close, std::size_t indent, const Layout& layout);

// Every key in text replaced.
void replaceAll(std::string& text, const std::string& key, const std::string& with);

// Fills in "@DATA_USAGE@" and "@DATA_DOC@" of a program's usage text: the data file argument
// and the sentence on the data main sends, each of its lines after prefix ("// ", "# ", ""
// in a docstring); nothing for a card without data.
void writeDataUsage(std::string& text, const CodeRequest& request, bool hasData,
                    std::string_view prefix);

// A path expression read through the program's scope: SCOPE.need(START, STEPS...), or
// SCOPE.get(...) where a value the data lacks is no error.
std::string scopeLookup(const cardfill::Expression& path, const std::string& scope, bool need,
                        Quote quote);

// The program's helpers for placeholders: whole(WRITTEN, DEFERRED) gives the value with its
// type, text(WRITTEN, DEFERRED) the value as it reads inside a text.
struct PlaceholderHelpers {
    std::string_view whole;
    std::string_view text;
};

// A string value with placeholders (Value::Kind::whole or text) as code: one helper call, or
// a sum of its literal parts quoted and a helper call per placeholder. deferred gives the
// code that evaluates a placeholder when the helper asks for it.
std::string placeholderValue(const Value& value, const PlaceholderHelpers& helpers,
                             const std::function<std::string(const Placeholder&)>& deferred,
                             Quote quote);

// Lines prefixed, for comments: "# " + line.
std::string commentLines(std::string_view text, std::string_view prefix);

// "the card vote.json" / "the card".
std::string cardPhrase(const CodeRequest& request);

// The text with its first letter in upper case, to start a sentence.
std::string capitalized(std::string text);

// A sentence on the data main sends: "the data set "已截止" of its sample data".
std::string sampleSentence(const CodeRequest& request);

// The settings written into the program: (member in the configuration file, value), for
// those the request has.
std::vector<std::pair<std::string, std::string>> builtInSettings(const CodeRequest& request);

// The comment above them.
inline constexpr const char* kBuiltInComment =
    "Written from the editor's configuration: used when neither the environment nor\n"
    "--config gives the setting.";

// A template with errors that no data mends cannot be written as code: CodeError with
// the errors as the fill engine reports them.
CardTemplate readOrThrow(const Json& card);

} // namespace botcode
