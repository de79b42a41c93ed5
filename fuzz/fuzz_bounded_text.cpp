// libFuzzer target: any bytes laid out as outside text stay within their bounds, quickly,
// at any depth. bytes -> boundedtext::json with the default and with tight limits ->
// size, line and depth bounds; a value the guarded reader takes is laid out the same from
// its text and from the value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "card/bounded_text.h"
#include "card/json_text.h"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void withinBounds(const boundedtext::Shown& shown, const boundedtext::Limits& limits) {
    // A line may hold a name and a value of tokenChars characters (4 bytes each at most).
    check(shown.text.size() <= limits.bytes + 8 * limits.tokenChars +
                                   2 * limits.depth * std::size_t(limits.indent) + 64);
    if (limits.indent > 0)
        check(std::size_t(std::count(shown.text.begin(), shown.text.end(), '\n')) <= limits.lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const boundedtext::Limits defaults;
    withinBounds(boundedtext::json(text, defaults), defaults);
    withinBounds(boundedtext::plain(text, defaults), defaults);
    boundedtext::Limits tight;
    tight.depth = 3;
    tight.lines = 7;
    tight.bytes = 200;
    tight.tokenChars = 5;
    withinBounds(boundedtext::json(text, tight), tight);
    boundedtext::Limits oneLine = tight;
    oneLine.indent = 0;
    const auto flat = boundedtext::json(text, oneLine);
    check(flat.text.find('\n') == std::string::npos || !Json::accept(text));

    try {
        const Json value = parseCardText(text);
        const std::string compact = dumpCompact(value);
        for (const auto& limits : {defaults, tight, oneLine}) {
            const auto fromText = boundedtext::json(compact, limits);
            const auto fromValue = boundedtext::value(value, limits);
            check(fromText.text == fromValue.text);
            check(fromText.omitted.size() == fromValue.omitted.size());
        }
        if (size < 4096) {
            // Within its bounds, the layout is the canonical one.
            const auto whole = boundedtext::value(value, {2, 1000, 100000, 1 << 20, 1 << 20});
            if (whole.whole())
                check(whole.text == formatCardText(value));
        }
    } catch (const JsonSyntaxError&) {
    }
    return 0;
}
