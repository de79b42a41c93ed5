#pragma once

#include "base/env.h"

#include <QString>

#include <functional>
#include <optional>

// Process-wide configuration: the server environment, the access token every request
// carries, and the base address of the current environment.
class Config {
public:
    using TokenObserver = std::function<void(const std::optional<QString>&)>;

    static Env env();
    static void setEnv(Env env);

    static const std::optional<QString>& token();
    // Stores the token, logs that one was set (never its value) and hands it to the token
    // observer, which the networking layer installs to persist it.
    static void setToken(const std::optional<QString>& token);

    // Base address of the current environment; computed on every read.
    static QString host();

    static void setTokenObserver(TokenObserver observer);
};
