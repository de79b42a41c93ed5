#pragma once
// Sends a card to the channel the configuration names, as the screen's send button does.

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

#include "card/json.h"

// A send was asked for while the editor holds no card; nothing left the program.
class NoCardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CardSender {
public:
    // Posts the card, prints "result:" with the service's answer and shows "发送成功".
    // Without a card nothing is sent: a toast says so and NoCardError is thrown. Request
    // failures propagate after the request pipeline has shown its own toast, so the caller
    // only decides whether to stay open. The card is held for the whole wait.
    static QCoro::Task<void> send(std::shared_ptr<const Json> card);
};
