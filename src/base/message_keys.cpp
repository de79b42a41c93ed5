/*
 * Turns Chinese message keys into display text for the current locale. The locale starts as the
 * system's, with legacy language codes canonicalised, and can be replaced. entryFor searches the
 * static catalogue from the most specific table down to the Chinese fallback. translate,
 * translateOr and translateWithArgs shape what it finds, or show the key when it finds nothing.
 * The catalogue's Chinese table is empty, so a Chinese locale shows the keys themselves.
 */
#include "base/message_keys.h"

namespace {

// Deprecated ISO 639 codes and their current forms, as locale facilities canonicalise them.
QString canonicalLanguage(const QString& code) {
    // For example "iw" gives "he"; a code that is not listed comes back unchanged.
    static const QHash<QString, QString> legacy{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
    };
    return legacy.value(code, code);
}

std::optional<AppLocale>& localeHolder() {
    // Filled from the system locale on the first call to either currentLocale() or
    // setCurrentLocale().
    static std::optional<AppLocale> locale = AppLocale::fromQLocale(QLocale::system());
    return locale;
}

// Returns a pointer into the static catalogue, which lives for the whole run; nullptr when either
// the table or the key is missing.
const QString* lookup(const QString& tableName, const QString& key) {
    const auto& tables = MessageKeys::keys();
    const auto table = tables.constFind(tableName);
    if (table == tables.constEnd()) {
        return nullptr;
    }
    const auto entry = table->constFind(key);
    return entry == table->constEnd() ? nullptr : &*entry;
}

} // namespace

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C) {
        // The C and POSIX locales name no language (servers, containers, a session without
        // LANG): the interface's own language, not the English of an English system.
        return fallbackLocale();
    }
    AppLocale result;
    result.languageCode = canonicalLanguage(QLocale::languageToCode(locale.language()));
    if (locale.territory() != QLocale::AnyTerritory) {
        result.countryCode = QLocale::territoryToCode(locale.territory());
    }
    if (locale.script() != QLocale::AnyScript) {
        result.scriptCode = QLocale::scriptToCode(locale.script());
    }
    return result;
}

// For example "en" with "US" gives "en_US"; the fallback locale gives "zh_Hans".
QString AppLocale::languageHeader() const {
    return languageCode + QLatin1Char('_') +
           (countryCode.isEmpty() ? QStringLiteral("null") : countryCode);
}

const QHash<QString, QHash<QString, QString>>& MessageKeys::keys() {
    static const QHash<QString, QHash<QString, QString>> tables{
        {QStringLiteral("zh"), QHash<QString, QString>()},
        {QStringLiteral("en"), translationEn()},
    };
    return tables;
}

const std::optional<AppLocale>& currentLocale() {
    return localeHolder();
}

void setCurrentLocale(const std::optional<AppLocale>& locale) {
    localeHolder() = locale;
}

AppLocale fallbackLocale() {
    return AppLocale{QStringLiteral("zh"), QStringLiteral("Hans"), QString()};
}

namespace {

// The entry translate shows for key, or none when it shows the key itself.
std::optional<QString> entryFor(const QString& key) {
    const auto& locale = currentLocale();
    if (!locale) {
        return std::nullopt;
    }
    const QString language = canonicalLanguage(locale->languageCode);
    // First the exact table, for example "en_US"; a locale without a country looks up "en_".
    if (const QString* text = lookup(language + QLatin1Char('_') + locale->countryCode, key)) {
        return *text;
    }
    const auto& tables = MessageKeys::keys();
    // Then the first table whose name before "_" is the language, for example "en" for an en_US
    // locale; the search stops at that table even when it lacks the key.
    for (auto table = tables.constBegin(); table != tables.constEnd(); ++table) {
        if (table.key().section(QLatin1Char('_'), 0, 0) == language) {
            const auto entry = table->constFind(key);
            if (entry != table->constEnd()) {
                return *entry;
            }
            break;
        }
    }
    // Last the fallback tables, "zh_Hans" and then "zh". For an en_US locale and a key missing
    // from "en", the search ends here with no entry, and translate shows the key.
    const AppLocale fallback = fallbackLocale();
    if (const QString* text =
            lookup(fallback.languageCode + QLatin1Char('_') + fallback.countryCode, key)) {
        return *text;
    }
    if (const QString* text = lookup(fallback.languageCode, key)) {
        return *text;
    }
    return std::nullopt;
}

} // namespace

QString translate(const QString& key) {
    return entryFor(key).value_or(key);
}

QString translateOr(const QString& key, const QString& english) {
    if (auto entry = entryFor(key)) {
        return *entry;
    }
    const auto& locale = currentLocale();
    // With no entry, the English text is shown only when the locale's language is English;
    // otherwise, including when there is no locale, the key is shown.
    return locale && canonicalLanguage(locale->languageCode) == QLatin1String("en") ? english : key;
}

QString translateWithArgs(const QString& key, const QStringList& args) {
    QString text = translate(key);
    // Searching resumes after the inserted text, so "x %s y %s" with "a%s" and "b" becomes "x a%s
    // y b".
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) {
            break;
        }
        text.replace(at, 2, arg);
        // An argument that itself contains "%s" is not expanded again.
        from = at + arg.size();
    }
    return text;
}

// QString::fromStdString reads the arguments as UTF-8.
QString translateWithArgs(const char* key, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& arg : args) {
        list << QString::fromStdString(arg);
    }
    return translateWithArgs(QString::fromUtf8(key), list);
}
