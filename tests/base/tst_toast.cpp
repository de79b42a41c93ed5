// How long a toast stays: long enough to read its text, whatever its length and language.

#include "base/toast.h"

#include <QTest>

class TstToast : public QObject {
    Q_OBJECT

private slots:
    void readingTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("milliseconds");
        // A second to notice the toast, then 200 ms a character or word, within the bounds.
        QTest::newRow("empty") << "" << Toast::kMinimumMilliseconds;
        QTest::newRow("short, the minimum") << "已复制！" << Toast::kMinimumMilliseconds;
        QTest::newRow("eight characters") << "已保存到我的卡片" << 1000 + 8 * 200;
        // 17 characters, "vote.json" and "git".
        QTest::newRow("a sentence with file names")
            << "上次提交的版本无法读取：vote.json 不在 git 工作区中" << 1000 + 19 * 200;
        QTest::newRow("English words")
            << "The file on disk is not a card: children[2] has no type" << 1000 + 13 * 200;
        QTest::newRow("numbers are words") << "机器人回答 200 · 用时 3000 毫秒" << 1000 + 11 * 200;
        QTest::newRow("punctuation alone is no word") << "…… ！？ — ." << Toast::kMinimumMilliseconds;
        QTest::newRow("long, the maximum")
            << QString(QStringLiteral("无法保存编辑状态，编辑可以继续。")).repeated(10)
            << Toast::kMaximumMilliseconds;
    }
    void readingTime() {
        QFETCH(QString, text);
        QFETCH(int, milliseconds);
        QCOMPARE(Toast::readingMilliseconds(text), milliseconds);
    }

    // A longer text never stays for less time, and the bounds hold at every length.
    void growsWithTheText() {
        int before = 0;
        QString text;
        for (int i = 0; i < 200; ++i) {
            text += i % 3 == 0 ? QStringLiteral(" word") : QStringLiteral("字");
            const int now = Toast::readingMilliseconds(text);
            QVERIFY2(now >= before, qPrintable(text));
            QVERIFY(now >= Toast::kMinimumMilliseconds && now <= Toast::kMaximumMilliseconds);
            before = now;
        }
        QCOMPARE(before, Toast::kMaximumMilliseconds);
    }
};

QTEST_GUILESS_MAIN(TstToast)
#include "tst_toast.moc"
