#pragma once

#include "base/env.h"

#include <QString>

// The networking library's own environment enumeration: the same six members as Env,
// with `newtest` spelled `newTest`.
enum class HttpEnv { dev, dev2, pre, pro, sandbox, newTest };

// The library's environment. `host` is the base of the absolute addresses the upload
// builds; it is computed on every read from the same host table as Config::host.
class HttpConfig {
public:
    static HttpEnv env();
    static void setEnv(HttpEnv env);
    static QString host();

    static Env toEnv(HttpEnv env) { return static_cast<Env>(static_cast<int>(env)); }
};
