#pragma once
// Reading a card as the editor's preview does, shared by the commands that check cards.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/json.h"

// The text as JSON, or nothing after printing "NAME:LINE:COLUMN: error: MESSAGE".
std::optional<Json> parseCard(const std::string& name, const std::string& text);

// Reads the card whole with its form state; false after printing
// "NAME: error: PATH: MESSAGE".
bool checkCard(const std::string& name, const Json& card);

// The card in text, read whole with its form state. When the text is no valid card,
// prints one located line on standard error ("NAME:LINE:COLUMN: error: MESSAGE" for text
// that is not JSON, "NAME: error: PATH: MESSAGE" for a card that breaks a reading rule)
// and gives nothing.
std::optional<Json> readCard(const std::string& name, const std::string& text);

// Reads each file ("-": standard input) as a card, silencing the parser's console lines,
// and hands every card to use. A file that cannot be read or is no card is told on
// standard error.
struct CardFilesOutcome {
    bool unreadable = false; // some file could not be read (a usage error)
    bool invalid = false;    // some file is no valid card
};

// The same loop for commands that read each text themselves: use says what came of it.
enum class InputVerdict { valid, invalid, unreadable };
CardFilesOutcome forEachInput(
    const std::vector<std::string>& files,
    const std::function<InputVerdict(const std::string& path, const std::string& text)>& use);
CardFilesOutcome forEachCard(
    const std::vector<std::string>& files,
    const std::function<void(const std::string& path, const std::string& text, const Json& card)>&
        use);
