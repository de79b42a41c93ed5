/*
 * Tests the message catalogue: setCurrentLocale selects the language, and translate returns the
 * English table's entry on English locales and the key itself otherwise. translateOr adds an
 * English text kept with the key, used only on English locales when the table has no entry.
 * translateWithArgs fills %s placeholders in order, and AppLocale builds a language header from a
 * QLocale. cleanup restores zh_CN after each test so one test's locale does not change the next.
 */
#include "base/message_keys.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<AppLocale>)

class TestTranslation : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}}); }
    void lookup_data();
    void lookup();
    void tables();
    void withEnglishOfItsOwn_data();
    void withEnglishOfItsOwn();
    void withArgs_data();
    void withArgs();
    void languageHeader_data();
    void languageHeader();
    void systemLocale_data();
    void systemLocale();
};

void TestTranslation::lookup_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The English table is chosen by language alone: US, GB and an empty country all get the same
    // entries.
    QTest::newRow("en_US entry") << "en"
                                 << "US"
                                 << "账号被封禁"
                                 << "Account banned";
    QTest::newRow("en_GB uses the en table") << "en"
                                             << "GB"
                                             << "token授权错误"
                                             << "Token authorization error";
    // The trailing space is part of both the key and its entry, so lookups match the exact text.
    QTest::newRow("en date word with space") << "en"
                                             << "US"
                                             << "日 "
                                             << "day ";
    // Without an entry, or with an entry equal to its key, translate returns the key unchanged.
    QTest::newRow("en, no entry") << "en"
                                  << "US"
                                  << "身份组不存在"
                                  << "身份组不存在";
    QTest::newRow("en, entry equal to key") << "en"
                                            << "US"
                                            << "该邀请链接不存在或已失效"
                                            << "该邀请链接不存在或已失效";
    QTest::newRow("en, server text without entry") << "en"
                                                   << "US"
                                                   << "服务器开小差了，请稍后重试"
                                                   << "服务器开小差了，请稍后重试";
    QTest::newRow("en network text") << "en"
                                     << "US"
                                     << "网络质量不佳，请稍后重试"
                                     << "Server went AWOL, please try again later";
    // Chinese and unsupported languages such as French get the key back.
    QTest::newRow("zh_CN unchanged") << "zh"
                                     << "CN"
                                     << "账号被封禁"
                                     << "账号被封禁";
    QTest::newRow("zh_TW unchanged") << "zh"
                                     << "TW"
                                     << "年"
                                     << "年";
    QTest::newRow("fr_FR unchanged") << "fr"
                                     << "FR"
                                     << "账号被封禁"
                                     << "账号被封禁";
    QTest::newRow("en without country") << "en"
                                        << ""
                                        << "文件上传失败"
                                        << "Upload failed";
}

void TestTranslation::lookup() {
    QFETCH(QString, language);
    QFETCH(QString, country);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    setCurrentLocale(AppLocale{language, country, {}});
    QCOMPARE(translate(key), expected);
}

void TestTranslation::tables() {
    const auto& keys = MessageKeys::keys();
    // Two tables are expected; the zh table is empty, so Chinese lookups fall back to the key
    // itself.
    QCOMPARE(keys.size(), 2);
    QVERIFY(keys.value(QStringLiteral("zh")).isEmpty());
    // The JSON pane's hover words are the last 22.
    QCOMPARE(keys.value(QStringLiteral("en")).size(), 76 + 47 + 19 + 12 + 12 + 27 + 22 + 30 + 17 + 24 + 6 + 3);
    // With no current locale, translate returns the key; fallbackLocale is expected to report
    // "Hans" as its country code.
    setCurrentLocale(std::nullopt);
    QCOMPARE(translate(QStringLiteral("账号被封禁")), QStringLiteral("账号被封禁"));
    QCOMPARE(fallbackLocale().countryCode, QStringLiteral("Hans"));
}

// A text whose English is kept with it (the card format's explanations): the catalogue's
// entry first, then that English on English systems only.
void TestTranslation::withEnglishOfItsOwn_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en, no entry") << "en" << "图片块。" << "A picture block.";
    QTest::newRow("en, entry wins") << "en" << "账号被封禁" << "Account banned";
    QTest::newRow("zh") << "zh" << "图片块。" << "图片块。";
    QTest::newRow("fr") << "fr" << "图片块。" << "图片块。";
}

void TestTranslation::withEnglishOfItsOwn() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Non-English rows use the country FR, so the zh row runs as zh_FR.
    setCurrentLocale(AppLocale{language, language == "en" ? "US" : "FR", {}});
    // A table entry wins over the given English ("账号被封禁" gives "Account banned"); the given
    // English appears only on English locales.
    QCOMPARE(translateOr(key, QStringLiteral("A picture block.")), expected);
}

void TestTranslation::withArgs_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // Placeholders are filled in order: surplus arguments are dropped, an unfilled %s stays, and a
    // %s inside an argument is not filled again ({"%s", "x"} gives "上传文件失败%s-x").
    QTest::newRow("zh two args") << "zh" << QStringList{"403", "Forbidden"}
                                 << "上传文件失败403-Forbidden";
    QTest::newRow("en two args") << "en" << QStringList{"403", "Forbidden"}
                                 << "Upload failed403-Forbidden";
    QTest::newRow("surplus args ignored")
        << "zh" << QStringList{"1", "2", "3"} << "上传文件失败1-2";
    QTest::newRow("missing args keep %s") << "zh" << QStringList{"500"} << "上传文件失败500-%s";
    QTest::newRow("empty message") << "zh" << QStringList{"201", ""} << "上传文件失败201-";
    QTest::newRow("argument with %s stays literal")
        << "zh" << QStringList{"%s", "x"} << "上传文件失败%s-x";
}

void TestTranslation::withArgs() {
    QFETCH(QString, language);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    setCurrentLocale(AppLocale{language, language == QLatin1String("en") ? "US" : "CN", {}});
    QCOMPARE(translateWithArgs(QStringLiteral("上传文件失败%s-%s"), args), expected);
}

void TestTranslation::languageHeader_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("header");
    // The header joins language and country with an underscore.
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "en_US";
    QTest::newRow("he_IL") << QLocale(QLocale::Hebrew, QLocale::Israel) << "he_IL";
}

void TestTranslation::languageHeader() {
    QFETCH(QLocale, locale);
    QFETCH(QString, header);
    QCOMPARE(AppLocale::fromQLocale(locale).languageHeader(), header);
    // An empty country yields the literal "fr_null" rather than dropping the suffix.
    QCOMPARE((AppLocale{QStringLiteral("fr"), QString(), QString()}).languageHeader(),
             QStringLiteral("fr_null"));
}

// The locale the program starts with decides the catalogue's language: a system without a
// language (C, POSIX: servers, containers, a session without LANG) shows the interface's
// Chinese like the rest of the screen; only a real English system gets the English entries.
void TestTranslation::systemLocale_data() {
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("expected");
    // C and POSIX, however given, show the Chinese key; both en_US and en_GB get the English
    // entry.
    QTest::newRow("C") << QLocale::c() << "账号被封禁";
    QTest::newRow("C by name") << QLocale(QStringLiteral("C")) << "账号被封禁";
    QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "账号被封禁";
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "账号被封禁";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "Account banned";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                           << "Account banned";
}

void TestTranslation::systemLocale() {
    QFETCH(QLocale, system);
    QFETCH(QString, expected);
    setCurrentLocale(AppLocale::fromQLocale(system));
    QCOMPARE(translate(QStringLiteral("账号被封禁")), expected);
    // translateOr's expectation follows translate's: the English text only when the locale
    // produced English.
    QCOMPARE(translateOr(QStringLiteral("图片块。"), QStringLiteral("A picture block.")),
             expected == QLatin1String("Account banned") ? QStringLiteral("A picture block.")
                                                         : QStringLiteral("图片块。"));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
