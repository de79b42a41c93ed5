#include "editor/document/card_sender.h"

#include "base/logger.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "net/user_api.h"

QCoro::Task<void> CardSender::send(std::shared_ptr<const Json> card) {
    if (!card) {
        const QString text = QStringLiteral("没有可发送的卡片");
        Toast::instance().plain(text);
        throw NoCardError(text.toStdString());
    }
    const Json result = co_await UserApi::sendPreView(*card);
    printConsole(QStringLiteral("result:") + QString::fromStdString(dumpCompact(result)));
    Toast::instance().success(QStringLiteral("发送成功"));
}
