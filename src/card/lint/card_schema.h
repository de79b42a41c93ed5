#pragma once
// The published JSON Schema of a card, read off the card format table.

#include "card/json.h"

namespace cardformat {

// The published JSON Schema (draft 2020-12) of a card, built from the table.
Json jsonSchema();

}  // namespace cardformat
