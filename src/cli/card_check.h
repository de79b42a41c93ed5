#pragma once
// Reading a card as the editor's preview does, shared by the commands that check cards.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/json.h"

class JsonSyntaxError;

// "LINE:COLUMN: error: SENTENCE" for text that is not JSON: the sentence the JSON pane
// shows (what is wrong or missing), in the interface's language. Callers put the input's
// name in front when they have one.
std::string syntaxErrorLine(std::string_view text, const JsonSyntaxError& error);

// The text as JSON, or nothing after printing "NAME:" and its syntaxErrorLine.
std::optional<Json> parseCard(const std::string& name, const std::string& text);

// How a syntax error's line starts: with the input's name ("NAME:LINE:COLUMN: error: …"), or
// bare, as "hv-card parse" and "hv-card render" print it.
enum class SyntaxLine { named, bare };

// The JSON of a file ("-": standard input), or nothing after printing why, with the exit
// code in exitCode: kExitUsage for "NAME: error: REASON" when it cannot be read,
// kExitInvalid for the syntax error when it is no JSON.
std::optional<Json> readJsonFile(const std::string& path, int* exitCode,
                                 SyntaxLine line = SyntaxLine::named);

// Reads the card whole with its form state; false after printing
// "NAME: error: PATH: MESSAGE".
bool checkCard(const std::string& name, const Json& card);

// Reads each file ("-": standard input), silencing the parser's console lines, and hands
// its text to use, which checks it and says what came of it. A file that cannot be read is
// told on standard error.
struct CardFilesOutcome {
    bool unreadable = false; // some file could not be read (a usage error)
    bool invalid = false;    // some file is no valid card
};
enum class InputVerdict { valid, invalid, unreadable };
CardFilesOutcome forEachInput(
    const std::vector<std::string>& files,
    const std::function<InputVerdict(const std::string& path, const std::string& text)>& use);
