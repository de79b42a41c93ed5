/*
 * Wraps each boundedtext layout into an OutsideText: the shown text is converted from UTF-8 with
 * fromStdString, and each sentence about an omitted part is translated into the interface's
 * language.
 */
#include "editor/screen/outside_text.h"

#include "base/message_keys.h"

#include <QStringList>

namespace outsidetext {

namespace {

OutsideText of(const boundedtext::Shown& shown) {
    return {QString::fromStdString(shown.text), leftOutWords(shown)};
}

} // namespace

// Each omitted sentence becomes one line from its catalogue key and arguments; with nothing
// omitted the result is an empty string.
QString leftOutWords(const boundedtext::Shown& shown) {
    QStringList lines;
    for (const CatalogueSentence& sentence : shown.omitted)
        lines << translateWithArgs(sentence.key, sentence.args);
    return lines.join(QLatin1Char('\n'));
}

OutsideText json(std::string_view text, const boundedtext::Limits& limits) {
    return of(boundedtext::json(text, limits));
}

OutsideText value(const Json& value, const boundedtext::Limits& limits) {
    return of(boundedtext::value(value, limits));
}

OutsideText plain(std::string_view text, const boundedtext::Limits& limits) {
    return of(boundedtext::plain(text, limits));
}

// The caller's byte budget with no indentation; the left-out sentences are dropped, so only the
// laid-out text reaches the hover.
QString oneLine(const Json& value, std::size_t bytes) {
    boundedtext::Limits limits;
    limits.indent = 0;
    limits.bytes = bytes;
    return QString::fromStdString(boundedtext::value(value, limits).text);
}

} // namespace outsidetext
