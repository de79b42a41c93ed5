/*
 * Turns a button press into the JSON body that the local server forwards to the bot, and turns the
 * server's delivery record, or the exception from a failed request, into the words the events
 * panel shows. BotPressSender::send first lists the press in the panel to get an id. It then runs
 * a coroutine on the event loop that awaits LocalChannelClient::press and maps the result through
 * answerOf or answerOfFailure. The coroutine writes the answer to the panel under that id, emits
 * answered and finally calls done. The helpers in the anonymous namespace read record members as
 * text and build the summary and detail sentences from the record's outcome and reason codes.
 */
#include "editor/channel/bot_press.h"

#include "base/message_keys.h"
#include "card/json_text.h"
#include "editor/preview/events_panel.h"
#include "net/error_codes.h"
#include "net/global.h"
#include "net/http_client.h"
#include "net/local_channel_client.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace botpress {

namespace {

// Missing or null members read as empty; a non-string member, such as a numeric status 502, comes
// out as its compact JSON, so numeric and textual codes both compare as text.
QString text(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(dumpCompact(*it));
}

QString elapsed(qint64 ms) {
    return translateWithArgs(QStringLiteral("用时 %s 毫秒"), {QString::number(ms)});
}

QString joined(const QString& words, qint64 ms) {
    // The duration follows the summary after a middle-dot separator.
    return words + QStringLiteral(" · ") + elapsed(ms);
}

// The bot's whole answer: JSON laid out readably, anything else (and JSON nested deeper
// than the guarded reader takes) as it came. What the panel shows of it is bounded there.
QString answerText(const Json& record) {
    const QString body = text(record, "body");
    const auto isJson = record.find("body_is_json");
    // Only a record that flags its body as JSON is reformatted; if the card reader rejects it, the
    // raw body is shown instead.
    if (isJson != record.end() && *isJson == true) {
        try {
            return QString::fromStdString(formatCardText(parseCardText(body.toStdString())));
        } catch (const JsonSyntaxError&) {
        }
    }
    return body;
}

QString megabytes(qint64 bytes) {
    // Whole mebibytes read as a MiB count, so 2097152 gives "2 MiB"; any other size, such as
    // 1500000, is shown as a byte count.
    constexpr qint64 mib = 1024 * 1024;
    return bytes % mib == 0
               ? QStringLiteral("%1 MiB").arg(bytes / mib)
               : translateWithArgs(QStringLiteral("%s 字节"), {QString::number(bytes)});
}

// Why the server could not reach the bot, from its reason code.
QString unreachableDetail(const QString& reason, const QString& callback) {
    // Each reason code maps to a sentence with a %s slot for the callback address; an unknown
    // reason falls back to a generic sentence that still names the address.
    static const QHash<QString, QString> words{
        {QStringLiteral("connect_failed"),
         QStringLiteral("连不上 %s 的机器人：这个地址上没有程序接受连接，或者地址无法到达。"
                        "机器人在运行吗？")},
        {QStringLiteral("closed"), QStringLiteral("%s 的机器人没有回答就关闭了连接")},
        {QStringLiteral("send_failed"), QStringLiteral("向 %s 的机器人发送事件时连接断开了")},
        {QStringLiteral("tls"), QStringLiteral("无法与 %s 的机器人建立 HTTPS 安全连接")},
    };
    // A server of an earlier version names neither.
    if (callback.isEmpty())
        return translate(QStringLiteral("连不上机器人"));
    const auto word = words.constFind(reason);
    return translateWithArgs(
        word != words.constEnd() ? *word : QStringLiteral("连不上 %s 的机器人"), {callback});
}

// A sentence on what became of a press the bot did not answer, in the interface's words
// from the record's codes (the record's "error" is the server's English for its log).
QString detailOf(const Json& record, const QString& outcome) {
    // Outcomes without a case below, and bad_url or too_large lacking the member they quote, give
    // an empty detail.
    const QString reason = text(record, "reason");
    const QString callback = text(record, "callback");
    // A timeout caused by the server stopping is reported as such; otherwise the limit is quoted
    // when the record carries limit_ms.
    if (outcome == QLatin1String("timeout")) {
        if (reason == QLatin1String("server_stopped"))
            return translate(QStringLiteral("本地服务器在机器人回答之前停止了"));
        const QString limit = text(record, "limit_ms");
        return limit.isEmpty()
                   ? translate(QStringLiteral("机器人没有及时给出完整的回答"))
                   : translateWithArgs(QStringLiteral("机器人在 %s 毫秒内没有给出完整的回答"),
                                       {limit});
    }
    if (outcome == QLatin1String("unreachable"))
        return unreachableDetail(reason, callback);
    if (outcome == QLatin1String("not_configured"))
        return translate(QStringLiteral("本地服务器没有机器人的回调地址：在它的配置文件中设置 "
                                        "“botCallbackUrl”，或用 --bot-callback URL 启动 "
                                        "hv-devserver"));
    if (outcome == QLatin1String("bad_url") && !callback.isEmpty())
        return translateWithArgs(QStringLiteral("回调地址“%s”不是 http:// 或 https:// 地址"),
                                 {callback});
    if (outcome == QLatin1String("redirected")) {
        const QString location = text(record, "location");
        return location.isEmpty()
                   ? translate(QStringLiteral("本地服务器不跟随转向"))
                   : translateWithArgs(QStringLiteral("机器人要求转到 %s，本地服务器不跟随转向"),
                                       {location});
    }
    if (outcome == QLatin1String("too_large")) {
        // A missing or zero limit_bytes gives no sentence, since there is no size to quote.
        const qint64 limit = record.value("limit_bytes", qint64(0));
        return limit > 0 ? translateWithArgs(QStringLiteral("机器人的回答超过 %s，读到这里就停了"),
                                             {megabytes(limit)})
                         : QString();
    }
    return {};
}

} // namespace

// The user name falls back from nickname to username to the USER environment variable to a fixed
// local name; an empty user id becomes "local".
Json body(const BotPress& press) {
    Json out = Json::object();
    out["chat_id"] = press.chatId.toStdString();
    out["message_id"] = press.messageId;
    const LocalUser::Fields& user = Global::user().fields();
    QString name = user.nickname.isEmpty() ? user.username : user.nickname;
    if (name.isEmpty())
        name = qEnvironmentVariable("USER", QStringLiteral("本地作者"));
    out["user"] =
        Json{{"id", user.userId.isEmpty() ? std::string("local") : user.userId.toStdString()},
             {"name", name.toStdString()}};
    out["method"] = press.event.value("method", std::string());
    // param falls back to an empty object so the bot always receives one; form is added only when
    // the event has it.
    out["param"] = press.event.contains("param") ? press.event["param"] : Json::object();
    if (press.event.contains("form"))
        out["form"] = press.event["form"];
    return out;
}

PressAnswer answerOf(const Json& record) {
    PressAnswer answer;
    // A record that is not an object yields an unanswered answer with only a summary.
    if (!record.is_object()) {
        answer.summary = translate(QStringLiteral("本地服务器的回答无法读懂"));
        return answer;
    }
    const QString outcome = text(record, "outcome");
    const qint64 ms = record.value("elapsed_ms", qint64(0));
    const QString status = text(record, "status");
    answer.body = answerText(record);
    if (outcome == QLatin1String("answered")) {
        // Only a 2xx status counts as answered: status "404" gives the refusal wording with 404,
        // and a non-numeric status reads as 0 and so is also a refusal.
        const int code = status.toInt();
        answer.answered = code >= 200 && code <= 299;
        answer.summary =
            joined(translateWithArgs(answer.answered ? QStringLiteral("机器人回答 %s")
                                                     : QStringLiteral("机器人拒绝：%s"),
                                     {status}),
                   ms);
        return answer;
    }
    static const QHash<QString, QString> words{
        {QStringLiteral("timeout"), QStringLiteral("超时")},
        {QStringLiteral("unreachable"), QStringLiteral("无法连接")},
        {QStringLiteral("not_configured"), QStringLiteral("未设置机器人的回调地址")},
        {QStringLiteral("bad_url"), QStringLiteral("机器人的回调地址无效")},
        {QStringLiteral("redirected"), QStringLiteral("机器人要求转到别处，未跟随")},
        {QStringLiteral("too_large"), QStringLiteral("机器人的回答过大")},
    };
    const auto word = words.constFind(outcome);
    // An outcome code with no known words is shown as the raw code.
    QString summary = word != words.constEnd() ? translate(*word) : outcome;
    // For a redirect, the HTTP status is appended to the summary, e.g. the redirect words followed
    // by 302.
    if (outcome == QLatin1String("redirected") && !status.isEmpty())
        summary += QStringLiteral(" ") + status;
    answer.summary = joined(summary, ms);
    answer.detail = detailOf(record, outcome);
    return answer;
}

PressAnswer answerOfFailure(const std::exception_ptr& failure) {
    PressAnswer answer;
    try {
        std::rethrow_exception(failure);
    } catch (const RequestArgumentError& refusal) {
        // The table's words for the code, the server's own explanation below them.
        const QString message =
            errorCode2Message().value(QString::number(refusal.code()), refusal.desc());
        answer.summary =
            translateWithArgs(QStringLiteral("本地服务器拒绝：%s"),
                              {QStringLiteral("%1 (%2)").arg(message).arg(refusal.code())});
        answer.body = refusal.desc();
    } catch (const HttpError& error) {
        // A bad response that carries a response means the server answered with an error status,
        // which is quoted; any other HTTP failure is reported as not reaching the server.
        if (error.kind() == HttpError::Kind::badResponse && error.response()) {
            answer.summary = translateWithArgs(QStringLiteral("本地服务器出错：%s"),
                                               {QString::number(error.response()->statusCode)});
        } else {
            answer.summary = translate(QStringLiteral("无法连接本地服务器"));
        }
        answer.body = error.message();
    } catch (const std::exception& error) {
        answer.summary = translate(QStringLiteral("本地服务器的回答无法读懂"));
        answer.body = QString::fromUtf8(error.what());
    }
    return answer;
}

} // namespace botpress

BotPressSender::BotPressSender(PreviewEventsPanel& panel, QObject* parent)
    : QObject(parent), m_panel(&panel) {}

void BotPressSender::send(const QString& endpoint, const BotPress& press,
                          std::function<void()> done) {
    // Without a panel the press is still sent, under id 0.
    const quint64 id = m_panel ? m_panel->addPress(press.buttonText, press.event, press.toast,
                                                   QDateTime::currentDateTime(), true)
                               : 0;
    // The coroutine takes its arguments by value so they outlive send's return; holding the sender
    // through QPointer means a sender destroyed before the answer arrives is not touched, while
    // done is still called.
    [](QPointer<BotPressSender> self, QString endpoint, Json body, quint64 id,
       std::function<void()> done) -> QCoro::Task<void> {
        PressAnswer answer;
        try {
            // A failed request, and an exception thrown while reading its record, are both caught
            // and turned into words, so the panel gets an answer either way.
            answer = botpress::answerOf(co_await LocalChannelClient::press(endpoint, body));
        } catch (...) {
            answer = botpress::answerOfFailure(std::current_exception());
        }
        if (self) {
            // The panel is checked on its own because it can be destroyed independently of the
            // sender.
            if (self->m_panel)
                self->m_panel->setAnswer(id, answer.summary, answer.detail, answer.body,
                                         answer.answered);
            emit self->answered(answer);
        }
        if (done)
            done();
    }(QPointer<BotPressSender>(this), endpoint, botpress::body(press), id, std::move(done));
}
