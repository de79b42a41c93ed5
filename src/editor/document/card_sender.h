#pragma once
// Sends a card to the channel the configuration names, as the screen's send button does,
// and tells beforehand what would leave: which data set fills it, what that set lacks, and
// whether the texts on screen are what goes out.

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/json.h"
#include "editor/data/filled_card.h"

class CardData;

// A send was asked for while the editor holds no card; nothing left the program.
class NoCardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a card that leaves the editor (sent, or written as a program) is made of, beside
// the card itself, so a dialog can say it before anything goes.
struct OutgoingCard {
    bool templated = false;         // the card has placeholders, "$data" or "$when"
    std::optional<std::string> set; // the data set filled in; none when the card has none
    // The values the set lacks, named as the card names them, each once, in card order:
    // their placeholders go out as written.
    std::vector<std::string> missing;
    // Other problems of the fill that leave part of the card as written.
    std::size_t otherProblems = 0;
    // The JSON pane's text is not the card (it does not read, or was refused): the last
    // card that read goes out.
    bool staleCard = false;
    // The "数据" text does not read as data sets: the last sets that did are used.
    bool staleData = false;

    // Placeholders would go out as written.
    bool unfilled() const { return !missing.empty() || otherProblems > 0; }
};

class CardSender {
public:
    // Posts the card, prints "result:" with the service's answer and shows "发送成功".
    // Without a card nothing is sent: a toast says so and NoCardError is thrown. Request
    // failures propagate after the request pipeline has shown its own toast, so the caller
    // only decides whether to stay open. The card is held for the whole wait.
    static QCoro::Task<void> send(std::shared_ptr<const Json> card);

    // The card, its fill with the set filled in, the data it came from and the JSON pane's
    // text (none: not asked) as what would go out.
    static OutgoingCard outgoing(const std::shared_ptr<const Json>& card,
                                 const FilledCard::Result& filled, const DataSet* set,
                                 const CardData& data, const std::optional<QString>& paneText);
};
