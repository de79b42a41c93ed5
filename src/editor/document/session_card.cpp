#include "editor/document/session_card.h"

#include "card/json_text.h"

namespace {

// The data sets a session kept beside data text that does not read; null when there are
// none (sessions of earlier versions) or they do not read either.
std::shared_ptr<const std::vector<DataSet>> keptDataSets(const Json& extra) {
    const auto found = extra.find("dataSets");
    if (found == extra.end() || !found->is_object())
        return nullptr;
    try {
        return std::make_shared<const std::vector<DataSet>>(readDataSets(*found));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

SessionCard SessionCard::read(const SessionState& state) {
    SessionCard card;
    Json map = parseCardText(state.mapText);
    if (!map.is_null())
        card.map = std::make_shared<const Json>(std::move(map));
    card.saveIndex = state.saveIndex;
    card.saveId = QString::fromStdString(state.extra.value("saveId", std::string()));
    card.clean = state.extra.value("clean", state.mapText);
    card.data = state.extra.value("data", std::string());
    card.homeFile = QString::fromStdString(state.extra.value("homeFile", std::string()));
    card.dataSet = state.extra.value("dataSet", std::string());
    card.cleanData = state.extra.value("cleanData", card.data);
    card.dataSets = keptDataSets(state.extra);
    card.paneText = state.paneText;
    return card;
}

SessionState SessionCard::write(const QString& paneText, int tab, const std::string& mapText,
                                int saveIndex, const QString& saveId, const QString& homeFile,
                                const SavedState& saved, const CardData& data,
                                const std::string& dataSet) {
    SessionState state;
    state.paneText = paneText;
    state.mapText = mapText;
    state.saveIndex = saveIndex;
    state.tab = tab;
    state.extra["saveId"] = saveId.toStdString();
    // A home that holds nothing any more is kept as a card no text equals.
    state.extra["clean"] = saved.gone ? std::string() : saved.card;
    state.extra["homeFile"] = homeFile.toStdString();
    if (data.text()) {
        state.extra["data"] = *data.text();
        state.extra["dataSet"] = dataSet;
        // Text that does not read is kept with the sets it last read as, so the preview,
        // the picker and the chosen set come back as they were.
        if (!data.error().empty()) {
            Json sets = Json::object();
            for (const DataSet& set : *data.sets())
                sets[set.name] = set.data;
            state.extra["dataSets"] = std::move(sets);
        }
    }
    state.extra["cleanData"] = saved.data;
    return state;
}
