// Cards with data in the editor: the data tab drives the preview as one history with the
// card, a value the data lacks is marked at its placeholder, a block a repetition made
// stands for its template block, and the data sets survive a restart, a saved entry and a
// card file with the data file beside it.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include "editor_screen.h"

#include "base/message_keys.h"
#include "card/fill/fill.h"
#include "card/json_text.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/data/data_pane.h"
#include "editor/data/data_set_picker.h"
#include "editor/data/placeholder_assist.h"
#include "editor/document/card_data.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/json_pane/pane_messages.h"
#include "render/card_canvas.h"

namespace {

// A title, a block repeated over "items", and a text whose value no set has.
const char* const kCard = R"({"type":"column","children":[
  {"type":"text","param":{"text":"${title}"}},
  {"$data":"${items}","type":"text","param":{"text":"${name}"}},
  {"type":"text","param":{"text":"共 ${missing} 项"}}]})";
const char* const kData = R"({
  "一": {"title": "T", "items": [{"name": "a"}, {"name": "b"}]},
  "二": {"title": "U", "items": []}
})";

QStringList texts(const std::shared_ptr<const Json>& card) {
    QStringList out;
    for (const Json& child : card->at("children"))
        out << QString::fromStdString(child.at("param").value("text", std::string()));
    return out;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TstCardData : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    RecordingToast m_toast;
    EditorScreen m_screen;

    HomeController& controller() { return *m_screen.controller; }
    HomeView& openWithData() {
        return m_screen.open(
            [](HomeController& c) { c.changgeRoot(parseCardText(kCard), -1, {}, kData); });
    }

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void cleanup() { m_screen.close(); }

    void dataTabDrivesThePreview() {
        HomeView& v = openWithData();
        DynamicWidget& preview = *v.preview();
        JsonEditor& data = *v.dataPane()->editor();
        QVERIFY(v.dataSetPicker()->isVisible());
        QCOMPARE(v.dataSetPicker()->box()->currentText(), QStringLiteral("一"));
        QCOMPARE(texts(controller().filledMap()), (QStringList{"T", "a", "b", "共 ${missing} 项"}));
        QCOMPARE(preview.rowCount(), 4);

        // An edit in the data tab: the preview follows, and Ctrl+Z takes it back.
        v.paneTabs()->setCurrentIndex(1);
        const QString before = data.text();
        data.setTextAsTyped(
            QString(before).replace(R"({"name": "b"})", R"({"name": "b"}, {"name": "c"})"));
        data.flush();
        QCOMPARE(preview.rowCount(), 5);
        QCOMPARE(texts(controller().filledMap()).at(3), QStringLiteral("c"));
        QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(preview.rowCount(), 4);
        QCOMPARE(data.text(), before);
        QCOMPARE(texts(controller().showMap()).at(1), QStringLiteral("${name}"));

        // Data that does not read is marked where it breaks; the preview keeps its data.
        data.setTextAsTyped(R"({"一": {"title": "T",}})");
        data.flush();
        QVERIFY(!data.errorText().isEmpty());
        QCOMPARE(data.errorPosition().first, 1);
        QCOMPARE(preview.rowCount(), 4);
        QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(data.text(), before);
        QVERIFY(data.errorText().isEmpty());

        // The value no set has is a warning at its placeholder, in the card's text.
        JsonEditor& pane = *v.jsonEditor();
        const auto& marks = pane.assist()->dataMarks();
        QCOMPARE(marks.size(), std::size_t(1));
        QVERIFY(!marks[0].error);
        const QByteArray text = pane.text().toUtf8();
        QCOMPARE(text.mid(qsizetype(marks[0].span.begin),
                          qsizetype(marks[0].span.end - marks[0].span.begin)),
                 QByteArray("${missing}"));

        // Hovering a repeated placeholder shows each copy's value; "${" offers the data there.
        const int name = int(text.indexOf("${name}"));
        QVERIFY(v.placeholders()->valueAt(name + 2).contains(QStringLiteral("第 2 份 = \"b\"")));
        pane.editor()->SendScintilla(QsciScintilla::SCI_GOTOPOS, (unsigned long)(name + 2));
        QVERIFY(v.placeholders()->showNames());
        QCOMPARE(v.placeholders()->offered().mid(0, 3).join('|').section("  — ", 0, 0),
                 QStringLiteral("name"));

        // Another set: the picker's choice is what the preview fills in.
        v.dataSetPicker()->box()->setCurrentText(QStringLiteral("二"));
        QCOMPARE(texts(controller().filledMap()).mid(0, 1), QStringList{"U"});
        QCOMPARE(preview.rowCount(), 2);
        v.dataSetPicker()->box()->setCurrentText(QStringLiteral("一"));
    }

    void repeatedBlockStandsForItsTemplate() {
        HomeView& v = openWithData();
        DynamicWidget& preview = *v.preview();
        // The second copy selects the template block in the card's text.
        EditRowView* row = preview.row(2);
        const QPointF at = preview.toCanvas(2, row->baseRect()).center();
        QTest::mousePress(preview.canvas(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTest::mouseRelease(preview.canvas(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QVERIFY(v.jsonEditor()->editor()->selectedText().contains("\"$data\": \"${items}\""));
        // Deleting a copy deletes the template block, as one step.
        const int steps = controller().history().undoCount();
        v._dealClick(OptType::remove, 2, 0);
        QCOMPARE(texts(controller().showMap()), (QStringList{"${title}", "共 ${missing} 项"}));
        QCOMPARE(controller().history().undoCount(), steps + 1);
        v.undo();
        QCOMPARE(preview.rowCount(), 4);
        // Moving the last block onto a copy moves it before the template block.
        v._dealClick(OptType::replase, 3, 1);
        QCOMPARE(texts(controller().showMap()),
                 (QStringList{"${title}", "共 ${missing} 项", "${name}"}));
        QCOMPARE(controller().history().undoCount(), steps + 1);
    }

    void dataSurvivesRestartAndSavedEntry() {
        const QString session = m_home.filePath("session.json");
        m_screen.open([](HomeController& c) { c.changgeRoot(parseCardText(kCard), -1, {}, kData); },
                      session);
        controller().chooseDataSet(QStringLiteral("二"));
        m_screen.close();
        HomeView& v = m_screen.open({}, session);
        QCOMPARE(QString::fromStdString(*controller().data().text()), QString(kData));
        QCOMPARE(v.dataSetPicker()->box()->currentText(), QStringLiteral("二"));
        QCOMPARE(v.dataPane()->editor()->text(), QString(kData));

        // A saved entry keeps them too, and gives them back when chosen.
        awaitTask(controller().save());
        QCOMPARE(HomeController::readSaved().back().data.value_or(""), std::string(kData));
        controller().changgeRoot(parseCardText(R"({"type":"column","children":[]})"));
        QVERIFY(!controller().data().text());
        QVERIFY(!v.dataSetPicker()->isVisible());
        QTRY_VERIFY(v.savedLoaded());
        emit v.savedEntries().back()->tapped();
        QCOMPARE(QString::fromStdString(*controller().data().text()), QString(kData));
        m_screen.close();
        QFile::remove(session);
    }

    // Data text that does not read, left in the session (by closing or by a kill: the same
    // file), comes back with the sets it last read as: the preview, the picker and the chosen
    // set are as they were, and the text is as typed, with its error.
    void brokenDataComesBackWithItsLastGoodSets() {
        const QString session = m_home.filePath("session.json");
        HomeView& first = m_screen.open(
            [](HomeController& c) { c.changgeRoot(parseCardText(kCard), -1, {}, kData); }, session);
        first.dataSetPicker()->box()->setCurrentText(QStringLiteral("二"));
        JsonEditor& typed = *first.dataPane()->editor();
        const QString broken = QString(kData) + QStringLiteral("x");
        typed.setTextAsTyped(broken);
        typed.flush();
        QVERIFY(!controller().data().error().empty());
        const std::string filled = dumpCompact(*controller().filledMap());
        QCOMPARE(texts(controller().filledMap()).value(0), QStringLiteral("U"));
        m_screen.close();

        HomeView& v = m_screen.open({}, session);
        QCOMPARE(v.dataPane()->editor()->text(), broken);
        QTRY_VERIFY(!v.dataPane()->editor()->errorText().isEmpty());
        QVERIFY(v.dataSetPicker()->isVisibleTo(&v));
        QCOMPARE(v.dataSetPicker()->box()->currentText(), QStringLiteral("二"));
        QCOMPARE(dumpCompact(*controller().filledMap()), filled);
        QCOMPARE(v.preview()->rowCount(), 2);
        m_screen.close();
        QFile::remove(session);
    }

    // The data pane's syntax errors speak of the data, not of a card; the card pane still of
    // the card.
    void dataPaneErrorsSpeakOfTheData_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("text after the end") << R"({"一": {"title": "T"}} })"
                                            << "数据已经结束，后面多出了文本（多了一个括号？）";
        QTest::newRow("name without quotes") << R"({"一": {title: "T"}})"
                                             << "这里应是带引号的名称，例如 \"title\"";
        QTest::newRow("not an object of sets") << "[1]"
                                               << "应为以数据集为成员的对象，实际为 [1]";
        QTest::newRow("a set that is no object") << R"({"一": 2})"
                                                 << "一：应为对象（一个数据集），实际为 2";
    }
    void dataPaneErrorsSpeakOfTheData() {
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        const auto restore = currentLocale();
        setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
        HomeView& v = openWithData();
        JsonEditor& data = *v.dataPane()->editor();
        data.setTextAsTyped(text);
        data.flush();
        QVERIFY2(data.errorText().endsWith(sentence), qPrintable(data.errorText()));
        v.jsonEditor()->setTextAsTyped(QStringLiteral(R"({"type":"column","children":[]} })"));
        v.jsonEditor()->flush();
        QVERIFY2(v.jsonEditor()->errorText().contains(QStringLiteral("卡片已经结束")),
                 qPrintable(v.jsonEditor()->errorText()));
        setCurrentLocale(restore);
    }

    // Undo puts back a text whose lines start at the left edge, wherever the text it
    // replaced was scrolled to sideways.
    void undoShowsTheStartOfTheDataLines() {
        HomeView& v = openWithData();
        v.paneTabs()->setCurrentIndex(1);
        JsonEditor& data = *v.dataPane()->editor();
        QsciScintilla* edit = data.editor();
        const QString wide = QString(kData).replace(
            QStringLiteral("\"title\": \"U\""),
            QStringLiteral("\"title\": \"U\", \"note\": \"%1\"").arg(QString(400, 'w')));
        data.setTextAsTyped(wide);
        data.flush();
        // The author was at the end of the long line: the view is scrolled far to the right.
        edit->setCursorPosition(2, 420);
        edit->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
        QVERIFY(int(edit->SendScintilla(QsciScintilla::SCI_GETXOFFSET)) > 1000);
        v.undo();
        QCOMPARE(data.text(), QString(kData));
        QCOMPARE(int(edit->SendScintilla(QsciScintilla::SCI_GETXOFFSET)), 0);
        v.redo();
        QCOMPARE(data.text(), wide);
        QCOMPARE(int(edit->SendScintilla(QsciScintilla::SCI_GETXOFFSET)), 0);
        // A caret far along a line keeps in sight.
        data.setTextAsTyped(wide + QStringLiteral(" "));
        data.flush();
        edit->setCursorPosition(2, 300);
        v.undo();
        QCOMPARE(data.text(), wide);
        QVERIFY(int(edit->SendScintilla(QsciScintilla::SCI_GETXOFFSET)) > 0);
    }

    void cardFileWithItsDataFile() {
        const QString file = m_dir.filePath("vote.json");
        const QString beside = m_dir.filePath("vote.data.json");
        writeBytes(file, QByteArray::fromStdString(formatCardText(parseCardText(kCard)) + "\n"));
        writeBytes(beside, kData);
        m_screen.open([&](HomeController& c) { c.openFile(file); });
        QCOMPARE(QString::fromStdString(*controller().data().text()), QString(kData));
        QVERIFY(!controller().isModified());
        const QString edited = QString(kData).replace("\"T\"", "\"V\"");
        controller().setDataText(edited);
        QVERIFY(controller().isModified());
        const QByteArray card = bytesOf(file);
        controller().saveToFile(file);
        QCOMPARE(bytesOf(beside), edited.toUtf8());
        QCOMPARE(bytesOf(file), card);
        QVERIFY(!controller().isModified());
    }

    // A data file nested far deeper than cards may is refused in words, quickly and
    // without exhausting the stack; its text is kept as it was, and the card still shows.
    void aDeepDataFileIsRefused() {
        const QString file = m_dir.filePath("deep.json");
        writeBytes(file, QByteArray::fromStdString(formatCardText(parseCardText(kCard)) + "\n"));
        const QByteArray deep =
            "{\"set\":{\"a\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}}";
        writeBytes(m_dir.filePath("deep.data.json"), deep);
        m_screen.open([&](HomeController& c) { c.openFile(file); });
        QCOMPARE(QByteArray::fromStdString(controller().data().textOrEmpty()), deep);
        QVERIFY2(QString::fromStdString(controller().data().error()).contains("256"),
                 controller().data().error().c_str());
        QVERIFY(controller().data().sets()->empty());
        QVERIFY(m_screen.view->preview()->canvas()->rootView());
    }

    void templateListBringsItsData() {
        HomeView& v = m_screen.open();
        QVERIFY(!v.dataSetPicker()->isVisible());
        QVERIFY(!v.copyFilledButton()->isVisible());
        QTRY_VERIFY(v.templatesLoaded());
        TapArea* entry = nullptr;
        for (TapArea* each : v.templateEntries())
            if (each->accessibleName() == QStringLiteral("投票实况（带数据）"))
                entry = each;
        QVERIFY(entry);
        emit entry->tapped();
        QCOMPARE(controller().dataSetNames(), (QStringList{"进行中", "已截止"}));
        QVERIFY(v.dataSetPicker()->isVisible());
        QVERIFY(v.copyFilledButton()->isVisible());
        // The shipped data fills every placeholder.
        QVERIFY(controller().filled().diagnostics.empty());
        QVERIFY(dumpCompact(*controller().filledMap()).find("${") == std::string::npos);
    }

    void dataTakesAValueAtAPointer_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("refusal"); // empty: written
        QTest::newRow("a member") << "/items/0/avatar"
                                  << "";
        QTest::newRow("a new member on the way") << "/meta/logo"
                                                 << "";
        QTest::newRow("a value that holds others") << "/items"
                                                   << "是一组数据";
        QTest::newRow("a text in the way") << "/title/x"
                                           << "放不下";
    }

    void dataTakesAValueAtAPointer() {
        QFETCH(QString, pointer);
        QFETCH(QString, refusal);
        CardData data(kData);
        try {
            data.write("一", pointer.toStdString(), Json("http://p/1.png"));
            QVERIFY2(refusal.isEmpty(), "written where it should be refused");
            const Json written = parseCardText(*data.text());
            QCOMPARE(written["一"][Json::json_pointer(pointer.toStdString())].get<std::string>(),
                     std::string("http://p/1.png"));
            QCOMPARE(dumpCompact(written["二"]), dumpCompact(parseCardText(kData)["二"]));
        } catch (const std::runtime_error& e) {
            QVERIFY2(!refusal.isEmpty() && QString::fromUtf8(e.what()).contains(refusal), e.what());
            QCOMPARE(*data.text(), std::string(kData));
        }
    }

    // Every problem the fill engine tells (those of the fill fixtures, and a repetition
    // over too many elements) has a sentence of the interface's own: in Chinese, and in
    // English exactly the engine's words, so the table and the engine cannot drift apart.
    void fillProblemsInTheInterfacesWords() {
        std::vector<std::string> messages;
        const QDir dir(QStringLiteral(HV_SOURCE_DIR "/tests/fixtures/fill"));
        for (const QString& file : dir.entryList({"*.json"}, QDir::Files)) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const Json test = parseCardText(f.readAll().toStdString());
            for (const Json& diagnostic : test.value("diagnostics", Json::array()))
                messages.push_back(diagnostic.at("message").get<std::string>());
        }
        const Json many = Json{{"items", Json(std::vector<int>(cardfill::kMaxCopies + 1, 1))}};
        const Json repeated = parseCardText(
            R"({"type":"column","children":[{"$data":"${items}","type":"divider"}]})");
        for (const auto& diagnostic : cardfill::fill(repeated, many).diagnostics)
            messages.push_back(diagnostic.message);
        QVERIFY(messages.size() > 20);

        const auto restore = currentLocale();
        for (const std::string& message : messages) {
            setCurrentLocale(AppLocale{QStringLiteral("en"), QStringLiteral("US"), {}});
            const auto english = panemessages::fillSentence(message);
            QVERIFY2(english, message.c_str());
            QCOMPARE(english->toStdString(), message);
            setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), {}});
            const QString chinese = *panemessages::fillSentence(message);
            QVERIFY2(chinese.toStdString() != message, message.c_str());
        }
        cardfill::Diagnostic syntax{cardfill::Diagnostic::Severity::error, "children[0].param.text",
                                    4, "expected a value, got the end"};
        QCOMPARE(panemessages::fillProblem(syntax),
                 QStringLiteral("children[0].param.text：第 4 列：应为一个值，实际为 结尾"));
        setCurrentLocale(restore);
    }
};

QTEST_MAIN(TstCardData)
#include "tst_card_data.moc"
