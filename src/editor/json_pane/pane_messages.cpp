#include "editor/json_pane/pane_messages.h"

#include "base/message_keys.h"
#include "card/json_text.h"
#include "card/syntax_words.h"

namespace panemessages {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString tr(const char* key, const QStringList& args = {}) {
    return translateWithArgs(QString::fromUtf8(key), args);
}

// CardError's "expected WHAT, got VALUE" in the interface's words.
QString expectedSentence(const std::string& message) {
    static const std::pair<const char*, const char*> kWhat[] = {
        {"an integer in the 64-bit range", "64 位范围内的整数"},
        {"an integer", "整数"},
        {"a decimal number", "带小数的数字"},
        {"a number", "数字"},
        {"a string", "文本"},
        {"an object", "对象"},
        {"an array", "列表"},
    };
    const std::string prefix = "expected ";
    const auto got = message.find(", got ");
    if (message.rfind(prefix, 0) != 0 || got == std::string::npos) {
        return q(message);
    }
    const std::string what = message.substr(prefix.size(), got - prefix.size());
    const QString value = q(message.substr(got + 6));
    for (const auto& [english, chinese] : kWhat) {
        if (what == english) {
            return tr("应为%s，实际为 %s", {tr(chinese), value});
        }
    }
    return tr("应为%s，实际为 %s", {q(what), value});
}

} // namespace

QString syntaxError(std::string_view text, const JsonSyntaxError& error) {
    const CatalogueSentence sentence = syntaxSentence(text, error);
    return tr(kSyntaxErrorAt, {QString::number(error.line()), QString::number(error.column()),
                               translateWithArgs(sentence.key, sentence.args)});
}

QString cardError(const std::string& path, const std::string& message) {
    return tr("%s：%s", {q(path), expectedSentence(message)});
}

QString warning(const cardlint::Warning& w) {
    using Kind = cardlint::Warning::Kind;
    const QString path = q(w.path.empty() ? std::string("$") : w.path);
    QString sentence;
    switch (w.kind) {
    case Kind::unknownMember:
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

QString fix(const jsonpane::Fix& f) {
    using Kind = jsonpane::Fix::Kind;
    switch (f.kind) {
    case Kind::numberFromText:
        return tr("修复：把 %s 改为数字 %s", {q(f.from), q(f.to)});
    case Kind::rename:
    case Kind::renameKind:
        return tr("修复：把 \"%s\" 改为 \"%s\"", {q(f.from), q(f.to)});
    case Kind::insertMember:
        return tr("修复：加上 \"%s\"", {q(f.to)});
    }
    return {};
}

} // namespace panemessages
