#pragma once

#include "dev_server_process.h"
#include "net_test_support.h"

#include "base/message_keys.h"
#include "net/session.h"

#include <memory>

// The local platform server for a whole test program: started on a free port, every host
// of the configuration pointed at it, messages in Chinese as the tests compare them, and
// the network session opened. False with the server's output in `log` when it did not start.
inline bool startLocalPlatform(std::unique_ptr<DevServerProcess>& server, QByteArray& log) {
    setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
    server = std::make_unique<DevServerProcess>();
    if (!server->start(localConfig(QStringLiteral("http://127.0.0.1:1")))) {
        log = server->log();
        return false;
    }
    ConfigFile::setCurrent(localConfig(server->base()));
    awaitTask(openNetworkSession());
    return true;
}

// For initTestCase: skips the program when the server is not built next to it, fails when
// the server does not start.
#define HV_START_LOCAL_PLATFORM(server)                                                           \
    do {                                                                                           \
        if (!DevServerProcess::available()) {                                                      \
            QSKIP("hv-devserver is not built next to this test");                                  \
        }                                                                                          \
        QByteArray hvLog_;                                                                         \
        QVERIFY2(startLocalPlatform(server, hvLog_), hvLog_.constData());                          \
    } while (false)
