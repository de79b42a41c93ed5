#include "mock_server.h"
#include "net_test_support.h"

#include "base/logger.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "net/global.h"
#include "net/http.h"

#include <QTest>

// Http::init, once per process: the proxy rule from the settings, the console lines, the
// library environment and the token it reloads.
class TestHttpInit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void proxyRuleFromTheSettings();
    void consoleLinesAndReinitialize();

private:
    TestHome m_home;
    MockServer m_proxy;
    std::unique_ptr<MessageCapture> m_capture;
    QStringList m_console;
};

void TestHttpInit::initTestCase() {
    // QtTest installs its own message handler when it starts; this one goes on top.
    m_capture = std::make_unique<MessageCapture>();
    setConsoleSink([this](const QString& line) { m_console << line; });
    ConfigFile::setCurrent(localConfig(QStringLiteral("http://api.hivora-test.invalid")));
    SpService& store = SpService::instance();
    awaitTask(store._initializedFuture());
    awaitTask(store.setBool(SP::useProxy, true));
    awaitTask(
        store.setString(SP::proxySharedKey, QStringLiteral("127.0.0.1:%1").arg(m_proxy.port())));
    m_proxy.setHandler([](const MockServer::Request&) {
        return MockServer::Reply::json("{\"status\":true,\"data\":\"via proxy\"}");
    });
    PackageInfo::load();
    Config::setEnv(Env::newtest);
    // Config's setter persists through the token manager: absent removes the stored one.
    Config::setToken(std::nullopt);
    awaitTask(store.setString(SP::token, QStringLiteral("stored-token")));
    Http::init();
    // Http::init does not wait for the device information; the test does.
    awaitTask(Global::getDeviceInfo());
    QTRY_VERIFY(Http::tokenManger().token().has_value());
}

void TestHttpInit::proxyRuleFromTheSettings() {
    QVERIFY(Http::useProxy());
    QCOMPARE(Http::client().proxyRule(), QStringLiteral("PROXY 127.0.0.1:%1").arg(m_proxy.port()));
    // The API host does not exist: only the proxy can answer.
    const Json result = awaitTask(Http::request(QStringLiteral("/api/x")));
    QCOMPARE_JSON(result, Json("via proxy"));
    QCOMPARE(m_proxy.requests().size(), 1);
    QCOMPARE(m_proxy.requests().first().target, QByteArray("http://api.hivora-test.invalid/api/x"));
    // The storage client is not routed through it.
    QCOMPARE(Http::uploadClient().proxyRule(), QString());
}

void TestHttpInit::consoleLinesAndReinitialize() {
    const QStringList console = m_console;
    QVERIFY2(console.size() >= 2, qPrintable(console.join('|')));
    QCOMPARE(console[0], QStringLiteral("init... "));
    QCOMPARE(console[1], QStringLiteral("reinitialize "));
    QCOMPARE(HttpConfig::env(), HttpEnv::newTest);
    // reinitialize reloaded the stored token into the token manager.
    QCOMPARE(Http::tokenManger().token(), QStringLiteral("stored-token"));
}

QTEST_GUILESS_MAIN(TestHttpInit)
#include "tst_http_init.moc"
