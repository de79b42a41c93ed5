#pragma once
// Form state of one rendered card: radio groups, inputs and buttons that share a formId
// form a form. The form's buttons are disabled while any member is unfilled; while one
// of its buttons is pressed its radio groups ignore taps.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "card/observable.h"

class ColumnNode;

// A map that remembers insertion order (forms and checks are visited in that order).
template <typename K, typename V> class InsertionOrderedMap {
public:
    V* find(const K& key) {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    const V* find(const K& key) const {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    // Inserts or replaces; a replaced entry keeps its place.
    V& set(const K& key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }
    void clear() {
        m_entries.clear();
        m_index.clear();
    }
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

private:
    std::vector<std::pair<K, V>> m_entries;
    std::unordered_map<K, std::size_t> m_index;
};

// Node identity: unique per node for the life of the process (AstNode::nodeId()).
using NodeKey = std::uint64_t;
// Answers whether one member node is unfilled. Checks hold their node weakly: a check
// whose node is gone answers false.
using EmptyCheck = std::function<bool()>;
using EmptyChecks = InsertionOrderedMap<NodeKey, EmptyCheck>;
// formId -> that form's checks
using EmptyCheckRegistry = InsertionOrderedMap<std::string, EmptyChecks>;

class NodeController : public std::enable_shared_from_this<NodeController> {
public:
    // Runs a function right after the host's next frame has been drawn.
    using FrameHook = std::function<void(std::function<void()> task)>;

    NodeController() = default;
    NodeController(const NodeController&) = delete;
    NodeController& operator=(const NodeController&) = delete;

    // Button flags (true: the form's buttons are disabled). Absent or empty formId:
    // nullptr. Otherwise the form's flag, created with false when missing.
    std::shared_ptr<ObservableFlag> getButtonNotifier(const std::optional<std::string>& formId);
    // As getButtonNotifier but never creates one.
    std::shared_ptr<ObservableFlag>
    getRealButtonNotifier(const std::optional<std::string>& formId) const;
    // Sets the form's existing button flag; no flag is created.
    void changeButtonValue(const std::optional<std::string>& formId, bool value);

    // Item-enable flags (false: the form's radio groups ignore taps), created with true.
    std::shared_ptr<ObservableFlag> getItemEnableNotifier(const std::string& formId);

    // Stores (replaces) the check of one node of a form. Empty formId: nothing.
    void setEmptyCallback(const std::string& formId, EmptyCheck check, NodeKey node);
    // The form's checks, or nullptr (also for an empty formId).
    const EmptyChecks* getEmptyCallback(const std::string& formId) const;
    // Removes every check of every form.
    void clearCallback();
    // The whole registry, forms in insertion order.
    const EmptyCheckRegistry& emptyCallbacks() const { return m_emptyChecks; }
    // Replaces every check at once: the parser commits a whole card's checks only after
    // the whole card has been read, so a failed parse leaves the previous checks in force.
    void replaceEmptyCallbacks(EmptyCheckRegistry checks);

    // Runs every check of the form (all of them, in order) and sets its button flag to
    // whether any answered true. Absent or empty formId: nothing.
    void refreshButtonValue(const std::optional<std::string>& formId);
    // refreshButtonValue for every form that has checks, in insertion order.
    void refreshAllButton();

    // Empties the button flags, item-enable flags and checks; the root column stays.
    void dispose();

    // The root column of the last whole-card parse with this controller. Held weakly:
    // the tree carries this controller through its configuration, and the host owns it.
    std::shared_ptr<ColumnNode> rootColumn() const { return m_rootColumn.lock(); }
    void setRootColumn(const std::shared_ptr<ColumnNode>& column) { m_rootColumn = column; }

    // "After the next frame": without a hook, runAfterNextFrame runs the task at once.
    void setFrameHook(FrameHook hook) { m_frameHook = std::move(hook); }
    bool hasFrameHook() const { return static_cast<bool>(m_frameHook); }
    void runAfterNextFrame(std::function<void()> task);

private:
    InsertionOrderedMap<std::string, std::shared_ptr<ObservableFlag>> m_buttonFlags;
    InsertionOrderedMap<std::string, std::shared_ptr<ObservableFlag>> m_itemEnableFlags;
    EmptyCheckRegistry m_emptyChecks;
    std::weak_ptr<ColumnNode> m_rootColumn;
    FrameHook m_frameHook;
};
