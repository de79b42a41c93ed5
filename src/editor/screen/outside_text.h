#pragma once
// Text from outside the editor (a bot's answer, a press event, a message of the local
// channel, a value of a data file) as the screen shows it: laid out within the bounds of
// card/bounded_text.h, so no label or tooltip lays out more than a frame's worth, and a
// line in the interface's language saying what was left out.

#include <QString>

#include <string_view>

#include "card/bounded_text.h"
#include "card/json.h"

struct OutsideText {
    QString shown;
    // One sentence per line; empty when the text is shown whole.
    QString leftOut;
};

namespace outsidetext {

// JSON text laid out readably; other text line by line.
OutsideText json(std::string_view text, const boundedtext::Limits& limits = {});
OutsideText value(const Json& value, const boundedtext::Limits& limits = {});
OutsideText plain(std::string_view text, const boundedtext::Limits& limits = {});
// The sentences of what was left out, translated, one per line.
QString leftOutWords(const boundedtext::Shown& shown);
// A value on one short line, as hovers show it.
QString oneLine(const Json& value, std::size_t bytes);

} // namespace outsidetext
