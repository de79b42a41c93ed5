#pragma once
// The card as the preview shows it: the card filled with the chosen data set by the one
// fill engine (card/fill/fill.h), made when asked and kept until the card, its data or the choice
// changes. A card with nothing to fill is its own filled card, the same object, so it is
// drawn, sent and exported exactly as a card without data always was.

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "card/fill/fill.h"
#include "editor/document/card_data.h"

class FilledCard {
public:
    struct Result {
        std::shared_ptr<const Json> map; // null without a card
        std::vector<cardfill::Diagnostic> diagnostics;
        // The template block of each filled block; empty when they are the same blocks.
        std::vector<std::size_t> sources;
        bool templated = false;
    };

    // The set the preview fills in, by name; a name the data does not have means the first.
    void choose(std::string name) { m_chosen = std::move(name); }
    const std::string& chosen() const { return m_chosen; }
    // The set that is filled in: the chosen one, else the first; null without sets.
    const DataSet* current(const CardData& data) const;
    // Its name; empty without sets.
    QString currentName(const CardData& data) const;

    const Result& of(const std::shared_ptr<const Json>& card, const CardData& data);

    // The template block a block of the filled card was made from; -1 for none.
    static int templateRow(const Result& result, int row);
    // The first block of the filled card made from template block index; -1 for none.
    static int firstRow(const Result& result, int index);
    // Which copy of its template block a filled block is (0 for the first).
    static int copyOf(const Result& result, int row);
    // A move of filled block oldRow to newIndex (in the list after its removal) as a move of
    // template blocks: the template block goes where the block it was dropped at stands.
    // {-1, -1} when it stays where it is.
    static std::pair<int, int> templateMove(const Result& result, int oldRow, int newIndex);

private:
    std::string m_chosen;
    Result m_result;
    std::shared_ptr<const Json> m_card;
    std::shared_ptr<const std::vector<DataSet>> m_sets;
    std::string m_filledWith;
    bool m_valid = false;
};
