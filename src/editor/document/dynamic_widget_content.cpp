/*
 * Holds the card's root type and its children as compact texts, in three parallel vectors (texts,
 * keys, decoded values). Every editing member changes all three together, so index i means the
 * same block in each. fromJson checks the card's shape and gives each child a fresh key, restore
 * puts texts and keys back from history, and adoptKeys carries keys across a whole-document edit.
 * toJson rebuilds the map, copying decoded children where an owner kept them and parsing the texts
 * otherwise.
 */
#include "editor/document/dynamic_widget_content.h"

#include "card/card_error.h"
#include "card/json_text.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

DynamicWidgetContent DynamicWidgetContent::fromJson(const Json& map,
                                                    std::shared_ptr<const Json> owner) {
    if (!map.is_object()) {
        throw DocumentRefused("the card must be a JSON object, got " + describeJson(map));
    }
    DynamicWidgetContent content;
    // A missing or null type leaves type empty; toJson writes that back as null.
    if (const auto type = map.find("type"); type != map.end() && !type->is_null()) {
        if (!type->is_string()) {
            throw DocumentRefused("type: expected a string, got " + describeJson(*type));
        }
        content.type = type->get<std::string>();
    }
    if (const auto children = map.find("children"); children != map.end()) {
        if (!children->is_array()) {
            throw DocumentRefused("children: expected an array, got " + describeJson(*children));
        }
        content.children.reserve(children->size());
        content.m_keys.reserve(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) {
            const Json& child = (*children)[i];
            if (!child.is_object()) {
                throw DocumentRefused("children[" + std::to_string(i) +
                                      "]: expected an object, got " + describeJson(child));
            }
            // append issues a new key for each child, so every load starts with fresh keys until
            // adoptKeys replaces them.
            content.append(dumpCompact(child));
        }
        // This runs after every child is appended, so m_decoded already has one slot per child.
        if (owner)
            content.keepDecoded(map, owner);
    }
    return content;
}

void DynamicWidgetContent::keepDecoded(const Json& map, const std::shared_ptr<const Json>& owner) {
    const auto found = map.find("children");
    // Nothing is kept unless the map's children match the texts one for one.
    if (found == map.end() || !found->is_array() || found->size() != children.size())
        return;
    // The aliasing shared_ptr points at the child but keeps the whole owner alive.
    for (std::size_t i = 0; i < children.size(); ++i)
        m_decoded[i] = std::shared_ptr<const Json>(owner, &(*found)[i]);
}

Json DynamicWidgetContent::toJson() const {
    Json out = Json::object();
    out["type"] = type ? Json(*type) : Json();
    Json list = Json::array();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A copy of the value at hand costs a fraction of reading the text again.
        list.push_back(m_decoded[i] ? *m_decoded[i] : parseCardText(children[i]));
    }
    out["children"] = std::move(list);
    return out;
}

DynamicWidgetContent DynamicWidgetContent::restore(std::optional<std::string> type,
                                                   std::vector<std::string> children,
                                                   std::vector<Key> keys,
                                                   std::shared_ptr<const Json> decoded) {
    DynamicWidgetContent content;
    content.type = std::move(type);
    content.children = std::move(children);
    content.m_keys = std::move(keys);
    // Keys and decoded slots are resized to match the texts, padding keys with 0 and decoded
    // values with null, or cutting extras, so the three vectors agree.
    content.m_keys.resize(content.children.size());
    content.m_decoded.resize(content.children.size());
    if (decoded && decoded->is_object())
        content.keepDecoded(*decoded, decoded);
    return content;
}

DynamicWidgetContent::Key DynamicWidgetContent::nextKey() {
    // Only the user-interface thread edits the card.
    static Key last = 0;
    // Keys start at 1 and only grow, so 0 never names a block handed out here.
    return ++last;
}

void DynamicWidgetContent::append(std::string text) {
    children.push_back(std::move(text));
    m_keys.push_back(nextKey());
    m_decoded.emplace_back();
}

void DynamicWidgetContent::removeAt(std::size_t index) {
    // An out-of-range index is ignored.
    if (index < children.size()) {
        children.erase(children.begin() + std::ptrdiff_t(index));
        m_keys.erase(m_keys.begin() + std::ptrdiff_t(index));
        m_decoded.erase(m_decoded.begin() + std::ptrdiff_t(index));
    }
}

void DynamicWidgetContent::move(std::size_t from, std::size_t to) {
    if (from >= children.size()) {
        return;
    }
    std::string text = std::move(children[from]);
    const Key key = m_keys[from];
    std::shared_ptr<const Json> decoded = std::move(m_decoded[from]);
    removeAt(from);
    // The target is clamped after the removal. For example, with [A,B,C], move(0,1) gives [B,A,C]
    // and move(0,5) gives [B,C,A].
    const auto at = std::ptrdiff_t(std::min(to, children.size()));
    children.insert(children.begin() + at, std::move(text));
    m_keys.insert(m_keys.begin() + at, key);
    m_decoded.insert(m_decoded.begin() + at, std::move(decoded));
}

void DynamicWidgetContent::clear() {
    children.clear();
    m_keys.clear();
    m_decoded.clear();
}

void DynamicWidgetContent::replaceAt(std::size_t index, std::string text) {
    // at throws for a bad index. The key stays, so the block keeps its identity; only its
    // now-outdated decoded value is dropped.
    children.at(index) = std::move(text);
    m_decoded.at(index).reset();
}

std::optional<std::size_t> DynamicWidgetContent::indexOf(Key key) const {
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end()) {
        return std::nullopt;
    }
    return std::size_t(found - m_keys.begin());
}

void DynamicWidgetContent::adoptKeys(const DynamicWidgetContent& previous) {
    // When the count is unchanged, keys are taken by position even where texts changed: [A,B] with
    // keys [1,2] edited to [A,C] keeps keys [1,2].
    if (previous.children.size() == children.size()) {
        m_keys = previous.m_keys;
        return;
    }
    // Unchanged texts, in order, each matched to the earliest unmatched equal one.
    std::unordered_map<std::string_view, std::deque<Key>> unmatched;
    // The string_views point into previous.children, which outlives the map because the map lives
    // only for this call.
    for (std::size_t j = 0; j < previous.children.size(); ++j) {
        unmatched[previous.children[j]].push_back(previous.m_keys[j]);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto found = unmatched.find(children[i]);
        // For example, with [A,B,A] and keys [1,2,3] before, and [B,A,A,D] now, B gets 2, the two
        // As get 1 and 3, and D keeps its new key.
        if (found != unmatched.end() && !found->second.empty()) {
            m_keys[i] = found->second.front();
            found->second.pop_front();
        }
    }
}
