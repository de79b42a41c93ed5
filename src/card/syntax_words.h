#pragma once
// JSON syntax errors in words of our own instead of the JSON library's English: which
// sentence of the translation catalogue fits, and its arguments. No Qt: the JSON pane and
// hv-card translate the sentence where the catalogue is.

#include <string>
#include <string_view>
#include <vector>

class JsonSyntaxError;

struct CatalogueSentence {
    const char* key;               // the catalogue's key (Chinese), "%s" where an argument goes
    std::vector<std::string> args; // in order
};

// What the text holds, for the sentences that name it.
enum class SyntaxSubject { card, data };

// What is wrong or missing where the error is; text is the whole document that failed.
CatalogueSentence syntaxSentence(std::string_view text, const JsonSyntaxError& error,
                                 SyntaxSubject subject = SyntaxSubject::card);

// The located form the JSON pane shows: line, column and the sentence, in that order.
inline constexpr const char* kSyntaxErrorAt = "第 %s 行，第 %s 列：%s";
