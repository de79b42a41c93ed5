#pragma once

#include "../base/await_task.h"
#include "../base/message_capture.h"

#include "base/config.h"
#include "base/config_file.h"
#include "base/navigation.h"
#include "base/package_info.h"
#include "base/toast.h"
#include "base/universal_platform.h"
#include "net/net_json.h"

#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

inline const QString kTestAppKey = QStringLiteral("AK0123456789abcdefgh");
inline const QString kTestSecret = QStringLiteral("SS0123456789abcdefgh");
inline const QString kTestChannel = QStringLiteral("123456789012345678");

// The device headers' platform code and channel on the desktop system the tests run on.
struct DesktopCodes {
    UniversalPlatform::Os os;
    const char* platform;
    const char* channel;
    // Whether the device identifier of the last run is read back (else one is made anew
    // at every start, and written).
    bool storedIdRead;
};
inline constexpr DesktopCodes kDesktopCodes[] = {
    {UniversalPlatform::Os::Windows, "3", "windows", false},
    {UniversalPlatform::Os::MacOS, "4", "mac", false},
    {UniversalPlatform::Os::Linux, "5", "linux", true},
};
inline const DesktopCodes& hostCodes() {
    for (const DesktopCodes& codes : kDesktopCodes) {
        if (codes.os == UniversalPlatform::current())
            return codes;
    }
    throw std::logic_error("the tests run on a desktop system");
}

// Toasts as the window would show them, recorded in order as "kind:text".
class RecordingToast final : public Toast {
public:
    RecordingToast() { Toast::install(this); }
    ~RecordingToast() override { Toast::install(nullptr); }
    void success(const QString& text) override { shown << QStringLiteral("success:") + text; }
    void information(const QString& text) override {
        shown << QStringLiteral("information:") + text;
    }
    void plain(const QString& text) override { shown << QStringLiteral("plain:") + text; }
    void showLoading(const QString& text) override { shown << QStringLiteral("loading:") + text; }
    void dismissLoading() override { shown << QStringLiteral("dismiss"); }
    QStringList shown;
};

class RecordingNavigation final : public Navigation {
public:
    explicit RecordingNavigation(QString route) : route(std::move(route)) {
        Navigation::install(this);
    }
    ~RecordingNavigation() override { Navigation::install(nullptr); }
    QString currentRouteName() const override { return route; }
    void replaceCurrentRoute(const QString& name) override {
        replaced << name;
        route = name;
    }
    QString route;
    QStringList replaced;
};

// Every environment, the bot service and the storage point at `base` (a local server).
inline ConfigFile localConfig(const QString& base) {
    ConfigFile values = ConfigFile::defaults();
    for (auto& host : values.hosts) {
        host = base;
    }
    values.botEndpoint = base;
    values.channelId = kTestChannel;
    values.appKey = kTestAppKey;
    values.signingSecret = kTestSecret;
    values.installationId = QStringLiteral("install-test");
    return values;
}

// A settings folder of the test's own, set before the process-wide store is first used.
class TestHome {
public:
    TestHome() { qputenv("HV_CARD_EDITOR_HOME", m_dir.path().toUtf8()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// QCOMPARE cannot take JSON values (they convert to too many types); this shows both texts.
#define QCOMPARE_JSON(actual, expected)                                                            \
    do {                                                                                           \
        const Json hvActual_ = (actual);                                                           \
        const Json hvExpected_ = (expected);                                                       \
        QVERIFY2(hvActual_ == hvExpected_,                                                         \
                 qPrintable(QStringLiteral("actual %1, expected %2")                               \
                                .arg(QString::fromStdString(hvActual_.dump()),                     \
                                     QString::fromStdString(hvExpected_.dump()))));                \
    } while (false)
