// Every text the editor shows is in the interface's language. On a Chinese system, each
// screen, dialog, menu and panel is opened as a user opens it, and its accessible tree (names
// and descriptions), its widgets' tooltips and placeholder texts, its menus and the JSON
// pane's hover texts are read for English words. Not words of the interface, and so left
// out: the card's own content (the canvas and the texts a card holds), JSON and code (quoted
// names, paths, placeholders, options, the program text), file names, proper names and key
// names.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include "app/app_window.h"
#include "app/my_app.h"
#include "app/qt_translations.h"
#include "base/message_keys.h"
#include "card/card_format.h"
#include "card/json_text.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/screen_tab_bar.h"
#include "render/card_canvas.h"

namespace {

// English still shown by parts of the screen whose texts are being reworded elsewhere; the
// test reports each one it meets as a warning. Empty this list as those parts arrive: a
// text found here and no longer shown is reported too, so the list cannot go stale quietly.
const QStringList kAwaitingRewording = {};

// Proper names, abbreviations of formats and languages the interface names as they are.
const QSet<QString>& properNames() {
    static const QSet<QString> names = [] {
        QSet<QString> set{"JSON", "PNG", "Hivora", "Zorvik", "ARGB", "HTTP", "HTTPS", "http",
                          "https", "URL", "Python", "Node", "js", "Go", "Shell", "POSIX", "sh",
                          "awk", "Esc", "Enter", "Tab", "Space", "Delete", "Del", "px", "ms", "KB",
                          "MiB", "MB", "Git", "git", "CPU", "id", "AI", "MCP",
                          // Spelled so by the interface's own texts ("复制Json"), and a word
                          // Chinese writes in Latin letters ("图片 PK 投票").
                          "Json", "PK"};
        // The card format's kinds and members are JSON names.
        for (const QString& name : QSet<QString>(set))
            set.insert(name.toLower());
        for (const auto& kind : cardformat::nodeKinds())
            set.insert(QString::fromStdString(kind.type));
        for (const auto* record : cardformat::records())
            for (const auto& member : record->members)
                set.insert(QString::fromStdString(member.name));
        return set;
    }();
    return names;
}

// The English words of a text, with what is JSON, code, a file or a key name taken out.
QStringList englishWords(QString text) {
    static const QRegularExpression notWords[] = {
        QRegularExpression(R"re("[^"\n]*"|“[^”\n]*”|`[^`\n]*`|「[^」\n]*」)re"),
        QRegularExpression(R"re(\b(?:https?|file)://\S+)re"),
        QRegularExpression(R"re(\$\{[^}]*\}?|\$[A-Za-z_]\w*)re"),
        QRegularExpression(R"re((?:[\w.~-]*/)+[\w.*-]*)re"),
        QRegularExpression(
            R"re([\w-]+\.(?:json|png|jpg|jpeg|gif|bmp|webp|py|js|mjs|go|sh|txt)\b)re"),
        QRegularExpression(R"re(\*\.\w+)re"),
        QRegularExpression(R"re([A-Za-z_]\w*(?:\[\d*\]|\.[A-Za-z_]\w*)+)re"),
        QRegularExpression(R"re((?<!\w)--?[a-z][\w-]*)re"),
        QRegularExpression(R"re(\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b)re"),
        QRegularExpression(R"re(\b(?:Ctrl|Shift|Alt|Meta)(?:\+[\w.]+)+)re"),
        // Program names and configuration members: hv-devserver, botEndpoint.
        QRegularExpression(R"re(\b[a-z]+(?:-[a-z]+)+\b)re"),
        QRegularExpression(R"re(\b[a-z]+[A-Z]\w*)re"),
    };
    for (const auto& pattern : notWords)
        text.remove(pattern);
    static const QRegularExpression word(R"re([A-Za-z][A-Za-z']+)re");
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!properNames().contains(w))
            found << w;
    }
    return found;
}

class LanguageWalk {
public:
    QStringList findings;
    QSet<QString> pendingSeen;

    void check(const QString& where, const QString& text) {
        if (text.isEmpty() || englishWords(text).isEmpty())
            return;
        for (const QString& pending : kAwaitingRewording) {
            if (text.contains(pending)) {
                pendingSeen.insert(pending);
                return;
            }
        }
        const QString finding = where + ": " + text.simplified();
        if (!findings.contains(finding))
            findings << finding;
    }

    // Names and descriptions of the accessible tree, outside the card's own content and
    // the text of JSON and code.
    void accessible(const QString& where, QAccessibleInterface* node, int depth = 0) {
        if (!node || depth > 80)
            return;
        QObject* object = node->object();
        if (qobject_cast<CardCanvas*>(object))
            return; // the card's content, in the card's words
        check(where, node->text(QAccessible::Name));
        check(where, node->text(QAccessible::Description));
        if (qobject_cast<QsciScintilla*>(object))
            return; // its value is JSON or a program
        // A file dialog's lists and path are the file system's names.
        if (object && object->inherits("QAbstractItemView") && inFileDialog(object))
            return;
        for (int i = 0; i < node->childCount(); ++i)
            accessible(where, node->child(i), depth + 1);
    }

    void menu(const QString& where, QMenu* menu) {
        if (!menu)
            return;
        emit menu->aboutToShow();
        check(where, menu->title());
        for (QAction* action : menu->actions()) {
            check(where, action->text());
            check(where, action->toolTip() == QString(action->text()).remove('&')
                             ? QString()
                             : action->toolTip());
            this->menu(where, action->menu());
        }
    }

    // A window: its accessible tree, every widget's tooltip, hint and menu.
    void window(const QString& where, QWidget* root) {
        QVERIFY(root);
        check(where, root->windowTitle());
        accessible(where, QAccessible::queryAccessibleInterface(root));
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            if (inCard(w))
                continue;
            check(where, w->toolTip());
            check(where, w->whatsThis());
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                check(where, edit->placeholderText());
            if (auto* button = qobject_cast<QToolButton*>(w))
                menu(where, button->menu());
            if (auto* button = qobject_cast<QPushButton*>(w))
                menu(where, button->menu());
            for (QAction* action : w->actions())
                check(where, action->toolTip() == QString(action->text()).remove('&')
                                 ? action->text()
                                 : action->toolTip() + " " + action->text());
        }
    }

private:
    static bool inFileDialog(QObject* o) {
        for (; o; o = o->parent())
            if (qobject_cast<QFileDialog*>(o))
                return true;
        return false;
    }
    static bool inCard(QObject* o) {
        for (; o; o = o->parent())
            if (qobject_cast<CardCanvas*>(o))
                return true;
        return false;
    }
};

// A card with every kind of block, a form and a picture, so every row and control shows.
const char* const kCard =
    R"({"type":"column","children":[)"
    R"({"type":"vo_title","param":{"text":"午餐投票","type":0,"bg":1}},)"
    R"({"type":"text","param":{"text":"今天吃什么？","line":0,"type":0}},)"
    R"({"type":"radio","formId":"f","param":{"list":[{"pre":"A","data":{"text":"面馆"}}]}},)"
    R"({"type":"input","formId":"f","param":{"hint":"说点什么"}},)"
    R"({"type":"dropdown","param":{"list":["一","二"]}},)"
    R"({"type":"image","param":{"image":"http://127.0.0.1:1/p.jpg","type":1}},)"
    R"({"type":"button","formId":"f","param":{"list":[{"text":"投票","type":3,)"
    R"("event":{"method":"vote","param":{}}}]}},{"type":"divider"}]})";

} // namespace

class TstInterfaceLanguage : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    LanguageWalk m_walk;
    std::unique_ptr<AppWindow> m_window;
    HomeView* m_view = nullptr;

    QAction* fileAction(const QString& text) const {
        for (QAction* a : m_view->fileMenu()->menu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // The dialog an action or call opened over the screen, walked and closed.
    template <typename Dialog>
    void walkDialog(const QString& where, const std::function<void()>& open) {
        const auto before = m_window->findChildren<Dialog*>();
        open();
        QCoreApplication::processEvents();
        Dialog* dialog = nullptr;
        for (Dialog* d : m_window->findChildren<Dialog*>())
            if (!before.contains(d) && d->isVisible())
                dialog = d;
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible() && !before.contains(d))
                    dialog = d;
        QVERIFY2(dialog, qPrintable(where + " did not open"));
        m_walk.window(where, dialog);
        dialog->reject();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        qputenv("HV_CARD_EDITOR_HOME", m_home.path().toUtf8());
        qputenv("HV_CARD_EDITOR_ASSETS",
                (QCoreApplication::applicationDirPath() + "/assets").toUtf8());
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        QLocale::setDefault(chinese);
        setCurrentLocale(AppLocale::fromQLocale(chinese));
        // Qt's own catalogue: the file dialogs' and menus' texts are Qt's.
        QVERIFY2(!installQtTranslations(chinese).isEmpty(),
                 qPrintable("no qtbase_zh_CN.qm in " + qtTranslationFolders().join(", ")));
    }

    void init() { m_walk.findings.clear(); }

    void cleanupTestCase() {
        m_window.reset();
        for (const QString& pending : kAwaitingRewording)
            if (!m_walk.pendingSeen.contains(pending))
                qWarning("no longer shown, remove it from kAwaitingRewording: %s",
                         qPrintable(pending));
        for (const QString& pending : m_walk.pendingSeen)
            qWarning("still English (awaiting rewording): %s", qPrintable(pending));
    }

    void splashAndEditor() {
        m_window = MyApp::build();
        m_window->resize(1500, 950);
        m_window->show();
        m_walk.window("splash", m_window.get());
        QTRY_VERIFY(m_window->findChild<HomeView*>());
        m_view = m_window->findChild<HomeView*>();
        QTRY_VERIFY(m_view->controller().showMap());
        m_view->controller().changgeRoot(parseCardText(kCard), -1, QString());
        QCoreApplication::processEvents();
        // Each tab of each pane, as the user switches to it.
        for (ScreenTabBar* tabs : {m_view->tabBar(), m_view->paneTabs(), m_view->centreTabs()}) {
            if (!tabs)
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                m_walk.window("editor, tab " + tabs->tabText(i), m_window.get());
            }
            tabs->setCurrentIndex(0);
        }
        m_walk.menu("文件 menu", m_view->fileMenu()->menu());
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }

    // Every member name, kind and value of the card explains itself on hover in Chinese.
    void jsonPaneHover() {
        QVERIFY(m_view);
        JsonEditor* pane = m_view->jsonEditor();
        const QByteArray text = pane->editor()->text().toUtf8();
        QVERIFY(text.contains("vo_title"));
        int explained = 0;
        for (int at = 0; at < text.size(); ++at) {
            const QString shown = pane->assist()->explanationAt(at);
            explained += !shown.isEmpty();
            m_walk.check("JSON pane hover at byte " + QString::number(at), shown);
        }
        QVERIFY(explained > 100);
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }

    void dialogs() {
        QVERIFY(m_view);
        walkDialog<QFileDialog>("打开…", [this] { fileAction("打开…")->trigger(); });
        walkDialog<QFileDialog>("另存为…", [this] { fileAction("另存为…")->trigger(); });
        walkDialog<QDialog>("导出图片…", [this] { fileAction("导出图片…")->trigger(); });
        walkDialog<QDialog>("复制为代码", [this] { fileAction("复制为代码")->trigger(); });
        walkDialog<QDialog>("接入 AI 助手…", [this] { fileAction("接入 AI 助手…")->trigger(); });
        walkDialog<QDialog>("发送到服务器", [this] { m_view->_sendToGuildDialog(); });
        walkDialog<QDialog>("更换图片", [this] { m_view->_showImagePikerDialog(5); });
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }

    // The file dialog is Qt's: its words come from Qt's catalogue.
    void qtFileDialogInChinese() {
        QFileDialog dialog(nullptr, QStringLiteral("打开卡片文件"), m_files.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QCoreApplication::processEvents();
        QStringList buttons;
        for (auto* b : dialog.findChildren<QPushButton*>())
            buttons << b->text();
        QVERIFY2(buttons.contains(QStringLiteral("打开(&O)")) ||
                     buttons.contains(QStringLiteral("打开")),
                 qPrintable(buttons.join(", ")));
        LanguageWalk walk;
        walk.window("Qt file dialog", &dialog);
        QVERIFY2(walk.findings.isEmpty(), qPrintable(walk.findings.join('\n')));
    }

    // What Qt's catalogue leaves out: the file dialog's type column and the JSON pane's
    // context menu (QScintilla has no Chinese catalogue of its own).
    void qtGapsInChinese() {
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                 QStringLiteral("文件夹"));
        QVERIFY(m_view);
        std::unique_ptr<QMenu> menu(m_view->jsonEditor()->editor()->createStandardContextMenu());
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        QVERIFY2(texts.contains(QStringLiteral("撤销(&U)")), qPrintable(texts.join(", ")));
        m_walk.menu("JSON pane context menu", menu.get());
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }

    void savedCardsAndMenus() {
        QVERIFY(m_view);
        QCoro::waitFor(m_view->controller().save());
        QTRY_VERIFY(!m_view->savedEntries().isEmpty());
        m_view->tabBar()->setCurrentIndex(2);
        QCoreApplication::processEvents();
        m_walk.window("我的卡片", m_window.get());
        m_walk.menu("我的卡片 entry menu", m_view->savedEntryMenu(0));
        m_view->tabBar()->setCurrentIndex(0);
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }

    void compareView() {
        QVERIFY(m_view);
        fileAction("比较…")->trigger();
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                m_walk.menu("比较… menu", menu);
                menu->close();
            }
        m_walk.window("compare", m_window.get());
        QVERIFY2(m_walk.findings.isEmpty(), qPrintable(m_walk.findings.join('\n')));
    }
};

QTEST_MAIN(TstInterfaceLanguage)
#include "tst_interface_language.moc"
