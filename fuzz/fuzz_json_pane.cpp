// libFuzzer target: the JSON pane's tolerant scanner and card assistance on any text, as
// an author may leave it mid-typing. At carets spread over the text: the context, the
// completion list (and the text with its first item chosen), the hover explanation. Then
// the card's error and warnings are located and their fixes applied, and the root's blocks
// found by span must read as the card's children. Every span handed back must lie inside
// the text it was computed on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "card/card.h"
#include "card/lint/lint.h"
#include "editor/json_pane/card_assist.h"
#include "editor/json_pane/json_locator.h"

namespace {

std::size_t g_sink = 0; // keeps the answers from being optimised away

void inside(const jsonpane::Span& span, std::string_view text) {
    if (span.begin > span.end || span.end > text.size()) {
        __builtin_trap();
    }
}

void checkContext(const jsonpane::Context& context, std::string_view text) {
    if (context.token) {
        inside(*context.token, text);
    }
    for (const auto& frame : context.frames) {
        if (frame.begin > frame.end || frame.end > text.size()) {
            __builtin_trap();
        }
        g_sink += frame.keys.size() + jsonpane::pathText(frame.path).size();
    }
}

void fixAndRead(std::string_view text, const std::optional<jsonpane::Fix>& fix) {
    if (!fix) {
        return;
    }
    inside(fix->replace, text);
    const std::string mended = jsonpane::applyFix(text, *fix);
    g_sink += jsonpane::contextAt(mended, fix->replace.begin).frames.size();
}

void atCaret(std::string_view text, std::size_t caret) {
    checkContext(jsonpane::contextAt(text, caret), text);
    checkContext(jsonpane::tokenAt(text, caret), text);
    g_sink += jsonpane::explainAt(text, caret).name.size();

    const jsonpane::Completion completion = jsonpane::completeAt(text, caret);
    inside(completion.replace, text);
    if (!completion.items.empty()) {
        const auto& item = completion.items.front();
        if (item.caret > item.insert.size()) {
            __builtin_trap();
        }
        const jsonpane::Span span =
            completion.replace.empty() ? jsonpane::Span{caret, caret} : completion.replace;
        std::string chosen(text.substr(0, span.begin));
        chosen += item.insert;
        chosen += text.substr(span.end);
        const std::size_t at = span.begin + item.caret;
        g_sink += jsonpane::completeAt(chosen, at).items.size();
        g_sink += jsonpane::explainAt(chosen, at).name.size();
    }
    // A fix for an error at the caret's container, as the pane asks for a refused value.
    const auto context = jsonpane::contextAt(text, caret);
    if (!context.frames.empty()) {
        const std::string path = jsonpane::pathText(context.frames.back().path);
        fixAndRead(
            text, jsonpane::fixForError(text, path.empty() ? context.key : path + "." + context.key,
                                        "expected an integer, got \"3\""));
    }
}

void theCard(std::string_view text) {
    const auto blocks = jsonpane::rootChildren(text);
    if (blocks) {
        for (const auto& block : *blocks)
            inside(block, text);
    }
    Json card;
    try {
        card = parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        g_sink += syntaxSentence(text, error).args.size();
        return;
    }
    // Found in text that reads, the root's blocks are its "children", each read alone as
    // it reads in place (the pane reads an edit inside one block that way).
    if (blocks) {
        const auto children = card.is_object() ? card.find("children") : card.end();
        if (!card.is_object() || children == card.end() || !children->is_array() ||
            children->size() != blocks->size())
            __builtin_trap();
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            const auto& block = (*blocks)[i];
            try {
                if (parseCardText(text.substr(block.begin, block.end - block.begin),
                                  kMaxNestingDepth - 2) != (*children)[i])
                    __builtin_trap();
            } catch (const JsonSyntaxError&) {
                __builtin_trap();
            }
        }
    }
    try {
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        JsonToNodeParser::instance().toNode(card, nullptr, config, true);
    } catch (const CardError& error) {
        const std::string path = error.path();
        if (const auto located = jsonpane::locate(text, jsonpane::parsePath(path))) {
            inside(located->value, text);
        }
        fixAndRead(text, jsonpane::fixForError(text, path, error.message()));
    }
    for (const auto& warning : cardlint::lintCard(card)) {
        if (const auto located = jsonpane::locate(text, jsonpane::parsePath(warning.path))) {
            inside(located->value, text);
            if (located->key) {
                inside(*located->key, text);
            }
        }
        fixAndRead(text, jsonpane::fixForWarning(text, warning));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setDiagnosticSink([](const std::string& line) { g_sink += line.size(); });
        return true;
    }();
    (void)quiet;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Carets at both ends and spread evenly between: the text itself chooses the places
    // that matter (what lies at an even spread changes with every mutation).
    constexpr std::size_t kCarets = 8;
    const std::size_t step = std::max<std::size_t>(1, size / kCarets);
    for (std::size_t caret = 0; caret < size; caret += step) {
        atCaret(text, caret);
    }
    atCaret(text, size);
    theCard(text);
    return 0;
}
