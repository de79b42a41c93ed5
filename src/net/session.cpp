#include "net/session.h"

#include "base/config.h"
#include "base/package_info.h"
#include "base/sp_service.h"
#include "net/global.h"
#include "net/http.h"
#include "net/local_user.h"

// Each step awaits the one before: the store's initialization comes before any read from it, and
// the device information is fetched only after Http::init.
QCoro::Task<void> openNetworkSession() {
    SpService& store = SpService::instance();
    co_await store._initializedFuture();
    PackageInfo::load();
    Config::setToken(store.getString(SP::token));
    co_await LocalUser::read();
    Config::setEnv(Env::newtest);
    Http::init();
    co_await Global::getDeviceInfo();
}
