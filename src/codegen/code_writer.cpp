/*
 * Builds the text pieces that the language generators paste into a generated program: quoted
 * literals, indentation, nested lists fitted to a line width, placeholder expressions as calls to
 * the program's helpers, and comment lines. The program templates carry @KEY@ markers, which
 * replaceAll fills, including the two usage markers handled by writeDataUsage. readOrThrow turns a
 * card into a CardTemplate and raises CodeError with every reader error joined, so a generator
 * only goes on with a template that read without errors.
 */
#include "codegen/code_writer.h"

namespace botcode {

namespace {

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), which is one count per code
// point, so "é" (two bytes) counts 1 and a line of non-ASCII text is measured by characters, not
// bytes.
std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

} // namespace

std::string stringLiteral(std::string_view text) {
    return dumpCompact(Json(std::string(text)));
}

std::string indentation(std::size_t levels, const Layout& layout) {
    std::string out;
    out.reserve(levels * layout.unit.size());
    for (std::size_t i = 0; i < levels; ++i) {
        out += layout.unit;
    }
    return out;
}

// Both forms are built from the same items: the one-line form first, to measure it against the
// width, then the broken form if it does not fit.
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
    // An item that already spans lines forces the broken form; otherwise the line plus the indent
    // it will sit at must fit the width, e.g. "[]any{1, 2}" (11 wide) after two 4-wide units needs
    // a width of at least 19.
    if (oneLine && displayWidth(line) + indent * displayWidth(layout.unit) <= layout.width) {
        return line;
    }
    // Items sit one level deeper than the list; the close goes back to the list's own level by
    // dropping one unit from inner, which is indent levels.
    const std::string inner = indentation(indent + 1, layout);
    std::string out(open);
    out += '\n';
    for (const auto& item : items) {
        out += inner + item + ",\n";
    }
    out += inner.substr(0, inner.size() - layout.unit.size());
    out += close;
    return out;
}

// The search resumes after the inserted text, so a replacement that itself contains the key is not
// scanned again.
void replaceAll(std::string& text, const std::string& key, const std::string& with) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), with);
        at += with.size();
    }
}

void writeDataUsage(std::string& text, const CodeRequest& request, bool hasData,
                    std::string_view prefix) {
    if (!hasData) {
        replaceAll(text, "@DATA_USAGE@", "");
        replaceAll(text, "@DATA_DOC@", "");
        return;
    }
    // With data, the usage gains the data argument and the doc gains two prefixed lines. The
    // trailing text is the prefix with its spaces trimmed, so in the Go header "//@DATA_DOC@"
    // becomes a bare "//" line, the two sentences, and a closing bare "//" line before the next
    // paragraph.
    const std::string lead(prefix);
    replaceAll(text, "@DATA_USAGE@", " [DATA.json]");
    replaceAll(text, "@DATA_DOC@",
               "\n" + lead + "The card is filled with " + sampleSentence(request) +
                   ", or with the data set\n" + lead + "(a JSON object) in DATA.json.\n" +
                   lead.substr(0, lead.find_last_not_of(' ') + 1));
}

// Special starts are written as the strings "$root", "$data" and "$index", names through quote,
// and index steps as bare numbers, e.g. votes.count[0] read through scope with need gives
// scope.need("votes", "count", 0).
std::string scopeLookup(const cardfill::Expression& path, const std::string& scope, bool need,
                        Quote quote) {
    using Start = cardfill::Expression::Start;
    std::string out = scope + (need ? ".need(" : ".get(");
    switch (path.start) {
    case Start::root:
        out += "\"$root\"";
        break;
    case Start::data:
        out += "\"$data\"";
        break;
    case Start::index:
        out += "\"$index\"";
        break;
    case Start::name:
        out += quote(path.name);
        break;
    }
    for (const auto& step : path.steps) {
        out += ", " + (step.isIndex ? std::to_string(step.index) : quote(step.member));
    }
    return out + ")";
}

// A whole value is one call to the whole helper. Any other kind is read from its parts: non-empty
// literal texts and text-helper calls are joined with " + ", e.g. parts "Votes: " and ${votes}
// give quote("Votes: ") + text(quote("${votes}"), DEFERRED). No parts give an empty string.
std::string placeholderValue(const Value& value, const PlaceholderHelpers& helpers,
                             const std::function<std::string(const Placeholder&)>& deferred,
                             Quote quote) {
    const auto call = [&](std::string_view helper, const Placeholder& placeholder) {
        return std::string(helper) + "(" + quote(placeholder.written) + ", " +
               deferred(placeholder) + ")";
    };
    if (value.kind == Value::Kind::whole) {
        return call(helpers.whole, *value.placeholder);
    }
    std::string out;
    for (const auto& part : value.parts) {
        if (!part.text.empty()) {
            out += (out.empty() ? "" : " + ") + quote(part.text);
        }
        if (part.placeholder) {
            out += (out.empty() ? "" : " + ") + call(helpers.text, *part.placeholder);
        }
    }
    return out;
}

// Splits on '\n'; an empty line gets the prefix with its trailing spaces trimmed, so "a\n\nb" with
// "# " gives "# a\n#\n# b\n". A trailing newline, or an empty text, yields one final bare "#"
// line.
std::string commentLines(std::string_view text, std::string_view prefix) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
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

// Only ASCII a to z are raised; any other first byte is left as it is.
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
    if (!request.endpoint.empty()) {
        out.emplace_back("botEndpoint", request.endpoint);
    }
    if (!request.channel.empty()) {
        out.emplace_back("channelId", request.channel);
    }
    return out;
}

// Every error's text is joined, one per line, into the single CodeError message.
CardTemplate readOrThrow(const Json& card) {
    std::vector<cardfill::Diagnostic> errors;
    CardTemplate result = readCardTemplate(card, &errors);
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
