/*
 * Hands out saved states keyed by home, so every state of a card with the same file or entry
 * shares one object, and records whether the current card differs from its saved state.
 */
#include "editor/document/saved_state.h"

std::shared_ptr<SavedState> SavedStates::of(const QString& file, const QString& saveId) {
    // A file takes precedence over an entry: a file "/c/a.json" with id x gives the key
    // "file:/c/a.json".
    const QString home = !file.isEmpty()     ? QStringLiteral("file:") + file
                         : !saveId.isEmpty() ? QStringLiteral("entry:") + saveId
                                             : QString();
    // With no home, a fresh state is returned and never stored in the map, so nothing shares it.
    if (home.isEmpty())
        return std::make_shared<SavedState>();
    std::shared_ptr<SavedState>& state = m_homes[home];
    if (!state)
        state = std::make_shared<SavedState>();
    return state;
}

void SavedStates::use(const QString& file, const QString& saveId, std::string card,
                      std::string data) {
    std::shared_ptr<SavedState> state = of(file, saveId);
    state->set(std::move(card), std::move(data));
    m_current = std::move(state);
}

bool SavedStates::noteModified(const std::string& card, const std::string& data) {
    const bool modified = differs(card, data);
    // Returns true only when the answer flips, so repeated calls with the same answer report
    // nothing.
    if (modified == m_modified)
        return false;
    m_modified = modified;
    return true;
}
