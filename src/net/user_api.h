#pragma once

#include "net/net_json.h"

#include <qcoro/qcorotask.h>

// Requests of the signed-in user.
class UserApi {
public:
    // Posts the card to the configured channel through the bot service and gives the
    // service's "result".
    static QCoro::Task<Json> sendPreView(Json cardMap);

    // The bot message body for a card: chat_id, type "task", the card as JSON text and
    // parse_mode "Hivora".
    static Json sendPreViewBody(const Json& cardMap);
};
