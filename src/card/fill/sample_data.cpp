/*
 * Locates the sample data file beside a card and splits that file's top-level object into named
 * data sets. Json keeps member order, so the sets come out in the order they were written.
 */
#include "card/fill/sample_data.h"

#include <string_view>

#include "card/card_error.h"

std::string sampleDataPath(const std::string& cardPath) {
    constexpr std::string_view kCard = ".json";
    std::string path = cardPath;
    // The strict greater-than keeps a bare ".json" whole, so ".json" gives ".json.data.json",
    // while "a.json" gives "a.data.json".
    if (path.size() > kCard.size() &&
        path.compare(path.size() - kCard.size(), kCard.size(), kCard) == 0) {
        path.resize(path.size() - kCard.size());
    }
    return path + ".data.json";
}

std::vector<DataSet> readDataSets(const Json& document) {
    if (!document.is_object()) {
        throw CardError::expected("", "an object whose members are data sets", document);
    }
    std::vector<DataSet> sets;
    sets.reserve(document.size());
    // Reading stops at the first set that is no object, and the error names that set's key.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!it.value().is_object()) {
            throw CardError::expected(it.key(), "an object (a data set)", it.value());
        }
        sets.push_back(DataSet{it.key(), it.value()});
    }
    return sets;
}
