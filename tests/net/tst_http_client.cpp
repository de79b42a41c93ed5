/*
 * Exercises HttpClient directly against in-process MockServer instances and raw sockets. Covered
 * are URL resolution, how headers and JSON, pre-encoded and multipart bodies reach the wire, and
 * how replies are decoded. Also covered is how bad statuses, refused connections, the three
 * timeouts and cancellation map to HttpError kinds, plus proxy rules. Tracer interceptors log
 * their calls to show the order the request, response and error chains run in. failureKind turns a
 * request that must fail into its HttpError::Kind, and SaturatedListener provides a port whose
 * connections never complete so the connect timeout can fire.
 */
#include "mock_server.h"
#include "net_test_support.h"

#include "net/http_client.h"

#include <QTest>

#include "../test_platform.h"

using namespace std::chrono_literals;

namespace {

// Records the order in which the chain runs.
class Tracer final : public Interceptor {
public:
    // Each tracer appends its name to the X-Trace header it finds, so three tracers leave "123" on
    // the wire only if each sees the header the one before it set. The log pointer must outlive
    // the tracer.
    Tracer(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    void onRequest(RequestOptions& request) override {
        *m_log << m_name + QStringLiteral(":request");
        request.headers.set(QStringLiteral("X-Trace"),
                            request.headers.value(QStringLiteral("X-Trace")).value_or(QString()) +
                                m_name);
    }
    void onResponse(Response&) override { *m_log << m_name + QStringLiteral(":response"); }
    void onError(HttpError&) override { *m_log << m_name + QStringLiteral(":error"); }

private:
    QString m_name;
    QStringList* m_log;
};

// Returns the kind of the HttpError the task throws. A task that succeeds ends in a runtime_error,
// and any other exception passes through; either way the calling test fails.
HttpError::Kind failureKind(QCoro::Task<Response> task) {
    try {
        awaitTask(std::move(task));
    } catch (const HttpError& error) {
        return error.kind();
    }
    throw std::runtime_error("the request did not fail");
}

// A listening socket whose accept queue is full: new connections are never completed,
// which is what an unreachable host looks like to the client.
class SaturatedListener {
public:
    // Backlog 0 leaves room for at most a few queued connections. The four connections opened
    // without waiting fill that queue, so a later connect from the client is never completed.
    SaturatedListener() {
        int port = 0;
        m_listener = hvtest::bindLoopback(&port);
        ::listen(m_listener, 0);
        m_port = quint16(port);
        for (int i = 0; i < 4; ++i) {
            m_fillers.push_back(hvtest::connectWithoutWaiting(port));
        }
    }
    // The filler sockets are closed before the listener they were queued on.
    ~SaturatedListener() {
        for (const hvtest::RawSocket socket : m_fillers) {
            hvtest::closeSocket(socket);
        }
        hvtest::closeSocket(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    hvtest::RawSocket m_listener = hvtest::kNoSocket;
    quint16 m_port = 0;
    std::vector<hvtest::RawSocket> m_fillers;
};

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void addressResolution_data();
    void addressResolution();
    void postJsonWithBaseHeaders();
    void preEncodedBodyKeepsItsBytes();
    void headRequest();
    void multipartFormInOrder();
    void jsonAndTextAnswers();
    void badStatusCarriesTheResponse();
    void chainRunsInOrder();
    void errorChainRunsInOrder();
    void connectionRefusedIsOther();
    void receiveTimeOut();
    void connectTimeOut();
    void sendTimeOut();
    void cancelled();
    void cancelledBeforeStart();
    void proxyRule();
    void badProxyAddressIsRefused();
};

// Base and path are joined with exactly one slash, whether the base ends in one or the path lacks
// one. A path that is already an absolute URL replaces the base, and with an empty base the path
// is used as is.
void TestHttpClient::addressResolution_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("path below base") << "https://api.example"
                                     << "/api/file/token"
                                     << "https://api.example/api/file/token";
    QTest::newRow("base with slash") << "https://api.example/"
                                     << "/x"
                                     << "https://api.example/x";
    QTest::newRow("path without slash") << "https://api.example"
                                        << "x"
                                        << "https://api.example/x";
    QTest::newRow("absolute replaces base") << "https://api.example"
                                            << "http://127.0.0.1:1/webapi/bot/sendmessage"
                                            << "http://127.0.0.1:1/webapi/bot/sendmessage";
    QTest::newRow("no base") << ""
                             << "https://cos.example/k"
                             << "https://cos.example/k";
}

void TestHttpClient::addressResolution() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    RequestOptions request;
    request.baseUrl = base;
    request.path = path;
    QCOMPARE(request.uri().toString(), url);
}

// Client headers and request headers are merged without regard to case. x-base on the request
// overrides X-Base on the client and arrives as "request", while the client's user-agent passes
// through. The JSON body keeps insertion order, b before a, and its non-ASCII text unescaped, and
// the JSON content type carries charset=utf-8.
void TestHttpClient::postJsonWithBaseHeaders() {
    MockServer server;
    server.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::json("{\"ok\":true}"); });
    HttpClient client;
    client.options.baseUrl = server.base();
    client.options.headers.set(QStringLiteral("user-agent"), QStringLiteral("platform:web;"));
    client.options.headers.set(QStringLiteral("X-Base"), QStringLiteral("base"));
    RequestOptions request;
    request.headers.set(QStringLiteral("x-base"), QStringLiteral("request"));
    Json body = Json::object();
    body["b"] = 2;
    body["a"] = "卡";
    const Response response = awaitTask(client.post(QStringLiteral("/api/x"), body, request));
    QCOMPARE(response.statusCode, 200);
    QCOMPARE_JSON(response.data, Json::parse("{\"ok\":true}"));

    QCOMPARE(server.requests().size(), 1);
    const auto& seen = server.requests().first();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.target, QByteArray("/api/x"));
    QCOMPARE(seen.body, QByteArray("{\"b\":2,\"a\":\"卡\"}"));
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("platform:web;"));
    QCOMPARE(seen.header("X-Base"), QByteArray("request"));
}

// A QByteArray body is sent byte for byte, spaces included, under the caller's content type
// instead of the JSON one.
void TestHttpClient::preEncodedBodyKeepsItsBytes() {
    MockServer server;
    HttpClient client;
    RequestOptions request;
    request.contentType = QStringLiteral("text/plain");
    awaitTask(client.post(server.base() + QStringLiteral("/t"), QByteArray("{ \"spaced\" : 1 }"),
                          request));
    QCOMPARE(server.requests().first().body, QByteArray("{ \"spaced\" : 1 }"));
    QCOMPARE(server.requests().first().header("Content-Type"), QByteArray("text/plain"));
}

// A 404 on HEAD raises badResponse with the response attached, and a HEAD request carries no body.
void TestHttpClient::headRequest() {
    MockServer server;
    server.setHandler([](const MockServer::Request& r) {
        return r.path() == "/present" ? MockServer::Reply::withStatus(200, "OK")
                                      : MockServer::Reply::withStatus(404, "Not Found");
    });
    HttpClient client;
    QCOMPARE(awaitTask(client.head(server.base() + QStringLiteral("/present"))).statusCode, 200);
    try {
        awaitTask(client.head(server.base() + QStringLiteral("/absent")));
        QFAIL("404 accepted");
    } catch (const HttpError& error) {
        QCOMPARE(error.kind(), HttpError::Kind::badResponse);
        QCOMPARE(error.response()->statusCode, 404);
    }
    QCOMPARE(server.requests().first().method, QByteArray("HEAD"));
    QVERIFY(server.requests().first().body.isEmpty());
}

// Parts arrive in their declared order. The file bytes include CR LF and a NUL and are built with
// an explicit length of 12, so the NUL does not end the data, and they come back unchanged. The
// double quote in the file name is sent percent-encoded as %22 in the part header. Text fields
// carry no file name.
void TestHttpClient::multipartFormInOrder() {
    MockServer server;
    HttpClient client;
    const FormData form{
        FormPart{QStringLiteral("key"), "dir/headImage/abc.png", std::nullopt, QString()},
        FormPart{QStringLiteral("success_action_status"), "200", std::nullopt, QString()},
        FormPart{QStringLiteral("file"), QByteArray("\x89PNG\r\n\0bytes", 12),
                 QStringLiteral("a\"b.png"), QStringLiteral("image/png")},
    };
    awaitTask(client.post(server.base() + QStringLiteral("/storage"), form));
    const auto& seen = server.requests().first();
    QVERIFY(seen.header("Content-Type").startsWith("multipart/form-data"));
    const auto fields = parseMultipart(seen.body, seen.header("Content-Type"));
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields[0].name, QByteArray("key"));
    QCOMPARE(fields[0].data, QByteArray("dir/headImage/abc.png"));
    QCOMPARE(fields[1].name, QByteArray("success_action_status"));
    QCOMPARE(fields[2].name, QByteArray("file"));
    QCOMPARE(fields[2].fileName, QByteArray("a%22b.png"));
    QCOMPARE(fields[2].contentType, QByteArray("image/png"));
    QCOMPARE(fields[2].data, QByteArray("\x89PNG\r\n\0bytes", 12));
}

// Decoding follows the reply's Content-Type. A text/plain body stays a JSON string even though it
// looks like JSON, and a JSON-typed body that does not parse also comes back as a string instead
// of failing. A reply with only a status gives null data. The first request, posted with {}, must
// carry no Content-Type.
void TestHttpClient::jsonAndTextAnswers() {
    MockServer server;
    server.setHandler([](const MockServer::Request& r) {
        if (r.path() == "/text") {
            MockServer::Reply reply;
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
            reply.body = "{\"status\":true}";
            return reply;
        }
        if (r.path() == "/broken") {
            return MockServer::Reply::json("{not json");
        }
        return MockServer::Reply::withStatus(200, "OK");
    });
    HttpClient client;
    QCOMPARE_JSON(awaitTask(client.post(server.base() + "/text", {})).data,
                  Json("{\"status\":true}"));
    QCOMPARE_JSON(awaitTask(client.post(server.base() + "/broken", {})).data, Json("{not json"));
    QVERIFY(awaitTask(client.post(server.base() + "/empty", {})).data.is_null());
    QVERIFY(!server.requests().first().hasHeader("Content-Type"));
}

// A bad status throws badResponse, but the error still carries the status code, status message and
// parsed body.
void TestHttpClient::badStatusCarriesTheResponse() {
    MockServer server;
    server.setHandler([](const MockServer::Request&) {
        return MockServer::Reply::json("{\"code\":500}", 500, "Internal Server Error");
    });
    HttpClient client;
    try {
        awaitTask(client.post(server.base() + QStringLiteral("/x"), {}));
        QFAIL("accepted");
    } catch (const HttpError& error) {
        QCOMPARE(error.kind(), HttpError::Kind::badResponse);
        QVERIFY(error.response());
        QCOMPARE(error.response()->statusCode, 500);
        QCOMPARE(error.response()->statusMessage, QStringLiteral("Internal Server Error"));
        QCOMPARE_JSON(error.response()->data, Json::parse("{\"code\":500}"));
    }
}

// Both the request and response chains run in insertion order, 1 then 2 then 3; the response chain
// is not reversed.
void TestHttpClient::chainRunsInOrder() {
    MockServer server;
    HttpClient client;
    QStringList log;
    client.interceptors.push_back(std::make_shared<Tracer>(QStringLiteral("1"), &log));
    client.interceptors.push_back(std::make_shared<Tracer>(QStringLiteral("2"), &log));
    client.interceptors.push_back(std::make_shared<Tracer>(QStringLiteral("3"), &log));
    awaitTask(client.post(server.base() + QStringLiteral("/x"), {}));
    QCOMPARE(log, (QStringList{"1:request", "2:request", "3:request", "1:response", "2:response",
                               "3:response"}));
    // Each interceptor sees what the one before it did.
    QCOMPARE(server.requests().first().header("X-Trace"), QByteArray("123"));
}

// A 503 runs every onRequest and then every onError, both in insertion order, and no onResponse.
void TestHttpClient::errorChainRunsInOrder() {
    MockServer server;
    server.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::withStatus(503, "Busy"); });
    HttpClient client;
    QStringList log;
    client.interceptors.push_back(std::make_shared<Tracer>(QStringLiteral("1"), &log));
    client.interceptors.push_back(std::make_shared<Tracer>(QStringLiteral("2"), &log));
    QCOMPARE(failureKind(client.post(server.base() + QStringLiteral("/x"), {})),
             HttpError::Kind::badResponse);
    QCOMPARE(log, (QStringList{"1:request", "2:request", "1:error", "2:error"}));
}

// The MockServer is destroyed at the end of the block, so nothing listens on its port. The refused
// connection must come back as kind other, not as a timeout.
void TestHttpClient::connectionRefusedIsOther() {
    quint16 port = 0;
    {
        MockServer closed;
        port = closed.port();
    }
    HttpClient client;
    QCOMPARE(failureKind(client.post(QStringLiteral("http://127.0.0.1:%1/x").arg(port), {})),
             HttpError::Kind::other);
}

// The hanging reply never answers. With connect and send limits at 5 s and receive at 200 ms, only
// the receive timeout can fire, and the server recorded the request before it did.
void TestHttpClient::receiveTimeOut() {
    MockServer server;
    server.setHandler([](const MockServer::Request&) {
        MockServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    HttpClient client;
    client.options.connectTimeout = 5000ms;
    client.options.sendTimeout = 5000ms;
    client.options.receiveTimeout = 200ms;
    QCOMPARE(failureKind(client.post(server.base() + QStringLiteral("/x"), Json::object())),
             HttpError::Kind::receiveTimeout);
    QCOMPARE(server.requests().size(), 1);
    // A probe without body as well.
    QCOMPARE(failureKind(client.head(server.base() + QStringLiteral("/x"))),
             HttpError::Kind::receiveTimeout);
}

// Connections to the saturated port are never completed, so only the 300 ms connect limit can end
// the request.
void TestHttpClient::connectTimeOut() {
    SaturatedListener listener;
    HttpClient client;
    client.options.connectTimeout = 300ms;
    client.options.sendTimeout = 5000ms;
    client.options.receiveTimeout = 5000ms;
    QCOMPARE(
        failureKind(client.post(QStringLiteral("http://127.0.0.1:%1/x").arg(listener.port()), {})),
        HttpError::Kind::connectTimeout);
}

// 64 MiB is far more than the loopback socket buffers hold. A read buffer of one byte on each
// accepted socket keeps the server side from draining them, so writing stalls until the 300 ms
// send timeout fires. held keeps the accepted sockets open.
void TestHttpClient::sendTimeOut() {
    // A server that accepts the connection and never reads: the body stops leaving once
    // the socket buffers are full.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            socket->setReadBufferSize(1);
            held << socket;
        }
    });
    HttpClient client;
    client.options.connectTimeout = 5000ms;
    client.options.sendTimeout = 300ms;
    client.options.receiveTimeout = 5000ms;
    const QByteArray big(64 * 1024 * 1024, 'x');
    QCOMPARE(failureKind(client.post(
                 QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort()), big)),
             HttpError::Kind::sendTimeout);
}

// The cancel fires after 100 ms while the server hangs, and the request must end as cancelled
// rather than as any timeout.
void TestHttpClient::cancelled() {
    MockServer server;
    server.setHandler([](const MockServer::Request&) {
        MockServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    HttpClient client;
    CancelToken token;
    RequestOptions request;
    request.cancelToken = &token;
    QTimer::singleShot(100, &token, &CancelToken::cancel);
    QCOMPARE(failureKind(client.post(server.base() + QStringLiteral("/x"), {}, request)),
             HttpError::Kind::cancelled);
}

// A token already cancelled before the post must also end the request as cancelled.
void TestHttpClient::cancelledBeforeStart() {
    MockServer server;
    HttpClient client;
    CancelToken token;
    token.cancel();
    RequestOptions request;
    request.cancelToken = &token;
    QCOMPARE(failureKind(client.post(server.base() + QStringLiteral("/x"), {}, request)),
             HttpError::Kind::cancelled);
}

// The destination is under the reserved .invalid domain, which never resolves, so any answer came
// through the proxy. The proxy sees the absolute URL as the request target. After an empty rule
// the client connects directly, and the proxy's count stays at one.
void TestHttpClient::proxyRule() {
    MockServer proxy;
    proxy.setHandler(
        [](const MockServer::Request&) { return MockServer::Reply::json("{\"via\":\"proxy\"}"); });
    HttpClient client;
    client.setProxyRule(QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port()));
    QCOMPARE(client.proxyRule(), QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port()));
    // The destination does not exist: only a proxy can answer.
    const Response response =
        awaitTask(client.post(QStringLiteral("http://api.hivora-test.invalid/api/x"), {}));
    QCOMPARE_JSON(response.data, Json::parse("{\"via\":\"proxy\"}"));
    QCOMPARE(proxy.requests().size(), 1);
    QCOMPARE(proxy.requests().first().target, QByteArray("http://api.hivora-test.invalid/api/x"));

    // Back to direct connections.
    client.setProxyRule(QString());
    MockServer direct;
    awaitTask(client.post(direct.base() + QStringLiteral("/d"), {}));
    QCOMPARE(direct.requests().size(), 1);
    QCOMPARE(proxy.requests().size(), 1);
}

// A PROXY rule needs host:port with a valid port. A missing port, or 99999 (above 65535), throws
// std::invalid_argument.
void TestHttpClient::badProxyAddressIsRefused() {
    HttpClient client;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             client.setProxyRule(QStringLiteral("PROXY nohost")));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             client.setProxyRule(QStringLiteral("PROXY h:99999")));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
