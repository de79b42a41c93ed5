/*
 * Turns card text into JSON and reads it through the node parser as the preview does, printing
 * each failure as one line on standard error. readJsonFile also picks the exit code according to
 * which stage failed. forEachInput folds the verdicts of many files into two flags.
 */
#include "card_check.h"

#include <memory>

#include "base/message_keys.h"
#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/syntax_words.h"
#include "cli_io.h"
#include "commands.h"

std::string syntaxErrorLine(std::string_view text, const JsonSyntaxError& error) {
    const CatalogueSentence sentence = syntaxSentence(text, error);
    return std::to_string(error.line()) + ":" + std::to_string(error.column()) +
           ": error: " + translateWithArgs(sentence.key, sentence.args).toStdString();
}

std::optional<Json> parseCard(const std::string& name, const std::string& text) {
    try {
        return parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        // Unlike readJsonFile, this sets no exit code; the caller decides what the failure means.
        errorLine(name + ":" + syntaxErrorLine(text, error));
    }
    return std::nullopt;
}

std::optional<Json> readJsonFile(const std::string& path, int* exitCode, SyntaxLine line) {
    std::string text;
    try {
        text = readInput(path);
    } catch (const InputError& error) {
        errorLine(path + ": error: " + error.what());
        *exitCode = kExitUsage;
        return std::nullopt;
    }
    try {
        return parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        // Bare mode drops the path: "3:7: error: …" rather than "card.json:3:7: error: …".
        errorLine((line == SyntaxLine::named ? path + ":" : std::string()) +
                  syntaxErrorLine(text, error));
    }
    *exitCode = kExitInvalid;
    return std::nullopt;
}

bool checkCard(const std::string& name, const Json& card) {
    try {
        // A fresh config and NodeController per call, so form state from one card cannot reach the
        // next.
        auto config = std::make_shared<TempWidgetConfig>();
        config->nodeController = std::make_shared<NodeController>();
        // The built node is discarded; success means only that nothing was thrown.
        JsonToNodeParser::instance().toNode(card, nullptr, config, true);
        return true;
    } catch (const CardError& error) {
        // Only CardError becomes a message; other exceptions pass to the caller.
        errorLine(name + ": error: " + error.path() + ": " + error.message());
    }
    return false;
}

CardFilesOutcome forEachInput(
    const std::vector<std::string>& files,
    const std::function<InputVerdict(const std::string& path, const std::string& text)>& use) {
    // One line per bad file: the console lines of the parser would only add noise.
    const ScopedDiagnosticSink silence([](const std::string&) {});
    CardFilesOutcome outcome;
    for (const auto& path : files) {
        std::string text;
        try {
            text = readInput(path);
        } catch (const InputError& error) {
            errorLine(path + ": error: " + error.what());
            outcome.unreadable = true;
            // The flags accumulate over all files, so one run can end with both unreadable and
            // invalid set.
            continue;
        }
        switch (use(path, text)) {
        case InputVerdict::valid:
            break;
        case InputVerdict::invalid:
            outcome.invalid = true;
            break;
        case InputVerdict::unreadable:
            outcome.unreadable = true;
            break;
        }
    }
    return outcome;
}
