/*
 * Works out what the card format allows at a byte offset in the JSON pane's text, and builds
 * completion items, hover explanations and one-edit fixes from it. The locator supplies a Context,
 * a chain of frames from the root object inward. shapeOf walks that chain and resolves each step's
 * last path segment against the card format table into a Shape, which tells whether the innermost
 * container is a node, a record, or a list of either. completeAt and explainAt read members and
 * allowed values from that Shape. fixForError and fixForWarning turn a located problem into a Fix,
 * and applyFix splices the Fix into the text.
 */
#include "editor/json_pane/card_assist.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "card/number_text.h"

namespace jsonpane {

namespace {

using cardformat::Member;
using cardformat::Record;
using cardformat::Way;

// A node leads to a record only through "param", and only when its kind has one; "children" leads
// to a node list, and any other key leads to none. A record leads on only through members whose
// way is record or recordList. A list element keeps the list's record, or becomes a node.
Shape childShape(const Shape& parent, const Frame& parentFrame, const Segment& segment) {
    Shape shape;
    switch (parent.kind) {
    case Shape::Kind::node:
        if (segment.key == "param" && parent.nodeKind && parent.nodeKind->param) {
            shape.kind = Shape::Kind::record;
            shape.record = parent.nodeKind->param;
        } else if (segment.key == "children") {
            shape.kind = Shape::Kind::nodeList;
        }
        break;
    case Shape::Kind::nodeList:
        shape.kind = Shape::Kind::node;
        break;
    case Shape::Kind::record:
        if (const Member* m = parent.record->find(segment.key)) {
            if (m->way == Way::record && m->record) {
                shape.kind = Shape::Kind::record;
                shape.record = m->record;
            } else if (m->way == Way::recordList && m->record) {
                shape.kind = Shape::Kind::recordList;
                shape.record = m->record;
            }
        }
        break;
    case Shape::Kind::recordList:
        shape.kind = Shape::Kind::record;
        shape.record = parent.record;
        break;
    case Shape::Kind::none:
        break;
    }
    (void)parentFrame;
    return shape;
}

// The kind comes from the frame's own "type" text, so it stays nullptr when "type" is absent or
// names no kind, and later checks treat that as an unknown kind.
void setNodeKind(Shape& shape, const Frame& frame) {
    if (shape.kind != Shape::Kind::node) {
        return;
    }
    const auto type = frame.texts.find("type");
    shape.nodeKind = type == frame.texts.end() ? nullptr : cardformat::findKind(type->second);
}

// The member a value place belongs to, in the innermost container.
const Member* memberAt(const Shape& shape, const std::string& key) {
    // A node of any kind reads the same shared node record, so a name checked here is judged
    // against the common node members and not against a kind's param. Lists and none have no
    // members and give nullptr.
    if (shape.kind == Shape::Kind::node) {
        return cardformat::nodeRecord().find(key);
    }
    if (shape.kind == Shape::Kind::record && shape.record) {
        return shape.record->find(key);
    }
    return nullptr;
}

std::string indentOfLine(std::string_view text, std::size_t position) {
    // Searches back from position - 1 so that a caret sitting just after a newline still belongs
    // to the line that newline ends. Example: for "{\n    \"a\"" with a position on the second
    // line, the result is four spaces.
    std::size_t start = text.rfind('\n', position == 0 ? 0 : position - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
        ++end;
    }
    return std::string(text.substr(start, end - start));
}

// value as the pane lays it out, continued lines indented like the line it starts on.
std::string layout(const Json& value, const std::string& indent) {
    // Indent 2, no ASCII escaping, and invalid UTF-8 replaced rather than thrown. Each newline
    // gets the line's indent appended, so a block pasted mid-line lines up with that line.
    std::string out = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string result;
    for (const char c : out) {
        result += c;
        if (c == '\n') {
            result += indent;
        }
    }
    return result;
}

// Example: the value "\"\"" at offset 5 puts the caret at 6, between the quotes, while "true" at
// offset 5 puts it at 9.
std::size_t caretIn(const std::string& value, std::size_t offset) {
    // Inside an empty text, object or list; after anything else.
    if (value == "\"\"" || value == "{}" || value == "[]") {
        return offset + 1;
    }
    return offset + value.size();
}

CompletionItem kindItem(const cardformat::NodeKind& kind, std::string insert, std::size_t caret) {
    return CompletionItem{kind.type, kind.summary, kind.summaryZh, std::move(insert), caret};
}

std::vector<CompletionItem> wholeNodes(std::string_view text, std::size_t at) {
    std::vector<CompletionItem> items;
    const std::string indent = indentOfLine(text, at);
    for (const auto& kind : cardformat::nodeKinds()) {
        const std::string insert = layout(kind.minimal, indent);
        // The caret lands in the first empty text, where the block's words go.
        const auto empty = insert.find("\"\"");
        // A minimal node with no empty text leaves the caret at the end of the inserted block.
        items.push_back(
            kindItem(kind, insert, empty == std::string::npos ? insert.size() : empty + 1));
    }
    return items;
}

bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as word bytes, so a name in multi-byte UTF-8 is replaced
    // whole.
    return std::isalnum(u) || c == '_' || c == '$' || c == '-' || c == '.' || u >= 0x80;
}

// What a chosen item replaces of the token at the caret: its start, up to the caret, and on
// over the rest of the word there. A string's closing quote is taken only where it closes
// this string (followed by a colon, a comma, a closing bracket or the end): a string still
// being typed runs on, for the scanner, over text that is not its own (the rest of a
// one-line card, or the opening quote of the next member).
Span replacedPart(std::string_view text, const Span& token, std::size_t position) {
    std::size_t end = std::min(position, text.size());
    while (end < text.size() && end < token.end && isWordByte(text[end])) {
        ++end;
    }
    // Example: for {"ty"} with the caret on y (offset 3) and the token starting at offset 1, the
    // walk stops at the quote at 4. The '}' that follows it makes end 5, so the span is {1,5}.
    if (end < token.end && end < text.size() && text[end] == '"' && token.begin < text.size() &&
        text[token.begin] == '"' && end > token.begin) {
        std::size_t after = end + 1;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t' ||
                                       text[after] == '\r' || text[after] == '\n')) {
            ++after;
        }
        if (after >= text.size() || text[after] == ':' || text[after] == ',' ||
            text[after] == '}' || text[after] == ']') {
            ++end;
        }
    }
    // Taking the larger of end and position keeps the span covering the caret even when the caret
    // lies past the token.
    return Span{token.begin, std::max(end, position)};
}

Json parseScalar(std::string_view token) {
    try {
        // Unreadable text gives a null Json, which compares equal to an allowed null value.
        return Json::parse(token);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

Shape shapeOf(const Context& context) {
    Shape shape;
    // Only a root that is an object is a node; any other root yields the none shape.
    if (context.frames.empty() || !context.frames.front().object) {
        return shape;
    }
    shape.kind = Shape::Kind::node;
    setNodeKind(shape, context.frames.front());
    shape.ownerKind = shape.nodeKind;
    for (std::size_t k = 1; k < context.frames.size(); ++k) {
        const Frame& frame = context.frames[k];
        // A frame with no path cannot be reached from its parent, so the whole shape becomes none.
        if (frame.path.empty()) {
            return Shape{};
        }
        const Shape parent = shape;
        const Segment& segment = frame.path.back();
        shape = childShape(parent, context.frames[k - 1], segment);
        setNodeKind(shape, frame);
        if (shape.kind == Shape::Kind::node) {
            shape.ownerKind = shape.nodeKind;
        } else {
            shape.ownerKind = parent.ownerKind;
            // Example: node → "param" gives "param", the member "list" gives "param.list", an
            // element gives "param.list[]", and "data" gives "param.list[].data". Entering a node
            // starts over with an empty place.
            shape.place = parent.kind == Shape::Kind::node ? segment.key
                          : segment.index >= 0             ? parent.place + "[]"
                                                           : parent.place + "." + segment.key;
        }
    }
    return shape;
}

Completion completeAt(std::string_view text, std::size_t position) {
    Completion completion;
    const Context context = contextAt(text, position);
    if (context.frames.empty()) {
        return completion;
    }
    const Shape shape = shapeOf(context);
    const Frame& frame = context.frames.back();
    const Span at =
        context.token ? replacedPart(text, *context.token, position) : Span{position, position};
    completion.replace = at;

    if (context.place == Context::Place::key &&
        (shape.kind == Shape::Kind::node || shape.kind == Shape::Kind::record)) {
        // The keys already written are left out of the offers.
        std::vector<std::string> present = frame.keys;
        if (context.tokenIsKey) {
            // The name being typed is no member yet.
            std::size_t nameEnd = at.end;
            // The typed name runs from just after the opening quote up to the closing quote when
            // there is one. This way a fully retyped name such as "type" is still offered and does
            // not count as present.
            if (nameEnd > at.begin + 1 && text[nameEnd - 1] == '"') {
                --nameEnd;
            }
            const auto typed =
                std::find(present.begin(), present.end(),
                          std::string(text.substr(at.begin + 1, nameEnd - at.begin - 1)));
            if (typed != present.end()) {
                present.erase(typed);
            }
        }
        // With no other key written, the object is replaced through its closing brace when it has
        // one. Otherwise it is replaced up to the caret or the token's end, whichever is later.
        if (shape.kind == Shape::Kind::node && present.empty()) {
            // An empty node object: a whole node of the chosen kind.
            const bool closed =
                frame.end > frame.begin && frame.end <= text.size() && text[frame.end - 1] == '}';
            completion.replace = Span{frame.begin, closed ? frame.end : std::max(at.end, position)};
            completion.items = wholeNodes(text, frame.begin);
            return completion;
        }
        // A name already followed by its colon keeps its value.
        std::size_t after = at.end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) {
            ++after;
        }
        // A name already followed by a colon inserts only the quoted name, and the caret goes
        // after it.
        const bool hasValue = context.tokenIsKey && after < text.size() && text[after] == ':';
        const Record& record =
            shape.kind == Shape::Kind::node ? cardformat::nodeRecord() : *shape.record;
        for (const auto& m : record.members) {
            if (std::find(present.begin(), present.end(), m.name) != present.end()) {
                continue;
            }
            if (shape.kind == Shape::Kind::node) {
                // "children" is offered only for a column or an unknown kind, and "param" only
                // when the kind is unknown or has a param record.
                const bool column = !shape.nodeKind || shape.nodeKind->type == "column";
                if (m.name == "children" && !column) {
                    continue;
                }
                if (m.name == "param" && shape.nodeKind && !shape.nodeKind->param) {
                    continue;
                }
            }
            std::string insert = "\"" + m.name + "\"";
            std::size_t caret = insert.size();
            if (!hasValue) {
                Json value = m.insertValue();
                if (m.name == "param" && shape.nodeKind && shape.nodeKind->param) {
                    // The param value is the kind's minimal example, or {} when that example has
                    // none.
                    value = shape.nodeKind->minimal.value("param", Json::object());
                }
                const std::string valueText = dumpCompact(value);
                insert += ": ";
                caret = caretIn(valueText, insert.size());
                insert += valueText;
            }
            completion.items.push_back(
                CompletionItem{m.name, m.summary, m.summaryZh, insert, caret});
        }
        return completion;
    }

    if (context.place != Context::Place::value) {
        return completion;
    }
    // A bare place in "children", outside any element object and not on a token, offers whole
    // nodes laid out at the caret's line.
    if (shape.kind == Shape::Kind::nodeList && !frame.object && !context.token) {
        completion.items = wholeNodes(text, position);
        return completion;
    }
    if (shape.kind == Shape::Kind::node && context.key == "type") {
        for (const auto& kind : cardformat::nodeKinds()) {
            const std::string insert = "\"" + kind.type + "\"";
            completion.items.push_back(kindItem(kind, insert, insert.size()));
        }
        return completion;
    }
    // Any other value place offers the member's allowed values, each as compact JSON with the
    // caret after it.
    if (const Member* m = memberAt(shape, context.key)) {
        for (const auto& value : m->values) {
            const std::string insert = dumpCompact(value.value);
            completion.items.push_back(
                CompletionItem{insert, value.meaning, value.meaningZh, insert, insert.size()});
        }
    }
    return completion;
}

Explanation explainAt(std::string_view text, std::size_t position) {
    Explanation explanation;
    const Context context = tokenAt(text, position);
    if (!context.token || context.frames.empty()) {
        return explanation;
    }
    const Shape shape = shapeOf(context);
    explanation.owner = shape;
    if (context.tokenIsKey) {
        // The token's first and last bytes are taken to be its quotes and are dropped.
        std::string name(
            text.substr(context.token->begin + 1, context.token->end - context.token->begin - 2));
        if (const Member* m = memberAt(shape, name)) {
            explanation.kind = Explanation::Kind::member;
            explanation.member = m;
        } else if (shape.kind == Shape::Kind::node || shape.kind == Shape::Kind::record) {
            explanation.kind = Explanation::Kind::notMember;
        }
        explanation.name = std::move(name);
        return explanation;
    }
    const Json value =
        parseScalar(text.substr(context.token->begin, context.token->end - context.token->begin));
    if (shape.kind == Shape::Kind::node && context.key == "type") {
        // A "type" that is not a string explains nothing.
        if (value.is_string()) {
            explanation.nodeKind = cardformat::findKind(value.get<std::string>());
            explanation.kind =
                explanation.nodeKind ? Explanation::Kind::nodeKind : Explanation::Kind::unknownKind;
            explanation.name = value.get<std::string>();
        }
        return explanation;
    }
    const Member* m = memberAt(shape, context.key);
    if (!m) {
        return explanation;
    }
    explanation.kind = Explanation::Kind::member;
    explanation.member = m;
    explanation.name = m->name;
    // The loop does not stop at a match, so when values repeat, the last equal allowed value is
    // used.
    for (const auto& allowed : m->values) {
        if (allowed.value == value) {
            explanation.value = &allowed;
        }
    }
    return explanation;
}

namespace {

// A decimal that is a whole number written as an integer; "" for a fraction, or for a
// number beyond the doubles that hold every integer exactly (1e47 is no integer to offer).
std::string wholeNumber(double value) {
    // Requiring the magnitude to be below 9e15 keeps within the range where doubles hold every
    // integer, and the negated comparison also rejects NaN. Example: 3.0 gives "3", while 2.5 and
    // 1e47 give "".
    if (std::floor(value) != value || !(std::abs(value) < 9e15)) {
        return {};
    }
    return std::to_string(static_cast<long long>(value));
}

} // namespace

std::optional<Fix> fixForError(std::string_view text, const std::string& path,
                               const std::string& message) {
    const auto located = locate(text, parsePath(path));
    if (!located) {
        return std::nullopt;
    }
    const Span span = located->value;
    const std::string token(text.substr(span.begin, span.end - span.begin));
    const Json value = parseScalar(token);
    // The message decides the target type, and "decimal" wins when it mentions both.
    const bool wantsDecimal = message.find("decimal") != std::string::npos;
    const bool wantsInteger = !wantsDecimal && message.find("integer") != std::string::npos;
    if (!wantsDecimal && !wantsInteger) {
        return std::nullopt;
    }
    std::string number;
    // A string holding a number is read as a literal. When an integer is wanted, it is taken as an
    // integer literal or as a decimal with no fraction. When a decimal is wanted, any literal is
    // taken as its double value.
    if (value.is_string()) {
        const NumberLiteral literal = parseNumberLiteral(value.get<std::string>(), wantsInteger);
        if (wantsInteger && literal.kind == NumberLiteral::Kind::integer) {
            number = std::to_string(literal.integer);
        } else if (wantsInteger && literal.kind == NumberLiteral::Kind::decimal) {
            number = wholeNumber(literal.decimal);
        } else if (wantsDecimal && literal.kind != NumberLiteral::Kind::none) {
            number = dumpCompact(Json(literal.decimal));
        }
    } else if (wantsDecimal && value.is_number_integer()) {
        number = dumpCompact(Json(value.get<double>()));
    } else if (wantsInteger && value.is_number_float()) {
        number = wholeNumber(value.get<double>());
    }
    if (number.empty()) {
        return std::nullopt;
    }
    // A result with no point or exponent, such as 5, becomes 5.0, so it still reads as a decimal.
    if (wantsDecimal && number.find_first_of(".eE") == std::string::npos) {
        number += ".0";
    }
    return Fix{Fix::Kind::numberFromText, token, number, span, number};
}

std::optional<Fix> fixForWarning(std::string_view text, const cardlint::Warning& warning) {
    using Kind = cardlint::Warning::Kind;
    const auto located = locate(text, parsePath(warning.path));
    if (!located) {
        return std::nullopt;
    }
    switch (warning.kind) {
    case Kind::unknownMember:
        if (warning.suggestion.empty() || !located->key) {
            return std::nullopt;
        }
        // The rename replaces only the member name's span, so the value after it stays as written.
        return Fix{Fix::Kind::rename, warning.subject, warning.suggestion, *located->key,
                   "\"" + warning.suggestion + "\""};
    case Kind::unknownKind:
    case Kind::rootNotColumn: {
        if (warning.suggestion.empty()) {
            return std::nullopt;
        }
        // The root's subject is JSON text; the fix's label shows a text without its quotes.
        std::string from = warning.subject;
        // Example: a subject "\"row\"" becomes row.
        if (warning.kind == Kind::rootNotColumn && from.size() >= 2 && from.front() == '"') {
            from = from.substr(1, from.size() - 2);
        }
        return Fix{Fix::Kind::renameKind, from, warning.suggestion, located->value,
                   "\"" + warning.suggestion + "\""};
    }
    case Kind::missingMember: {
        // The object lacking the member: its record gives the value to insert.
        const Span object = located->value;
        // The span must open with a brace. The context just inside that brace is the object's own,
        // so its shape gives the record in which the missing member is looked up.
        if (object.empty() || text[object.begin] != '{') {
            return std::nullopt;
        }
        Context context = contextAt(text, object.begin + 1);
        const Shape shape = shapeOf(context);
        const Member* m = memberAt(shape, warning.subject);
        // Members whose way is nodeType get no inserted value.
        if (!m || (m->way == Way::nodeType)) {
            return std::nullopt;
        }
        Json value = m->insertValue();
        if (m->name == "param" && shape.nodeKind && shape.nodeKind->param) {
            value = m->insertValue();
            for (const auto& member : shape.nodeKind->param->members) {
                // A param inserted into a node of a known kind starts with every required param
                // member already filled in.
                if (member.required) {
                    value[member.name] = member.insertValue();
                }
            }
        }
        // first is the first byte inside the object that is not whitespace. It decides between
        // replacing an empty object whole and inserting before the first member.
        std::size_t first = object.begin + 1;
        while (first < object.end && (text[first] == ' ' || text[first] == '\n' ||
                                      text[first] == '\t' || text[first] == '\r')) {
            ++first;
        }
        const std::string memberText = "\"" + m->name + "\": " + dumpCompact(value);
        if (first >= object.end - 1 || text[first] == '}') {
            return Fix{Fix::Kind::insertMember,
                       {},
                       m->name,
                       Span{object.begin, object.end},
                       "{" + memberText + "}"};
        }
        const bool multiLine =
            text.substr(object.begin, first - object.begin).find('\n') != std::string_view::npos;
        // When the object already spans lines before its first member, the new member goes on its
        // own line, indented like that member. Example: {\n  "a": 1} gets "m": v,\n  inserted
        // before "a".
        const std::string separator = multiLine ? ",\n" + indentOfLine(text, first) : ", ";
        return Fix{
            Fix::Kind::insertMember, {}, m->name, Span{first, first}, memberText + separator};
    }
    default:
        return std::nullopt;
    }
}

std::string applyFix(std::string_view text, const Fix& fix) {
    // The text before the replace span, then insert, then the text after it. The span must lie
    // within the text.
    std::string out(text.substr(0, fix.replace.begin));
    out += fix.insert;
    out += text.substr(fix.replace.end);
    return out;
}

} // namespace jsonpane
