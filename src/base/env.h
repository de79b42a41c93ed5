#pragma once

#include <QString>

#include <array>
#include <optional>

// The server environments. The order matters: a stored number selects a member by position.
enum class Env { dev, dev2, pre, pro, sandbox, newtest };

inline constexpr std::array<Env, 6> kAllEnvs{Env::dev, Env::dev2,    Env::pre,
                                             Env::pro, Env::sandbox, Env::newtest};

// The member's name as written in configuration files ("dev", ..., "newtest").
inline QString envName(Env env) {
    switch (env) {
    case Env::dev:
        return QStringLiteral("dev");
    case Env::dev2:
        return QStringLiteral("dev2");
    case Env::pre:
        return QStringLiteral("pre");
    case Env::pro:
        return QStringLiteral("pro");
    case Env::sandbox:
        return QStringLiteral("sandbox");
    case Env::newtest:
        return QStringLiteral("newtest");
    }
    return {};
}

inline std::optional<Env> envFromName(const QString& name) {
    for (const Env env : kAllEnvs) {
        if (envName(env) == name) {
            return env;
        }
    }
    return std::nullopt;
}
