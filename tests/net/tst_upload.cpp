/*
 * Tests uploadFileIfNotExist against FakePlatform, a single MockServer that plays both the API
 * handing out storage credentials and the storage itself. An upload first gets credentials from
 * memory, from the store or from the token endpoint. It then probes the storage with HEAD for a
 * key built from the MD5 of the bytes and the lowercased extension. It posts a multipart form when
 * the probe answers 404; a 200 or 403 probe returns the address without posting. A 403 on the post
 * renews the credentials and redoes the probe and post, up to kMaxRenewals times. Other tests
 * cover reading the cached credentials back, CosAuth's JSON form and availability check, and
 * fileExtension with objectKey.
 */
#include "mock_server.h"
#include "net_test_support.h"

#include "base/message_keys.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "net/error_codes.h"
#include "net/global.h"
#include "net/http.h"
#include "net/upload.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTest>

namespace {

// Bytes that begin with the PNG file signature; the object key is named after their MD5.
const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 24);

// Lowercase hex, the form the object key carries.
QString md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A complete credentials record as the token endpoint returns it. serial numbers the token and the
// signature, so a test can tell which fetch produced a form. host and url point at this server's
// /storage and /public paths, and upload_path_service "svc/" becomes the key prefix the tests
// expect.
Json credentials(const QString& base, int serial) {
    Json record = Json::object();
    record["token"] = QStringLiteral("sts-%1").arg(serial).toStdString();
    record["host"] = (base + QStringLiteral("/storage")).toStdString();
    record["authorization"] = QStringLiteral("sig-%1").arg(serial).toStdString();
    record["upload_path"] = "files/";
    record["upload_path_service"] = "svc/";
    record["url"] = (base + QStringLiteral("/public")).toStdString();
    record["audit_url"] = "http://audit";
    record["audit_token"] = "at";
    record["audit_host"] = "ah";
    record["audit_authorization"] = "aa";
    record["audit_type"] = "image";
    record["secretId"] = "sid";
    record["secretKey"] = "skey";
    record["start_time"] = 1700000000;
    record["expired_time"] = 1700001800;
    record["bucket"] = "bucket-1";
    return record;
}

} // namespace

// The API's credentials and a storage service in one local server. The storage takes an
// upload when its "Signature" matches the current credentials, unless told otherwise.
class FakePlatform {
public:
    FakePlatform() {
        // The handler captures this. The server is a member of the platform, so it is destroyed
        // with it and never calls into a dead object.
        server.setHandler([this](const MockServer::Request& r) { return answer(r); });
    }

    // Handles three routes. The token endpoint raises serial on each successful call. HEAD under
    // /storage/ answers from probeStatus or objects. POST /storage records the form, takes one
    // scripted status, then checks the signature. Any other request gets 404.
    MockServer::Reply answer(const MockServer::Request& r) {
        const QByteArray path = r.path();
        if (path == "/api/file/token") {
            if (tokenStatus != 200) {
                return MockServer::Reply::withStatus(tokenStatus, "Error");
            }
            // Raised before the record is built, so the first fetch hands out sig-1, as
            // uploadThenReuse expects.
            ++serial;
            Json envelope = Json::object();
            envelope["status"] = true;
            envelope["data"] = credentials(server.base(), serial);
            return MockServer::Reply::json(QByteArray::fromStdString(envelope.dump()));
        }
        if (r.method == "HEAD" && path.startsWith("/storage/")) {
            if (probeStatus) {
                return MockServer::Reply::withStatus(*probeStatus, "Probe");
            }
            // mid(9) strips "/storage/", so the probed key matches the key field that an accepted
            // upload stored.
            return objects.contains(path.mid(9)) ? MockServer::Reply::withStatus(200, "OK")
                                                 : MockServer::Reply::withStatus(404, "Not Found");
        }
        if (r.method == "POST" && path == "/storage") {
            const auto fields = parseMultipart(r.body, r.header("Content-Type"));
            lastForm = fields;
            // Scripted statuses are used one per upload. A scripted 200 falls through to the
            // signature check, and once the list is empty every upload is judged by its signature
            // alone.
            if (!uploadStatuses.isEmpty()) {
                const int status = uploadStatuses.takeFirst();
                if (status != 200) {
                    return MockServer::Reply::withStatus(status,
                                                         status == 201 ? "Created" : "Refused");
                }
            }
            // Field 2 is Signature, in the form order that uploadThenReuse checks. Only
            // credentials from the latest fetch are accepted, so a record from an earlier serial
            // gets 403.
            if (fields.value(2).data != QStringLiteral("sig-%1").arg(serial).toUtf8()) {
                return MockServer::Reply::withStatus(403, "Forbidden");
            }
            objects.insert(fields.value(0).data);
            return MockServer::Reply::withStatus(200, "OK");
        }
        return MockServer::Reply::withStatus(404, "Not Found");
    }

    int tokenRequests() const { return server.count("POST", "/api/file/token"); }
    int probes() const { return server.count("HEAD", "/storage/"); }
    int uploads() const { return server.count("POST", "/storage"); }

    MockServer server;
    // Serial of the latest credentials handed out, and the only serial the storage accepts. Tests
    // that store their own record set it to match.
    int serial = 0;
    // Any value other than 200 makes the token endpoint fail with that status.
    int tokenStatus = 200;
    // When set, every probe answers with this status instead of looking in objects.
    std::optional<int> probeStatus;
    // Statuses for successive uploads, taken from the front.
    QList<int> uploadStatuses;
    // Keys of accepted uploads, so a later probe for the same key finds the object.
    QSet<QByteArray> objects;
    // Form of the most recent upload, kept even when the upload was refused.
    QList<MultipartField> lastForm;
};

class TestUpload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void uploadThenReuse();
    void probe403GivesTheAddress();
    void upload403RenewsOnce();
    void renewalsAreBounded();
    void otherSuccessStatusFails();
    void otherFailurePassesOn();
    void givenHashNamesTheObject();
    void storedCredentialsAreUsed();
    void invalidStoredCredentialsAreFetchedAgain();
    void undecodableStoredCredentialsFail();
    void credentialsUnavailable_data();
    void credentialsUnavailable();
    void extension_data();
    void extension();
    void cosAuthJson();
    void cosAuthAvailability_data();
    void cosAuthAvailability();

private:
    TestHome m_home;
    // Made again before each test, so request counts, serial and stored objects start empty.
    std::unique_ptr<FakePlatform> m_platform;
};

// The zh-CN locale matches the Chinese error and toast texts the tests compare. The store's
// initialization is awaited before anything reads credentials from it.
void TestUpload::initTestCase() {
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    awaitTask(SpService::instance()._initializedFuture());
    PackageInfo::load();
    Config::setEnv(Env::newtest);
    Http::init();
    awaitTask(Global::getDeviceInfo());
}

void TestUpload::init() {
    // The server must exist before the config can point at its base address.
    m_platform = std::make_unique<FakePlatform>();
    ConfigFile::setCurrent(localConfig(m_platform->server.base()));
    // Clears both credential caches, in memory and in the store, so each test fetches from the
    // token endpoint unless it stores a record itself.
    CosAuthCache::memory().reset();
    awaitTask(SpService::instance().remove(SP::cosAuth));
}

void TestUpload::uploadThenReuse() {
    FakePlatform& platform = *m_platform;
    const auto address = awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("Photo.PNG")));
    // Photo.PNG gives "svc/headImage/" + MD5 + ".png": the service upload path, a fixed folder,
    // the hash and the lowercased extension.
    const QString key = QStringLiteral("svc/headImage/") + md5(kPicture) + QStringLiteral(".png");
    QCOMPARE(address, platform.server.base() + QStringLiteral("/public/") + key);
    QCOMPARE(platform.tokenRequests(), 1);
    QCOMPARE(platform.probes(), 1);
    QCOMPARE(platform.uploads(), 1);
    // Request 0 is the token fetch and request 1 is the probe, made for the same key that is then
    // uploaded.
    QCOMPARE(platform.server.requests()[1].target, (QStringLiteral("/storage/") + key).toUtf8());

    const auto& form = platform.lastForm;
    // Key, success_action_status, Signature and the security token come before the file part.
    QCOMPARE(form.size(), 5);
    QCOMPARE(form[0].name, QByteArray("key"));
    QCOMPARE(form[0].data, key.toUtf8());
    QCOMPARE(form[1].name, QByteArray("success_action_status"));
    QCOMPARE(form[1].data, QByteArray("200"));
    QCOMPARE(form[2].name, QByteArray("Signature"));
    QCOMPARE(form[2].data, QByteArray("sig-1"));
    QCOMPARE(form[3].name, QByteArray("x-cos-security-token"));
    QCOMPARE(form[3].data, QByteArray("sts-1"));
    QCOMPARE(form[4].name, QByteArray("file"));
    QCOMPARE(form[4].fileName, QByteArray("Photo.PNG"));
    QCOMPARE(form[4].contentType, QByteArray("image/png"));
    QCOMPARE(form[4].data, kPicture);
    // The storage client is plain: nothing of the API's headers goes to the storage.
    QVERIFY(!platform.server.requests()[2].hasHeader("AppKey"));
    QVERIFY(!platform.server.requests()[2].hasHeader("Authorization"));

    // The credentials are cached in memory and, protected, in the store.
    QVERIFY(CosAuthCache::memory());
    const auto stored = SpService::instance().getString(SP::cosAuth);
    QVERIFY(stored);
    // The store holds CosAuth's JSON form of the endpoint's data member, not the whole envelope.
    QCOMPARE_JSON(Json::parse(stored->toStdString()),
                  CosAuth::fromJson(credentials(platform.server.base(), 1)).toJson());

    // The same picture again: one probe, no credentials request, no upload.
    const auto again = awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("copy.png")));
    // The same bytes under another name give the same key, because copy.png also has the extension
    // .png.
    QCOMPARE(again, address);
    QCOMPARE(platform.tokenRequests(), 1);
    QCOMPARE(platform.probes(), 2);
    QCOMPARE(platform.uploads(), 1);
}

void TestUpload::probe403GivesTheAddress() {
    // The probe's 403 is taken as the object existing: the address is returned with no upload.
    m_platform->probeStatus = 403;
    const auto address = awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.jpg")));
    QVERIFY(address && address->endsWith(md5(kPicture) + QStringLiteral(".jpg")));
    QCOMPARE(m_platform->uploads(), 0);
}

void TestUpload::upload403RenewsOnce() {
    FakePlatform& platform = *m_platform;
    // One scripted 403 makes the upload fetch new credentials and redo both the probe and the
    // post.
    platform.uploadStatuses = {403};
    const auto address = awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png")));
    QVERIFY(address);
    QCOMPARE(platform.tokenRequests(), 2);
    QCOMPARE(platform.probes(), 2);
    QCOMPARE(platform.uploads(), 2);
    const auto& requests = platform.server.requests();
    QStringList probed;
    for (const auto& r : requests) {
        if (r.method == "HEAD") {
            probed << QString::fromUtf8(r.target);
        }
    }
    // Both probes use the same target, so the key does not change with the credentials' serial.
    QCOMPARE(probed[0], probed[1]);
    // The second upload carries the renewed credentials.
    QCOMPARE(platform.lastForm[2].data, QByteArray("sig-2"));
    // The renewed record replaces the stored one.
    QCOMPARE(SpService::instance()
                 .getString(SP::cosAuth)
                 .value_or(QString())
                 .contains(QStringLiteral("sig-2")),
             true);
}

void TestUpload::renewalsAreBounded() {
    FakePlatform& platform = *m_platform;
    // Five refusals outlast the limit as long as kMaxRenewals is below five. After the first try
    // plus kMaxRenewals renewals, the last 403 is thrown as a badResponse HttpError.
    platform.uploadStatuses = {403, 403, 403, 403, 403};
    try {
        awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png")));
        QFAIL("a refused upload was reported as done");
    } catch (const HttpError& error) {
        QCOMPARE(error.kind(), HttpError::Kind::badResponse);
        QCOMPARE(error.response()->statusCode, 403);
    }
    // Each round is one fetch, one probe and one post, so each count is 1 + kMaxRenewals.
    QCOMPARE(platform.tokenRequests(), 1 + kMaxRenewals);
    QCOMPARE(platform.uploads(), 1 + kMaxRenewals);
    QCOMPARE(platform.probes(), 1 + kMaxRenewals);
}

void TestUpload::otherSuccessStatusFails() {
    MessageCapture capture;
    // 201 is a success status but not the 200 asked for in success_action_status. It fails with an
    // UploadError naming the status and reason, and one info message is logged in the hv.upload
    // category.
    m_platform->uploadStatuses = {201};
    try {
        awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png")));
        QFAIL("accepted");
    } catch (const UploadError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("上传文件失败201-Created"));
    }
    QCOMPARE(capture.count(QtInfoMsg, QStringLiteral("hv.upload")), 1);
    QVERIFY(capture.all().contains(QStringLiteral("uploadFileIfNotExist Created")));
}

void TestUpload::otherFailurePassesOn() {
    // A failure other than 403 passes on as an HttpError with no renewal, so the credentials are
    // fetched only once.
    m_platform->uploadStatuses = {500};
    try {
        awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png")));
        QFAIL("accepted");
    } catch (const HttpError& error) {
        QCOMPARE(error.response()->statusCode, 500);
    }
    QCOMPARE(m_platform->tokenRequests(), 1);
}

void TestUpload::givenHashNamesTheObject() {
    // A given hash replaces the MD5 in the key, and README has no extension, so the key ends with
    // the hash alone.
    const auto address = awaitTask(uploadFileIfNotExist(
        kPicture, QStringLiteral("README"), QStringLiteral("0123456789abcdef0123456789abcdef")));
    QVERIFY(address);
    QVERIFY2(
        address->endsWith(QStringLiteral("/public/svc/headImage/0123456789abcdef0123456789abcdef")),
        qPrintable(*address));
}

void TestUpload::storedCredentialsAreUsed() {
    // As after a restart: nothing in memory, a valid record in the store.
    awaitTask(SpService::instance().setString(
        SP::cosAuth, QString::fromStdString(credentials(m_platform->server.base(), 0).dump())));
    // Serial 0 matches the stored record's sig-0, so the storage accepts it and no fetch is
    // needed.
    m_platform->serial = 0;
    QVERIFY(awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png"))));
    QCOMPARE(m_platform->tokenRequests(), 0);
    QCOMPARE(m_platform->uploads(), 1);
}

void TestUpload::invalidStoredCredentialsAreFetchedAgain() {
    Json record = credentials(m_platform->server.base(), 0);
    // An empty audit_type fails the availability check, so the stored record is not used and a
    // fetch replaces it.
    record["audit_type"] = "";
    awaitTask(SpService::instance().setString(SP::cosAuth, QString::fromStdString(record.dump())));
    QVERIFY(awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png"))));
    QCOMPARE(m_platform->tokenRequests(), 1);
}

void TestUpload::undecodableStoredCredentialsFail() {
    // A stored member of the wrong type throws runtime_error, and text that is not JSON throws
    // some std::exception.
    awaitTask(SpService::instance().setString(SP::cosAuth, QStringLiteral("{\"token\": 5}")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png"))));
    awaitTask(SpService::instance().setString(SP::cosAuth, QStringLiteral("not json")));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png"))));
    // Neither bad record falls back to a fetch: nothing reaches the server.
    QVERIFY(m_platform->server.requests().isEmpty());
}

void TestUpload::credentialsUnavailable_data() {
    QTest::addColumn<bool>("networkDown");
    QTest::addColumn<QString>("toast");
    QTest::newRow("server refuses") << false << "plain:文件上传失败";
    QTest::newRow("network down") << true << "plain:网络质量不佳，请稍后重试";
}

// A refused token request and an unreachable server both end with no address and exactly one
// toast, and the toast's text tells the two cases apart. No probe is made and no credentials are
// stored.
void TestUpload::credentialsUnavailable() {
    QFETCH(bool, networkDown);
    QFETCH(QString, toast);
    RecordingToast toasts;
    if (networkDown) {
        quint16 port = 0;
        {
            MockServer gone;
            port = gone.port();
        }
        ConfigFile::setCurrent(localConfig(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    } else {
        m_platform->tokenStatus = 500;
    }
    const auto address = awaitTask(uploadFileIfNotExist(kPicture, QStringLiteral("a.png")));
    QVERIFY(!address);
    QCOMPARE(toasts.shown, QStringList{toast});
    QCOMPARE(m_platform->probes(), 0);
    QVERIFY(!SpService::instance().getString(SP::cosAuth));
}

// fileExtension lowercases the name's last dot and what follows it. A dot inside a folder of
// either path style does not count, and a dot that only starts the name gives nothing. A trailing
// dot gives ".".
void TestUpload::extension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("upper case") << "Photo.PNG"
                                << ".png";
    QTest::newRow("no dot") << "README"
                            << "";
    QTest::newRow("only a leading dot") << ".bashrc"
                                        << "";
    QTest::newRow("hidden with extension") << ".cover.JPG"
                                           << ".jpg";
    QTest::newRow("two dots") << "a.tar.GZ"
                              << ".gz";
    QTest::newRow("dot in the folder") << "/tmp/x.d/picture"
                                       << "";
    QTest::newRow("windows path") << "C:\\pics\\x.Gif"
                                  << ".gif";
    QTest::newRow("trailing dot") << "name."
                                  << ".";
}

void TestUpload::extension() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(fileExtension(name), extension);
    // objectKey adds the extension after "svc/headImage/" and the hash, so every row also checks
    // the key it builds.
    const CosAuth record = CosAuth::fromJson(credentials(QStringLiteral("http://h"), 1));
    QCOMPARE(objectKey(record, QStringLiteral("d"), fileExtension(name)),
             QStringLiteral("svc/headImage/d") + extension);
}

void TestUpload::cosAuthJson() {
    // A record read from an empty object has no token, empty texts and zero times, and is not
    // available.
    const CosAuth empty = CosAuth::fromJson(Json::object());
    QVERIFY(!empty.token);
    QCOMPARE(empty.secretId, QString());
    QCOMPARE(empty.startTime, qint64(0));
    QVERIFY(!empty.checkAuthIsAvailable());

    const Json full = credentials(QStringLiteral("http://h"), 3);
    const CosAuth record = CosAuth::fromJson(full);
    QVERIFY(record.checkAuthIsAvailable());
    QCOMPARE(record.expiredTime, qint64(1700001800));
    // toJson writes every member in a fixed order, including audit secret and bucket members the
    // source record lacks. Reading that output back and writing it again gives the same JSON.
    QStringList order;
    const Json written = record.toJson();
    for (auto it = written.begin(); it != written.end(); ++it) {
        order << QString::fromStdString(it.key());
    }
    QCOMPARE(order, (QStringList{"token", "host", "authorization", "upload_path",
                                 "upload_path_service", "url", "audit_url", "audit_token",
                                 "audit_host", "audit_authorization", "audit_type", "secretId",
                                 "secretKey", "audit_secretId", "audit_secretKey", "start_time",
                                 "expired_time", "bucket", "audit_bucket"}));
    QVERIFY(CosAuth::fromJson(written).toJson() == written);

    // A present member of the wrong type throws runtime_error rather than being skipped.
    Json wrong = full;
    wrong["start_time"] = "soon";
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CosAuth::fromJson(wrong));
    wrong = full;
    wrong["host"] = 5;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CosAuth::fromJson(wrong));
}

// One row per member; each of them, when empty or missing, makes the record unavailable.
void TestUpload::cosAuthAvailability_data() {
    QTest::addColumn<QString>("member");
    for (const char* member :
         {"token", "host", "authorization", "upload_path", "upload_path_service", "url",
          "audit_url", "audit_token", "audit_host", "audit_authorization", "audit_type"}) {
        QTest::newRow(member) << QString::fromLatin1(member);
    }
}

void TestUpload::cosAuthAvailability() {
    QFETCH(QString, member);
    Json record = credentials(QStringLiteral("http://h"), 1);
    // An empty string and a missing member both fail the check.
    record[member.toStdString()] = "";
    QVERIFY(!CosAuth::fromJson(record).checkAuthIsAvailable());
    record.erase(member.toStdString());
    QVERIFY(!CosAuth::fromJson(record).checkAuthIsAvailable());
}

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
