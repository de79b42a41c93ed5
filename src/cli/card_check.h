#pragma once
// Reading a card as the editor's preview does, shared by the commands that check cards.

#include <optional>
#include <string>

#include "card/json.h"

// The card in text, read whole with its form state. When the text is no valid card,
// prints one located line on standard error ("NAME:LINE:COLUMN: error: MESSAGE" for text
// that is not JSON, "NAME: error: PATH: MESSAGE" for a card that breaks a reading rule)
// and gives nothing.
std::optional<Json> readCard(const std::string& name, const std::string& text);
