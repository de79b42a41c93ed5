#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <vector>

#include <map>
#include <memory>
#include <optional>

class QSettings;

// The settings entries, in their fixed order (positions 0 to 39). Members this program
// never reads or writes keep their positions as reserved entries.
enum class SP {
    reserved0,
    useProxy, // 1  "SP.useProxy": bool
    reserved2,
    reserved3,
    userInfoSharedKey, // 4  "UserInfo_2": the cached user as JSON, or ""
    networkEnv,        // 5  "NetworkEnv": stored by older builds, never read
    proxySharedKey,    // 6  "Proxy": host:port
    token,             // 7  "token": protected
    tokenUpdateTime,   // 8  "login_time": ms since the epoch of the last token change
    reserved9,
    reserved10,
    reserved11,
    reserved12,
    reserved13,
    reserved14,
    reserved15,
    cosAuth, // 16 "cos-auth": protected, the cached upload credentials as JSON
    reserved17,
    reserved18,
    reserved19,
    reserved20,
    reserved21,
    reserved22,
    reserved23,
    reserved24,
    reserved25,
    reserved26,
    reserved27,
    reserved28,
    reserved29,
    reserved30,
    reserved31,
    reserved32,
    paneTab,      // 33 "SP.paneTab": the right pane's tab left open (0 "卡片", 1 "数据")
    eventsOpen,   // 34 "SP.eventsOpen": bool, the events panel left open
    eventsHeight, // 35 "SP.eventsHeight": the open events panel's height in pixels
    pressesToBot, // 36 "SP.pressesToBot": bool, presses in the preview go to the bot
    previewWidth, // 37 "SP.previewWidth": the preview's card width ("phone", "desktop" or pixels)
    recentFiles,  // 38 "SP.recentFiles": the card files opened last, as a JSON array
    userSaveMasterPlate, // 39 "SP.userSaveMasterPlate": the saved cards as JSON
};

inline constexpr int kSpMemberCount = 40;

// The member's name as written in code ("useProxy", "userSaveMasterPlate", ...).
QString spMemberName(SP member);
// The text key a member is stored under: its own fixed key, or "SP." + its name.
QString _enum2String(SP member);
// Entries that live in the operating system's credential store, never in the settings file.
bool isProtectedEntry(SP member);

// Key of the device identifier in the protected store.
inline constexpr const char* kDeviceIdKey = "hv_device_id";

// The per-user settings store: a QSettings INI file for plain entries and the operating
// system's credential store (through QtKeychain) for protected ones. Protected entries are
// loaded while the store opens, so every read is synchronous; writes reach the keychain in
// the background. Without a reachable keychain protected entries live in memory for the
// run, are written nowhere, and one warning is logged.
class SpService final : public QObject {
    Q_OBJECT
public:
    // The process-wide store in ConfigFile::configFolder(); starts opening on first use.
    static SpService& instance();

    // A store in `folder` whose protected entries use the keychain service `keychainService`.
    SpService(const QString& folder, const QString& keychainService, QObject* parent = nullptr);
    ~SpService() override;

    // Completes when the store is open; every other operation requires that.
    QCoro::Task<void> _initializedFuture();
    bool isOpen() const { return m_open; }

    std::optional<QString> getString(SP member) const;
    QCoro::Task<bool> setString(SP member, QString value);
    std::optional<qint64> getInt(SP member) const;
    QCoro::Task<bool> setInt(SP member, qint64 value);
    std::optional<bool> getBool(SP member) const;
    QCoro::Task<bool> setBool(SP member, bool value);
    bool containsKey(SP member) const;
    QCoro::Task<bool> remove(SP member);

    // Entries of the protected store by key ("token", "cos-auth", "hv_device_id").
    std::optional<QString> getProtected(const QString& key) const;
    // Sets (or, with no value, removes) a protected entry. Reads see the new value at once;
    // the task completes when the keychain holds it (true) or when it can only be kept in
    // memory (false).
    QCoro::Task<bool> setProtected(QString key, std::optional<QString> value);

    bool keychainAvailable() const { return m_keychainAvailable; }
    QString settingsFilePath() const { return m_path; }
    QString keychainService() const { return m_service; }

signals:
    void opened();
    void protectedPersisted(const QString& key);

private:
    // Coroutines waiting for the store to open or for a keychain write. They are resumed
    // directly: a signal-based wait could be resumed twice by two quick emissions.
    struct WaitList {
        std::vector<std::coroutine_handle<>> handles;
    };
    struct WaitOn {
        WaitList* list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { list->handles.push_back(handle); }
        void await_resume() const noexcept {}
    };
    static void resumeAll(WaitList& list);

    struct ProtectedSlot {
        std::optional<QString> value;
        quint64 generation = 0;
        quint64 persisted = 0;
        bool writing = false;
    };
    enum class ReadOutcome { found, notFound, unavailable };

    QCoro::Task<void> open();
    QCoro::Task<std::pair<ReadOutcome, QString>> readKeychain(QString key);
    QCoro::Task<bool> writeKeychain(QString key, std::optional<QString> value);
    QCoro::Task<void> runWriter(QString key);
    void keychainUnavailable(const QString& reason);
    void requireOpen() const;
    QCoro::Task<bool> writePlain(SP member, QVariant value);

    QString m_folder;
    QString m_path;
    QString m_service;
    std::unique_ptr<QSettings> m_settings;
    std::map<QString, ProtectedSlot> m_protected;
    bool m_open = false;
    bool m_keychainAvailable = true;
    bool m_warned = false;
    WaitList m_openWaiters;
    WaitList m_persistWaiters;
};
