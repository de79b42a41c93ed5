#pragma once
// The JSON pane's sentences, through the translation catalogue (Chinese keys, English on
// English systems): syntax errors in words of our own, card errors, warnings and fixes.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "card/fill/fill.h"
#include "card/lint/lint.h"
#include "card/syntax_words.h"
#include "editor/json_pane/card_assist.h"

class JsonSyntaxError;

namespace panemessages {

// "第 L 行，第 C 列：SENTENCE" for text that is not JSON; text is the whole pane, which
// holds a card or the data sets.
QString syntaxError(std::string_view text, const JsonSyntaxError& error,
                    SyntaxSubject subject = SyntaxSubject::card);
// "PATH：SENTENCE" for a value the reader refuses (message as CardError has it).
QString cardError(const std::string& path, const std::string& message);
QString warning(const cardlint::Warning& warning);
// A problem of filling a card with data: "PATH：SENTENCE", "PATH：第 C 列：SENTENCE" for a
// placeholder that does not read. The fill engine's sentences are matched whole; one the
// table does not know is shown as the engine wrote it.
QString fillProblem(const cardfill::Diagnostic& diagnostic);
// Only the sentence of fillProblem; nothing when the table does not know the message.
std::optional<QString> fillSentence(const std::string& message);
// The label of a fix button: "修复：…".
QString fix(const jsonpane::Fix& fix);
// What the pointer rests on in the pane, in the interface's words ("" for nothing).
QString explanation(const jsonpane::Explanation& explanation);
// A completion item's one-line explanation.
QString detail(const jsonpane::CompletionItem& item);

} // namespace panemessages
