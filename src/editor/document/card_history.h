#pragma once
// The card's history: every state the card went through, so any change can be undone and
// redone exactly. States share the texts of blocks that did not change, so a long session
// on a large card costs little more than the blocks that were edited; a byte budget drops
// the oldest states first.

#include <QString>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/fill/sample_data.h"
#include "card/json.h"
#include "editor/document/dynamic_widget_content.h"
#include "editor/document/saved_state.h"

// One state of the card: the map (its root without the children, plus the child texts),
// the row keys and the saved entry it belongs to.
struct CardSnapshot {
    // No card at all (a null map).
    bool hasCard = false;
    // The compact root with "children" emptied (its place kept), when the map has them.
    std::shared_ptr<const std::string> shell;
    bool shellHasChildren = false;
    bool hasContent = false;
    std::optional<std::string> type;
    std::vector<std::shared_ptr<const std::string>> children;
    std::vector<DynamicWidgetContent::Key> keys;
    int saveIndex = -1;
    QString saveId;
    // The card file this state belongs to (absolute path), empty when none.
    QString homeFile;
    // The JSON pane's text in this state when it is not the card's formatted text: text
    // typed by hand (white space and layout included), or text that never reached the
    // card (paneTextIsCard false: it does not parse, or the card was refused).
    std::shared_ptr<const std::string> paneText;
    bool paneTextIsCard = true;
    // The card's data sets (CardData): the text as written, null without data, and the sets
    // of the last text that read as data sets. Shared with the state before when unchanged.
    std::shared_ptr<const std::string> dataText;
    std::shared_ptr<const std::vector<DataSet>> dataSets;
    // What the card of this state is compared with (its home's saved state); set by the
    // controller, never null in a history.
    std::shared_ptr<SavedState> saved;
    // Bytes this state holds that the state before it does not share.
    std::size_t uniqueBytes = 0;

    // Takes the controller's state apart, sharing every child text that `previous`
    // holds unchanged for the same block.
    static std::shared_ptr<CardSnapshot>
    take(const Json* map, const DynamicWidgetContent* content, int saveIndex, const QString& saveId,
         const CardSnapshot* previous, const QString& homeFile = {},
         std::shared_ptr<const std::string> paneText = nullptr, bool paneTextIsCard = true,
         std::shared_ptr<const std::string> dataText = nullptr,
         std::shared_ptr<const std::vector<DataSet>> dataSets = nullptr);
    // The map and the content exactly as they were taken.
    std::shared_ptr<const Json> map() const;
    // Remembers the decoded map of this state, so stepping back and forth over the latest
    // steps does not decode it again (the history keeps it only for states near the
    // current one).
    void keepMap(std::shared_ptr<const Json> map) const { m_map = std::move(map); }
    void dropMap() const { m_map.reset(); }
    std::optional<DynamicWidgetContent> content() const;

    // Same card, same rows, same saved entry, same pane text, same data (the saved state
    // it is compared with is not looked at).
    bool sameAs(const CardSnapshot& other) const;
    std::size_t fullBytes() const;

private:
    mutable std::shared_ptr<const Json> m_map;
};

class CardHistory {
public:
    // Enough for far more than 500 steps on a 1000-block card.
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

    explicit CardHistory(std::size_t byteBudget = kDefaultBudget) : m_budget(byteBudget) {}

    // Starts over from one state, with nothing to undo or redo.
    void reset(std::shared_ptr<const CardSnapshot> state);
    const std::shared_ptr<const CardSnapshot>& current() const { return m_states[m_index]; }

    // A new state after the current one: what could be redone is gone, and the oldest
    // states go while the history holds more than its budget.
    void push(std::shared_ptr<const CardSnapshot> state);
    // An operation's state (its map the decoded one): pushed when it is not the current state
    // (true); the same card with another saved state (loaded again from elsewhere) amends the
    // current state's home instead, so undo and redo come back to it with what it is now
    // compared with.
    bool record(std::shared_ptr<CardSnapshot> state, std::shared_ptr<const Json> map);
    // The state to put back, or null when there is none.
    std::shared_ptr<const CardSnapshot> undo();
    std::shared_ptr<const CardSnapshot> redo();
    // The current state's saved entry or file, or the saved state it is compared with,
    // changed without a change of the card (the card was saved somewhere, or loaded again):
    // later undo and redo come back to it with its new home.
    void amendCurrentHome(int saveIndex, const QString& saveId, const QString& homeFile,
                          std::shared_ptr<SavedState> saved);

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index + 1 < m_states.size(); }
    int undoCount() const { return int(m_index); }
    std::size_t bytes() const { return m_total; }
    std::size_t budget() const { return m_budget; }

private:
    // Decoded maps are kept for this many states on each side of the current one.
    static constexpr std::size_t kMapsKept = 2;
    void trimMaps();

    std::deque<std::shared_ptr<const CardSnapshot>> m_states;
    std::deque<std::size_t> m_bytes;
    std::size_t m_index = 0;
    std::size_t m_total = 0;
    std::size_t m_budget;
};
