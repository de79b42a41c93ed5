/*
 * Keeps the program's settings: plain members go to settings.ini under the configuration folder
 * through QSettings, and protected members go to the system keychain through QtKeychain, mirrored
 * in an in-memory map. The constructor starts open(), which loads each name in kProtectedKeys;
 * until it ends, every getter and setter throws, so callers first await _initializedFuture().
 * Plain writes are synced to the file before they return. A protected write changes memory at once
 * and is persisted by one writer coroutine per key, while setters wait for their generation; once
 * the keychain fails or stalls, protected values live in memory for the rest of the run.
 */
#include "base/sp_service.h"

#include "base/config_file.h"
#include "base/logger.h"
#include "base/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <stdexcept>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A keychain that neither answers nor fails (a Secret Service waiting for an unlock
// prompt nobody can see) must not hold the program up.
constexpr auto kKeychainTimeout = 5000ms;

// These are the entries open() loads; "token" and "cos-auth" are also the names _enum2String gives
// SP::token and SP::cosAuth, so getString finds what was loaded.
const char* const kProtectedKeys[] = {"token", "cos-auth", kDeviceIdKey};

} // namespace

QString spMemberName(SP member) {
    switch (member) {
    case SP::useProxy:
        return QStringLiteral("useProxy");
    case SP::userInfoSharedKey:
        return QStringLiteral("userInfoSharedKey");
    case SP::networkEnv:
        return QStringLiteral("networkEnv");
    case SP::proxySharedKey:
        return QStringLiteral("proxySharedKey");
    case SP::token:
        return QStringLiteral("token");
    case SP::tokenUpdateTime:
        return QStringLiteral("tokenUpdateTime");
    case SP::cosAuth:
        return QStringLiteral("cosAuth");
    case SP::userSaveMasterPlate:
        return QStringLiteral("userSaveMasterPlate");
    case SP::recentFiles:
        return QStringLiteral("recentFiles");
    case SP::previewWidth:
        return QStringLiteral("previewWidth");
    case SP::pressesToBot:
        return QStringLiteral("pressesToBot");
    case SP::eventsHeight:
        return QStringLiteral("eventsHeight");
    case SP::eventsOpen:
        return QStringLiteral("eventsOpen");
    case SP::paneTab:
        return QStringLiteral("paneTab");
    default:
        return QStringLiteral("reserved%1").arg(static_cast<int>(member));
    }
}

// Gives the name a member is stored under: six members have fixed names, and the rest get "SP."
// plus their member name, for example SP::useProxy gives "SP.useProxy".
QString _enum2String(SP member) {
    switch (member) {
    case SP::userInfoSharedKey:
        return QStringLiteral("UserInfo_2");
    case SP::networkEnv:
        return QStringLiteral("NetworkEnv");
    case SP::proxySharedKey:
        return QStringLiteral("Proxy");
    case SP::token:
        return QStringLiteral("token");
    case SP::tokenUpdateTime:
        return QStringLiteral("login_time");
    case SP::cosAuth:
        return QStringLiteral("cos-auth");
    default:
        return QStringLiteral("SP.") + spMemberName(member);
    }
}

// Only these two members go to the keychain; the rest, tokenUpdateTime included, are kept in the
// INI file.
bool isProtectedEntry(SP member) {
    return member == SP::token || member == SP::cosAuth;
}

SpService& SpService::instance() {
    // Built once on the heap, so that the post routine, run while QCoreApplication is destroyed,
    // deletes it rather than static destruction.
    static SpService* store = [] {
        const QString folder = ConfigFile::configFolder();
        // A settings folder of its own (tests, portable installs) gets secrets of its own.
        const QString service =
            qEnvironmentVariableIsSet("HV_CARD_EDITOR_HOME")
                ? QStringLiteral("hv-card-editor:") + QFileInfo(folder).absoluteFilePath()
                : QStringLiteral("hv-card-editor");
        auto* created = new SpService(folder, service);
        // Qt objects must go before the application object does.
        qAddPostRoutine([] { delete &SpService::instance(); });
        return created;
    }();
    return *store;
}

SpService::SpService(const QString& folder, const QString& keychainService, QObject* parent)
    : QObject(parent), m_folder(folder),
      m_path(QDir(folder).filePath(QStringLiteral("settings.ini"))), m_service(keychainService) {
    open();
}

SpService::~SpService() = default;

// Taking the handles out first keeps the loop off a list that resumed coroutines add to.
void SpService::resumeAll(WaitList& list) {
    // A resumed coroutine may wait again; it then joins the next round.
    const std::vector<std::coroutine_handle<>> handles = std::exchange(list.handles, {});
    for (const std::coroutine_handle<> handle : handles) {
        handle.resume();
    }
}

// Completes at once when the store is open; otherwise the caller is parked on m_openWaiters until
// open() finishes.
QCoro::Task<void> SpService::_initializedFuture() {
    if (!m_open) {
        co_await WaitOn{&m_openWaiters};
    }
}

QCoro::Task<void> SpService::open() {
    QDir().mkpath(m_folder);
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);

    // A keychain wait can outlast the store; the QPointer then turns null, and the loop stops
    // without touching members.
    QPointer<SpService> self(this);
    for (const char* key : kProtectedKeys) {
        const QString name = QString::fromLatin1(key);
        const auto [outcome, value] = co_await readKeychain(name);
        if (!self) {
            co_return;
        }
        // The first unavailable answer ends the loading: later names stay unset, and
        // keychainUnavailable moves every protected write to memory only.
        if (outcome == ReadOutcome::unavailable) {
            keychainUnavailable(value);
            break;
        }
        if (outcome == ReadOutcome::found) {
            m_protected[name].value = value;
        }
    }
    // m_open is set before the waiters resume, so their calls pass requireOpen.
    m_open = true;
    emit opened();
    resumeAll(m_openWaiters);
}

namespace {

// Starts the job for the key and waits for its answer; false when the keychain gave none in
// time (the job then finishes on its own and deletes itself). Otherwise the caller reads
// the job's result and deletes it.
QCoro::Task<bool> runKeychainJob(QKeychain::Job* job, QString key) {
    // Auto-delete is off while waiting so the job survives its own finish until the caller has
    // read its error and text.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainTimeout);
    if (!finished) {
        job->setAutoDelete(true);
        co_return false;
    }
    co_return true;
}

} // namespace

// A timeout and any error other than EntryNotFound both give unavailable, with a reason for the
// warning; only NoError carries the stored text.
QCoro::Task<std::pair<SpService::ReadOutcome, QString>> SpService::readKeychain(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service, this);
    if (!co_await runKeychainJob(job, platform::credentialKey(m_service, key))) {
        co_return std::pair{ReadOutcome::unavailable,
                            QStringLiteral("no answer from the keychain")};
    }
    const QKeychain::Error error = job->error();
    const QString text = error == QKeychain::NoError ? job->textData() : job->errorString();
    job->deleteLater();
    switch (error) {
    case QKeychain::NoError:
        co_return std::pair{ReadOutcome::found, text};
    case QKeychain::EntryNotFound:
        co_return std::pair{ReadOutcome::notFound, QString()};
    default:
        co_return std::pair{ReadOutcome::unavailable, text};
    }
}

// A value writes the entry, and nullopt deletes it.
QCoro::Task<bool> SpService::writeKeychain(QString key, std::optional<QString> value) {
    QKeychain::Job* job = nullptr;
    if (value) {
        auto* write = new QKeychain::WritePasswordJob(m_service, this);
        write->setTextData(*value);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(m_service, this);
    }
    if (!co_await runKeychainJob(job, platform::credentialKey(m_service, key))) {
        keychainUnavailable(QStringLiteral("no answer from the keychain"));
        co_return false;
    }
    const QKeychain::Error error = job->error();
    const QString reason = job->errorString();
    job->deleteLater();
    // Deleting an entry that is not there counts as done.
    if (error == QKeychain::NoError || (!value && error == QKeychain::EntryNotFound)) {
        co_return true;
    }
    // Any other failure switches the keychain off for the rest of the run.
    keychainUnavailable(reason);
    co_return false;
}

void SpService::keychainUnavailable(const QString& reason) {
    // This flag is sticky, since nothing sets it back, and the warning below is logged once per
    // store.
    m_keychainAvailable = false;
    if (!m_warned) {
        m_warned = true;
        // The reason comes from the keychain library and never contains a stored value.
        qCWarning(lcStore).noquote()
            << QStringLiteral("no usable keychain (%1): the token, the upload credentials and "
                              "the device identifier are kept in memory for this run only")
                   .arg(reason);
    }
}

void SpService::requireOpen() const {
    if (!m_open) {
        throw std::logic_error("the settings store is used before it is open");
    }
}

// A slot whose value was cleared by remove also gives nullopt.
std::optional<QString> SpService::getProtected(const QString& key) const {
    requireOpen();
    const auto slot = m_protected.find(key);
    return slot == m_protected.end() ? std::nullopt : slot->second.value;
}

QCoro::Task<bool> SpService::setProtected(QString key, std::optional<QString> value) {
    requireOpen();
    // The value is visible to getters at once, and the generation numbers this write; for example,
    // the third set on a key gets 3.
    ProtectedSlot& slot = m_protected[key];
    slot.value = value;
    const quint64 mine = ++slot.generation;
    // Without a keychain, the write counts as persisted at once, and the false result tells the
    // caller the value stays in memory.
    if (!m_keychainAvailable) {
        slot.persisted = mine;
        co_return false;
    }
    // There is one writer per key: a running writer picks up the new generation in its next round.
    if (!slot.writing) {
        runWriter(key);
    }
    QPointer<SpService> self(this);
    // Every writer round resumes all waiters of all keys, so each rechecks its own key. For
    // example, set A gets 1 and starts the writer, then set B gets 2 while A is written. After
    // that write, persisted is 1, so A's caller returns and B's waits again until the next round
    // persists 2.
    while (self && m_protected[key].persisted < mine) {
        co_await WaitOn{&m_persistWaiters};
    }
    // The result is true only when the keychain is still usable after the wait; a failed write of
    // this or any other key gives false.
    co_return self&& m_keychainAvailable;
}

QCoro::Task<void> SpService::runWriter(QString key) {
    QPointer<SpService> self(this);
    m_protected[key].writing = true;
    while (true) {
        ProtectedSlot& slot = m_protected[key];
        if (slot.persisted >= slot.generation) {
            break;
        }
        // The generation and value are taken before the write, so a set made during the write
        // raises slot.generation and the loop runs again for the newer value.
        const quint64 generation = slot.generation;
        const std::optional<QString> value = slot.value;
        // When the keychain has gone away meanwhile, the round writes nothing but still marks the
        // generation persisted, so no setter waits forever.
        if (m_keychainAvailable) {
            co_await writeKeychain(key, value);
            if (!self) {
                co_return;
            }
        }
        m_protected[key].persisted = generation;
        emit protectedPersisted(key);
        resumeAll(m_persistWaiters);
        if (!self) {
            co_return;
        }
    }
    // Reached only when the writer has caught up; an early return means the store is gone.
    m_protected[key].writing = false;
}

// Protected members come from memory and the others from the INI file; a missing key gives
// nullopt.
std::optional<QString> SpService::getString(SP member) const {
    requireOpen();
    if (isProtectedEntry(member)) {
        return getProtected(_enum2String(member));
    }
    const QVariant value = m_settings->value(_enum2String(member));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

// The sync makes a failed disk write show in status() at once, and the result reports it.
QCoro::Task<bool> SpService::writePlain(SP member, QVariant value) {
    m_settings->setValue(_enum2String(member), value);
    // Writes complete as they are made: nothing is left to flush when the window closes.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("the settings file %1 could not be written").arg(m_path);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SpService::setString(SP member, QString value) {
    requireOpen();
    if (isProtectedEntry(member)) {
        co_return co_await setProtected(_enum2String(member), value);
    }
    co_return co_await writePlain(member, value);
}

std::optional<qint64> SpService::getInt(SP member) const {
    requireOpen();
    // A value that is not an integer, for example "abc", gives nullopt, while "42" gives 42.
    const QVariant value = m_settings->value(_enum2String(member));
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return value.isValid() && ok ? std::optional<qint64>(number) : std::nullopt;
}

QCoro::Task<bool> SpService::setInt(SP member, qint64 value) {
    requireOpen();
    co_return co_await writePlain(member, value);
}

std::optional<bool> SpService::getBool(SP member) const {
    requireOpen();
    const QVariant value = m_settings->value(_enum2String(member));
    if (!value.isValid()) {
        return std::nullopt;
    }
    // Case is ignored, so "True" reads as true; any other text, for example "1", gives nullopt.
    const QString text = value.toString().toLower();
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

QCoro::Task<bool> SpService::setBool(SP member, bool value) {
    requireOpen();
    co_return co_await writePlain(member, value);
}

bool SpService::containsKey(SP member) const {
    requireOpen();
    if (isProtectedEntry(member)) {
        return getProtected(_enum2String(member)).has_value();
    }
    return m_settings->contains(_enum2String(member));
}

QCoro::Task<bool> SpService::remove(SP member) {
    requireOpen();
    // Removing a protected member deletes its keychain entry through the same generation-ordered
    // writer.
    if (isProtectedEntry(member)) {
        co_return co_await setProtected(_enum2String(member), std::nullopt);
    }
    m_settings->remove(_enum2String(member));
    // Synced at once like writePlain; the result is false when the file could not be written.
    m_settings->sync();
    co_return m_settings->status() == QSettings::NoError;
}
