/*
 * Turns a JSON syntax error from the library into a catalogue sentence by testing its English
 * message for substrings in a fixed order, where the first match wins. The case of an early end of
 * input looks at the text's unclosed brackets to name the last one and the line it opened on.
 * Messages that match no test get a general sentence.
 */
#include "card/syntax_words.h"

#include "card/json_text.h"

namespace {

bool has(const std::string& message, const char* part) {
    return message.find(part) != std::string::npos;
}

// Line (1-based) of a byte offset.
std::size_t lineOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        line += text[i] == '\n' ? 1 : 0;
    }
    return line;
}

} // namespace

// The library's messages are matched by their parts, most specific first: the sentence
// names what is missing where the library names the token it did not expect.
CatalogueSentence syntaxSentence(std::string_view text, const JsonSyntaxError& error,
                                 SyntaxSubject subject) {
    const std::string& m = error.message();
    const bool data = subject == SyntaxSubject::data;
    // Depth is tested first, so its sentence wins over any other part the message also contains.
    if (has(m, "nesting deeper")) {
        return {"嵌套超过 %s 层", {std::to_string(kMaxNestingDepth)}};
    }
    if (has(m, "unexpected end of input")) {
        // With no unclosed bracket the text was empty or ended inside a scalar. Otherwise the last
        // entry decides between object and list, and its offset gives the line.
        const std::vector<OpenBracket> open = openBrackets(text);
        if (open.empty()) {
            return {"文本是空的，或在一个值写完之前就结束了", {}};
        }
        const std::string line = std::to_string(lineOf(text, open.back().offset));
        return open.back().object
                   ? CatalogueSentence{"缺少 \"}\"：第 %s 行开始的对象没有结束", {line}}
                   : CatalogueSentence{"缺少 \"]\"：第 %s 行开始的列表没有结束", {line}};
    }
    // A raw control character inside a string gets the same sentence as a string with no closing
    // quote.
    if (has(m, "missing closing quote") || has(m, "control character")) {
        return {"文本缺少结尾的引号 \"", {}};
    }
    if (has(m, "expected ':'")) {
        return {"成员名后缺少冒号 \":\"", {}};
    }
    // Inside a key, an unexpected '}' means a trailing comma, as in {"a":1,}. Anything else there
    // asks for a quoted name, with an example chosen by subject.
    if (has(m, "parsing object key")) {
        return has(m, "unexpected '}'") ? CatalogueSentence{"\"}\" 前多了一个逗号", {}}
               : data ? CatalogueSentence{"这里应是带引号的名称，例如 \"title\"", {}}
                      : CatalogueSentence{"这里应是带引号的成员名，例如 \"text\"", {}};
    }
    // The hyphen keeps this test from matching the "parsing object key" messages.
    if (has(m, "parsing object -") && has(m, "expected '}'")) {
        return {"两个成员之间缺少逗号，或对象缺少 \"}\"", {}};
    }
    if (has(m, "parsing array") && has(m, "expected ']'")) {
        return {"两个元素之间缺少逗号，或列表缺少 \"]\"", {}};
    }
    // Reached after the array test above, as for the trailing comma in [1,].
    if (has(m, "unexpected ']'")) {
        return {"\"]\" 前多了一个逗号", {}};
    }
    // A complete value followed by more text, such as an extra closing bracket.
    if (has(m, "expected end of input")) {
        return data ? CatalogueSentence{"数据已经结束，后面多出了文本（多了一个括号？）", {}}
                    : CatalogueSentence{"卡片已经结束，后面多出了文本（多了一个括号？）", {}};
    }
    // A comma or '}' where a value should start, as in {"a":,}.
    if (has(m, "parsing value - unexpected ','") || has(m, "parsing value - unexpected '}'")) {
        return {"这里缺少一个值", {}};
    }
    if (has(m, "number overflow")) {
        return {"数字太大，无法读取", {}};
    }
    if (has(m, "invalid literal") || has(m, "invalid number")) {
        return {"无法识别的值：文本要加引号，其余只能是数字、true、false 或 null", {}};
    }
    if (has(m, "invalid string")) {
        return {"文本里有无效的字符或转义", {}};
    }
    // The fallback for any message none of the tests above recognized.
    return {"这里不是有效的 JSON", {}};
}
