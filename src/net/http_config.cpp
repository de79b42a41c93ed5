/*
 * Keeps the environment in one function-local static starting at newTest; host() maps it through
 * the configuration's host table on each call.
 */
#include "net/http_config.h"

#include "base/config_file.h"

namespace {
HttpEnv& current() {
    static HttpEnv env = HttpEnv::newTest;
    return env;
}
} // namespace

HttpEnv HttpConfig::env() {
    return current();
}

void HttpConfig::setEnv(HttpEnv env) {
    current() = env;
}

QString HttpConfig::host() {
    return ConfigFile::baseAddress(ConfigFile::current().host(toEnv(current())));
}
