// "文件" → "复制为代码" on the real screen, worked through the accessibility interfaces: the
// program is the bot code library's for the card and the data set chosen in the editor,
// with the configuration's endpoint and channel and never its key or secret; "复制" and
// "另存为…"; the shell program's refusal of a repeating card; the dialog by keyboard.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include "../test_platform.h"
#include "editor_screen.h"

#include "base/config_file.h"
#include "base/message_keys.h"
#include "codegen/bot_code.h"
#include "card/json_text.h"
#include "card/fill/sample_data.h"
#include "editor/data/data_set_picker.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/code_dialog.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/screen_style.h"

namespace {

// A title and a block repeated over "items".
const char* const kRepeating = R"({"type":"column","children":[
  {"type":"text","param":{"text":"${title}"}},
  {"$data":"${items}","type":"text","param":{"text":"${name}"}}]})";
// Placeholders only: every language can fill it.
const char* const kPlain = R"({"type":"column","children":[
  {"type":"text","param":{"text":"共 ${count} 人：${title}"}}]})";
const char* const kData = R"({
  "一": {"title": "T", "count": 1, "items": [{"name": "a"}]},
  "二": {"title": "U", "count": 2.5, "items": [{"name": "b"}, {"name": "c"}]}
})";

const char* const kAppKey = "AppKeyInTheConfig001";
const char* const kSecret = "SecretInTheConfig001";
const char* const kEndpoint = "http://127.0.0.1:9/bot";
const char* const kChannel = "123456789012345678";

void act(QAccessibleInterface* node, const QString& action) {
    QVERIFY(node);
    QVERIFY(node->actionInterface());
    QVERIFY2(node->actionInterface()->actionNames().contains(action),
             qPrintable(node->actionInterface()->actionNames().join(',')));
    node->actionInterface()->doAction(action);
}

} // namespace

class TstCodeDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    RecordingToast m_toast;
    EditorScreen m_screen;

    // The screen with the card and its data sets, the set chosen in the picker, and the
    // dialog opened from the "文件" menu.
    QDialog* openDialog(const char* card, const QString& set) {
        HomeView& v = m_screen.open(
            [card](HomeController& c) { c.changgeRoot(parseCardText(card), -1, {}, kData); });
        v.activateWindow();
        if (!QTest::qWaitForWindowActive(&v))
            qWarning("window not active");
        v.dataSetPicker()->box()->setCurrentText(set);
        QAction* entry = nullptr;
        for (QAction* a : v.fileMenu()->menu()->actions())
            if (a->text() == QStringLiteral("复制为代码"))
                entry = a;
        if (!entry)
            return nullptr;
        entry->trigger();
        auto* dialog = v.window()->findChild<QDialog*>(QStringLiteral("codeDialog"));
        // A window manager gives the dialog the keyboard; offscreen, the test does.
        if (dialog)
            dialog->activateWindow();
        return dialog;
    }
    static QAccessibleInterface* node(QDialog* dialog, QAccessible::Role role,
                                      const QString& name) {
        return findNode(QAccessible::queryAccessibleInterface(dialog), role, name);
    }
    // The program as the library writes it for the card and a set of kData.
    static QString expected(const char* card, const std::string& set, botcode::Language language) {
        botcode::CodeRequest request;
        request.card = parseCardText(card);
        for (const DataSet& s : readDataSets(parseCardText(kData)))
            if (s.name == set)
                request.sampleData = s.data;
        request.sampleName = set;
        request.endpoint = kEndpoint;
        request.channel = kChannel;
        return QString::fromStdString(botcode::generate(language, request));
    }

private slots:
    void initTestCase() {
        usePrivateProfile(m_home);
        setCurrentLocale(AppLocale{QStringLiteral("zh"), QStringLiteral("CN"), QString()});
        ConfigFile config = ConfigFile::defaults();
        config.appKey = QString::fromLatin1(kAppKey);
        config.signingSecret = QString::fromLatin1(kSecret);
        config.botEndpoint = QString::fromLatin1(kEndpoint);
        config.channelId = QString::fromLatin1(kChannel);
        ConfigFile::setCurrent(config);
    }
    void cleanup() { m_screen.close(); }

    void programIsTheLibrarys_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("which");
        QTest::newRow("go, repeating") << kRepeating << "Go" << int(botcode::Language::go);
        QTest::newRow("python, repeating")
            << kRepeating << "Python" << int(botcode::Language::python);
        QTest::newRow("node, repeating") << kRepeating << "Node.js" << int(botcode::Language::node);
        QTest::newRow("shell, placeholders") << kPlain << "shell" << int(botcode::Language::shell);
    }

    // The language picked, the text shown is the library's for the card and the chosen set
    // (the second, not the first); "复制" puts exactly that on the clipboard.
    void programIsTheLibrarys() {
        QFETCH(QString, card);
        QFETCH(QString, language);
        QFETCH(int, which);
        const QByteArray cardText = card.toUtf8();
        QDialog* dialog = openDialog(cardText.constData(), QStringLiteral("二"));
        QVERIFY(dialog);
        act(node(dialog, QAccessible::RadioButton, language),
            QAccessibleActionInterface::toggleAction());
        const QString want =
            expected(cardText.constData(), "二", botcode::kLanguages[std::size_t(which)]);
        QVERIFY(want.contains(QStringLiteral("二")));
        auto* view = dialog->findChild<QsciScintilla*>();
        QVERIFY(view);
        QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name),
                 QStringLiteral("程序"));
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->text(), want);
        QVERIFY(view->lexer());

        QGuiApplication::clipboard()->clear();
        act(node(dialog, QAccessible::Button, QStringLiteral("复制")),
            QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), want);
        QVERIFY(!want.contains(QString::fromLatin1(kSecret)));
        QVERIFY(!want.contains(QString::fromLatin1(kAppKey)));
        QVERIFY(want.contains(QString::fromLatin1(kChannel)));
    }

    // The shell program fills no repetition: the dialog says so instead of a program, and
    // there is nothing to copy or save; another language brings the program back.
    void shellRefusesARepeatingCard() {
        QDialog* dialog = openDialog(kRepeating, QStringLiteral("一"));
        QVERIFY(dialog);
        act(node(dialog, QAccessible::RadioButton, QStringLiteral("shell")),
            QAccessibleActionInterface::toggleAction());
        auto* panel = dialog->findChild<CodeDialog*>();
        QVERIFY(panel);
        QVERIFY(panel->code().isEmpty());
        QVERIFY2(panel->refusal().contains(QStringLiteral("\"$data\"")),
                 qPrintable(panel->refusal()));
        QVERIFY(node(dialog, QAccessible::StaticText, panel->refusal()));
        QVERIFY(!dialog->findChild<QsciScintilla*>()->isVisible());
        QAccessibleInterface* copy = node(dialog, QAccessible::Button, QStringLiteral("复制"));
        QVERIFY(copy && copy->state().disabled);
        QVERIFY(node(dialog, QAccessible::Button, QStringLiteral("另存为…"))->state().disabled);

        act(node(dialog, QAccessible::RadioButton, QStringLiteral("Python")),
            QAccessibleActionInterface::toggleAction());
        QCOMPARE(panel->code(), expected(kRepeating, "一", botcode::Language::python));
        QVERIFY(dialog->findChild<QsciScintilla*>()->isVisible());
        QVERIFY(!copy->state().disabled);
    }

    // The refusal is the author's language: besides the names of languages and of the
    // card's own members, no English word. "复制" and "另存为…" then look disabled on the
    // pixels (no primary colour), and the language picker keeps its height.
    void refusalIsChineseAndLooksSo_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("names");
        QTest::newRow("shell, $data") << kRepeating << "shell" << "\"$data\"";
        QTest::newRow("shell, $when")
            << R"({"type":"column","children":[
                   {"$when":"${open}","type":"text","param":{"text":"${title}"}}]})"
            << "shell" << "\"$when\"";
        QTest::newRow("shell, both")
            << R"({"type":"column","children":[
                   {"$data":"${items}","$when":"${open}","type":"text","param":{"text":"x"}}]})"
            << "shell" << "\"$when\"";
        QTest::newRow("python, placeholder syntax")
            << R"({"type":"column","children":[{"type":"text","param":{"text":"${a +}"}}]})"
            << "Python" << "children[0].param.text";
        QTest::newRow("go, $data not a placeholder")
            << R"({"type":"column","children":[{"$data":"items","type":"text","param":{"text":"x"}}]})"
            << "Go" << "$data";
    }
    void refusalIsChineseAndLooksSo() {
        QFETCH(QString, card);
        QFETCH(QString, language);
        QFETCH(QString, names);
        const QByteArray cardText = card.toUtf8();
        QDialog* dialog = openDialog(cardText.constData(), QStringLiteral("一"));
        QVERIFY(dialog);
        auto* picker = dialog->findChild<QGroupBox*>();
        QVERIFY(picker);
        auto* panel = dialog->findChild<CodeDialog*>();
        QVERIFY(panel);
        // Another language first, so the picker is measured beside a program.
        panel->setLanguage(language == QStringLiteral("Go") ? botcode::Language::node
                                                            : botcode::Language::go);
        QCoreApplication::processEvents();
        const int pickerHeight = picker->height();
        act(node(dialog, QAccessible::RadioButton, language),
            QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
        const QString refusal = panel->refusal();
        QVERIFY(panel->code().isEmpty());
        QVERIFY2(refusal.contains(names), qPrintable(refusal));
        QString words = refusal;
        for (const QString& name : {QStringLiteral("Python"), QStringLiteral("Node.js"),
                                    QStringLiteral("Go"), QStringLiteral("shell"),
                                    QStringLiteral("children[0].param.text"),
                                    QStringLiteral("children[0].$data"),
                                    QStringLiteral("$data"), QStringLiteral("$when"),
                                    QStringLiteral("${a +}"), QStringLiteral("items")})
            words.remove(name);
        static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
        QVERIFY2(!english.match(words).hasMatch(), qPrintable(refusal));
        QVERIFY(node(dialog, QAccessible::StaticText, refusal));

        QCOMPARE(picker->height(), pickerHeight);
        for (const QString& name : {QStringLiteral("复制"), QStringLiteral("另存为…")}) {
            QPushButton* button = nullptr;
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text() == name)
                    button = b;
            QVERIFY(button && !button->isEnabled());
            const QImage look = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int enabledLook = 0;
            for (int y = 0; y < look.height(); ++y)
                for (int x = 0; x < look.width(); ++x)
                    enabledLook += look.pixel(x, y) == QColor::fromRgba(screen::primary).rgb() ||
                                   qGray(look.pixel(x, y)) < 0x50;
            QVERIFY2(enabledLook == 0, qPrintable(name));
        }
    }

    // The line numbers keep the monospace font and a margin wide enough for them through
    // every change of language (a lexer brings its own margin font).
    void lineNumbersStayReadable() {
        QDialog* dialog = openDialog(kPlain, QStringLiteral("一"));
        QVERIFY(dialog);
        auto* panel = dialog->findChild<CodeDialog*>();
        auto* view = dialog->findChild<QsciScintilla*>();
        QVERIFY(panel && view);
        const QFont font = screen::monospace();
        const int wanted = QFontMetrics(font).horizontalAdvance(QStringLiteral("000"));
        for (const botcode::Language language :
             {botcode::Language::python, botcode::Language::go, botcode::Language::shell,
              botcode::Language::node, botcode::Language::python}) {
            panel->setLanguage(language);
            const long size = view->SendScintilla(QsciScintilla::SCI_STYLEGETSIZE,
                                                  QsciScintilla::STYLE_LINENUMBER);
            QCOMPARE(size, long(font.pointSize()));
            QVERIFY2(view->marginWidth(0) >= wanted,
                     qPrintable(QStringLiteral("%1 < %2").arg(view->marginWidth(0)).arg(wanted)));
        }
    }

    // A JSON pane whose text does not read leaves the last good card in the editor: the
    // dialog says its program is written from that card (and from the last good data).
    void saysItUsesTheLastGoodCard() {
        QDialog* dialog = openDialog(kPlain, QStringLiteral("二"));
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<CodeDialog*>()->notice().isEmpty());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("codeNotice")));
        dialog->reject();
        QTRY_VERIFY(!m_screen.view->window()->findChild<QDialog*>(QStringLiteral("codeDialog")));

        HomeView& v = *m_screen.view;
        v.jsonEditor()->setTextAsTyped(QStringLiteral("{\"type\":\"column\",\"children\":[}"));
        m_screen.controller->setDataText(QStringLiteral("{\"一\": "));
        QAction* entry = nullptr;
        for (QAction* a : v.fileMenu()->menu()->actions())
            if (a->text() == QStringLiteral("复制为代码"))
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        dialog = v.window()->findChild<QDialog*>(QStringLiteral("codeDialog"));
        QVERIFY(dialog);
        auto* panel = dialog->findChild<CodeDialog*>();
        QCOMPARE(panel->notice(),
                 QStringLiteral("JSON 窗格中的文本有错误，程序写的是上一次正确的卡片\n"
                                "“数据”中的文本有错误，程序填入的是上一次正确的数据集"));
        auto* said = dialog->findChild<QLabel*>(QStringLiteral("codeNotice"));
        QVERIFY(said && said->isVisible());
        QCOMPARE(said->text(), panel->notice());
        QCOMPARE(panel->code(), expected(kPlain, "二", botcode::Language::python));
    }

    // Written whole; a place that cannot be written is told in the dialog.
    void saveWritesTheProgram() {
        QDialog* dialog = openDialog(kPlain, QStringLiteral("一"));
        QVERIFY(dialog);
        auto* panel = dialog->findChild<CodeDialog*>();
        panel->setLanguage(botcode::Language::shell);
        const QString path = m_dir.filePath(QStringLiteral("send.sh"));
        QVERIFY(panel->saveTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), panel->code());
        if (hvtest::kFilesCarryExecuteBits)
            QVERIFY(file.permissions() & QFile::ExeOwner);

        const QString nowhere = m_dir.filePath(QStringLiteral("gone/send.sh"));
        QVERIFY(!panel->saveTo(nowhere));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("codeMessage"));
        QVERIFY(message->isVisible());
        QVERIFY2(message->text().startsWith(QStringLiteral("无法写入 send.sh")),
                 qPrintable(message->text()));
    }

    // Tab reaches the picker from the program (which takes no Tab of its own), and Escape
    // closes the dialog from the program too.
    void keyboardOnly() {
        QPointer<QDialog> dialog = openDialog(kRepeating, QStringLiteral("一"));
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        QVERIFY2(qobject_cast<QRadioButton*>(QApplication::focusWidget()),
                 QApplication::focusWidget()
                     ? QApplication::focusWidget()->metaObject()->className()
                     : "nothing");
        auto* view = dialog->findChild<QsciScintilla*>();
        for (int i = 0; i < 8 && QApplication::focusWidget() != view; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view));
        bool reachedPicker = false;
        for (int i = 0; i < 8 && !reachedPicker; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reachedPicker = qobject_cast<QRadioButton*>(QApplication::focusWidget()) != nullptr;
        }
        QVERIFY(reachedPicker);
        QCOMPARE(dialog->findChild<CodeDialog*>()->code(), view->text());

        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }
};

QTEST_MAIN(TstCodeDialog)
#include "tst_code_dialog.moc"
