/*
 * Helpers shared by the language writers: JSON string literals, laying a list out within a width,
 * prefixing comment lines, phrases about the card and its sample, built-in settings, and reading a
 * template so that any diagnostic becomes a CodeError.
 */
#include "card/code/code_writer.h"

namespace botcode {

namespace {

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        // Counts UTF-8 lead bytes, so every code point counts as one column whatever its shown
        // width.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

} // namespace

std::string stringLiteral(std::string_view text) {
    // Escaping is done by the JSON dumper, so quotes, backslashes and control characters come out
    // as JSON escapes.
    return dumpCompact(Json(std::string(text)));
}

std::string layoutList(std::string_view open, const std::vector<std::string>& items,
                       std::string_view close, std::size_t indent, const Layout& layout) {
    std::string line(open);
    bool oneLine = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].find('\n') != std::string::npos) {
            oneLine = false;
        }
        line += (i > 0 ? ", " : "") + items[i];
    }
    line += close;
    // One line is kept only when no item spans lines and the line plus the indent fits: with unit
    // "  ", indent 1 and width 20, "[a, b]" needs 6 + 2 = 8.
    if (oneLine && displayWidth(line) + indent * displayWidth(layout.unit) <= layout.width) {
        return line;
    }
    std::string inner;
    for (std::size_t i = 0; i <= indent; ++i) {
        inner += layout.unit;
    }
    std::string out(open);
    out += '\n';
    for (const auto& item : items) {
        out += inner + item + ",\n";
    }
    // Drops one unit so the closing text sits at the list's own indent.
    out += inner.substr(0, inner.size() - layout.unit.size());
    out += close;
    return out;
}

std::string commentLines(std::string_view text, std::string_view prefix) {
    std::string out;
    std::size_t start = 0;
    // Using <= lets text ending in '\n' give a final empty comment line, and empty text gives one
    // line.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty lines get the prefix with trailing spaces trimmed, so "# " gives "#".
        out += line.empty() ? std::string(prefix.substr(0, prefix.find_last_not_of(' ') + 1))
                            : std::string(prefix) + std::string(line);
        out += '\n';
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string cardPhrase(const CodeRequest& request) {
    return request.cardName.empty() ? std::string("the card") : "the card " + request.cardName;
}

std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string sampleSentence(const CodeRequest& request) {
    if (request.sampleName.empty()) {
        return "the sample data below";
    }
    return "the data set \"" + request.sampleName + "\" of its sample data";
}

std::vector<std::pair<std::string, std::string>> builtInSettings(const CodeRequest& request) {
    std::vector<std::pair<std::string, std::string>> out;
    // Only non-empty settings are listed, endpoint before channel.
    if (!request.endpoint.empty()) {
        out.emplace_back("botEndpoint", request.endpoint);
    }
    if (!request.channel.empty()) {
        out.emplace_back("channelId", request.channel);
    }
    return out;
}

CardTemplate readOrThrow(const Json& card) {
    std::vector<cardfill::Diagnostic> errors;
    CardTemplate result = readCardTemplate(card, &errors);
    // Any diagnostic, even one the reader read past, stops code writing; all messages are joined
    // by newlines.
    if (!errors.empty()) {
        std::string text;
        for (const auto& error : errors) {
            text += (text.empty() ? "" : "\n") + error.text();
        }
        throw CodeError(text);
    }
    return result;
}

} // namespace botcode
