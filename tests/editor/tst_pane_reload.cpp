// The JSON pane taking a new text (an undo, a redo, a structural edit, the data sets
// reloaded): one replacement of the part that changed, so what the author sees of the rest
// stays as it was (caret, selection, scroll, folds, the highlighting of the text).

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "editor_screen.h"

#include "card/json_text.h"
#include "editor/data/data_pane.h"
#include "editor/json_pane/json_editor.h"

namespace {

// What the control was told to change: deletions and insertions, position and length.
struct Modification {
    bool insert = false;
    long position = 0;
    long length = 0;
};

class ModificationLog {
public:
    explicit ModificationLog(QsciScintilla& editor) {
        QObject::connect(
            &editor, &QsciScintillaBase::SCN_MODIFIED, &m_guard,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                if (type & QsciScintilla::SC_MOD_INSERTTEXT)
                    m_log.push_back({true, position, length});
                if (type & QsciScintilla::SC_MOD_DELETETEXT)
                    m_log.push_back({false, position, length});
            });
    }
    const std::vector<Modification>& log() const { return m_log; }
    void clear() { m_log.clear(); }

private:
    QObject m_guard;
    std::vector<Modification> m_log;
};

// Forty text blocks, each on lines of its own, laid out as the pane lays out cards.
Json longCard(const std::string& first = "first", const std::string& last = "last") {
    Json card{{"type", "column"}, {"children", Json::array()}};
    for (int i = 0; i < 40; ++i) {
        const std::string text = i == 0    ? first
                                 : i == 39 ? last
                                           : "block " + std::to_string(i) + " 投票";
        card["children"].push_back(Json{{"type", "text"}, {"param", {{"text", text}}}});
    }
    return card;
}

long positionOf(QsciScintilla& editor, const QString& needle) {
    const QString all = editor.text();
    return long(all.left(int(all.indexOf(needle))).toUtf8().size());
}

int lineOf(QsciScintilla& editor, long position) {
    return int(editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, (unsigned long)position));
}

} // namespace

class TestPaneReload : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    EditorScreen m_screen;

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void cleanup() { m_screen.close(); }

    // The common start and end stay, only the middle is replaced, and never in the middle
    // of a character.
    void smallestReplacement_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("toAfter");
        QTest::newRow("same") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}") << 7 << 7 << 7;
        QTest::newRow("at the very start") << QByteArray("x{}") << QByteArray("{}") << 0 << 1 << 0;
        QTest::newRow("at the very end")
            << QByteArray("{}\n") << QByteArray("{}\n\n") << 3 << 3 << 4;
        QTest::newRow("everything") << QByteArray("ab") << QByteArray("cd") << 0 << 2 << 2;
        QTest::newRow("from nothing") << QByteArray() << QByteArray("{}") << 0 << 0 << 2;
        QTest::newRow("to nothing") << QByteArray("{}") << QByteArray() << 0 << 2 << 0;
        // A repeated letter: the start is taken as long as it goes, the end from what is left.
        QTest::newRow("one of a run") << QByteArray("aaa") << QByteArray("aa") << 2 << 3 << 2;
        // 投 E6 8A 95, 票 E7 A5 A8, 稿 E7 A8 BF: the first bytes of 票 and 稿 agree.
        QTest::newRow("a character's first byte in common")
            << QByteArray("\"投票\"") << QByteArray("\"投稿\"") << 4 << 7 << 7;
        // é C3 A9, © C2 A9: the last bytes agree.
        QTest::newRow("a character's last byte in common")
            << QByteArray("x\xC3\xA9y") << QByteArray("x\xC2\xA9y") << 1 << 3 << 3;
    }
    void smallestReplacement() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, toAfter);
        const auto change = JsonEditor::smallestReplacement(
            std::string_view(before.constData(), std::size_t(before.size())),
            std::string_view(after.constData(), std::size_t(after.size())));
        QCOMPARE(int(change.from), from);
        QCOMPARE(int(change.to), to);
        QCOMPARE(int(change.toAfter), toAfter);
        // Applied, it gives the text after.
        QCOMPARE(before.left(from) + after.mid(from, toAfter - from) + before.mid(to), after);
    }

    // A new text reaches the pane as one replacement of the part that changed; the caret,
    // the selection, the lines in view and the folds of the rest stay as they were.
    void aNewTextKeepsWhatDidNotChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("selection");
        QTest::newRow("at the very start") << "start" << true;
        QTest::newRow("at the very end") << "end" << true;
        QTest::newRow("inside a fold") << "fold" << true;
        QTest::newRow("white space only") << "space" << false;
        QTest::newRow("above the caret, same lines") << "above" << false;
    }
    void aNewTextKeepsWhatDidNotChange() {
        QFETCH(QString, change);
        QFETCH(bool, selection);
        JsonEditor pane;
        pane.resize(500, 400);
        pane.show();
        QsciScintilla& editor = *pane.editor();
        const auto card = std::make_shared<const Json>(longCard());
        pane.setDocument(card);
        const QString before = editor.text();
        QString after = before;
        std::shared_ptr<const Json> next = card;
        std::optional<QString> text;
        if (change == "start") {
            // The pane's text as typed: one space before the card.
            text = QStringLiteral(" ") + before;
        } else if (change == "end") {
            text = before + QStringLiteral("\n");
        } else if (change == "fold") {
            Json edited = longCard();
            edited["children"][20]["param"]["text"] = "twenty";
            next = std::make_shared<const Json>(edited);
        } else if (change == "space") {
            text = QString(before).replace(QStringLiteral("\"block 30 投票\""),
                                           QStringLiteral("\"block 30 投票\"   "));
        } else {
            next = std::make_shared<const Json>(longCard("first!"));
        }
        after = text ? *text : JsonEditor::format(next.get());
        QVERIFY(after != before);

        // The author's place: a word selected in block 25, block 10 on top, the param of
        // block 20 folded; the whole text highlighted.
        const long word = positionOf(editor, QStringLiteral("block 25"));
        if (selection)
            editor.SendScintilla(QsciScintilla::SCI_SETSEL, (unsigned long)word, word + 5);
        else
            editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)word + 5);
        editor.SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        const int foldHeader = lineOf(editor, positionOf(editor, QStringLiteral("block 20"))) - 1;
        editor.SendScintilla(QsciScintilla::SCI_FOLDLINE, (unsigned long)foldHeader,
                             long(QsciScintilla::SC_FOLDACTION_CONTRACT));
        QVERIFY(
            !editor.SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, (unsigned long)foldHeader));
        editor.SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        const int top = lineOf(editor, positionOf(editor, QStringLiteral("block 10")));
        editor.setFirstVisibleLine(top);
        QCoreApplication::processEvents();
        QCOMPARE(editor.firstVisibleLine(), top);
        const long anchor = editor.SendScintilla(QsciScintilla::SCI_GETANCHOR);
        const long caret = editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);

        ModificationLog modifications(editor);
        pane.setDocument(next, text);
        QCOMPARE(editor.text(), after);
        // One deletion and one insertion, of the part that differs only.
        const QByteArray a = before.toUtf8();
        const QByteArray b = after.toUtf8();
        const auto expected =
            JsonEditor::smallestReplacement(std::string_view(a.constData(), std::size_t(a.size())),
                                            std::string_view(b.constData(), std::size_t(b.size())));
        QVERIFY(expected.to - expected.from < std::size_t(a.size()) / 4);
        long deleted = 0;
        long inserted = 0;
        for (const Modification& m : modifications.log()) {
            QCOMPARE(m.position, long(expected.from));
            (m.insert ? inserted : deleted) += m.length;
        }
        QCOMPARE(deleted, long(expected.to - expected.from));
        QCOMPARE(inserted, long(expected.toAfter - expected.from));
        QVERIFY(modifications.log().size() <= 2);

        // The place stays: the selection (or caret) on its word, the same lines in view,
        // the fold still closed, the pane's own undo empty (the card's history has it).
        const long shift = long(expected.from) < word ? long(b.size() - a.size()) : 0;
        QCOMPARE(editor.SendScintilla(QsciScintilla::SCI_GETANCHOR), anchor + shift);
        QCOMPARE(editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), caret + shift);
        QCOMPARE(editor.firstVisibleLine(), top);
        QVERIFY(
            !editor.SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, (unsigned long)foldHeader));
        QVERIFY(!editor.isUndoAvailable());
        // Only what changed is highlighted again: the styles before it stand.
        const long changedLine =
            editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE,
                                 (unsigned long)lineOf(editor, long(expected.from)));
        QVERIFY(editor.SendScintilla(QsciScintilla::SCI_GETENDSTYLED) >= changedLine);
    }

    // Undo and redo through the card's history: the pane keeps the caret, the lines in view
    // and the folds where the text did not change, also when only white space changed.
    void undoKeepsTheCaretAndTheScroll_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a block below, structural") << "remove";
        QTest::newRow("white space only, typed") << "space";
    }
    void undoKeepsTheCaretAndTheScroll() {
        QFETCH(QString, edit);
        HomeView& view = m_screen.open([](HomeController& c) { c.changgeRoot(longCard()); });
        QsciScintilla& editor = *view.jsonEditor()->editor();
        const long caret = positionOf(editor, QStringLiteral("block 10"));
        editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)caret);
        // Folding needs the fold levels: the whole text lexed.
        editor.SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        const int foldHeader = lineOf(editor, positionOf(editor, QStringLiteral("block 14"))) - 1;
        editor.SendScintilla(QsciScintilla::SCI_FOLDLINE, (unsigned long)foldHeader,
                             long(QsciScintilla::SC_FOLDACTION_CONTRACT));
        const int top = lineOf(editor, positionOf(editor, QStringLiteral("block 8")));
        editor.setFirstVisibleLine(top);
        QCoreApplication::processEvents();
        QCOMPARE(editor.firstVisibleLine(), top);
        const QString shown = editor.text();
        if (edit == "remove") {
            m_screen.controller->removeIndex(30);
        } else {
            const long at = positionOf(editor, QStringLiteral("block 33"));
            editor.SendScintilla(QsciScintilla::SCI_INSERTTEXT, uintptr_t(at - 1), "  ");
            editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)caret);
            view.jsonEditor()->flush();
        }
        QVERIFY(editor.text() != shown);
        editor.setFirstVisibleLine(top);
        const QString changed = editor.text();
        for (int step = 0; step < 2; ++step) {
            step == 0 ? view.undo() : view.redo();
            QCOMPARE(editor.text(), step == 0 ? shown : changed);
            QCOMPARE(editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), caret);
            QCOMPARE(editor.firstVisibleLine(), top);
            QVERIFY(!editor.SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED,
                                          (unsigned long)foldHeader));
        }
    }

    // An edit read against the text read before it gives the card the whole text gives, and
    // the same error where it does not read: inside one block or across blocks, in the root,
    // too deep, with a member named twice.
    void anEditReadsAsTheWholeText_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("inside a block's text") << "\"block 5 投票\""
                                               << "\"block 5 投稿\"";
        QTest::newRow("white space in a block") << "\"block 5 投票\""
                                                << "\"block 5 投票\"  ";
        QTest::newRow("a member added to a block") << "\"text\": \"block 6"
                                                   << "\"n\": 1, \"text\": \"block 6";
        QTest::newRow("a member named twice") << "\"text\": \"block 6"
                                              << "\"text\": 1, \"text\": \"block 6";
        QTest::newRow("across two blocks") << "block 7 投票\"\n      }\n    },\n    {"
                                           << "block 7\"\n      }\n    },\n    {";
        QTest::newRow("the root's type") << "\"column\""
                                         << "\"row\"";
        QTest::newRow("a block no object") << "{\n      \"type\": \"text\",\n      \"param\": {\n"
                                              "        \"text\": \"block 9 投票\"\n      }\n    }"
                                           << "[1]";
        QTest::newRow("a block too deep")
            << "\"block 9 投票\"" << QString(300, '[') + QString(300, ']');
        QTest::newRow("a block that does not read") << "\"block 9 投票\""
                                                    << "\"block 9";
        QTest::newRow("a block emptied") << "{\n      \"type\": \"text\",\n      \"param\": {\n"
                                            "        \"text\": \"block 9 投票\"\n      }\n    }"
                                         << "";
        QTest::newRow("children named twice") << "\"type\": \"column\""
                                              << "\"type\": \"column\", \"children\": []";
    }
    void anEditReadsAsTheWholeText() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        JsonEditor pane;
        std::shared_ptr<const Json> handed;
        int reports = 0;
        pane.setChangeHandler([&](const QString&, const std::shared_ptr<const Json>& card) {
            handed = card;
            ++reports;
            return std::optional<QString>();
        });
        pane.setDocument(std::make_shared<const Json>(longCard()));
        const QString before = pane.text();
        QVERIFY(before.contains(from));
        // Typed twice: read against the card loaded, then against the text read.
        for (const QString& text : {QString(before).replace(from, to), before}) {
            pane.setTextAsTyped(text);
            pane.flush();
            const std::string bytes = text.toStdString();
            try {
                const Json whole = parseCardText(bytes);
                QCOMPARE(pane.errorPosition(), std::make_pair(0, 0));
                QVERIFY(handed);
                QCOMPARE(dumpCompact(*handed), dumpCompact(whole));
                QVERIFY(*handed == whole);
            } catch (const JsonSyntaxError& e) {
                QCOMPARE(pane.errorPosition(), std::make_pair(int(e.line()), int(e.column())));
            }
        }
        QVERIFY(reports >= 1);
    }

    // The reader's verdict on each edit is the verdict on the whole card: a block refused
    // among blocks read before, and again once another block changes, and gone once mended.
    void theReaderSeesEveryEdit() {
        JsonEditor pane;
        pane.setChangeHandler([](const QString&, const std::shared_ptr<const Json>&) {
            return std::optional<QString>();
        });
        pane.setDocument(std::make_shared<const Json>(longCard()));
        const QString loaded = pane.text();
        const QString other = QString(loaded).replace("block 5 投票", "block 5 changed");
        const QString refused = QString(other).replace("\"block 9 投票\"", "[9]");
        const QString refusedToo = QString(refused).replace("block 5 changed", "block 5 again");
        const QString mended = QString(refusedToo).replace("[9]", "\"nine\"");
        for (const QString& text : {other, refused, refusedToo, mended, refused}) {
            pane.setTextAsTyped(text);
            pane.flush();
            const bool isRefused = text.contains("[9]");
            QCOMPARE(!pane.errorText().isEmpty(), isRefused);
            if (isRefused)
                QVERIFY2(pane.errorText().contains("children[9].param.text"),
                         qPrintable(pane.errorText()));
        }
    }

    // The data sets' text reloaded (undo in the "数据" tab) changes only what differs too.
    void dataSetsReloadAsOneReplacement() {
        const std::string data =
            "{\n  \"一\": {\n    \"title\": \"U\"\n  },\n  \"二\": {\n    \"title\": \"V\"\n  }\n}";
        HomeView& view = m_screen.open([&](HomeController& c) {
            c.changgeRoot(parseCardText(R"({"type":"column","children":[]})"), -1, {}, data);
        });
        JsonEditor& pane = *view.dataPane()->editor();
        QsciScintilla& editor = *pane.editor();
        QCOMPARE(editor.text(), QString::fromStdString(data));
        const long caret = positionOf(editor, QStringLiteral("\"二\""));
        pane.setTextAsTyped(QString::fromStdString(data).replace("\"U\"", "\"UU\""));
        pane.flush();
        editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)caret + 1);
        ModificationLog modifications(editor);
        view.undo();
        QCOMPARE(editor.text(), QString::fromStdString(data));
        QCOMPARE(modifications.log().size(), std::size_t(1));
        QVERIFY(!modifications.log().front().insert);
        QCOMPARE(modifications.log().front().length, 1L);
        // After the change, on the same line: the caret goes with its text.
        QCOMPARE(editor.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), caret);
    }
};

QTEST_MAIN(TestPaneReload)
#include "tst_pane_reload.moc"
