/*
 * Covers state that lives beyond a single request. The token set through Config is mirrored in the
 * store along with an update time, and Http::reinitialize reloads it from there. LocalUser is
 * parsed from the stored user-info JSON. The device information supplies the identifier, the user
 * agent and the description header. The store and these globals are shared by the whole process,
 * so tests that change the token, config, device identifier or package info restore them before
 * they end.
 */
#include "net_test_support.h"

#include "base/sp_service.h"
#include "net/global.h"
#include "net/http.h"
#include "net/interceptors.h"
#include "net/local_user.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Token persistence, the cached user and the device information: the state that outlives
// a request.
class TestUserState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tokenPersistence();
    void reinitializeReloadsTheStoredToken();
    void fromUserInfo_data();
    void fromUserInfo();
    void unreadableUserInfo_data();
    void unreadableUserInfo();
    void readKeepsOrReplacesTheUser();
    void deviceInformation();
    void storedDeviceIdentifierIsUsed();
    void userAgent();

private:
    TestHome m_home;
};

// The store must finish loading before the getters used below can see its contents.
void TestUserState::initTestCase() {
    ConfigFile::setCurrent(localConfig(QStringLiteral("http://127.0.0.1:9")));
    awaitTask(SpService::instance()._initializedFuture());
}

void TestUserState::tokenPersistence() {
    SpService& store = SpService::instance();
    // Through Config's setter, as every change is made.
    Config::setToken(QStringLiteral("t-1"));
    // The token manager and the store both receive the value that Config sets.
    QCOMPARE(Http::tokenManger().token(), QStringLiteral("t-1"));
    QCOMPARE(store.getString(SP::token), QStringLiteral("t-1"));
    // Setting a token also stamps tokenUpdateTime.
    const auto firstTime = store.getInt(SP::tokenUpdateTime);
    QVERIFY(firstTime);

    // The same value again writes nothing.
    awaitTask(store.setInt(SP::tokenUpdateTime, 5));
    Config::setToken(QStringLiteral("t-1"));
    QCOMPARE(store.getInt(SP::tokenUpdateTime), qint64(5));

    // A different value updates both entries.
    Config::setToken(QStringLiteral("t-2"));
    QCOMPARE(store.getString(SP::token), QStringLiteral("t-2"));
    // The new stamp comes from the clock, so it is later than the 5 written above.
    QVERIFY(store.getInt(SP::tokenUpdateTime).value_or(0) > 5);

    // None removes both.
    Config::setToken(std::nullopt);
    QVERIFY(!Http::tokenManger().token());
    QVERIFY(!store.containsKey(SP::token));
    QVERIFY(!store.containsKey(SP::tokenUpdateTime));
}

// Reinitializing switches the environment and takes the token from the store.
void TestUserState::reinitializeReloadsTheStoredToken() {
    awaitTask(SpService::instance().setString(SP::token, QStringLiteral("stored")));
    Http::reinitialize(HttpEnv::newTest);
    QCOMPARE(HttpConfig::env(), HttpEnv::newTest);
    QCOMPARE(Http::tokenManger().token(), QStringLiteral("stored"));
    ConfigFile values = localConfig(QStringLiteral("http://127.0.0.1:9"));
    values.hosts[static_cast<std::size_t>(Env::newtest)] = QStringLiteral("nt.example");
    ConfigFile::setCurrent(values);
    QCOMPARE(HttpConfig::host(), QStringLiteral("https://nt.example"));
    ConfigFile::setCurrent(localConfig(QStringLiteral("http://127.0.0.1:9")));
    awaitTask(SpService::instance().remove(SP::token));
}

void TestUserState::fromUserInfo_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<int>("gender"); // -1: absent
    QTest::newRow("sign only") << QByteArray("{\"sign\":\"\"}") << ""
                               << ""
                               << "" << -1;
    // encryption_mobile is base64 and comes out decoded into mobile; user_id, sign and gender are
    // copied.
    QTest::newRow("full")
        << QByteArray("{\"user_id\":\"42\",\"nickname\":\"n\",\"username\":\"u\",\"avatar\":\"a\","
                      "\"sign\":\"hi\",\"encryption_mobile\":\"MTM4MDAxMzgwMDA=\",\"gender\":1}")
        << "42"
        << "hi"
        << "13800138000" << 1;
    // A JSON null counts the same as a missing member.
    QTest::newRow("nulls are absent")
        << QByteArray("{\"sign\":\"s\",\"nickname\":null,\"gender\":null}") << ""
        << "s"
        << "" << -1;
}

void TestUserState::fromUserInfo() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, userId);
    QFETCH(QString, sign);
    QFETCH(QString, mobile);
    QFETCH(int, gender);
    const LocalUser::Fields fields = LocalUser::fromUserInfo(Json::parse(stored.toStdString()));
    QCOMPARE(fields.userId, userId);
    QCOMPARE(fields.sign, sign);
    QCOMPARE(fields.mobile, mobile);
    QCOMPARE(fields.gender, gender < 0 ? std::nullopt : std::optional<int>(gender));
}

// Each row breaks one rule: sign missing, user_id or gender of the wrong JSON type,
// encryption_mobile not valid base64 or not decoding to ASCII text, or a list instead of an
// object.
void TestUserState::unreadableUserInfo_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("no sign") << QByteArray("{\"user_id\":\"1\"}");
    QTest::newRow("number id") << QByteArray("{\"sign\":\"\",\"user_id\":1}");
    QTest::newRow("gender text") << QByteArray("{\"sign\":\"\",\"gender\":\"1\"}");
    QTest::newRow("mobile not base64")
        << QByteArray("{\"sign\":\"\",\"encryption_mobile\":\"***\"}");
    QTest::newRow("mobile not ascii")
        << QByteArray("{\"sign\":\"\",\"encryption_mobile\":\"5Y2h\"}");
    QTest::newRow("a list") << QByteArray("[]");
}

void TestUserState::unreadableUserInfo() {
    QFETCH(QByteArray, stored);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             LocalUser::fromUserInfo(Json::parse(stored.toStdString())));
}

void TestUserState::readKeepsOrReplacesTheUser() {
    SpService& store = SpService::instance();
    LocalUser& user = Global::user();
    // Starting from an empty user with the spy attached, so every later emission is counted.
    user.replaceWith({});
    QSignalSpy changed(&user, &LocalUser::changed);

    // An empty stored string leaves the user empty and emits nothing.
    awaitTask(store.setString(SP::userInfoSharedKey, QString()));
    awaitTask(LocalUser::read());
    QVERIFY(user.isEmpty());
    QCOMPARE(changed.count(), 0);

    awaitTask(store.setString(SP::userInfoSharedKey,
                              QStringLiteral("{\"user_id\":\"9\",\"sign\":\"s\"}")));
    // A valid record replaces the user and emits changed exactly once.
    awaitTask(LocalUser::read());
    QCOMPARE(user.fields().userId, QStringLiteral("9"));
    QCOMPARE(changed.count(), 1);

    // A record that cannot be read does not stop start-up: the user stays as it was.
    user.replaceWith({});
    awaitTask(store.setString(SP::userInfoSharedKey, QStringLiteral("{broken")));
    awaitTask(LocalUser::read());
    QVERIFY(user.isEmpty());
}

void TestUserState::deviceInformation() {
    // This test assumes nothing earlier in the run has asked for device information.
    QVERIFY(!Global::hasDeviceInfo());
    QCoro::Task<void> first = Global::getDeviceInfo();
    // The record exists before anything was waited for.
    QVERIFY(Global::hasDeviceInfo());
    QCoro::Task<void> second = Global::getDeviceInfo();
    awaitTask(std::move(first));
    awaitTask(std::move(second));

    const DeviceInfo& info = Global::deviceInfo();
    // The identifier is "hv_" plus a version-4 UUID, and the channel comes from the host codes.
    QCOMPARE(info.systemName, QStringLiteral("Web"));
    QCOMPARE(info.channel, QString::fromLatin1(hostCodes().channel));
    QCOMPARE(Global::channel(), QString::fromLatin1(hostCodes().channel));
    QVERIFY(QRegularExpression(
                QStringLiteral(
                    "^hv_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(info.deviceId)
                .hasMatch());
    // The identifier is written to the protected store (on Linux, for the next run).
    QCOMPARE(SpService::instance().getProtected(QString::fromLatin1(kDeviceIdKey)), info.deviceId);

    // deviceDescription is JSON carrying the platform, the channel, a lowercase system name and
    // the identifier.
    const Json description = Json::parse(HeaderInterceptor::deviceDescription().toStdString());
    QCOMPARE_JSON(description["platform"], Json(hostCodes().platform));
    QCOMPARE_JSON(description["channel"], Json(hostCodes().channel));
    QCOMPARE_JSON(description["systemName"], Json("web"));
    QCOMPARE_JSON(description["device_id"], Json(info.deviceId.toStdString()));
}

void TestUserState::storedDeviceIdentifierIsUsed() {
    awaitTask(SpService::instance().setProtected(QString::fromLatin1(kDeviceIdKey),
                                                 QStringLiteral("hv_from-last-run")));
    awaitTask(Global::getDeviceInfo());
    // Whether a stored identifier is read back depends on hostCodes().storedIdRead. Either way,
    // the store ends up holding the identifier in use.
    if (hostCodes().storedIdRead) {
        QCOMPARE(Global::deviceInfo().deviceId, QStringLiteral("hv_from-last-run"));
    } else {
        // Written but never read: a new identifier at every start, stored in its place.
        QVERIFY(Global::deviceInfo().deviceId.startsWith(QStringLiteral("hv_")));
        QVERIFY(Global::deviceInfo().deviceId != QStringLiteral("hv_from-last-run"));
        QCOMPARE(SpService::instance().getProtected(QString::fromLatin1(kDeviceIdKey)),
                 Global::deviceInfo().deviceId);
    }
    // Removes the stored identifier so later runs start without one.
    awaitTask(SpService::instance().setProtected(QString::fromLatin1(kDeviceIdKey), std::nullopt));
}

void TestUserState::userAgent() {
    // The user agent is built from the lowercased system name, the channel and the package
    // version. The process-wide device info is saved and restored around the check.
    PackageInfo::set(PackageInfo{QStringLiteral("2.3.1"), QStringLiteral("7")});
    DeviceInfo& info = Global::deviceInfo();
    const DeviceInfo saved = info;
    info.systemName = QStringLiteral("Web");
    info.channel = QStringLiteral("windows");
    QCOMPARE(MobileHttpStrategy::userAgent(),
             QStringLiteral("platform:web;channel:windows;version:2.3.1;"));
    info = saved;
    // Without package information the version texts are empty.
    PackageInfo::set(std::nullopt);
    const Json description = Json::parse(HeaderInterceptor::deviceDescription().toStdString());
    QCOMPARE_JSON(description["version"], Json(""));
    QCOMPARE_JSON(description["build_number"], Json(""));
}

QTEST_GUILESS_MAIN(TestUserState)
#include "tst_user_state.moc"
