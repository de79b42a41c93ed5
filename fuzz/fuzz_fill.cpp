// libFuzzer target: any card and any data end in a filled card with its diagnostics, never
// a crash, an exhausted stack or a hang. One input holds both: the card's text, a NUL byte,
// the data's text; an input without a NUL is a case file {"template": ..., "data": ...} as
// in tests/fixtures/fill (the seed corpus). The filled card is then read as the preview
// reads it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "card/card.h"
#include "card/fill/fill.h"

namespace {

std::size_t g_sink = 0; // keeps the answers from being optimised away

bool parse(std::string_view text, Json* out) {
    try {
        *out = parseCardText(text);
        return true;
    } catch (const JsonSyntaxError& error) {
        g_sink += error.line() + error.column();
        return false;
    }
}

void read(const Json& card) {
    auto config = std::make_shared<TempWidgetConfig>();
    config->nodeController = std::make_shared<NodeController>();
    try {
        const auto node = JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        g_sink += node->widgetType().size();
    } catch (const CardError& error) {
        g_sink += std::string_view(error.what()).size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setDiagnosticSink([](const std::string& line) { g_sink += line.size(); });
        return true;
    }();
    (void)quiet;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Json card;
    Json values = Json::object();
    const auto separator = input.find('\0');
    if (separator != std::string_view::npos) {
        if (!parse(input.substr(0, separator), &card) ||
            !parse(input.substr(separator + 1), &values)) {
            return 0;
        }
    } else {
        Json test;
        if (!parse(input, &test) || !test.is_object() || !test.contains("template")) {
            return 0;
        }
        card = test["template"];
        values = test.value("data", Json::object());
    }

    for (const bool strict : {false, true}) {
        cardfill::Options options;
        options.strict = strict;
        const cardfill::Filled filled = cardfill::fill(card, values, options);
        for (const auto& diagnostic : filled.diagnostics) {
            g_sink += diagnostic.text().size();
        }
        // A card without any "$" has nothing to fill: it must come back as it was.
        const std::string before = dumpCompact(card);
        if (before.find('$') == std::string::npos &&
            (dumpCompact(filled.card) != before || !filled.diagnostics.empty())) {
            __builtin_trap();
        }
        read(filled.card);
    }
    return 0;
}
