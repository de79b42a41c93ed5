#pragma once
// The JSON pane's sentences, through the translation catalogue (Chinese keys, English on
// English systems): syntax errors in words of our own, card errors, warnings and fixes.

#include <QString>

#include <string>
#include <string_view>

#include "card/lint.h"
#include "editor/json_pane/card_assist.h"

class JsonSyntaxError;

namespace panemessages {

// "第 L 行，第 C 列：SENTENCE" for text that is not JSON; text is the whole pane.
QString syntaxError(std::string_view text, const JsonSyntaxError& error);
// "PATH：SENTENCE" for a value the reader refuses (message as CardError has it).
QString cardError(const std::string& path, const std::string& message);
QString warning(const cardlint::Warning& warning);
// The label of a fix button: "修复：…".
QString fix(const jsonpane::Fix& fix);

} // namespace panemessages
