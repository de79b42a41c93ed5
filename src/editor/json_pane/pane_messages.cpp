/*
 * Turns the English messages of the card reader, the linter, the JSON parser and the fill engine,
 * plus the card format's explanations, into sentences from the translation catalogue. A message is
 * recognised in one of two ways: by its "expected …, got …" shape, or by matching it whole against
 * a table of patterns. The recognised pieces become the catalogue sentence's %s arguments, in
 * order. The card format's own texts carry both languages and go through translateOr instead of a
 * catalogue key. Anything that is not recognised is shown as written.
 */
#include "editor/json_pane/pane_messages.h"

#include "base/message_keys.h"
#include "card/json_text.h"
#include "card/syntax_words.h"

#include <regex>
#include <vector>

namespace panemessages {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every catalogue sentence here is looked up by its Chinese key; args fill its %s places left to
// right.
QString tr(const char* key, const QStringList& args = {}) {
    return translateWithArgs(QString::fromUtf8(key), args);
}

// CardError's "expected WHAT, got VALUE" in the interface's words.
QString expectedSentence(const std::string& message) {
    // Each known WHAT is matched by exact equality, so "an integer in the 64-bit range" never
    // falls to "an integer" whatever the row order; the second column is the catalogue key of its
    // translation.
    static const std::pair<const char*, const char*> kWhat[] = {
        {"an integer in the 64-bit range", "64 位范围内的整数"},
        {"an integer", "整数"},
        {"a decimal number", "带小数的数字"},
        {"a number", "数字"},
        {"a string", "文本"},
        {"an object", "对象"},
        {"an array", "列表"},
        // The data sets' reader (readDataSets).
        {"an object whose members are data sets", "以数据集为成员的对象"},
        {"an object (a data set)", "对象（一个数据集）"},
    };
    const std::string prefix = "expected ";
    const auto got = message.find(", got ");
    // rfind at 0 is a starts-with test; a message without both "expected " at the start and ", got
    // " somewhere is shown untouched.
    if (message.rfind(prefix, 0) != 0 || got == std::string::npos) {
        return q(message);
    }
    const std::string what = message.substr(prefix.size(), got - prefix.size());
    // The 6 skips ", got " itself: for "expected an integer, got \"x\"" what is "an integer" and
    // value is "\"x\"".
    const QString value = q(message.substr(got + 6));
    for (const auto& [english, chinese] : kWhat) {
        if (what == english) {
            return tr("应为%s，实际为 %s", {tr(chinese), value});
        }
    }
    // A WHAT the table lacks keeps its English words inside the translated frame.
    return tr("应为%s，实际为 %s", {q(what), value});
}

} // namespace

// The sentence comes from syntaxSentence as a key plus arguments; its translation is inserted
// whole after the 1-based line and the column the error reports.
QString syntaxError(std::string_view text, const JsonSyntaxError& error, SyntaxSubject subject) {
    const CatalogueSentence sentence = syntaxSentence(text, error, subject);
    return tr(kSyntaxErrorAt, {QString::number(error.line()), QString::number(error.column()),
                               translateWithArgs(sentence.key, sentence.args)});
}

QString cardError(const std::string& path, const std::string& message) {
    return tr("%s：%s", {q(path), expectedSentence(message)});
}

QString warning(const cardlint::Warning& w) {
    using Kind = cardlint::Warning::Kind;
    // The root's warnings carry an empty path and are shown at "$".
    const QString path = q(w.path.empty() ? std::string("$") : w.path);
    QString sentence;
    switch (w.kind) {
    case Kind::unknownMember:
        // With a suggestion the sentence adds the "did you mean" tail; subject is the member name
        // written in the card.
        sentence = w.suggestion.empty() ? tr("这里没有成员 \"%s\"，它会被忽略", {q(w.subject)})
                                        : tr("这里没有成员 \"%s\"，它会被忽略（是不是 \"%s\"？）",
                                             {q(w.subject), q(w.suggestion)});
        break;
    case Kind::unknownKind:
        sentence = w.suggestion.empty()
                       ? tr("未知的节点类型 \"%s\"，这个节点不会显示", {q(w.subject)})
                       : tr("未知的节点类型 \"%s\"，这个节点不会显示（是不是 \"%s\"？）",
                            {q(w.subject), q(w.suggestion)});
        break;
    case Kind::missingMember:
        sentence = tr("缺少 \"%s\"", {q(w.subject)});
        break;
    case Kind::pictureAddress:
        sentence = tr("图片地址 \"%s\" 不是 http 或 https 地址", {q(w.subject)});
        break;
    case Kind::formWithoutInput:
        sentence = tr("表单 \"%s\" 没有单选组或输入框", {q(w.subject)});
        break;
    case Kind::duplicateId:
        // For this kind the suggestion holds where the id was first used, not a proposed name.
        sentence = tr("id \"%s\" 已在 %s 用过", {q(w.subject), q(w.suggestion)});
        break;
    case Kind::childrenOutsideColumn:
        sentence = tr("\"%s\" 节点没有 children，只有 column 有", {q(w.subject)});
        break;
    case Kind::typeNotText:
        sentence = tr("节点类型 %s 不是文本，这个节点不会显示", {q(w.subject)});
        break;
    case Kind::rootNotColumn:
        sentence = tr("卡片的根应是 \"column\"，而不是 %s；这张卡片什么也不会显示", {q(w.subject)});
        break;
    case Kind::noChildrenList:
        sentence = tr("根 column 没有 \"children\" 列表，这张卡片什么也不会显示");
        break;
    case Kind::valueIgnored:
        sentence = tr("%s 不是数字，会被忽略", {q(w.subject)});
        break;
    }
    return tr("%s：%s", {path, sentence});
}

namespace {

// The card format's explanations carry their English with them.
QString words(const std::string& zh, const std::string& en) {
    // zh is the catalogue key and en the text to fall back on.
    return translateOr(q(zh), q(en));
}

// The trailing return covers a value outside the enum's cases.
QString wayWords(cardformat::Way way) {
    using cardformat::Way;
    switch (way) {
    case Way::text:
        return tr("文字");
    case Way::integer:
        return tr("整数（或写着整数的文本）");
    case Way::decimal:
        return tr("带小数的数（或写着它的文本）");
    case Way::strictInteger:
        return tr("JSON 整数");
    case Way::object:
    // The three object-shaped ways read the same to the user.
    case Way::record:
    case Way::nodeObject:
        return tr("一个对象");
    case Way::recordList:
        return tr("对象的列表");
    case Way::textList:
        return tr("文本的列表");
    case Way::height:
        return tr("数（或写着数的文本）");
    case Way::nodeType:
        return tr("节点类型");
    case Way::nodeList:
        return tr("节点的列表");
    case Way::any:
        return tr("任意值");
    }
    return {};
}

// The node or record a member belongs to, named by the node's kind and the place in it.
QString ownerWords(const jsonpane::Shape& owner) {
    using Kind = jsonpane::Shape::Kind;
    if (owner.kind == Kind::node) {
        // A node of unknown kind has no nodeKind and is named only as a node.
        return owner.nodeKind ? tr("\"%s\" 节点", {q(owner.nodeKind->type)}) : tr("节点");
    }
    if (owner.ownerKind) {
        return tr("\"%s\" 节点的 %s", {q(owner.ownerKind->type), q(owner.place)});
    }
    return tr("节点的 %s", {q(owner.place)});
}

QString valueText(const Json& value) {
    return q(dumpCompact(value));
}

QString memberWords(const cardformat::Member& member, const jsonpane::Shape& owner) {
    QString way = wayWords(member.way);
    // A required member shows its way as "WAY, required".
    if (member.required)
        way = tr("%s，必填", {way});
    QString text = tr("\"%s\"（%s）— %s", {q(member.name), ownerWords(owner), way});
    text += QLatin1Char('\n') + words(member.summaryZh, member.summary);
    if (!member.values.empty()) {
        text += QLatin1Char('\n') + tr("取值：");
        for (const auto& value : member.values)
            text += QStringLiteral("\n  ") + valueText(value.value) + QStringLiteral("  ") +
                    words(value.meaningZh, value.meaning);
    }
    // An explicit default is printed as compact JSON; a member without one reads "default: not
    // written", except node types, which have no such default.
    if (member.defaultValue)
        text += QLatin1Char('\n') + tr("默认：%s", {valueText(*member.defaultValue)});
    else if (member.way != cardformat::Way::nodeType)
        text += QLatin1Char('\n') + tr("默认：不写");
    return text;
}

} // namespace

QString explanation(const jsonpane::Explanation& e) {
    using Kind = jsonpane::Explanation::Kind;
    switch (e.kind) {
    case Kind::none:
        return {};
    case Kind::member: {
        QString text = memberWords(*e.member, e.owner);
        // When the pointer rests on a known value, that value's meaning comes first, then a blank
        // line, then the member's explanation.
        if (e.value)
            text = tr("%s：%s",
                      {valueText(e.value->value), words(e.value->meaningZh, e.value->meaning)}) +
                   QStringLiteral("\n\n") + text;
        return text;
    }
    case Kind::notMember:
        return tr("\"%s\" 不是 %s 的成员，会被忽略。", {q(e.name), ownerWords(e.owner)});
    case Kind::nodeKind:
        return QStringLiteral("\"%1\" — %2")
            .arg(q(e.nodeKind->type), words(e.nodeKind->summaryZh, e.nodeKind->summary));
    case Kind::unknownKind:
        return tr("未知的节点类型：这个节点什么也不画。");
    }
    return {};
}

QString detail(const jsonpane::CompletionItem& item) {
    return words(item.detailZh, item.detail);
}

QString fix(const jsonpane::Fix& f) {
    using Kind = jsonpane::Fix::Kind;
    switch (f.kind) {
    case Kind::numberFromText:
        return tr("修复：把 %s 改为数字 %s", {q(f.from), q(f.to)});
    case Kind::rename:
    // Renaming a member and renaming a node kind share one label.
    case Kind::renameKind:
        return tr("修复：把 \"%s\" 改为 \"%s\"", {q(f.from), q(f.to)});
    case Kind::insertMember:
        return tr("修复：加上 \"%s\"", {q(f.to)});
    }
    return {};
}

} // namespace panemessages

namespace panemessages {

namespace {

// The fill engine's sentences (card/fill/fill.cpp, fill_template.cpp, fill_expression.cpp) as
// whole-message patterns, each capture an argument of the catalogue's sentence in order.
struct FillSentence {
    std::regex english;
    const char* key;
};

// The table is built and its patterns compiled once, on the first call, as a function-local
// static.
const std::vector<FillSentence>& fillSentences() {
    // Raw strings with a delimiter of their own: the sentences hold )" themselves.
    static const std::vector<FillSentence> table = [] {
        // Each pattern must match the whole message; its capture groups are the key's %s arguments
        // in the same order.
        const std::pair<const char*, const char*> rows[] = {
            {R"re(the card nests deeper than (\d+) levels)re", "卡片嵌套超过 %s 层"},
            {R"re(filling takes more than (\d+) steps \(repetitions over large data inside each other\?\); the card is left unfilled)re",
             "填充超过 %s 步（大数据上的重复套在一起了？），卡片未填充"},
            {R"re(the value of (.*) would nest deeper than (\d+) levels in the card; it is left as written)re",
             "%s 的值会让卡片嵌套超过 %s 层，原样显示"},
            {R"re(no value for "(.*)" in the data; (.*) is left as written)re",
             "数据中没有“%s”的值，%s 原样显示"},
            {R"re(no value for "(.*)" in the data; the element is dropped)re",
             "数据中没有“%s”的值，这个元素不显示"},
            {R"re((.*) is null; the element is dropped)re", "%s 为 null，这个元素不显示"},
            {R"re(expected an array or an object for (.*), got (.*); the element is dropped)re",
             "%s 应为数组或对象，实际为 %s，这个元素不显示"},
            {R"re((.*) has (\d+) elements; a repetition makes at most (\d+) copies; the element is dropped)re",
             "%s 有 %s 个元素，一次重复最多生成 %s 份，这个元素不显示"},
            {R"re("(.*)" belongs on an element of an array; it is ignored)re",
             "“%s”只能写在数组的元素上，已忽略"},
            {R"re("(.*)" takes one placeholder, such as "(.*)", got (.*); it is ignored)re",
             "“%s”只能是一个占位符，例如“%s”，实际为 %s，已忽略"},
            {R"re(the placeholder is empty)re", "占位符是空的"},
            {R"re(unexpected (.*) after the expression)re", "表达式后面多了 %s"},
            {R"re(comparisons do not chain; use parentheses)re", "比较不能连着写，请加括号"},
            {R"re(parentheses nest deeper than (\d+) levels)re", "括号嵌套超过 %s 层"},
            {R"re("\(" without its "\)")re", "“(”缺少对应的“)”"},
            {R"re(expected "\)", got (.*))re", "应为“)”，实际为 %s"},
            {R"re(expected a value, got (.*))re", "应为一个值，实际为 %s"},
            {R"re(text without its closing quote)re", "文本缺少结尾的引号"},
            {R"re("(.*)" is no number)re", "“%s”不是数字"},
            {R"re(unknown name "\$(.*)"; the names are \$root, \$data and \$index)re",
             "没有名字“$%s”；可用的名字是 $root、$data 和 $index"},
            {R"re(expected a member name after "\.", got (.*))re", "“.”后面应为成员名，实际为 %s"},
            {R"re(the index is too large)re", "下标太大"},
            {R"re(expected an index or a quoted name after "\[", got (.*))re",
             "“[”后面应为下标或带引号的名字，实际为 %s"},
            {R"re(expected "\]", got (.*))re", "应为“]”，实际为 %s"},
            {R"re("\$\{" without its closing "\}")re", "“${”缺少结尾的“}”"},
        };
        std::vector<FillSentence> out;
        for (const auto& [english, key] : rows)
            out.push_back({std::regex(english), key});
        return out;
    }();
    return table;
}

} // namespace

std::optional<QString> fillSentence(const std::string& message) {
    std::smatch match;
    for (const FillSentence& sentence : fillSentences()) {
        // The first row whose pattern matches the whole message wins; a partial match never
        // counts.
        if (!std::regex_match(message, match, sentence.english))
            continue;
        QStringList args;
        // Group 0 is the whole message, so the arguments start at group 1.
        for (std::size_t i = 1; i < match.size(); ++i) {
            // The end of a placeholder is a word of the engine's, not a token written.
            const std::string part = match[i].str();
            args << (part == "the end" ? tr("结尾") : q(part));
        }
        return tr(sentence.key, args);
    }
    return std::nullopt;
}

QString fillProblem(const cardfill::Diagnostic& diagnostic) {
    // An unknown message keeps the engine's English; a column above zero adds "column C" for a
    // placeholder that does not read.
    const QString sentence = fillSentence(diagnostic.message).value_or(q(diagnostic.message));
    if (diagnostic.column > 0)
        return tr("%s：第 %s 列：%s",
                  {q(diagnostic.path), QString::number(diagnostic.column), sentence});
    return tr("%s：%s", {q(diagnostic.path), sentence});
}

} // namespace panemessages
