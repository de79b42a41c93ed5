/*
 * Holds the process-wide environment, access token and token observer in one function-local static
 * State, created on first use with the environment set to pro. host() resolves the current
 * environment through ConfigFile::current() on every call.
 */
#include "base/config.h"

#include "base/config_file.h"
#include "base/logger.h"

namespace {

struct State {
    Env env = Env::pro;
    std::optional<QString> token;
    Config::TokenObserver observer;
};

State& state() {
    static State s;
    return s;
}

} // namespace

Env Config::env() {
    return state().env;
}

void Config::setEnv(Env env) {
    state().env = env;
}

const std::optional<QString>& Config::token() {
    return state().token;
}

void Config::setToken(const std::optional<QString>& token) {
    state().token = token;
    logInfo(logger(),
            token ? QStringLiteral("Config: token set") : QStringLiteral("Config: token cleared"));
    // The token is stored before the observer runs, so the observer sees the same value through
    // Config::token(). An unset observer is skipped.
    if (state().observer) {
        state().observer(token);
    }
}

QString Config::host() {
    return ConfigFile::baseAddress(ConfigFile::current().host(state().env));
}

void Config::setTokenObserver(TokenObserver observer) {
    state().observer = std::move(observer);
}
