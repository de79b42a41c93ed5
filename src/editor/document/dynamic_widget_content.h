#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/json.h"

// A card document the editor refuses to hold, with the reason shown to the user.
class DocumentRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The current card as the root's type plus one compact JSON text per root child, the
// form the structural edits work on. Each child also carries a key that stays with it
// while rows are moved, so work that finishes later (an upload) finds the same block.
struct DynamicWidgetContent {
    using Key = std::uint64_t;

    std::optional<std::string> type;
    // Read freely; changed only through the members below, which keep the keys in step.
    std::vector<std::string> children;

    void append(std::string text);
    void removeAt(std::size_t index);
    // Moves the child at from to to (taken in the list after the removal, clamped).
    void move(std::size_t from, std::size_t to);
    void clear();
    void replaceAt(std::size_t index, std::string text);
    Key keyAt(std::size_t index) const { return m_keys.at(index); }
    // The key of the child at index; none outside the list.
    std::optional<Key> keyOf(int index) const {
        if (index < 0 || std::size_t(index) >= m_keys.size())
            return std::nullopt;
        return m_keys[std::size_t(index)];
    }
    std::optional<std::size_t> indexOf(Key key) const;
    // After a whole-document edit: with as many children as before, each keeps the key of
    // the child at its position (an edit in place); otherwise a child whose text is
    // unchanged keeps that child's key, and the others stay new blocks.
    void adoptKeys(const DynamicWidgetContent& previous);

    const std::vector<Key>& keys() const { return m_keys; }
    // Puts back a content taken apart earlier (history): texts and keys as they were.
    // decoded, the map those texts were taken from when it is still at hand, spares
    // decoding them again.
    static DynamicWidgetContent restore(std::optional<std::string> type,
                                        std::vector<std::string> children, std::vector<Key> keys,
                                        std::shared_ptr<const Json> decoded = nullptr);

    // Refuses (DocumentRefused) a root "type" that is not a string and a "children" that
    // is not an array of objects, so the content can always be turned back into a map.
    // owner, when given, holds map: its children are copied from there instead of decoded
    // from their texts when the content is turned back into a map.
    static DynamicWidgetContent fromJson(const Json& map,
                                         std::shared_ptr<const Json> owner = nullptr);
    // {"type", "children"} exactly, children decoded back into objects.
    Json toJson() const;

private:
    static Key nextKey();
    // Takes the children of a map that owner holds as their decoded values.
    void keepDecoded(const Json& map, const std::shared_ptr<const Json>& owner);
    std::vector<Key> m_keys;
    // The value of each child text where it is known (the map it was taken from), else null;
    // never changed in place, and dropped with its text.
    std::vector<std::shared_ptr<const Json>> m_decoded;
};
