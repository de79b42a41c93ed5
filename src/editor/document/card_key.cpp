#include "editor/document/card_key.h"

#include "card/json_text.h"

std::string CardKey::of(const Json* map) {
    return map ? dumpCompact(*map) : std::string("null");
}

const std::string& CardKey::of(const std::shared_ptr<const Json>& map) const {
    if (!m_valid || m_of != map) {
        m_key = of(map.get());
        m_of = map;
        m_valid = true;
    }
    return m_key;
}

bool CardKey::shows(const Json& decoded, const std::shared_ptr<const Json>& map) const {
    if (decoded.is_null() || !map)
        return of(decoded.is_null() ? nullptr : &decoded) == of(map);
    // Unequal values are different cards, told without writing out a whole card; equal
    // ones may still differ where JSON equality looks past the text (1 against 1.0).
    return decoded == *map && dumpCompact(decoded) == of(map);
}

bool CardKey::textShows(const std::string& text, const std::shared_ptr<const Json>& map) const {
    try {
        const Json decoded = parseCardText(text);
        return shows(decoded, map);
    } catch (const JsonSyntaxError&) {
        return false;
    }
}
