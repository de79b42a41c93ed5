/*
 * Snapshots split the card into a compact root text ("shell") and one shared text per child, so
 * neighbouring states point at the same strings for blocks that did not change. Each snapshot
 * counts only the bytes it adds in uniqueBytes. CardHistory keeps the snapshots in a deque, with a
 * parallel deque of the bytes each one is charged and a running total. push drops the redo tail,
 * appends the new state, then removes the oldest states while the total is over budget. undo, redo
 * and push move the index, and trimMaps then releases decoded maps that fall outside a window
 * around it.
 */
#include "editor/document/card_history.h"

#include "card/json_text.h"

#include <unordered_map>

namespace {

// What a shared text costs: the characters and the bookkeeping around them.
constexpr std::size_t kTextOverhead = 64;

// Capacity is counted rather than size, so reserved but unused storage is charged too: a string of
// capacity 100 costs 164 bytes.
std::size_t textBytes(const std::string& text) {
    return text.capacity() + kTextOverhead;
}

} // namespace

std::shared_ptr<CardSnapshot>
CardSnapshot::take(const Json* map, const DynamicWidgetContent* content, int saveIndex,
                   const QString& saveId, const CardSnapshot* previous, const QString& homeFile,
                   std::shared_ptr<const std::string> paneText, bool paneTextIsCard,
                   std::shared_ptr<const std::string> dataText,
                   std::shared_ptr<const std::vector<DataSet>> dataSets) {
    auto s = std::make_shared<CardSnapshot>();
    s->dataSets = std::move(dataSets);
    // The data text is charged only when it is not the very object the previous state holds; this
    // is a pointer comparison, so an equal text in a new object is charged again.
    if (dataText && !(previous && previous->dataText == dataText))
        s->uniqueBytes += textBytes(*dataText);
    s->dataText = std::move(dataText);
    s->saveIndex = saveIndex;
    s->saveId = saveId;
    s->homeFile = homeFile;
    if (paneText) {
        s->paneTextIsCard = paneTextIsCard;
        // The same text as the state before (a step that only moved the card's home) is
        // shared, not held twice.
        if (previous && previous->paneText && *previous->paneText == *paneText)
            s->paneText = previous->paneText;
        else
            s->uniqueBytes += textBytes(*paneText);
        if (!s->paneText)
            s->paneText = std::move(paneText);
    }
    s->hasCard = map != nullptr;
    if (map) {
        // The children are held as texts below; the shell keeps everything else, in order.
        Json shell = Json::object();
        // A root that is not an object is kept whole as its shell and shellHasChildren stays
        // false, so map() parses it back unchanged.
        if (map->is_object()) {
            for (auto it = map->begin(); it != map->end(); ++it) {
                if (it.key() == "children") {
                    shell[it.key()] = Json::array();
                    s->shellHasChildren = true;
                } else {
                    shell[it.key()] = it.value();
                }
            }
        } else {
            shell = *map;
        }
        s->shell = std::make_shared<const std::string>(dumpCompact(shell));
        s->uniqueBytes += textBytes(*s->shell);
    }
    if (content) {
        s->hasContent = true;
        s->type = content->type;
        s->keys = content->keys();
        // The previous state's child texts, indexed by row key; the pointers point into
        // previous->children and are used only within this call.
        std::unordered_map<DynamicWidgetContent::Key, const std::shared_ptr<const std::string>*>
            before;
        if (previous) {
            for (std::size_t i = 0; i < previous->keys.size(); ++i)
                before.emplace(previous->keys[i], &previous->children[i]);
        }
        s->children.reserve(content->children.size());
        for (std::size_t i = 0; i < content->children.size(); ++i) {
            const std::string& text = content->children[i];
            const auto found = before.find(s->keys[i]);
            // A child is shared only when its key had exactly this text before, so a moved but
            // unchanged block is shared. For example, with keys [7,8] and texts [A,B] before, and
            // keys [8,9] with texts [B,C] now, B is shared and only C is charged.
            if (found != before.end() && **found->second == text) {
                s->children.push_back(*found->second);
            } else {
                s->children.push_back(std::make_shared<const std::string>(text));
                s->uniqueBytes += textBytes(text);
            }
        }
    }
    s->uniqueBytes += sizeof(CardSnapshot) + s->children.capacity() * sizeof(s->children[0]) +
                      s->keys.capacity() * sizeof(DynamicWidgetContent::Key);
    return s;
}

// The map is decoded once and cached in m_map. Children are parsed from their texts only when the
// shell had a "children" member.
std::shared_ptr<const Json> CardSnapshot::map() const {
    if (!hasCard)
        return nullptr;
    if (m_map)
        return m_map;
    Json out = parseCardText(*shell);
    if (shellHasChildren) {
        Json list = Json::array();
        for (const auto& text : children)
            list.push_back(parseCardText(*text));
        // Assigning an existing member keeps its place among the others.
        out["children"] = std::move(list);
    }
    m_map = std::make_shared<const Json>(std::move(out));
    return m_map;
}

// Every child text is copied out of the shared strings; m_map, when kept, is handed to restore so
// the children need not be parsed again.
std::optional<DynamicWidgetContent> CardSnapshot::content() const {
    if (!hasContent)
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(children.size());
    for (const auto& text : children)
        texts.push_back(*text);
    return DynamicWidgetContent::restore(type, std::move(texts), keys, m_map);
}

// Texts are compared by pointer first and by content only when the pointers differ, so shared
// strings cost no string comparison. saved, dataSets and uniqueBytes are not compared.
bool CardSnapshot::sameAs(const CardSnapshot& other) const {
    if (hasCard != other.hasCard || hasContent != other.hasContent ||
        shellHasChildren != other.shellHasChildren || saveIndex != other.saveIndex ||
        saveId != other.saveId || homeFile != other.homeFile || type != other.type ||
        keys != other.keys || children.size() != other.children.size() ||
        bool(paneText) != bool(other.paneText) || paneTextIsCard != other.paneTextIsCard)
        return false;
    if (paneText && paneText != other.paneText && *paneText != *other.paneText)
        return false;
    if (bool(dataText) != bool(other.dataText) ||
        (dataText && dataText != other.dataText && *dataText != *other.dataText))
        return false;
    if (hasCard && *shell != *other.shell)
        return false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] != other.children[i] && *children[i] != *other.children[i])
            return false;
    }
    return true;
}

// This is the state's size as if nothing were shared, charged to a state once nothing before it
// shares its texts.
std::size_t CardSnapshot::fullBytes() const {
    std::size_t total = sizeof(CardSnapshot) + children.capacity() * sizeof(children[0]) +
                        keys.capacity() * sizeof(DynamicWidgetContent::Key);
    if (shell)
        total += textBytes(*shell);
    if (paneText)
        total += textBytes(*paneText);
    if (dataText)
        total += textBytes(*dataText);
    for (const auto& text : children)
        total += textBytes(*text);
    return total;
}

void CardHistory::reset(std::shared_ptr<const CardSnapshot> state) {
    m_states.clear();
    m_bytes.clear();
    const std::size_t bytes = state->fullBytes();
    m_states.push_back(std::move(state));
    m_bytes.push_back(bytes);
    m_index = 0;
    m_total = bytes;
}

void CardHistory::push(std::shared_ptr<const CardSnapshot> state) {
    while (m_states.size() > m_index + 1) {
        m_total -= m_bytes.back();
        m_states.pop_back();
        m_bytes.pop_back();
    }
    // The new state is charged only its unique bytes, because the state before it holds the rest.
    const std::size_t bytes = state->uniqueBytes;
    m_states.push_back(std::move(state));
    m_bytes.push_back(bytes);
    m_total += bytes;
    ++m_index;
    trimMaps();
    // A text shared by two states is shared by every state between them, so once the
    // oldest state goes, the new oldest one holds all of its texts alone.
    while (m_total > m_budget && m_index > 0) {
        // For example, with a budget of 100 and charges [60,30,30] (total 120), the first state
        // goes, leaving 60. The new oldest state is recharged from 30 to its full size, say 50,
        // giving 80, and the loop stops. m_index > 0 keeps the current state.
        m_total -= m_bytes.front();
        m_states.pop_front();
        m_bytes.pop_front();
        --m_index;
        m_total -= m_bytes.front();
        m_bytes.front() = m_states.front()->fullBytes();
        m_total += m_bytes.front();
    }
}

std::shared_ptr<const CardSnapshot> CardHistory::undo() {
    if (!canUndo())
        return nullptr;
    --m_index;
    trimMaps();
    return m_states[m_index];
}

std::shared_ptr<const CardSnapshot> CardHistory::redo() {
    if (!canRedo())
        return nullptr;
    ++m_index;
    trimMaps();
    return m_states[m_index];
}

bool CardHistory::record(std::shared_ptr<CardSnapshot> state, std::shared_ptr<const Json> map) {
    // sameAs ignores saved, so an identical card is never pushed; its home is amended only when
    // saved is a different object.
    if (!state->sameAs(*current())) {
        state->keepMap(std::move(map));
        push(std::move(state));
        return true;
    }
    if (current()->saved != state->saved)
        amendCurrentHome(state->saveIndex, state->saveId, state->homeFile, state->saved);
    return false;
}

void CardHistory::amendCurrentHome(int saveIndex, const QString& saveId, const QString& homeFile,
                                   std::shared_ptr<SavedState> saved) {
    // Snapshots are held as const, so the current one is copied and the copy takes its slot rather
    // than being changed in place.
    auto amended = std::make_shared<CardSnapshot>(*m_states[m_index]);
    amended->saveIndex = saveIndex;
    amended->saveId = saveId;
    amended->homeFile = homeFile;
    amended->saved = std::move(saved);
    m_states[m_index] = std::move(amended);
}

void CardHistory::trimMaps() {
    // Only the states next to the current one can hold a map: the first one beyond that
    // range on each side is the only one that may still have one.
    if (m_index > kMapsKept)
        m_states[m_index - kMapsKept - 1]->dropMap();
    if (m_index + kMapsKept + 1 < m_states.size())
        m_states[m_index + kMapsKept + 1]->dropMap();
}
