#pragma once

#include "base/env.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

// A configuration file that cannot be used; the message names the file and the member and
// never contains a secret value.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deployment values: API hosts per environment, bot service, target channel, the
// application key and signing secret, and the installation identifier. Build-time
// defaults exist for everything except the two secrets, which only ever come from a
// configuration file or the environment.
//
// File form: {"hosts": {"dev": H, "dev2": H, "pre": H, "pro": H, "sandbox": H,
// "newtest": H}, "botEndpoint": URL, "channelId": "18 digits", "appKey": K,
// "signingSecret": S, "installationId": TEXT}; every member is optional.
struct ConfigFile {
    std::array<QString, 6> hosts; // indexed by Env position
    QString botEndpoint;
    QString channelId;
    QString appKey;
    QString signingSecret;
    QString installationId;

    QString host(Env env) const { return hosts[static_cast<std::size_t>(env)]; }

    // The built-in values (no secrets).
    static ConfigFile defaults();

    // The file named by `explicitPath` (--config), else by HV_CARD_EDITOR_CONFIG, else
    // <config folder>/config.json when it exists, laid over the defaults.
    // HV_CARD_EDITOR_APP_KEY and HV_CARD_EDITOR_SIGNING_SECRET override the secrets.
    // A named file that is missing or malformed throws ConfigError.
    static ConfigFile load(const std::optional<QString>& explicitPath = std::nullopt);

    // `text` laid over `base`; `source` names the file in error messages.
    static ConfigFile parse(const QByteArray& text, const ConfigFile& base, const QString& source);

    // The values the process runs with. Loaded on first use when nobody set them; a broken
    // file then leaves the defaults in place and is reported in the log.
    static const ConfigFile& current();
    static void setCurrent(const ConfigFile& values);

    // The folder of the settings file and the default configuration file:
    // HV_CARD_EDITOR_HOME when set, else the platform's per-user configuration folder.
    static QString configFolder();

    // "https://" + host for a bare host name; a host that already names http:// or
    // https:// is used as is (without a trailing slash).
    static QString baseAddress(const QString& host);

    // Throws ConfigError when the application key or the signing secret is missing:
    // without them no request may leave the program.
    void requireSigningValues() const;
};
