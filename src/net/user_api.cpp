/*
 * Builds the bot send-message body that wraps a card, and posts it as JSON to the configured bot
 * endpoint. The channel and the endpoint are both read from the current configuration at the time
 * of each call.
 */
#include "net/user_api.h"

#include "base/config_file.h"
#include "net/http.h"

Json UserApi::sendPreViewBody(const Json& cardMap) {
    Json inner = Json::object();
    inner["type"] = "task";
    inner["content"] = cardMap;
    Json body = Json::object();
    body["chat_id"] = ConfigFile::current().channelId.toStdString();
    body["type"] = "task";
    // The inner object is stored as serialized JSON text, so the service receives the card as a
    // string nested inside the body, not as an object.
    body["text"] = jsonText(inner);
    body["parse_mode"] = "Hivora";
    return body;
}

QCoro::Task<Json> UserApi::sendPreView(Json cardMap) {
    RequestOptions options;
    options.contentType = QStringLiteral("application/json; charset=utf-8");
    RequestArgs args;
    args.data = sendPreViewBody(cardMap);
    args.isBody = true;
    args.options = std::move(options);
    // On failure, the request layer's default error toast is shown; the caller does not need to
    // show its own.
    args.showDefaultErrorToast = true;
    const QString address = ConfigFile::baseAddress(ConfigFile::current().botEndpoint) +
                            QStringLiteral("/webapi/bot/sendmessage");
    co_return co_await Http::request(address, std::move(args));
}
