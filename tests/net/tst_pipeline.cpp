/*
 * Drives Http::request end to end against a local MockServer and checks what callers get back: how
 * answer envelopes are unwrapped, how refusals become RequestArgumentError with a code and toast,
 * when a refusal signs the user out, and how status errors, time-outs and cancellation are
 * reported. Other tests check the bytes on the wire (signature, transaction, device headers),
 * token renewal from the ctk answer, log lines and their masking, the interceptor chain chosen per
 * environment, and the code tables. initTestCase configures the process once; init resets the
 * server, config and token before every test so one test's changes do not leak into the next.
 */
#include "mock_server.h"
#include "net_test_support.h"

#include "base/message_keys.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "net/error_codes.h"
#include "net/global.h"
#include "net/http.h"
#include "net/interceptors.h"
#include "net/user_api.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Result of one awaited request: result is set only on success, refusalCode only when the request
// failed with a RequestArgumentError, and failure holds the what() text of whatever std::exception
// was thrown (empty on success).
struct Outcome {
    std::optional<Json> result;
    std::optional<int> refusalCode;
    QString failure;
};

// Awaits the task synchronously and turns its ending into an Outcome instead of letting it escape
// the test. RequestArgumentError is caught before std::exception so a refusal keeps its code; any
// other std::exception leaves only its text.
Outcome run(QCoro::Task<Json> task) {
    Outcome outcome;
    try {
        outcome.result = awaitTask(std::move(task));
    } catch (const RequestArgumentError& error) {
        outcome.refusalCode = error.code();
        outcome.failure = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    return outcome;
}

// Only showDefaultErrorToast is set; every other request argument keeps its default, and
// noToastWhenNotAsked shows that the default does not toast.
RequestArgs withToast(bool toast = true) {
    RequestArgs args;
    args.showDefaultErrorToast = toast;
    return args;
}

} // namespace

class TestPipeline : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, init before each other slot, and each X_data slot to fill
    // the rows that X then runs once per row.
    void initTestCase();
    void init();
    void envelope_data();
    void envelope();
    void refusalText();
    void signOut_data();
    void signOut();
    void clientFailureToasts_data();
    void clientFailureToasts();
    void cancelledShowsNothing();
    void noToastWhenNotAsked();
    void wireFormatOfASignedRequest();
    void bodyHandedToTheClientIsTheSameText();
    void withoutTokenAuthorizationTravelsEmpty();
    void tokenFromCtkAnswer();
    void timingLogLines();
    void overlappingRequestsKeepTheirTimings();
    void verboseLogMasksSecrets();
    void chainDependsOnTheEnvironment_data();
    void chainDependsOnTheEnvironment();
    void missingSigningValuesSendNothing();
    void proxyFlagWithoutAddressIsDirect();
    void codeTables();

private:
    TestHome m_home;
    // Its base() becomes the API base URL in initTestCase and init, and its recorded requests and
    // handler are reset before every test.
    MockServer m_server;
};

void TestPipeline::initTestCase() {
    // The zh_CN locale is what wireFormatOfASignedRequest expects in the language header, and the
    // expected toasts are the zh texts.
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    ConfigFile::setCurrent(localConfig(m_server.base()));
    SpService& store = SpService::instance();
    // The settings store must finish loading before anything is written to it.
    awaitTask(store._initializedFuture());
    // An address without the flag: connections stay direct.
    awaitTask(store.setString(SP::proxySharedKey, QStringLiteral("127.0.0.1:1")));
    PackageInfo::load();
    Config::setEnv(Env::newtest);
    // Every secret in this file carries the marker "SECRET", which lets verboseLogMasksSecrets
    // search the whole log for one word.
    Config::setToken(QStringLiteral("tok-SECRET-1"));
    // Runs after the config, the stored proxy address, the environment and the token are set;
    // proxyFlagWithoutAddressIsDirect and the header tests check what it read.
    Http::init();
    // Device headers and the user agent depend on the device information, so the tests only start
    // once it has arrived.
    awaitTask(Global::getDeviceInfo());
}

void TestPipeline::init() {
    m_server.clear();
    // Handlers below capture test locals by reference (QFETCH values, loop variables); dropping
    // the old handler keeps a dangling capture from answering the next test.
    m_server.setHandler({});
    // chainDependsOnTheEnvironment and missingSigningValuesSendNothing replace the config;
    // restoring it here keeps their changes local.
    ConfigFile::setCurrent(localConfig(m_server.base()));
    // signOut, withoutTokenAuthorizationTravelsEmpty and tokenFromCtkAnswer change or clear the
    // token, so each test starts from the same one.
    Config::setToken(QStringLiteral("tok-SECRET-1"));
}

// Rows encode the unwrapping rules: "status":true yields "data" (null when absent), "ok":true
// yields "result", 204 yields {} whatever the body, and a text/plain answer is still parsed as
// JSON. Anything else is a refusal whose code comes from "code" as number or text, or from
// "message". For example {"code":"abc","message":1001} gives code 1001 and no toast, while
// {"code":"abc","desc":"d"} gives code 0 and toast "d".
void TestPipeline::envelope_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("result"); // "" when the call fails
    QTest::addColumn<int>("code");          // refusal code, -1 when not a refusal
    QTest::addColumn<QString>("toast");

    const QByteArray json = "application/json";
    QTest::newRow("status true") << 200 << json
                                 << QByteArray("{\"status\":true,\"data\":{\"x\":1}}")
                                 << QByteArray("{\"x\":1}") << -1 << "";
    QTest::newRow("ok true") << 200 << json << QByteArray("{\"ok\":true,\"result\":5}")
                             << QByteArray("5") << -1 << "";
    QTest::newRow("status true without data")
        << 200 << json << QByteArray("{\"status\":true}") << QByteArray("null") << -1 << "";
    QTest::newRow("204 whatever the body")
        << 204 << json << QByteArray("") << QByteArray("{}") << -1 << "";
    QTest::newRow("answer as text")
        << 200 << QByteArray("text/plain") << QByteArray("{\"status\":true,\"data\":[1]}")
        << QByteArray("[1]") << -1 << "";
    // The boolean must really be a boolean: the string "true" is refused with code 0 and no toast.
    QTest::newRow("status as text is a refusal")
        << 200 << json << QByteArray("{\"status\":\"true\",\"data\":1}") << QByteArray() << 0 << "";
    QTest::newRow("code number") << 200 << json << QByteArray("{\"code\":1042}") << QByteArray()
                                 << 1042 << "token授权错误";
    QTest::newRow("code text") << 200 << json << QByteArray("{\"code\":\"1042\"}") << QByteArray()
                               << 1042 << "token授权错误";
    QTest::newRow("message as code")
        << 200 << json << QByteArray("{\"message\":903}") << QByteArray() << 903 << "账号被封禁";
    QTest::newRow("unknown code with desc")
        << 200 << json << QByteArray("{\"code\":77,\"desc\":\"x\"}") << QByteArray() << 77 << "x";
    QTest::newRow("unknown code alone")
        << 200 << json << QByteArray("{\"code\":77}") << QByteArray() << 77 << "";
    QTest::newRow("code not a number, desc")
        << 200 << json << QByteArray("{\"code\":\"abc\",\"desc\":\"d\"}") << QByteArray() << 0
        << "d";
    QTest::newRow("code not a number, message")
        << 200 << json << QByteArray("{\"code\":\"abc\",\"message\":1001}") << QByteArray() << 1001
        << "";
    QTest::newRow("ok false with code") << 200 << json << QByteArray("{\"ok\":false,\"code\":1021}")
                                        << QByteArray() << 1021 << "频道不存在";
    // 1001 has a table entry, so the table text is toasted and "desc" is ignored.
    QTest::newRow("table wins over desc")
        << 200 << json << QByteArray("{\"code\":1001,\"desc\":\"children[0]: bad\"}")
        << QByteArray() << 1001 << "参数错误";
}

void TestPipeline::envelope() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, result);
    QFETCH(int, code);
    QFETCH(QString, toast);
    // Captures the QFETCH locals by reference, which is why init clears the handler after each
    // row.
    m_server.setHandler([&](const MockServer::Request&) {
        MockServer::Reply reply;
        reply.status = status;
        // A 204 answer carries the "No Content" reason so the mock reply is a well-formed no-body
        // status.
        reply.reason = status == 204 ? "No Content" : "OK";
        reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
        reply.body = body;
        return reply;
    });
    RecordingToast toasts;
    RecordingNavigation navigation(QStringLiteral("/home"));
    const Outcome outcome = run(Http::request(QStringLiteral("/api/test"), withToast()));
    // An empty result column marks a refusal row; the failure text must then be exactly "network
    // error: <path> <code>", the format codeTables checks on RequestArgumentError directly.
    if (result.isEmpty()) {
        QVERIFY2(!outcome.result, "a refusal was given as a result");
        QCOMPARE(outcome.refusalCode, code);
        QCOMPARE(outcome.failure, QStringLiteral("network error: /api/test %1").arg(code));
    } else {
        QVERIFY2(outcome.result, qPrintable(outcome.failure));
        QCOMPARE_JSON(*outcome.result, Json::parse(result.toStdString()));
    }
    // An empty toast column means nothing was shown at all; otherwise exactly one toast at
    // information level.
    QCOMPARE(toasts.shown,
             toast.isEmpty() ? QStringList() : QStringList{QStringLiteral("information:") + toast});
}

void TestPipeline::refusalText() {
    // Answers that cannot be unwrapped fail with that error: no toast, nobody signed out.
    RecordingToast toasts;
    RecordingNavigation navigation(QStringLiteral("/splash"));
    // The array, the non-string "desc" values and the empty body cover answers that are neither a
    // success envelope nor a readable refusal.
    for (const QByteArray& body : {QByteArray("[1,2]"), QByteArray("{\"code\":1042,\"desc\":5}"),
                                   QByteArray("{\"code\":77,\"desc\":5}"), QByteArray("")}) {
        m_server.setHandler(
            [&](const MockServer::Request&) { return MockServer::Reply::json(body); });
        const Outcome outcome = run(Http::request(QStringLiteral("/api/test"), withToast()));
        // 1042 is skipped from the checks below because it is a regular refusal, and it is the
        // only iteration expected to toast.
        if (body.contains("1042")) {
            // 1042 has a table entry, so "desc" is never read: a normal refusal.
            QCOMPARE(outcome.refusalCode, 1042);
            continue;
        }
        QVERIFY(!outcome.result);
        QVERIFY2(!outcome.refusalCode, body.constData());
        QVERIFY(!outcome.failure.isEmpty());
    }
    // Of the four bodies only the 1042 one produces a toast.
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("information:token授权错误")});
}

// Codes 903, 1042 and 1043 (quitCodeSet in codeTables) sign the user out unless the current route
// is /home or the request path is the login, ct or verification endpoint; a code outside that set
// never does.
void TestPipeline::signOut_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("1042 elsewhere") << QByteArray("{\"code\":1042}") << "/splash"
                                    << "/api/x" << true;
    QTest::newRow("1043 as text") << QByteArray("{\"code\":\"1043\"}") << "/splash"
                                  << "/api/x" << true;
    QTest::newRow("903 from message") << QByteArray("{\"message\":903}") << "/splash"
                                      << "/api/x" << true;
    QTest::newRow("1042 on /home") << QByteArray("{\"code\":1042}") << "/home"
                                   << "/api/x" << false;
    QTest::newRow("login path") << QByteArray("{\"code\":1042}") << "/splash"
                                << "/api/user/login" << false;
    QTest::newRow("ct path") << QByteArray("{\"code\":903}") << "/splash"
                             << "/api/user/ct" << false;
    QTest::newRow("verification path") << QByteArray("{\"code\":1043}") << "/splash"
                                       << "/api/common/verification" << false;
    QTest::newRow("other code") << QByteArray("{\"code\":1001}") << "/splash"
                                << "/api/x" << false;
}

void TestPipeline::signOut() {
    QFETCH(QByteArray, body);
    QFETCH(QString, route);
    QFETCH(QString, path);
    QFETCH(bool, signedOut);
    // Seeds the stored user info, stored token and in-memory user, so the outcome shows either all
    // of them cleared or all of them kept.
    SpService& store = SpService::instance();
    awaitTask(store.setString(SP::userInfoSharedKey,
                              QStringLiteral("{\"sign\":\"s\",\"user_id\":\"7\"}")));
    awaitTask(store.setString(SP::token, QStringLiteral("tok-SECRET-1")));
    LocalUser::Fields user;
    user.userId = QStringLiteral("7");
    user.sign = QStringLiteral("s");
    Global::user().replaceWith(user);

    m_server.setHandler([&](const MockServer::Request&) { return MockServer::Reply::json(body); });
    RecordingToast toasts;
    RecordingNavigation navigation(route);
    const Outcome outcome = run(Http::request(path, withToast()));
    // Every row is a refusal; only the sign-out side effects differ.
    QVERIFY(outcome.refusalCode);
    if (signedOut) {
        QVERIFY(Global::user().isEmpty());
        QCOMPARE(Config::token(), QString());
        QCOMPARE(store.getString(SP::token), QString());
        QCOMPARE(store.getString(SP::userInfoSharedKey), QString());
        // Sign-out replaces the current route with /home exactly once, which is also why a refusal
        // already on /home does not sign out.
        QCOMPARE(navigation.replaced, QStringList{QStringLiteral("/home")});
    } else {
        QCOMPARE(Global::user().fields().userId, QStringLiteral("7"));
        QCOMPARE(Config::token(), QStringLiteral("tok-SECRET-1"));
        QCOMPARE(store.getString(SP::token), QStringLiteral("tok-SECRET-1"));
        QVERIFY(navigation.replaced.isEmpty());
    }
}

// An HTTP 500 shows the server toast; a receive time-out and a refused connection both show the
// network text that codeTables returns from networkErrorText.
void TestPipeline::clientFailureToasts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("toast");
    QTest::newRow("HTTP 500") << "500"
                              << "服务器开小差了，请稍后重试";
    QTest::newRow("receive time-out") << "hang"
                                      << "网络质量不佳，请稍后重试";
    QTest::newRow("connection refused") << "refused"
                                        << "网络质量不佳，请稍后重试";
}

void TestPipeline::clientFailureToasts() {
    QFETCH(QString, kind);
    QFETCH(QString, toast);
    m_server.setHandler([&](const MockServer::Request&) {
        if (kind == QLatin1String("500")) {
            // The refusal body with code 1042 is there to show it is ignored: a 500 status is
            // handled before any body is read.
            return MockServer::Reply::json("{\"code\":1042}", 500, "Internal Server Error");
        }
        MockServer::Reply reply;
        // A hanging reply never answers, so the 200 ms receive time-out set below ends the
        // request.
        reply.hang = true;
        return reply;
    });
    QString address = m_server.base() + QStringLiteral("/api/x");
    std::optional<MockServer> closed;
    // A server created and destroyed inside the inner scope leaves a port that had a listener a
    // moment ago and has none now, so the connection is refused.
    if (kind == QLatin1String("refused")) {
        quint16 port = 0;
        {
            MockServer gone;
            port = gone.port();
        }
        address = QStringLiteral("http://127.0.0.1:%1/api/x").arg(port);
    }
    HttpClient& client = Http::client();
    // Http::client() is shared by every test; the shorter time-out makes the hang row fail fast
    // and is put back right after the request.
    const auto saved = client.options.receiveTimeout;
    client.options.receiveTimeout = 200ms;
    RecordingToast toasts;
    RecordingNavigation navigation(QStringLiteral("/splash"));
    RequestArgs args = withToast();
    args.data = Json::object();
    const Outcome outcome = run(Http::request(address, std::move(args)));
    client.options.receiveTimeout = saved;
    QVERIFY(!outcome.result);
    // A status error is not a refusal: its body is never read and nobody is signed out.
    QVERIFY(!outcome.refusalCode);
    QVERIFY(navigation.replaced.isEmpty());
    QCOMPARE(toasts.shown, QStringList{QStringLiteral("information:") + toast});
}

void TestPipeline::cancelledShowsNothing() {
    m_server.setHandler([](const MockServer::Request&) {
        MockServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    RecordingToast toasts;
    CancelToken token;
    RequestOptions options;
    options.cancelToken = &token;
    RequestArgs args = withToast();
    args.options = options;
    // The server hangs, so the only way the request ends is the token firing after 100 ms.
    QTimer::singleShot(100, &token, &CancelToken::cancel);
    try {
        awaitTask(Http::request(QStringLiteral("/api/x"), std::move(args)));
        QFAIL("not cancelled");
    } catch (const HttpError& error) {
        // A cancelled request surfaces as HttpError of kind cancelled, counts as a network error,
        // and shows no toast although one was asked for.
        QCOMPARE(error.kind(), HttpError::Kind::cancelled);
        QVERIFY(Http::isNetworkError(std::current_exception()));
    }
    QVERIFY(toasts.shown.isEmpty());
}

void TestPipeline::noToastWhenNotAsked() {
    RecordingToast toasts;
    RecordingNavigation navigation(QStringLiteral("/home"));
    m_server.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::json("{\"code\":1001}"); });
    // Default request arguments ask for no toast, both for a refusal and for a 502 status error.
    QCOMPARE(run(Http::request(QStringLiteral("/api/x"))).refusalCode, 1001);
    m_server.setHandler([](const MockServer::Request&) {
        return MockServer::Reply::withStatus(502, "Bad Gateway");
    });
    QVERIFY(!run(Http::request(QStringLiteral("/api/x"))).result);
    QVERIFY(toasts.shown.isEmpty());
}

void TestPipeline::wireFormatOfASignedRequest() {
    m_server.setHandler([](const MockServer::Request&) {
        return MockServer::Reply::json("{\"status\":true,\"data\":1}");
    });
    RequestOptions options;
    // The content type given in the request options reaches the wire unchanged.
    options.contentType = QStringLiteral("application/json; charset=utf-8");
    RequestArgs args;
    args.data = Json::parse("{\"a\":\"b\"}");
    args.isBody = true;
    args.options = options;
    awaitTask(Http::request(QStringLiteral("/api/x"), std::move(args)));

    QCOMPARE(m_server.requests().size(), 1);
    const auto& seen = m_server.requests().first();
    // Without a proxy the request line carries only the path, unlike the absolute URL seen by the
    // proxy in tst_http_init.
    QCOMPARE(seen.target, QByteArray("/api/x"));
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // The body is the request data with a "transaction" of exactly 12 letters or digits appended
    // last.
    const QRegularExpression bodyPattern(
        QStringLiteral("^\\{\"a\":\"b\",\"transaction\":\"[0-9a-zA-Z]{12}\"\\}$"));
    QVERIFY2(bodyPattern.match(QString::fromUtf8(seen.body)).hasMatch(), seen.body.constData());
    QCOMPARE(seen.header("Authorization"), QByteArray("tok-SECRET-1"));
    QCOMPARE(seen.header("AppKey"), kTestAppKey.toUtf8());
    // The server can check the signature from what it received.
    Headers received;
    // Rebuilds the signature from the four received headers and the received body with the test
    // secret, so the header is checked against what actually travelled.
    for (const char* name : {"Nonce", "Timestamp", "Authorization", "AppKey"}) {
        received.set(QString::fromLatin1(name), QString::fromUtf8(seen.header(name)));
    }
    QCOMPARE(seen.header("signature"),
             Http::sign(received, QString::fromUtf8(seen.body), kTestSecret).toLatin1());

    // Device headers.
    const Json description =
        Json::parse(QByteArray::fromBase64(seen.header("x-super-properties")).toStdString());
    QCOMPARE_JSON(description["platform"], Json(hostCodes().platform));
    QCOMPARE_JSON(description["channel"], Json(hostCodes().channel));
    QCOMPARE_JSON(description["systemName"], Json("web"));
    QCOMPARE_JSON(description["version"], Json(PackageInfo::current()->version.toStdString()));
    QCOMPARE_JSON(description["build_number"],
                  Json(PackageInfo::current()->buildNumber.toStdString()));
    QCOMPARE_JSON(description["uuid"], Json("install-test"));
    QCOMPARE_JSON(description["device_id"], Json(Global::deviceInfo().deviceId.toStdString()));
    QStringList members;
    for (auto it = description.begin(); it != description.end(); ++it) {
        members << QString::fromStdString(it.key());
    }
    QCOMPARE(members, (QStringList{"platform", "version", "channel", "systemName", "device_id",
                                   "build_number", "uuid"}));
    QCOMPARE(seen.header("language"), QByteArray("zh_CN"));
    // The user agent is built from the platform, the host channel code and the package version.
    QCOMPARE(seen.header("user-agent"), QStringLiteral("platform:web;channel:%1;version:%2;")
                                            .arg(QString::fromLatin1(hostCodes().channel),
                                                 PackageInfo::current()->version)
                                            .toUtf8());
}

void TestPipeline::bodyHandedToTheClientIsTheSameText() {
    m_server.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::json("{\"status\":true}"); });
    RequestArgs args;
    // A fractional number, an integer and non-ASCII text with spaces and brackets check that
    // serializing keeps keys in order and characters unescaped.
    args.data = Json::parse("{\"n\":1.5,\"i\":2,\"t\":\"卡 (x)\"}");
    awaitTask(Http::request(QStringLiteral("/api/x"), std::move(args)));
    const auto& seen = m_server.requests().first();
    // The sent body starts with the data exactly as given, so the signed text and the sent text
    // are the same bytes.
    QVERIFY(seen.body.startsWith("{\"n\":1.5,\"i\":2,\"t\":\"卡 (x)\",\"transaction\":\""));
    Headers received;
    for (const char* name : {"Nonce", "Timestamp", "Authorization", "AppKey"}) {
        received.set(QString::fromLatin1(name), QString::fromUtf8(seen.header(name)));
    }
    QCOMPARE(seen.header("signature"),
             Http::sign(received, QString::fromUtf8(seen.body), kTestSecret).toLatin1());

    // A request without body signs "" and sends no transaction.
    m_server.clear();
    awaitTask(Http::request(QStringLiteral("/api/y")));
    const auto& empty = m_server.requests().first();
    QVERIFY(empty.body.isEmpty());
    received = Headers();
    for (const char* name : {"Nonce", "Timestamp", "Authorization", "AppKey"}) {
        received.set(QString::fromLatin1(name), QString::fromUtf8(empty.header(name)));
    }
    QCOMPARE(empty.header("signature"), Http::sign(received, QString(), kTestSecret).toLatin1());
}

// A platform that requires the header refuses a request without it, so "no token" must
// reach the wire as an empty value, not as a missing header.
void TestPipeline::withoutTokenAuthorizationTravelsEmpty() {
    // With no token at all, both a plain request and a UserApi call must still send an
    // Authorization header.
    Config::setToken(std::nullopt);
    m_server.setHandler([](const MockServer::Request& request) {
        // Paths under /webapi answer in the ok/result form and the rest in the status/data form,
        // so both requests unwrap whichever envelope their route uses.
        return MockServer::Reply::json(request.path().startsWith("/webapi")
                                           ? "{\"ok\":true,\"result\":{}}"
                                           : "{\"status\":true,\"data\":{}}");
    });
    awaitTask(Http::request(QStringLiteral("/api/file/token")));
    awaitTask(UserApi::sendPreView(Json::parse("{\"type\":\"column\",\"children\":[]}")));
    QCOMPARE(m_server.requests().size(), 2);
    for (const auto& seen : m_server.requests()) {
        QVERIFY2(seen.hasHeader("Authorization"), seen.target.constData());
        QCOMPARE(seen.header("Authorization"), QByteArray());
        Headers received;
        for (const char* name : {"Nonce", "Timestamp", "Authorization", "AppKey"}) {
            received.set(QString::fromLatin1(name), QString::fromUtf8(seen.header(name)));
        }
        QCOMPARE(seen.header("signature"),
                 Http::sign(received, QString::fromUtf8(seen.body), kTestSecret).toLatin1());
    }
}

void TestPipeline::tokenFromCtkAnswer() {
    SpService& store = SpService::instance();
    // Starting the update time at 1 makes any renewal visible as a larger value below.
    awaitTask(store.setInt(SP::tokenUpdateTime, 1));
    m_server.setHandler([](const MockServer::Request&) {
        MockServer::Reply reply = MockServer::Reply::json("{\"status\":true,\"data\":{}}");
        // The renewed token comes back in a lower-case authorization answer header.
        reply.headers.append(
            qMakePair(QByteArray("authorization"), QByteArray("tok-SECRET-renewed")));
        return reply;
    });
    // Only the answer to exactly "/api/common/ctk" counts.
    awaitTask(Http::request(QStringLiteral("/api/common/other")));
    // An answer from any other path carries the same header but leaves the token alone.
    QCOMPARE(Config::token(), QStringLiteral("tok-SECRET-1"));
    awaitTask(Http::request(QStringLiteral("/api/common/ctk")));
    QCOMPARE(Config::token(), QStringLiteral("tok-SECRET-renewed"));
    QCOMPARE(Http::tokenManger().token(), QStringLiteral("tok-SECRET-renewed"));
    QCOMPARE(store.getString(SP::token), QStringLiteral("tok-SECRET-renewed"));
    // A renewal updates the config, the token manager, the stored token and the update time
    // together.
    QVERIFY(store.getInt(SP::tokenUpdateTime).value_or(0) > 1);
    // The next request carries it.
    awaitTask(Http::request(QStringLiteral("/api/common/other")));
    QCOMPARE(m_server.requests().last().header("Authorization"), QByteArray("tok-SECRET-renewed"));
}

void TestPipeline::timingLogLines() {
    MessageCapture capture;
    m_server.setHandler([](const MockServer::Request& r) {
        return r.path() == "/api/ok" ? MockServer::Reply::json("{\"status\":true}")
                                     : MockServer::Reply::withStatus(500, "Error");
    });
    awaitTask(Http::request(QStringLiteral("/api/ok")));
    // run swallows the 500 failure so the log can still be inspected.
    run(Http::request(QStringLiteral("/api/bad")));
    QStringList lines;
    for (const auto& record : MessageCapture::records()) {
        if (record.category == QLatin1String("hv.http")) {
            lines << record.text;
        }
    }
    // Each request writes three hv.http lines: the path, "start", then "done in Nms" or "error in
    // Nms"; of the six, two are info and four are debug.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("post http path. /api/ok"));
    QCOMPARE(lines[1], QStringLiteral("[HTTP] /api/ok start"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[HTTP\\] /api/ok done in \\d+ms$"))
                 .match(lines[2])
                 .hasMatch(),
             qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral("post http path. /api/bad"));
    QCOMPARE(lines[4], QStringLiteral("[HTTP] /api/bad start"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[HTTP\\] /api/bad error in \\d+ms$"))
                 .match(lines[5])
                 .hasMatch(),
             qPrintable(lines[5]));
    QCOMPARE(capture.count(QtInfoMsg, QStringLiteral("hv.http")), 2);
    QCOMPARE(capture.count(QtDebugMsg, QStringLiteral("hv.http")), 4);
}

void TestPipeline::overlappingRequestsKeepTheirTimings() {
    MessageCapture capture;
    m_server.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::json("{\"status\":true}"); });
    // Started together, finished in any order: every "done" line has its own timing.
    QCoro::Task<Json> a = Http::request(QStringLiteral("/api/a"));
    QCoro::Task<Json> b = Http::request(QStringLiteral("/api/b"));
    QCoro::Task<Json> c = Http::request(QStringLiteral("/api/c"));
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    awaitTask(std::move(c));
    int done = 0;
    for (const auto& record : MessageCapture::records()) {
        if (record.text.contains(QLatin1String(" done "))) {
            QVERIFY2(record.text.contains(QRegularExpression(QStringLiteral(" done in \\d+ms$"))),
                     qPrintable(record.text));
            ++done;
        }
    }
    QCOMPARE(done, 3);
}

void TestPipeline::verboseLogMasksSecrets() {
    MessageCapture capture;
    // Every value that must be masked carries the marker; host and bucket are ordinary fields that
    // must stay readable.
    const QByteArray credentials =
        "{\"status\":true,\"data\":{\"token\":\"sts-SECRET-a\",\"host\":\"http://"
        "h\",\"authorization\":"
        "\"q-sign-SECRET-b\",\"secretId\":\"sid-SECRET-c\",\"secretKey\":\"sk-SECRET-d\","
        "\"audit_token\":\"at-SECRET-e\",\"audit_authorization\":\"aa-SECRET-f\","
        "\"audit_secretId\":\"asid-SECRET-g\",\"audit_secretKey\":\"ask-SECRET-h\",\"bucket\":\"b-"
        "1\"}}";
    m_server.setHandler([&](const MockServer::Request&) {
        MockServer::Reply reply = MockServer::Reply::json(credentials);
        reply.headers.append(
            qMakePair(QByteArray("authorization"), QByteArray("tok-SECRET-answer")));
        return reply;
    });
    RequestArgs args;
    // password must be masked in the logged request data, while note stays visible.
    args.data = Json::parse("{\"password\":\"pw-SECRET-i\",\"note\":\"visible\"}");
    awaitTask(Http::request(QStringLiteral("/api/file/token"), std::move(args)));

    const QString all = capture.all();
    // The verbose category only logs in environments that add RequestLogInterceptor (newtest
    // here), and a full exchange writes more than five lines.
    QVERIFY2(capture.count(QtDebugMsg, QStringLiteral("hv.http.verbose")) > 5, qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("SECRET")), qPrintable(all));
    QVERIFY2(!all.contains(kTestAppKey), qPrintable(all));
    QVERIFY2(!all.contains(kTestSecret), qPrintable(all));
    QVERIFY2(!all.contains(Global::deviceInfo().deviceId), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("Authorization: ***")));
    QVERIFY(all.contains(QStringLiteral("AppKey: ***")));
    QVERIFY(all.contains(QStringLiteral("\"secretKey\":\"***\"")));
    QVERIFY(all.contains(QStringLiteral("\"bucket\":\"b-1\"")));
    QVERIFY(all.contains(QStringLiteral("\"note\":\"visible\"")));
    QVERIFY(all.contains(QStringLiteral("statusCode: 200")));
}

// newtest and dev get a fifth interceptor, RequestLogInterceptor; pro and sandbox get only the
// first four.
void TestPipeline::chainDependsOnTheEnvironment_data() {
    QTest::addColumn<int>("env");
    QTest::addColumn<bool>("verbose");
    QTest::newRow("newtest") << int(Env::newtest) << true;
    QTest::newRow("dev") << int(Env::dev) << true;
    QTest::newRow("pro") << int(Env::pro) << false;
    QTest::newRow("sandbox") << int(Env::sandbox) << false;
}

void TestPipeline::chainDependsOnTheEnvironment() {
    QFETCH(int, env);
    QFETCH(bool, verbose);
    ConfigFile values = localConfig(m_server.base());
    values.hosts[static_cast<std::size_t>(Env::pro)] = QStringLiteral("pro.example");
    ConfigFile::setCurrent(values);
    // The environment is put back to newtest right after the chain is built, before any check
    // below can fail and return early.
    Config::setEnv(static_cast<Env>(env));
    HttpClient client;
    MobileHttpStrategy().init(client);
    Config::setEnv(Env::newtest);

    // Order is fixed: token, mutex, logging, headers, then request logging when verbose.
    QCOMPARE(client.interceptors.size(), std::size_t(verbose ? 5 : 4));
    QVERIFY(dynamic_cast<TokenInterceptor*>(client.interceptors[0].get()));
    QVERIFY(dynamic_cast<MutexInterceptor*>(client.interceptors[1].get()));
    QVERIFY(dynamic_cast<LoggingInterceptor*>(client.interceptors[2].get()));
    QVERIFY(dynamic_cast<HeaderInterceptor*>(client.interceptors[3].get()));
    if (verbose) {
        QVERIFY(dynamic_cast<RequestLogInterceptor*>(client.interceptors[4].get()));
    }
    // pro builds an https URL from its configured host; every other environment uses the mock
    // server base from the local config.
    QCOMPARE(client.options.baseUrl,
             env == int(Env::pro) ? QStringLiteral("https://pro.example") : m_server.base());
    QCOMPARE(client.options.connectTimeout, 15000ms);
    QCOMPARE(client.options.sendTimeout, 15000ms);
    QCOMPARE(client.options.receiveTimeout, 15000ms);
    // The user agent arrives with the device information.
    awaitTask(Global::getDeviceInfo());
    // Lets the device-info notification reach the client before its headers are checked;
    // afterwards user-agent is their only entry.
    QCoreApplication::processEvents();
    QCOMPARE(client.options.headers.entries().size(), 1);
    QCOMPARE(client.options.headers.value(QStringLiteral("user-agent")),
             MobileHttpStrategy::userAgent());
}

void TestPipeline::missingSigningValuesSendNothing() {
    ConfigFile values = localConfig(m_server.base());
    // Without an appKey the request cannot be signed: it fails before sending, and the toast names
    // the missing value.
    values.appKey.clear();
    ConfigFile::setCurrent(values);
    RecordingToast toasts;
    RequestArgs args = withToast();
    args.data = Json::object();
    const Outcome outcome = run(Http::request(QStringLiteral("/api/x"), std::move(args)));
    QVERIFY(!outcome.result);
    QVERIFY(outcome.failure.contains(QStringLiteral("nothing was sent")));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(toasts.shown.size(), 1);
    QVERIFY(toasts.shown.first().contains(QStringLiteral("appKey")));
}

void TestPipeline::proxyFlagWithoutAddressIsDirect() {
    // initTestCase stored an address but no flag.
    QVERIFY(!Http::useProxy());
    QCOMPARE(Http::client().proxyRule(), QString());
    QCOMPARE(Http::client().options.baseUrl, m_server.base());
}

void TestPipeline::codeTables() {
    // The table has 93 entries keyed by the code as text.
    QCOMPARE(errorCode2Message().size(), 93);
    QCOMPARE(errorCode2Message().value(QStringLiteral("1038")),
             QStringLiteral("发送失败，已被对方拒收"));
    QCOMPARE(errorCode2Message().value(QStringLiteral("9429")),
             QStringLiteral("请求过于频繁，请稍后再试！"));
    // Exactly the three codes that sign out in signOut_data.
    QCOMPARE(quitCodeSet(), (QSet<int>{903, 1042, 1043}));
    QCOMPARE(networkErrorText(), QStringLiteral("网络质量不佳，请稍后重试"));
    QCOMPARE(QString::fromUtf8(RequestArgumentError(1042, QStringLiteral("/p")).what()),
             QStringLiteral("network error: /p 1042"));
}

// Runs the tests under a QCoreApplication without GUI; the .moc include below is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
