/*
 * Tests the configuration layer. ConfigFile::parse lays a JSON file over the defaults it is given,
 * and the tests check that it refuses bad files with messages that begin with the file name. They
 * also cover how a host becomes a base address, which file load() picks, and how the signing
 * secrets may come from the environment. The global Config is tested for switching hosts by
 * environment and for logging token changes without their value, and PackageInfo for being filled
 * by load(). EnvGuard puts back every environment variable a test touches.
 */
#include "message_capture.h"

#include "base/config.h"
#include "base/config_file.h"
#include "base/package_info.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A failing QVERIFY here only returns from this helper, so the calling test goes on. The QFile
// closes at the end of scope, which flushes the bytes before the caller loads them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Environment variables set for one test and restored afterwards.
class EnvGuard {
public:
    // The old value is remembered before the change so that the destructor can put it back.
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    // Each recorded entry restores the value seen at its own remember() call, or unsets the
    // variable if it was unset then.
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

private:
    // The optional tells a variable that was unset from one that was set but empty, so an empty
    // variable is restored as empty rather than removed.
    void remember(const char* name) {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt);
    }
    // Keeps the caller's const char* rather than a copy, so each name must outlive the guard; the
    // tests pass string literals.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// Gives a value for every member the test reads back. The newtest host and botEndpoint carry a
// scheme and a port, which parse keeps exactly as written.
const QByteArray kFullFile =
    "{\"hosts\": {\"dev\": \"dev.example\", \"dev2\": \"dev2.example\","
    " \"pre\": \"pre.example\", \"pro\": \"pro.example\", \"sandbox\": \"sb.example\","
    " \"newtest\": \"http://127.0.0.1:8765\"}, \"botEndpoint\": \"http://127.0.0.1:8765\","
    " \"channelId\": \"123456789012345678\", \"appKey\": \"AK0123456789abcdefgh\","
    " \"signingSecret\": \"SS0123456789abcdefgh\", \"installationId\": \"install-1\"}";

} // namespace

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void fullFileOverridesEveryValue();
    void partialFileKeepsDefaults();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void baseAddress_data();
    void baseAddress();
    void loadOrder();
    void secretsFromTheEnvironment();
    void missingSecretsAreAClearError();
    void hostFollowsTheEnvironment();
    void tokenSetterLogsWithoutTheValue();
    void packageInformation();
};

void TestConfig::fullFileOverridesEveryValue() {
    const ConfigFile values = ConfigFile::parse(kFullFile, ConfigFile::defaults(), "f.json");
    QCOMPARE(values.host(Env::dev), QStringLiteral("dev.example"));
    QCOMPARE(values.host(Env::sandbox), QStringLiteral("sb.example"));
    QCOMPARE(values.host(Env::newtest), QStringLiteral("http://127.0.0.1:8765"));
    QCOMPARE(values.botEndpoint, QStringLiteral("http://127.0.0.1:8765"));
    QCOMPARE(values.channelId, QStringLiteral("123456789012345678"));
    QCOMPARE(values.appKey, QStringLiteral("AK0123456789abcdefgh"));
    QCOMPARE(values.signingSecret, QStringLiteral("SS0123456789abcdefgh"));
    QCOMPARE(values.installationId, QStringLiteral("install-1"));
}

// Members the file does not name keep the value from the defaults passed in, host by host:
// replacing pro leaves dev as it was.
void TestConfig::partialFileKeepsDefaults() {
    const ConfigFile defaults = ConfigFile::defaults();
    QVERIFY(defaults.appKey.isEmpty());
    QVERIFY(defaults.signingSecret.isEmpty());
    QCOMPARE(defaults.channelId.size(), 18);
    const ConfigFile values =
        ConfigFile::parse("{\"hosts\": {\"pro\": \"p.example\"}}", defaults, "f.json");
    QCOMPARE(values.host(Env::pro), QStringLiteral("p.example"));
    QCOMPARE(values.host(Env::dev), defaults.host(Env::dev));
    QCOMPARE(values.botEndpoint, defaults.botEndpoint);
}

// Each row pairs malformed text with a fragment its error must contain. An 18-digit channelId
// given as a JSON number is refused because it must be text, and "12345" is refused for length.
void TestConfig::badFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{hosts") << "not valid JSON";
    QTest::newRow("a list") << QByteArray("[]") << "must be a JSON object";
    QTest::newRow("hosts not an object")
        << QByteArray("{\"hosts\": \"x\"}") << "\"hosts\" must be an object";
    QTest::newRow("unknown environment")
        << QByteArray("{\"hosts\": {\"qa\": \"x\"}}") << "unknown environment \"qa\"";
    QTest::newRow("host a number")
        << QByteArray("{\"hosts\": {\"dev\": 5}}") << "\"dev\" must be a non-empty text";
    QTest::newRow("host with a space")
        << QByteArray("{\"hosts\": {\"dev\": \"a b\"}}") << "not a usable host";
    QTest::newRow("channel too short")
        << QByteArray("{\"channelId\": \"12345\"}") << "18 decimal digits";
    QTest::newRow("channel a number") << QByteArray("{\"channelId\": 123456789012345678}")
                                      << "\"channelId\" must be a non-empty text";
    QTest::newRow("endpoint without scheme")
        << QByteArray("{\"botEndpoint\": \"bot.example\"}") << "http:// or https://";
    QTest::newRow("empty app key")
        << QByteArray("{\"appKey\": \"\"}") << "\"appKey\" must be a non-empty text";
}

// Only ConfigError is caught, so any other exception type escapes and fails the row.
void TestConfig::badFilesAreRefused() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        ConfigFile::parse(text, ConfigFile::defaults(), QStringLiteral("cfg.json"));
        QFAIL("accepted");
    } catch (const ConfigError& error) {
        const QString what = QString::fromStdString(error.what());
        QVERIFY2(what.startsWith(QStringLiteral("cfg.json")), qPrintable(what));
        QVERIFY2(what.contains(message), qPrintable(what));
    }
}

void TestConfig::baseAddress_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::newRow("bare host") << "api.example"
                               << "https://api.example";
    QTest::newRow("explicit http") << "http://127.0.0.1:8765"
                                   << "http://127.0.0.1:8765";
    QTest::newRow("explicit https, slash") << "https://h.example/"
                                           << "https://h.example";
    QTest::newRow("upper-case scheme") << "HTTP://h.example"
                                       << "HTTP://h.example";
}

void TestConfig::baseAddress() {
    QFETCH(QString, host);
    QFETCH(QString, address);
    QCOMPARE(ConfigFile::baseAddress(host), address);
}

// Precedence, from lowest to highest: the defaults, then config.json in HV_CARD_EDITOR_HOME, then
// the file named by HV_CARD_EDITOR_CONFIG, then a path passed to load(). The argument is tried
// while the variable is still set, which shows that it wins.
void TestConfig::loadOrder() {
    QTemporaryDir home;
    QTemporaryDir other;
    EnvGuard env;
    env.set("HV_CARD_EDITOR_HOME", home.path().toUtf8());
    // The secret variables are unset so that the appKey read back comes only from the files.
    env.unset("HV_CARD_EDITOR_CONFIG");
    env.unset("HV_CARD_EDITOR_APP_KEY");
    env.unset("HV_CARD_EDITOR_SIGNING_SECRET");

    // Nothing anywhere: the defaults.
    QCOMPARE(ConfigFile::load().appKey, QString());
    QCOMPARE(ConfigFile::configFolder(), home.path());

    writeFile(home.filePath("config.json"), "{\"appKey\": \"fromHome\"}");
    QCOMPARE(ConfigFile::load().appKey, QStringLiteral("fromHome"));

    writeFile(other.filePath("env.json"), "{\"appKey\": \"fromEnv\"}");
    env.set("HV_CARD_EDITOR_CONFIG", other.filePath("env.json").toUtf8());
    QCOMPARE(ConfigFile::load().appKey, QStringLiteral("fromEnv"));

    writeFile(other.filePath("arg.json"), "{\"appKey\": \"fromArg\"}");
    QCOMPARE(ConfigFile::load(other.filePath("arg.json")).appKey, QStringLiteral("fromArg"));

    // A file that was named explicitly must exist.
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigFile::load(other.filePath("missing.json")));
    env.set("HV_CARD_EDITOR_CONFIG", other.filePath("missing.json").toUtf8());
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigFile::load());
}

// Each secret is taken on its own: the variable replaces the file's signingSecret, while appKey,
// with its variable unset, stays as the file gives it.
void TestConfig::secretsFromTheEnvironment() {
    QTemporaryDir home;
    EnvGuard env;
    env.set("HV_CARD_EDITOR_HOME", home.path().toUtf8());
    env.unset("HV_CARD_EDITOR_CONFIG");
    writeFile(home.filePath("config.json"),
              "{\"appKey\": \"fileKey\", \"signingSecret\": \"fileSecret\"}");
    env.set("HV_CARD_EDITOR_SIGNING_SECRET", "envSecret");
    env.unset("HV_CARD_EDITOR_APP_KEY");
    const ConfigFile values = ConfigFile::load();
    QCOMPARE(values.appKey, QStringLiteral("fileKey"));
    QCOMPARE(values.signingSecret, QStringLiteral("envSecret"));
}

// The message names the missing member and must not echo the appKey that is set. Once both values
// are present the call returns normally; a throw there would fail the test.
void TestConfig::missingSecretsAreAClearError() {
    ConfigFile values = ConfigFile::defaults();
    values.appKey = QStringLiteral("onulOeiMsbYbDhk8204");
    try {
        values.requireSigningValues();
        QFAIL("accepted");
    } catch (const ConfigError& error) {
        const QString what = QString::fromStdString(error.what());
        QVERIFY(what.contains(QStringLiteral("signingSecret")));
        QVERIFY(what.contains(QStringLiteral("nothing was sent")));
        QVERIFY(!what.contains(values.appKey));
    }
    values.signingSecret = QStringLiteral("s");
    values.requireSigningValues();
}

void TestConfig::hostFollowsTheEnvironment() {
    ConfigFile values = ConfigFile::defaults();
    values.hosts[static_cast<std::size_t>(Env::newtest)] = QStringLiteral("nt.example");
    values.hosts[static_cast<std::size_t>(Env::pro)] = QStringLiteral("http://127.0.0.1:1");
    ConfigFile::setCurrent(values);
    QCOMPARE(Config::env(), Env::pro); // the initial environment
    QCOMPARE(Config::host(), QStringLiteral("http://127.0.0.1:1"));
    Config::setEnv(Env::newtest);
    QCOMPARE(Config::host(), QStringLiteral("https://nt.example"));
    Config::setEnv(Env::pro);
}

void TestConfig::tokenSetterLogsWithoutTheValue() {
    // The capture is made first so that its handler and filter rule are in place before setToken
    // logs.
    MessageCapture capture;
    std::vector<std::optional<QString>> seen;
    Config::setTokenObserver(
        [&seen](const std::optional<QString>& token) { seen.push_back(token); });
    Config::setToken(QStringLiteral("tkn-VALUE-9"));
    QCOMPARE(Config::token(), QStringLiteral("tkn-VALUE-9"));
    Config::setToken(std::nullopt);
    QVERIFY(!Config::token());
    // The observer captures the local seen by reference, so it is cleared before the test returns.
    // Clearing with nullopt notifies the observer too, which gives two entries and two info
    // messages in the hv category.
    Config::setTokenObserver({});

    QCOMPARE(seen.size(), std::size_t(2));
    QCOMPARE(seen[0], QStringLiteral("tkn-VALUE-9"));
    QVERIFY(!seen[1]);
    QCOMPARE(capture.count(QtInfoMsg, QStringLiteral("hv")), 2);
    QVERIFY2(!capture.all().contains(QStringLiteral("tkn-VALUE-9")), qPrintable(capture.all()));
}

void TestConfig::packageInformation() {
    // Clearing first shows that load() itself fills the information. HV_TEST_VERSION comes from
    // the build.
    PackageInfo::set(std::nullopt);
    QVERIFY(!PackageInfo::current());
    PackageInfo::load();
    QVERIFY(PackageInfo::current());
    QCOMPARE(PackageInfo::current()->version, QStringLiteral(HV_TEST_VERSION));
    QVERIFY(!PackageInfo::current()->buildNumber.isEmpty());
}

// Runs under QCoreApplication only, since nothing here creates widgets.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
