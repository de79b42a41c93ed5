#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// The locale the program runs with: the system's at start, fixed for the run.
struct AppLocale {
    QString languageCode; // canonical ISO code, e.g. "en", "zh", "he"
    QString countryCode;  // e.g. "US", "CN", "Hans" for the fallback; "" when none
    QString scriptCode;   // e.g. "Hans"; "" when none

    // The C/POSIX locale, which names no language, is the fallback locale (Chinese, the
    // interface's language); only a real English system gets the English entries.
    static AppLocale fromQLocale(const QLocale& locale);
    // "en_US"-style tag as the "language" request header wants it; a locale without a
    // country gives "<language>_null".
    QString languageHeader() const;
};

// The translation catalogue: table name -> (Chinese key -> text).
class MessageKeys {
public:
    static const QHash<QString, QHash<QString, QString>>& keys();
};

// The current locale; starts as the system's locale at first use. Absent means no locale,
// in which case every key shows unchanged.
const std::optional<AppLocale>& currentLocale();
void setCurrentLocale(const std::optional<AppLocale>& locale);

// The fallback locale: language "zh" with the country field "Hans".
AppLocale fallbackLocale();

// The Chinese key's text for the current locale, or the key itself.
QString translate(const QString& key);
// translate(key) for a text whose English is kept with its data rather than in the
// catalogue (the card format's explanations, which the published schema carries too): on an
// English system a key without an entry shows english.
QString translateOr(const QString& key, const QString& english);
// translate(key), then each "%s" in turn replaced by the next argument; surplus arguments
// are ignored and surplus "%s" stay.
QString translateWithArgs(const QString& key, const QStringList& args);
// The same for a UTF-8 key and arguments, as layers without Qt hand them over.
QString translateWithArgs(const char* key, const std::vector<std::string>& args);

// The English table (defined in translation_en.cpp).
const QHash<QString, QString>& translationEn();
