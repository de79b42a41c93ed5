#pragma once

#include "net/local_user.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Information about the device the program runs on, one record per process.
struct DeviceInfo {
    QString systemName = QStringLiteral("Web");
    QString deviceId;
    QString channel;
};

// Process-wide networking state: the device information, the distribution channel and
// the current user.
class Global {
public:
    // Gathers the device information into the process record (created at the start of the
    // first call, before anything is waited for). On Linux the device identifier is read
    // from the protected store; when none is stored, the new one is written there.
    static QCoro::Task<void> getDeviceInfo();

    // The record, created with its initial values when nobody gathered it yet.
    static DeviceInfo& deviceInfo();
    static bool hasDeviceInfo();

    static QString channel();
    static LocalUser& user();
};
