// The editor screen by keyboard and through Qt's accessibility interfaces (what a screen
// reader uses, no screen reader needed): controls found by role and name and operated by
// their actions, the preview as a list of named blocks, the preview's keys against the
// controller's card, the Tab order and the JSON pane's way out, the screen's shortcuts.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include "editor_screen.h"

#include "card/json_text.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_assist.h"
#include "editor/preview/preview_rows.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/left_pane.h"
#include "editor/screen/screen_keys.h"
#include "render/card_canvas.h"

namespace {

// Texts a, b, c and a picture.
const char* const kRows = "{\"type\":\"column\",\"children\":["
                          "{\"type\":\"text\",\"param\":{\"text\":\"a\"}},"
                          "{\"type\":\"text\",\"param\":{\"text\":\"b\"}},"
                          "{\"type\":\"text\",\"param\":{\"text\":\"c\"}},"
                          "{\"type\":\"image\",\"param\":{\"image\":\"http://127.0.0.1:1/p.jpg\","
                          "\"type\":0}}]}";

// The children of the controller's card in order: their texts, "img" for the picture.
QString order(const HomeController& c) {
    QStringList out;
    for (const Json& child : c.showMap()->at("children"))
        out << (child.at("type") == "image"
                    ? QStringLiteral("img")
                    : QString::fromStdString(child.at("param").value("text", std::string("?"))));
    return out.join('|');
}

// Pressed as a screen reader does, by its press action.
void press(QAccessibleInterface* node) {
    QVERIFY(node && node->actionInterface());
    QVERIFY(
        node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QVERIFY(pressNode(node));
}

} // namespace

class TstScreenAccess : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    EditorScreen m_screen;

    HomeView& open(const char* card = nullptr) {
        HomeView& v = m_screen.open([card](HomeController& c) {
            if (card)
                c.changgeRoot(parseCardText(card), -1, QString());
        });
        v.activateWindow();
        if (!QTest::qWaitForWindowActive(&v))
            qWarning("window not active");
        return v;
    }
    QAccessibleInterface* screenNode() const {
        return QAccessible::queryAccessibleInterface(m_screen.view.get());
    }
    QAccessibleInterface* node(QAccessible::Role role, const QString& name) const {
        return findNode(screenNode(), role, name);
    }
    CardCanvas* canvas() const { return m_screen.view->preview()->canvas(); }
    QsciScintilla* pane() const { return m_screen.view->jsonEditor()->editor(); }

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void cleanup() { m_screen.close(); }

    void tabsAreATabListOperatedByTheirActions() {
        HomeView& v = open();
        QAccessibleInterface* list = node(QAccessible::PageTabList, "卡片来源");
        QVERIFY(list);
        QCOMPARE(list->childCount(), 3);
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names << list->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"参考模版", "模版组件", "我的卡片"}));
        QVERIFY(list->child(0)->state().selected);
        press(list->child(2));
        QCOMPARE(v.tabPages()->currentIndex(), 2);
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        // By keyboard: arrows on the focused bar, Ctrl+1/2/3 from anywhere (the JSON pane too).
        v.tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(v.tabBar(), Qt::Key_Left);
        QCOMPARE(v.tabPages()->currentIndex(), 1);
        QVERIFY(list->child(1)->state().focused);
        pane()->setFocus();
        QTest::keyClick(pane(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(v.tabPages()->currentIndex(), 2);
        QTest::keyClick(pane(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(v.tabPages()->currentIndex(), 0);
    }

    void entriesAreButtonsNamedByTheirTitles() {
        HomeView& v = open(kRows);
        QTRY_VERIFY(v.templatesLoaded());
        // The shipped templates: "团建目的地投票" (the vote), "投票结果公布", ...
        press(node(QAccessible::Button, "团建目的地投票"));
        QCOMPARE(QString::fromStdString(
                     m_screen.controller->showMap()->at("children").at(0).value("type", "")),
                 QStringLiteral("vo_title"));
        // Enter on a focused entry loads it too.
        m_screen.controller->changgeRoot(parseCardText(kRows), -1, QString());
        TapArea* second = v.templateEntries().at(1);
        QCOMPARE(second->accessibleName(), QStringLiteral("投票结果公布"));
        second->setFocus(Qt::TabFocusReason);
        QTest::keyClick(second, Qt::Key_Return);
        QVERIFY(order(*m_screen.controller) != QStringLiteral("a|b|c|img"));
    }

    void iconButtonsAndThePaneAreNamed() {
        HomeView& v = open(kRows);
        QGuiApplication::clipboard()->clear();
        press(node(QAccessible::Button, "复制Json"));
        QVERIFY(QGuiApplication::clipboard()->text().contains("\"a\""));
        QAccessibleInterface* json = node(QAccessible::EditableText, "卡片编辑");
        QVERIFY(json);
        QVERIFY(json->text(QAccessible::Description).contains("Ctrl+Tab"));
        // The find bar's symbol buttons say what they do.
        for (const char* name : {"上一个", "下一个", "关闭"})
            QVERIFY2(node(QAccessible::Button, name), name);
        QCOMPARE(v.copyButton()->accessibleName(), QStringLiteral("复制Json"));
    }

    // Buttons a style sheet dresses draw no focus mark of their own: the screen rings them.
    void focusedButtonsShowARing() {
        HomeView& v = open(kRows);
        for (QWidget* button :
             {static_cast<QWidget*>(v.clearButton()), static_cast<QWidget*>(v.copyButton())}) {
            pane()->setFocus();
            const QImage plain = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->hasFocus());
            QVERIFY2(button->grab().toImage() != plain, button->metaObject()->className());
            pane()->setFocus();
            QCOMPARE(button->grab().toImage(), plain);
        }
    }

    // The preview is a list of its blocks, named by what they show, with their place, their
    // selection and, inside, the card's own controls.
    void previewIsAListOfNamedBlocks() {
        open(); // the start card: the summer outing vote
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(canvas());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("卡片预览"));
        const int n = list->childCount();
        QVERIFY(n > 4);
        QAccessibleInterface* first = list->child(0);
        QCOMPARE(first->role(), QAccessible::ListItem);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("投票标题：夏季团建目的地投票"));
        QCOMPARE(first->text(QAccessible::Description), QStringLiteral("1 / %1").arg(n));
        QAccessibleInterface* radio = list->child(3);
        QVERIFY2(radio->text(QAccessible::Name).startsWith("单选：A. 千岛湖"),
                 qPrintable(radio->text(QAccessible::Name)));
        QVERIFY(!radio->state().selected);
        press(radio);
        QCOMPARE(m_screen.view->preview()->selectIndex(), 3);
        QVERIFY(radio->state().selected);
        // Inside the row: the group and its items.
        QAccessibleInterface* item =
            findNode(radio, QAccessible::RadioButton, "A. 千岛湖 · 湖畔露营与皮划艇");
        QVERIFY(item);
        QVERIFY(!item->state().checked);
        press(item);
        QVERIFY(item->state().checked);
    }

    // An empty card is still a list, with no items; a thumbnail offers nothing to operate.
    void emptyPreviewStaysAList() {
        HomeView& v = open(kRows);
        m_screen.controller->removeAll();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(canvas());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 0);
        QTRY_VERIFY(v.templatesLoaded());
        DynamicWidget* thumb = v.templateEntries().at(0)->thumbnail();
        QCOMPARE(QAccessible::queryAccessibleInterface(thumb->canvas())->childCount(), 0);
    }

    // The export dialog's boxes are named by their labels, not by the values they show.
    void exportDialogBoxesAreNamedByTheirLabels() {
        HomeView& v = open(kRows);
        v.fileMenu()->exportDialog();
        auto* dialog = v.window()->findChild<QDialog*>(QStringLiteral("exportDialog"));
        QVERIFY(dialog);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(dialog);
        QVERIFY(findNode(root, QAccessible::SpinBox, QStringLiteral("倍数")));
        QVERIFY(findNode(root, QAccessible::SpinBox, QStringLiteral("卡片宽度")));
        dialog->reject();
    }

    // The long lists: a filter box on top (typing filters by title, Escape empties it) and
    // component groups that fold, all by keyboard and named; Enter adds a component.
    void listsFilterFoldAndTakeEnter() {
        HomeView& v = open(kRows);
        QTRY_VERIFY(v.templatesLoaded());
        LeftPane* left = v.leftPane();
        v.tabBar()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        const auto shown = [left](const QList<QPushButton*>& buttons) {
            QStringList out;
            for (QPushButton* b : buttons)
                if (b->isVisibleTo(left))
                    out << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
            return out;
        };
        QPushButton* component = v.paletteButtons().first();
        component->setFocus(Qt::TabFocusReason);
        QTest::keyClick(component, Qt::Key_Return);
        QTRY_COMPARE(m_screen.controller->showMap()->at("children").size(), std::size_t(5));

        QLineEdit* filter = left->paletteFilter();
        QCOMPARE(QAccessible::queryAccessibleInterface(filter)->text(QAccessible::Name),
                 QStringLiteral("筛选模版组件"));
        filter->setFocus(Qt::TabFocusReason);
        filter->insert(QStringLiteral("分割")); // typed through an input method
        QCOMPARE(shown(v.paletteButtons()), QStringList{QStringLiteral("分割线")});
        QCOMPARE(shown(left->paletteGroups()), QStringList{QStringLiteral("分割")});
        QTest::keyClick(filter, Qt::Key_Escape);
        QVERIFY(filter->text().isEmpty());
        QCOMPARE(shown(v.paletteButtons()).size(), v.paletteButtons().size());

        // A heading folds its group, by Space or Enter, and says whether it is open.
        QPushButton* heading = left->paletteGroups().first();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(heading);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("标题"));
        QVERIFY(node->state().checked);
        heading->setFocus(Qt::TabFocusReason);
        QTest::keyClick(heading, Qt::Key_Space);
        QVERIFY(!node->state().checked);
        QVERIFY(!shown(v.paletteButtons()).contains(QStringLiteral("普通标题")));
        QVERIFY(shown(v.paletteButtons()).contains(QStringLiteral("正文")));
        QTest::keyClick(heading, Qt::Key_Return);
        QTRY_VERIFY(shown(v.paletteButtons()).contains(QStringLiteral("普通标题")));

        // The templates' filter.
        v.tabBar()->setCurrentIndex(0);
        left->templateFilter()->insert(QStringLiteral("投票"));
        QStringList entries;
        for (TapArea* entry : v.templateEntries())
            if (entry->isVisibleTo(left))
                entries << entry->accessibleName();
        QCOMPARE(
            entries,
            (QStringList{QStringLiteral("团建目的地投票"), QStringLiteral("投票结果公布"),
                         QStringLiteral("图片 PK 投票"), QStringLiteral("投票实况（带数据）")}));
    }

    void previewKeys_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("undone"); // the order after one undo; empty: not tried
        const int up = Qt::Key_Up;
        const int down = Qt::Key_Down;
        const int altUp = (Qt::ALT | Qt::Key_Up).toCombined();
        const int altDown = (Qt::ALT | Qt::Key_Down).toCombined();
        const QString all("a|b|c|img");
        QTest::newRow("down selects the first") << QList<int>{down} << all << 0 << "";
        QTest::newRow("up selects the last") << QList<int>{up} << all << 3 << "";
        QTest::newRow("down stops at the last") << QList<int>{up, down} << all << 3 << "";
        QTest::newRow("delete, the next takes the place")
            << QList<int>{down, down, Qt::Key_Delete} << "a|c|img" << 1 << all;
        QTest::newRow("delete the last, the new last")
            << QList<int>{up, Qt::Key_Delete} << "a|b|c" << 2 << all;
        // As a drag: one step of the card's history.
        QTest::newRow("alt+down moves it down")
            << QList<int>{down, altDown} << "b|a|c|img" << 1 << all;
        QTest::newRow("alt+up moves it up") << QList<int>{up, altUp} << "a|b|img|c" << 2 << all;
        QTest::newRow("alt+up at the top stays") << QList<int>{down, altUp} << all << 0 << "";
        QTest::newRow("escape clears") << QList<int>{down, Qt::Key_Escape} << all << -1 << "";
    }
    void previewKeys() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, order);
        QFETCH(int, selected);
        QFETCH(QString, undone);
        HomeView& v = open(kRows);
        canvas()->setFocus(Qt::OtherFocusReason);
        QVERIFY(canvas()->hasFocus());
        QCOMPARE(v.preview()->selectIndex(), -1);
        for (int k : keys) {
            const QKeyCombination c = QKeyCombination::fromCombined(k);
            QTest::keyClick(canvas(), c.key(), c.keyboardModifiers());
        }
        QCOMPARE(::order(*m_screen.controller), order);
        QCOMPARE(v.preview()->selectIndex(), selected);
        QVERIFY(canvas()->hasFocus());
        if (!undone.isEmpty()) {
            v.undo();
            QCOMPARE(::order(*m_screen.controller), undone);
        }
    }

    void selectedBlockScrollsIntoView() {
        QByteArray card = "{\"type\":\"column\",\"children\":[";
        for (int i = 0; i < 40; ++i)
            card += QByteArray(i ? "," : "") + "{\"type\":\"text\",\"param\":{\"text\":\"r" +
                    QByteArray::number(i) + "\"}}";
        card += "]}";
        HomeView& v = open(card.constData());
        auto* area = v.preview()->findChild<QScrollArea*>();
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        const auto inView = [&](int index) {
            const QRectF r = v.preview()->toCanvas(index, v.preview()->row(index)->contentRect());
            const double top = area->verticalScrollBar()->value();
            return r.top() >= top && r.bottom() <= top + area->viewport()->height();
        };
        canvas()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(canvas(), Qt::Key_End);
        QCOMPARE(v.preview()->selectIndex(), 39);
        QVERIFY(inView(39));
        QTest::keyClick(canvas(), Qt::Key_Home);
        QVERIFY(inView(0));
        QCOMPARE(area->verticalScrollBar()->value(), 0);
    }

    // The selected block wears the focus ring while the keyboard is on the preview; a click
    // shows the selection frame alone.
    void keyboardSelectionShowsAFocusRing() {
        HomeView& v = open(kRows);
        EditRowView* row = v.preview()->row(1);
        const QPointF centre = v.preview()->toCanvas(1, row->baseRect()).center();
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(v.preview()->selectIndex(), 1);
        QCoreApplication::processEvents();
        const QImage clicked = canvas()->grab().toImage();
        QTest::keyClick(canvas(), Qt::Key_Down);
        QTest::keyClick(canvas(), Qt::Key_Up);
        QCOMPARE(v.preview()->selectIndex(), 1);
        QCoreApplication::processEvents();
        QVERIFY(canvas()->grab().toImage() != clicked);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
        QCOMPARE(canvas()->grab().toImage(), clicked);
    }

    void enterOnAPictureOpensItsDialog() {
        HomeView& v = open(kRows);
        canvas()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(canvas(), Qt::Key_End);
        QTest::keyClick(canvas(), Qt::Key_Return);
        QVERIFY(v.openDialog());
        QCOMPARE(v.imageDialogIndex(), 3);
        QAccessibleInterface* box = findNode(QAccessible::queryAccessibleInterface(v.openDialog()),
                                             QAccessible::Client, "上传图片");
        QVERIFY(box);
        QCOMPARE(box->text(QAccessible::Description), QStringLiteral("未选择图片"));
        // Escape closes it as "取消" would.
        QTest::keyClick(v.openDialog(), Qt::Key_Escape);
        QCOMPARE(v.imageDialogIndex(), -1);
        QCOMPARE(::order(*m_screen.controller), QStringLiteral("a|b|c|img"));
    }

    // Left → centre → right, whatever order the widgets were made in: Tab from the tab bar
    // visits the stops in that order up to the JSON pane, where Tab indents and Ctrl+Tab
    // leaves.
    void tabGoesLeftCentreRight() {
        HomeView& v = open(kRows);
        QTRY_VERIFY(v.templatesLoaded());
        v.tabBar()->setCurrentIndex(0);
        // Entries made after the list was shown appear once the event loop has run.
        QTRY_VERIFY(v.templateEntries().at(0)->isVisible());
        v.tabBar()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{v.tabBar()};
        while (visited.size() < 100 && visited.last() != pane()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        qsizetype last = -1;
        for (QWidget* w :
             {static_cast<QWidget*>(v.tabBar()), static_cast<QWidget*>(v.templateEntries().at(0)),
              static_cast<QWidget*>(v.templateEntries().at(1)),
              static_cast<QWidget*>(v.fileMenu()->button()), static_cast<QWidget*>(v.clearButton()),
              static_cast<QWidget*>(v.sendButton()), static_cast<QWidget*>(v.saveButton()),
              static_cast<QWidget*>(canvas()), static_cast<QWidget*>(v.copyButton()),
              static_cast<QWidget*>(pane())}) {
            const qsizetype at = visited.indexOf(w);
            QVERIFY2(at > last, qPrintable(w->metaObject()->className()));
            last = at;
        }
        // The list's filter box, then every entry of the list on show, in its order.
        QWidget* filter = v.leftPane()->templateFilter();
        QCOMPARE(visited.indexOf(filter), visited.indexOf(v.tabBar()) + 1);
        QCOMPARE(visited.indexOf(v.templateEntries().last()) - visited.indexOf(filter),
                 v.templateEntries().size());

        const QList<QWidget*> stops = v.keys()->tabOrder();
        const qsizetype paneAt = stops.indexOf(pane());
        const QString text = v.jsonEditor()->text();
        QTest::keyClick(pane(), Qt::Key_Tab);
        QVERIFY(pane()->hasFocus());
        QVERIFY(v.jsonEditor()->text() != text);
        QTest::keyClick(pane(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), stops[(paneAt + 1) % stops.size()]);
        pane()->setFocus();
        QTest::keyClick(pane(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), v.copyButton());
    }

    void escapeInThePaneGoesToItsBlockInThePreview() {
        HomeView& v = open(kRows);
        pane()->setFocus();
        // The caret in the third block's text.
        QVERIFY(pane()->findFirst("\"c\"", false, true, false, false));
        QCOMPARE(v.jsonEditor()->assist()->caretBlock(), 2);
        QTest::keyClick(pane(), Qt::Key_Escape);
        QVERIFY(canvas()->hasFocus());
        QCOMPARE(v.preview()->selectIndex(), 2);
    }

    void sendDialogKeys() {
        HomeView& v = open(kRows);
        v.sendButton()->click();
        QDialog* dialog = v.openDialog();
        QVERIFY(dialog);
        // A window manager gives the dialog the keyboard; offscreen, the test does.
        dialog->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QPushButton* send = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("立即发送"))
                send = b;
        QVERIFY(send);
        // Its buttons show where the keyboard is.
        const QImage plain = send->grab().toImage();
        send->setFocus(Qt::TabFocusReason);
        QVERIFY(send->grab().toImage() != plain);
        QSignalSpy pressed(send, &QPushButton::clicked);
        QTest::keyClick(dialog, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(pressed.count(), 1);
        QSignalSpy finished(dialog, &QDialog::finished);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    }

    void ctrlQClosesTheWindow() {
        HomeView& v = open(kRows);
        QVERIFY(v.isVisible());
        QTest::keyClick(pane(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!v.isVisible());
    }
};

QTEST_MAIN(TstScreenAccess)
#include "tst_screen_access.moc"
