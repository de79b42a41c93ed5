#pragma once
// The card's side of a session: what the editor keeps in SessionState beside the map text
// (its members of "extra"), and how it reads back: the card's home, what the home holds,
// the data sets and the chosen set.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "card/json.h"
#include "editor/document/card_data.h"
#include "editor/document/saved_state.h"
#include "editor/document/session_codec.h"

struct SessionCard {
    // The card; null for none.
    std::shared_ptr<const Json> map;
    int saveIndex = -1;
    QString saveId;
    // The card file (absolute path), empty when none.
    QString homeFile;
    // What the home holds: the card's compact text ("" when it holds nothing any more, so
    // no card equals it) and the data text.
    std::string clean;
    std::string cleanData;
    // The data sets' text ("" for none), the chosen set, and the sets the text last read as
    // while it does not read (null otherwise, and for sessions of earlier versions).
    std::string data;
    std::string dataSet;
    std::shared_ptr<const std::vector<DataSet>> dataSets;
    // The JSON pane's text as it was left.
    QString paneText;

    // The card of a session read back. Throws (a JsonSyntaxError, a member of the wrong
    // type) when the session does not hold one the editor can read; the card itself is not
    // checked here.
    static SessionCard read(const SessionState& state);

    // What a session keeps of a card (mapText, compact) with the pane's text and the tab.
    static SessionState write(const QString& paneText, int tab, const std::string& mapText,
                              int saveIndex, const QString& saveId, const QString& homeFile,
                              const SavedState& saved, const CardData& data,
                              const std::string& dataSet);
};
