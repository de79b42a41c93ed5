/*
 * Keeps one filled copy of a card for the chosen data set and maps rows of the filled card's
 * blocks to the template's block indices. of() fills again only when the card pointer, the sets
 * pointer or the chosen set's name changes. The other functions read a Result's sources, where
 * sources[i] is the template index that filled row i came from.
 */
#include "editor/data/filled_card.h"

// A chosen name that no set has falls back to the first set; with no sets there is none.
const DataSet* FilledCard::current(const CardData& data) const {
    const auto& sets = *data.sets();
    for (const DataSet& set : sets) {
        if (set.name == m_chosen)
            return &set;
    }
    return sets.empty() ? nullptr : &sets.front();
}

QString FilledCard::currentName(const CardData& data) const {
    const DataSet* set = current(data);
    return set ? QString::fromStdString(set->name) : QString();
}

const FilledCard::Result& FilledCard::of(const std::shared_ptr<const Json>& card,
                                         const CardData& data) {
    const DataSet* set = current(data);
    const std::string name = set ? set->name : std::string();
    // The card and the sets are compared by pointer, not by content, so an equal copy still fills
    // again.
    if (m_valid && card == m_card && data.sets() == m_sets && name == m_filledWith)
        return m_result;
    m_card = card;
    m_sets = data.sets();
    m_filledWith = name;
    m_valid = true;
    m_result = Result{};
    m_result.map = card;
    // For a null card or one without placeholders, map is the card itself and templated stays
    // false.
    if (!card || !cardfill::isTemplate(*card))
        return m_result;
    m_result.templated = true;
    // With no set at all, the template is filled from an empty object.
    static const Json noData = Json::object();
    cardfill::Filled filled = cardfill::fill(*card, set ? set->data : noData);
    m_result.map = std::make_shared<const Json>(std::move(filled.card));
    m_result.diagnostics = std::move(filled.diagnostics);
    m_result.sources = std::move(filled.childSources);
    return m_result;
}

// With sources {0, 0, 1}, row 1 gives 0 and row 3 gives -1.
int FilledCard::templateRow(const Result& result, int row) {
    if (row < 0)
        return -1;
    if (!result.templated)
        return row;
    return std::size_t(row) < result.sources.size() ? int(result.sources[std::size_t(row)]) : -1;
}

// With sources {0, 0, 1}, index 1 gives row 2; an index that no row came from gives -1.
int FilledCard::firstRow(const Result& result, int index) {
    if (index < 0 || !result.templated)
        return index;
    for (std::size_t i = 0; i < result.sources.size(); ++i) {
        if (result.sources[i] == std::size_t(index))
            return int(i);
    }
    return -1;
}

// Which copy of its template block a row is: with sources {0, 0, 1}, row 1 is copy 1 and row 2 is
// copy 0.
int FilledCard::copyOf(const Result& result, int row) {
    const int index = templateRow(result, row);
    if (index < 0 || !result.templated)
        return 0;
    return row - firstRow(result, index);
}

std::pair<int, int> FilledCard::templateMove(const Result& result, int oldRow, int newIndex) {
    if (!result.templated)
        return {oldRow, newIndex};
    const int from = templateRow(result, oldRow);
    // The filled block the moved one lands next to: it goes before it when moved up, after
    // it when moved down; either way the template block takes that block's template index
    // in the list after its own removal.
    const int at = templateRow(result, newIndex);
    // No move when either row has no template block, or both rows come from the same template
    // block.
    if (from < 0 || at < 0 || from == at)
        return {-1, -1};
    return {from, at};
}
