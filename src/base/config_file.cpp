/*
 * Builds the configuration from build-time default macros, then overlays an optional JSON file,
 * then overlays environment variables for the key and the secret. parse validates each key that is
 * present and throws ConfigError, with the source path in the message, on the first bad one.
 * current() loads once and caches the result; if loading fails, it logs the error and falls back
 * to defaults. setCurrent replaces the cached value.
 */
#include "base/config_file.h"

#include "base/logger.h"
#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

// Stays empty until current() loads a value or setCurrent sets one.
std::optional<ConfigFile>& currentHolder() {
    static std::optional<ConfigFile> holder;
    return holder;
}

// An unset variable and an empty one both give an empty string, so callers treat both as absent.
QString envText(const char* name) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
}

// A missing key yields a non-string value, so it throws just like a wrong type or whitespace-only
// text. The returned text is trimmed, so "  abc " gives "abc".
QString requireText(const QJsonObject& object, const QString& key, const QString& where) {
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        throw ConfigError(
            QStringLiteral("%1: \"%2\" must be a non-empty text").arg(where, key).toStdString());
    }
    return value.toString().trimmed();
}

bool hasScheme(const QString& text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Any whitespace, quote, angle bracket, backslash, caret, backtick, brace or pipe anywhere in the
// text rejects it. A path after the host is allowed.
void checkHost(const QString& host, const QString& where) {
    static const QRegularExpression bad(QStringLiteral("[\\s\"<>\\\\^`{|}]"));
    if (host.contains(bad)) {
        throw ConfigError(
            QStringLiteral("%1: not a usable host: %2").arg(where, host).toStdString());
    }
}

} // namespace

// parse writes hosts at the index given by the Env value, so this list must follow Env's numeric
// order.
ConfigFile ConfigFile::defaults() {
    ConfigFile values;
    values.hosts = {
        QStringLiteral(HV_DEFAULT_HOST_DEV),     QStringLiteral(HV_DEFAULT_HOST_DEV2),
        QStringLiteral(HV_DEFAULT_HOST_PRE),     QStringLiteral(HV_DEFAULT_HOST_PRO),
        QStringLiteral(HV_DEFAULT_HOST_SANDBOX), QStringLiteral(HV_DEFAULT_HOST_NEWTEST)};
    values.botEndpoint = QStringLiteral(HV_DEFAULT_BOT_ENDPOINT);
    values.channelId = QStringLiteral(HV_DEFAULT_CHANNEL_ID);
    values.installationId = QStringLiteral(HV_DEFAULT_INSTALLATION_ID);
    return values;
}

// Starts from a copy of base, so keys absent from the JSON keep base's values. The first invalid
// key throws, so no partly applied result is ever returned.
ConfigFile ConfigFile::parse(const QByteArray& text, const ConfigFile& base,
                             const QString& source) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        throw ConfigError(QStringLiteral("%1: not valid JSON (%2 at offset %3)")
                              .arg(source, error.errorString())
                              .arg(error.offset)
                              .toStdString());
    }
    if (!document.isObject()) {
        throw ConfigError(QStringLiteral("%1: the configuration must be a JSON object")
                              .arg(source)
                              .toStdString());
    }
    const QJsonObject root = document.object();
    ConfigFile values = base;

    if (root.contains(QLatin1String("hosts"))) {
        const QJsonValue hostsValue = root.value(QLatin1String("hosts"));
        if (!hostsValue.isObject()) {
            throw ConfigError(
                QStringLiteral("%1: \"hosts\" must be an object").arg(source).toStdString());
        }
        const QJsonObject hosts = hostsValue.toObject();
        // Each key must name a known environment, so a single unknown key fails the whole file.
        // {"hosts":{"pro":"h"}} replaces only the pro entry.
        for (auto it = hosts.begin(); it != hosts.end(); ++it) {
            const auto env = envFromName(it.key());
            const QString where = source + QStringLiteral(": hosts");
            if (!env) {
                throw ConfigError(QStringLiteral("%1: unknown environment \"%2\" (expected dev, "
                                                 "dev2, pre, pro, sandbox or newtest)")
                                      .arg(where, it.key())
                                      .toStdString());
            }
            const QString host = requireText(hosts, it.key(), where);
            checkHost(host, where);
            values.hosts[static_cast<std::size_t>(*env)] = host;
        }
    }
    if (root.contains(QLatin1String("botEndpoint"))) {
        const QString endpoint = requireText(root, QStringLiteral("botEndpoint"), source);
        if (!hasScheme(endpoint)) {
            throw ConfigError(
                QStringLiteral("%1: \"botEndpoint\" must start with http:// or https://")
                    .arg(source)
                    .toStdString());
        }
        checkHost(endpoint, source + QStringLiteral(": botEndpoint"));
        values.botEndpoint = endpoint;
    }
    if (root.contains(QLatin1String("channelId"))) {
        const QString channel = requireText(root, QStringLiteral("channelId"), source);
        // Anchored, so it needs exactly 18 ASCII digits: 17 digits or a letter fails. Surrounding
        // spaces were already trimmed by requireText.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{18}$"));
        if (!digits.match(channel).hasMatch()) {
            throw ConfigError(QStringLiteral("%1: \"channelId\" must be 18 decimal digits")
                                  .arg(source)
                                  .toStdString());
        }
        values.channelId = channel;
    }
    // These three values only need to be non-empty text; their content is not checked further.
    if (root.contains(QLatin1String("appKey"))) {
        values.appKey = requireText(root, QStringLiteral("appKey"), source);
    }
    if (root.contains(QLatin1String("signingSecret"))) {
        values.signingSecret = requireText(root, QStringLiteral("signingSecret"), source);
    }
    if (root.contains(QLatin1String("installationId"))) {
        values.installationId = requireText(root, QStringLiteral("installationId"), source);
    }
    return values;
}

// The path comes from, in order, the explicit argument, HV_CARD_EDITOR_CONFIG, and config.json in
// configFolder(). The first two count as named.
ConfigFile ConfigFile::load(const std::optional<QString>& explicitPath) {
    QString path;
    bool named = true;
    if (explicitPath && !explicitPath->isEmpty()) {
        path = *explicitPath;
    } else if (!envText("HV_CARD_EDITOR_CONFIG").isEmpty()) {
        path = envText("HV_CARD_EDITOR_CONFIG");
    } else {
        path = QDir(configFolder()).filePath(QStringLiteral("config.json"));
        named = false;
    }

    ConfigFile values = defaults();
    QFile file(path);
    // A named file must exist and be readable, while a missing default config.json simply leaves
    // the defaults in place.
    if (file.exists() || named) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw ConfigError(QStringLiteral("%1: cannot be read (%2)")
                                  .arg(path, file.errorString())
                                  .toStdString());
        }
        values = parse(file.readAll(), values, path);
    }
    // Applied after the file, so a non-empty environment variable beats the file's appKey or
    // signingSecret.
    if (!envText("HV_CARD_EDITOR_APP_KEY").isEmpty()) {
        values.appKey = envText("HV_CARD_EDITOR_APP_KEY");
    }
    if (!envText("HV_CARD_EDITOR_SIGNING_SECRET").isEmpty()) {
        values.signingSecret = envText("HV_CARD_EDITOR_SIGNING_SECRET");
    }
    return values;
}

// Only ConfigError is caught. After it, the defaults are cached, so later calls do not retry the
// file. Any other exception leaves the holder empty, and the next call loads again.
const ConfigFile& ConfigFile::current() {
    auto& holder = currentHolder();
    if (!holder) {
        try {
            holder = load();
        } catch (const ConfigError& error) {
            logSevere(logger(), QStringLiteral("configuration not used: %1")
                                    .arg(QString::fromStdString(error.what())));
            holder = defaults();
        }
    }
    return *holder;
}

// Called before the first current(), it also prevents the file from ever being read.
void ConfigFile::setCurrent(const ConfigFile& values) {
    currentHolder() = values;
}

// A non-empty HV_CARD_EDITOR_HOME is used as the folder itself, with no subfolder added.
QString ConfigFile::configFolder() {
    const QString home = envText("HV_CARD_EDITOR_HOME");
    if (!home.isEmpty()) {
        return home;
    }
    return QDir(platform::userSettingsRoot()).filePath(QStringLiteral("hv-card-editor"));
}

QString ConfigFile::baseAddress(const QString& host) {
    QString address = hasScheme(host) ? host : QStringLiteral("https://") + host;
    while (address.endsWith(QLatin1Char('/'))) {
        address.chop(1);
    }
    return address;
}

// Throws if either value is empty, whichever source it came from.
void ConfigFile::requireSigningValues() const {
    if (appKey.isEmpty() || signingSecret.isEmpty()) {
        throw ConfigError(
            "the application key and the signing secret are not configured: set \"appKey\" and "
            "\"signingSecret\" in the configuration file (--config FILE, HV_CARD_EDITOR_CONFIG or "
            "config.json in the settings folder); nothing was sent");
    }
}
