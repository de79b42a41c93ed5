/*
 * Keeps the process-wide device record, distribution channel and local user in function-local
 * statics, and fills the device record from the platform and the protected store. deviceInfo
 * creates the record with a fresh "hv_" identifier on first use. getDeviceInfo then sets the
 * channel and either replaces that identifier with a stored one or stores the new one.
 */
#include "net/global.h"

#include "base/logger.h"
#include "base/sp_service.h"
#include "base/universal_platform.h"

#include <QUuid>

namespace {

std::optional<DeviceInfo>& deviceHolder() {
    static std::optional<DeviceInfo> info;
    return info;
}

QString& channelHolder() {
    static QString channel;
    return channel;
}

} // namespace

DeviceInfo& Global::deviceInfo() {
    auto& holder = deviceHolder();
    if (!holder) {
        holder = DeviceInfo{};
        holder->deviceId =
            QStringLiteral("hv_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return *holder;
}

bool Global::hasDeviceInfo() {
    return deviceHolder().has_value();
}

QString Global::channel() {
    return channelHolder();
}

LocalUser& Global::user() {
    // Allocated on first use and never deleted.
    static LocalUser* user = new LocalUser;
    return *user;
}

QCoro::Task<void> Global::getDeviceInfo() {
    // Creates the record before the first co_await, so callers that read deviceInfo while the
    // store is still initialising already see an identifier.
    deviceInfo();
    using Os = UniversalPlatform::Os;
    constexpr Os os = UniversalPlatform::current();

    SpService& store = SpService::instance();
    co_await store._initializedFuture();
    QString stored;
    // Other platforms never read the store, so stored stays empty and the identifier generated in
    // this process is the one written below.
    if constexpr (os == Os::IOS || os == Os::Android || os == Os::Linux) {
        stored = store.getProtected(QString::fromLatin1(kDeviceIdKey)).value_or(QString());
    }

    DeviceInfo& info = deviceInfo();
    switch (os) {
    case Os::Windows:
        info.channel = QStringLiteral("windows");
        break;
    case Os::MacOS:
        info.channel = QStringLiteral("mac");
        break;
    case Os::Linux:
        info.channel = QStringLiteral("linux");
        break;
    case Os::Fuchsia:
        info.channel = QStringLiteral("fuchsia");
        break;
    case Os::IOS:
        info.channel = QStringLiteral("ios");
        break;
    case Os::Android:
        info.systemName = QStringLiteral("android");
        info.channel = QStringLiteral("android");
        break;
    case Os::Other:
        break;
    }
    channelHolder() = info.channel;

    // On Android a missing stored identifier is never written, so the generated one lasts only for
    // this process.
    if (!stored.isEmpty()) {
        info.deviceId = stored;
    } else if (os != Os::Android) {
        // Without a keychain the store has already said so once; only a keychain that
        // refuses this write is worth a line of its own.
        const bool hadKeychain = store.keychainAvailable();
        const bool written =
            co_await store.setProtected(QString::fromLatin1(kDeviceIdKey), info.deviceId);
        if (!written && hadKeychain) {
            printConsole(QStringLiteral("write error ") +
                         QStringLiteral("the device identifier could not be stored"));
        }
    }
}
