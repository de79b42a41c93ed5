/*
 * Drives the editor's networking code in-process against a local platform server started once per
 * test case; init points the current configuration at that server before each test. Most tests
 * call the high-level entry points (UserApi::sendPreView, Http::request, uploadFileIfNotExist,
 * getCosAuth) and check both the answer and what the server stored or logged. postRaw bypasses
 * them to send hand-built bodies and headers through a bare HttpClient. RecordingToast collects
 * the toast texts shown while it lives, so tests can check what the user would have seen.
 */
#include "local_platform.h"
#include "net_test_support.h"

#include "base/message_keys.h"
#include "base/sp_service.h"
#include "net/error_codes.h"
#include "net/global.h"
#include "net/http.h"
#include "net/session.h"
#include "net/upload.h"
#include "net/user_api.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTest>

// The editor's networking against the local platform server, end to end.
class TestDevServerE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sentCardIsStoredOnce();
    void badCardIsRefusedWithItsPath();
    void forgedReplayedAndStaleRequestsAreRefused_data();
    void forgedReplayedAndStaleRequestsAreRefused();
    void tokenRenewal();
    void uploadProbeAndReuse();
    void expiredCredentialsAreRenewed();

private:
    Response postRaw(const QString& path, const QByteArray& body, const Headers& headers);

    TestHome m_home;
    std::unique_ptr<DevServerProcess> m_server;
};

void TestDevServerE2E::initTestCase() {
    HV_START_LOCAL_PLATFORM(m_server);
}

// The configuration is reset before every test because expiredCredentialsAreRenewed switches it to
// its own short-lived server.
void TestDevServerE2E::init() {
    ConfigFile::setCurrent(localConfig(m_server->base()));
}

// Sends through a fresh HttpClient with only the given headers, so the body and headers go out as
// built here; the forgery test needs that to alter them after signing.
Response TestDevServerE2E::postRaw(const QString& path, const QByteArray& body,
                                   const Headers& headers) {
    HttpClient client;
    RequestOptions options;
    options.headers = headers;
    return awaitTask(client.post(m_server->base() + path, body, options));
}

// messages.jsonl in the server's data directory holds one JSON message per line, and blank lines
// are skipped. Exactly one line must carry the returned message_id, and its text must be the card
// wrapped in a task envelope, stored as a JSON string rather than an object. No toast is expected
// on success.
void TestDevServerE2E::sentCardIsStoredOnce() {
    RecordingToast toasts;
    const Json card = Json::parse("{\"type\":\"column\",\"children\":[]}");
    const Json result = awaitTask(UserApi::sendPreView(card));
    QVERIFY(result.contains("message_id"));
    QCOMPARE_JSON(result["chat_id"], Json(kTestChannel.toStdString()));
    QVERIFY(toasts.shown.isEmpty());

    QFile stored(m_server->dataDir() + QStringLiteral("/messages.jsonl"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    int found = 0;
    for (const QByteArray& line : stored.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const Json message = Json::parse(line.toStdString());
        if (message["message_id"] == result["message_id"]) {
            ++found;
            QCOMPARE_JSON(
                message["text"],
                Json("{\"type\":\"task\",\"content\":{\"type\":\"column\",\"children\":[]}}"));
        }
    }
    QCOMPARE(found, 1);
}

// sendPreView must throw RequestArgumentError with code 1001 and a description naming children[0].
// Exactly one information toast must be shown.
void TestDevServerE2E::badCardIsRefusedWithItsPath() {
    RecordingToast toasts;
    RecordingNavigation navigation(QStringLiteral("/home"));
    const Json card = Json::parse(
        "{\"type\":\"column\",\"children\":[{\"type\":\"title\",\"param\":{\"text\":5}}]}");
    try {
        awaitTask(UserApi::sendPreView(card));
        QFAIL("a bad card was accepted");
    } catch (const RequestArgumentError& error) {
        QCOMPARE(error.code(), 1001);
        QVERIFY2(error.desc().contains(QStringLiteral("children[0]")), qPrintable(error.desc()));
    }
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("information:参数错误")});
}

// Six ways to break a correctly signed sendmessage request, each expected to be refused.
void TestDevServerE2E::forgedReplayedAndStaleRequestsAreRefused_data() {
    QTest::addColumn<QString>("forgery");
    QTest::newRow("forged signature") << "signature";
    QTest::newRow("wrong application key") << "appkey";
    QTest::newRow("replayed nonce") << "replay";
    QTest::newRow("stale time stamp") << "stale";
    QTest::newRow("time stamp from the future") << "future";
    QTest::newRow("body changed after signing") << "body";
}

// Builds a correctly signed request, then breaks it in one way per row. resign recomputes the
// signature over the current headers and text with kTestSecret, so the appkey and time-stamp rows
// are refused for that field alone and not for a bad signature. The replay row first sends the
// untouched request, which must succeed, then sends the same headers again. The body row changes
// one character of parse_mode after signing.
void TestDevServerE2E::forgedReplayedAndStaleRequestsAreRefused() {
    QFETCH(QString, forgery);
    Json body = UserApi::sendPreViewBody(Json::parse("{\"type\":\"column\",\"children\":[]}"));
    Headers headers = Http::getHeader(&body);
    QByteArray text = QByteArray::fromStdString(jsonText(body));
    const auto resign = [&] {
        headers.set(QStringLiteral("signature"),
                    Http::sign(headers, QString::fromUtf8(text), kTestSecret));
    };
    if (forgery == QLatin1String("signature")) {
        headers.set(QStringLiteral("signature"), QString(32, QLatin1Char('0')));
    } else if (forgery == QLatin1String("appkey")) {
        headers.set(QStringLiteral("AppKey"), QStringLiteral("AKotherotherother000"));
        resign();
    } else if (forgery == QLatin1String("replay")) {
        const Response first = postRaw(QStringLiteral("/webapi/bot/sendmessage"), text, headers);
        QCOMPARE_JSON(first.data["ok"], Json(true));
    } else if (forgery == QLatin1String("stale") || forgery == QLatin1String("future")) {
        // Six minutes either way, for example -6 * 60 * 1000 = -360000 ms. Both must be refused,
        // so whatever clock skew the server allows is under six minutes.
        const qint64 shift = (forgery == QLatin1String("stale") ? -6 : 6) * 60 * 1000;
        headers.set(QStringLiteral("Timestamp"),
                    QString::number(QDateTime::currentMSecsSinceEpoch() + shift));
        resign();
    } else if (forgery == QLatin1String("body")) {
        text.replace("\"parse_mode\":\"Hivora\"", "\"parse_mode\":\"Hivorb\"");
    }
    const Response refused = postRaw(QStringLiteral("/webapi/bot/sendmessage"), text, headers);
    // The default of true makes a reply without ok count as accepted, so the check passes only
    // when the server said ok:false explicitly.
    QVERIFY2(refused.data.is_object() && refused.data.value("ok", true) == false,
             refused.bytes.constData());
    const int code = refused.data.value("code", 0);
    // The code must be one of the keys in errorCode2Message's table.
    QVERIFY2(errorCode2Message().contains(QString::number(code)), refused.bytes.constData());
}

// The request must replace the old token in Config with a new non-empty one, and store that same
// value under SP::token.
void TestDevServerE2E::tokenRenewal() {
    Config::setToken(QStringLiteral("old-token"));
    awaitTask(Http::request(QStringLiteral("/api/common/ctk")));
    QVERIFY(Config::token());
    QVERIFY(!Config::token()->isEmpty());
    QVERIFY(*Config::token() != QStringLiteral("old-token"));
    QCOMPARE(SpService::instance().getString(SP::token), Config::token());
}

void TestDevServerE2E::uploadProbeAndReuse() {
    // Clearing the in-memory credential cache makes this upload fetch fresh credentials instead of
    // reusing ones an earlier test cached.
    CosAuthCache::memory().reset();
    const QByteArray picture =
        QByteArray("GIF89a-e2e-") + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const auto address = awaitTask(uploadFileIfNotExist(picture, QStringLiteral("Shot.GIF")));
    QVERIFY(address);
    QVERIFY2(
        address->endsWith(QString::fromLatin1(
                              QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex()) +
                          QStringLiteral(".gif")),
        qPrintable(*address));
    // A plain GET of the returned address must serve back the same bytes. left(9) keeps just
    // "image/gif", so a parameter such as a charset after it does not matter.
    HttpClient plain;
    RequestOptions get;
    get.method = QStringLiteral("GET");
    get.path = *address;
    get.responseType = ResponseType::bytes;
    const Response served = awaitTask(plain.fetch(get));
    QCOMPARE(served.bytes, picture);
    QCOMPARE(served.headers.value(QStringLiteral("Content-Type")).value_or(QString()).left(9),
             QStringLiteral("image/gif"));
    // The second time it is already there.
    QCOMPARE(awaitTask(uploadFileIfNotExist(picture, QStringLiteral("again.gif"))), address);
}

// A second server with --credentials-ttl 2, and the 3200 ms wait below, is meant to outlast that
// ttl. Both credential caches, in memory and under SP::cosAuth, are cleared so getCosAuth makes
// the first token request. The upload then meets stale credentials.
void TestDevServerE2E::expiredCredentialsAreRenewed() {
    DevServerProcess shortLived;
    QVERIFY(shortLived.start(localConfig(QStringLiteral("http://127.0.0.1:1")),
                             {QStringLiteral("--credentials-ttl"), QStringLiteral("2")}));
    ConfigFile::setCurrent(localConfig(shortLived.base()));
    CosAuthCache::memory().reset();
    awaitTask(SpService::instance().remove(SP::cosAuth));
    QVERIFY(awaitTask(getCosAuth()));
    // Let the cached credentials expire on the server's side.
    QTest::qWait(3200);
    const QByteArray picture =
        QByteArray("PNG-after-expiry-") + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const auto address = awaitTask(uploadFileIfNotExist(picture, QStringLiteral("late.png")));
    QByteArray log = shortLived.log();
    QVERIFY2(address, log.constData());
    // The server may write its access line just after the answer has reached us.
    QTRY_VERIFY_WITH_TIMEOUT((log += shortLived.log()).count("POST /storage 200") == 1, 5000);
    // Refused once, renewed once, then stored.
    QCOMPARE(log.count("POST /storage 403"), 1);
    QCOMPARE(log.count("POST /api/file/token 200"), 2);
    QCOMPARE(log.count("POST /storage 200"), 1);
}

QTEST_GUILESS_MAIN(TestDevServerE2E)
#include "tst_devserver_e2e.moc"
