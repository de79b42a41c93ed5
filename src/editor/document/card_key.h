#pragma once
// The change key of a card: its compact text, "null" for none. Edits are told apart from
// no change by it, and the card is compared with what its home holds by it. The key of the
// shown card is kept while the map is the same object: maps never change in place.

#include <memory>
#include <string>

#include "card/json.h"

class CardKey {
public:
    // Deterministic text of a card; absent renders as "null".
    static std::string of(const Json* map);

    // The key of map (null: no card), kept while map is the same object.
    const std::string& of(const std::shared_ptr<const Json>& map) const;
    // The decoded document is map (member order and integer against decimal count).
    bool shows(const Json& decoded, const std::shared_ptr<const Json>& map) const;
    // The text parses to map; false for text that does not parse.
    bool textShows(const std::string& text, const std::shared_ptr<const Json>& map) const;

private:
    mutable std::string m_key;
    mutable std::shared_ptr<const Json> m_of;
    mutable bool m_valid = false;
};
