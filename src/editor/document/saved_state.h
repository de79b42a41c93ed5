#pragma once
// What tells whether the card is modified: the saved state of each home the card has had
// (a file, a saved entry), and which one the card is compared with now.

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>

// What the card is compared with to tell whether it is modified: the card (compact text,
// "null" for none) and its data sets' text ("" for none) as its home holds them. A home
// (a file, a saved entry) has one such object, shared by every state of the card with that
// home, so a save is seen from all of them; a card with no home yet (a template, the
// initial card, a message's card) has its own, the card as it was loaded.
struct SavedState {
    std::string card = "null";
    std::string data;
    // The home holds nothing any more (its file was deleted): every card differs from it.
    bool gone = false;

    void set(std::string savedCard, std::string savedData) {
        card = std::move(savedCard);
        data = std::move(savedData);
        gone = false;
    }
    bool differs(const std::string& currentCard, const std::string& currentData) const {
        return gone || currentCard != card || currentData != data;
    }
};

// The saved states of the homes seen (by "file:" and path or "entry:" and identity), and the
// current one. The card is compared anew whenever asked; only the last answer is kept, to
// tell when it changes.
class SavedStates {
public:
    // Makes the saved state of the home (a file, else a saved entry, else none) the current
    // one, holding card and data.
    void use(const QString& file, const QString& saveId, std::string card, std::string data);
    // Makes state the current saved state as it is (a history step's).
    void put(std::shared_ptr<SavedState> state) { m_current = std::move(state); }
    const std::shared_ptr<SavedState>& current() const { return m_current; }

    // The card (compact text, "null" for none) and data text differ from the current state.
    bool differs(const std::string& card, const std::string& data) const {
        return m_current->differs(card, data);
    }
    // The same, remembered: true when the answer is not the one of the last call.
    bool noteModified(const std::string& card, const std::string& data);
    bool modified() const { return m_modified; }

private:
    // The saved state of a home: the one object of a file or saved entry, a new one for a
    // card without a home.
    std::shared_ptr<SavedState> of(const QString& file, const QString& saveId);

    std::shared_ptr<SavedState> m_current = std::make_shared<SavedState>();
    std::map<QString, std::shared_ptr<SavedState>> m_homes;
    bool m_modified = false;
};
