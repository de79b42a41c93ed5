// Cards as files: open, save and save as in the canonical layout, a file changed or
// removed on disk, a file that holds no card, the recent files, drops, and the card as a
// picture exactly as `hv-card render --png` draws it.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "editor_screen.h"

#include "base/sp_service.h"
#include "card/json_text.h"
#include "editor/channel/local_channel_view.h"
#include "editor/document/card_data.h"
#include "editor/document/card_file.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/file_menu.h"

namespace {

// Three children; the tests count them and remove the third, the "b" text, by index 2.
const char* const kCard = "{\"type\":\"column\",\"children\":["
                          "{\"type\":\"title\",\"param\":{\"text\":\"周报\"}},"
                          "{\"type\":\"text\",\"param\":{\"text\":\"a\",\"size\":1.0}},"
                          "{\"type\":\"text\",\"param\":{\"text\":\"b\"}}]}";

// An unreadable or missing file yields empty bytes, so comparisons fail instead of throwing.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate, so a shorter new content fully replaces a longer old one; the watched-file tests rely
// on that.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Parsing and then writing with `cardFileText` gives the layout saved files use, so an unchanged
// save can be compared byte for byte.
QByteArray canonical(const char* text) {
    return QByteArray::fromStdString(cardFileText(parseCardText(text)));
}

} // namespace

// `init` clears the toast record, so `m_toast.shown.last()` always comes from the current test,
// and `cleanup` closes the screen so each test opens a fresh one.
class TstCardFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    RecordingToast m_toast;
    EditorScreen m_screen;

    HomeView& open() { return m_screen.open(); }
    HomeController* controller() const { return m_screen.controller.get(); }
    FileMenu& files() { return *m_screen.view->fileMenu(); }
    QString path(const char* name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { usePrivateProfile(m_home); }
    void init() { m_toast.shown.clear(); }
    void cleanup() { m_screen.close(); }

    void openEditSaveKeepsUntouchedBytes() {
        const QString file = path("vote.json");
        writeBytes(file, canonical(kCard));
        HomeView& v = open();
        // Captured before the file is opened, to check later that undoing past the open brings
        // this card back.
        const auto before = controller()->showMap();
        QVERIFY(files().openPath(file));
        QCOMPARE(dumpCompact(*controller()->showMap()), dumpCompact(parseCardText(kCard)));
        QCOMPARE(v.windowTitle(), QStringLiteral("vote.json — 消息卡片编辑器[*]"));
        QVERIFY(!v.isWindowModified());
        // The opened file becomes the first entry of the recent files.
        QCOMPARE(recentfiles::load().value(0), QFileInfo(file).absoluteFilePath());

        // Saved without a change: the same bytes.
        files().save();
        QCOMPARE(bytesOf(file), canonical(kCard));

        // One block removed: only its lines go, every other byte stays.
        controller()->removeIndex(2);
        // Removing index 2 removes the "b" block and sets the window's modified marker.
        QVERIFY(v.isWindowModified());
        files().save();
        QVERIFY(!v.isWindowModified());
        QByteArray expected = canonical(kCard);
        // The block as the canonical layout writes it: two-space steps of indentation, led by the
        // comma after the "a" block. Removing exactly this text leaves every other byte, which is
        // what the save must produce.
        const QByteArray block = ",\n    {\n      \"type\": \"text\",\n      \"param\": {\n"
                                 "        \"text\": \"b\"\n      }\n    }";
        QVERIFY(expected.contains(block));
        expected.replace(block, "");
        QCOMPARE(bytesOf(file), expected);

        // Opening was one step: Ctrl+Z brings back the card that was there.
        controller()->undo();
        controller()->undo();
        // The first undo restores the block, the second undoes the open itself, so no home file
        // remains.
        QCOMPARE(dumpCompact(*controller()->showMap()), dumpCompact(*before));
        QVERIFY(controller()->homeFile().isEmpty());
    }

    // The title's "*" says whether the card differs from its file, also after a template or
    // a message's card replaced it and Ctrl+Z brought the file's card back.
    void undoneReplacementLeavesNoMarker() {
        const QString file = path("marker.json");
        writeBytes(file, canonical(kCard));
        HomeView& v = open();
        QVERIFY(files().openPath(file));
        QTRY_VERIFY(v.templatesLoaded());
        QVERIFY(!v.templateEntries().isEmpty());
        // Tapping a template replaces the card but does not set the marker.
        emit v.templateEntries().front()->tapped();
        QVERIFY(!v.isWindowModified());
        v.undo();
        QCOMPARE(dumpCompact(*controller()->showMap()), dumpCompact(parseCardText(kCard)));
        QVERIFY(v.windowTitle().startsWith(QStringLiteral("marker.json")));
        QVERIFY(!v.isWindowModified());
        // A message's card opened from the channel likewise leaves the marker unset.
        emit v.channelView()->openInEditor(parseCardText(R"({"type":"column","children":[]})"), 7);
        QVERIFY(!v.isWindowModified());
        v.undo();
        QVERIFY(!v.isWindowModified());
        // A real edit, removing block 0, sets the marker; undoing it clears the marker again.
        v._dealClick(OptType::remove, 0, 0);
        QVERIFY(v.isWindowModified());
        v.undo();
        QVERIFY(!v.isWindowModified());
    }

    void fileChangedOnDisk() {
        const QString file = path("watched.json");
        writeBytes(file, canonical(kCard));
        HomeView& v = open();
        QVERIFY(files().openPath(file));
        QWidget* bar = files().reloadBar();

        // No unsaved change: reloaded as one step.
        const int steps = controller()->history().undoCount();
        writeBytes(file, canonical("{\"type\":\"column\",\"children\":[]}"));
        // Polled because the change on disk is noticed asynchronously.
        QTRY_COMPARE(controller()->showMap()->at("children").size(), size_t(0));
        QCOMPARE(controller()->history().undoCount(), steps + 1);
        QVERIFY(bar->isHidden());

        // Unsaved changes: the bar asks; keeping mine changes nothing.
        QVERIFY(!controller()->updateShowMap(QString::fromUtf8(kCard)));
        writeBytes(file, canonical("{\"type\":\"column\",\"children\":[{\"type\":\"divider\"}]}"));
        QTRY_VERIFY(!bar->isHidden());
        // Button 1 keeps the editor's card; three children remain.
        bar->findChildren<QPushButton*>().at(1)->click(); // 保留我的版本
        QVERIFY(bar->isHidden());
        QCOMPARE(controller()->showMap()->at("children").size(), size_t(3));
        // Asked again on the next change; reloading takes the file's card.
        writeBytes(file, canonical("{\"type\":\"column\",\"children\":[{\"type\":\"divider\"},"
                                   "{\"type\":\"divider\"}]}"));
        QTRY_VERIFY(!bar->isHidden());
        // Button 0 reloads, taking the file's two dividers and clearing the marker.
        bar->findChildren<QPushButton*>().at(0)->click(); // 重新载入
        QCOMPARE(controller()->showMap()->at("children").size(), size_t(2));
        QVERIFY(!v.isWindowModified());

        // Deleted: the card stays and is simply not saved any more.
        QVERIFY(QFile::remove(file));
        // Once the file is gone, the card no longer matches a file on disk, so the marker is set
        // while the card stays.
        QTRY_VERIFY(v.isWindowModified());
        QCOMPARE(controller()->showMap()->at("children").size(), size_t(2));
        // Saving writes it again.
        files().save();
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!v.isWindowModified());
    }

    void dataFileChangedOnDisk() {
        const QString file = path("with-data.json");
        // The data file lives beside the card file, at the path `pathBeside` derives.
        const QString data = CardData::pathBeside(file);
        writeBytes(file, canonical(kCard));
        writeBytes(data, "{\"一\": {\"n\": 1}}");
        HomeView& v = open();
        QVERIFY(files().openPath(file));
        QWidget* bar = files().reloadBar();

        // Only the data sets changed, no unsaved change: taken as one step.
        const int steps = controller()->history().undoCount();
        writeBytes(data, "{\"一\": {\"n\": 2}}");
        QTRY_COMPARE(controller()->data().textOrEmpty(), std::string("{\"一\": {\"n\": 2}}"));
        QCOMPARE(controller()->history().undoCount(), steps + 1);
        QVERIFY(!v.isWindowModified());

        // Saving writes the data file itself: no change is seen in that.
        controller()->setDataText(QStringLiteral("{\"一\": {\"n\": 3}}"));
        files().save();
        // Gives the watcher time to report the save's own write; the bar staying hidden shows that
        // this write is not taken as a change.
        QTest::qWait(300);
        QVERIFY(bar->isHidden());
        // Two steps since the count: the reload of value 2 and the edit to value 3.
        QCOMPARE(controller()->history().undoCount(), steps + 2);

        // Unsaved data: the bar asks instead of replacing it.
        controller()->setDataText(QStringLiteral("{\"一\": {\"n\": 4}}"));
        writeBytes(data, "{\"一\": {\"n\": 5}}");
        QTRY_VERIFY(!bar->isHidden());
        // The unsaved value 4 stays while the bar asks about the file's value 5.
        QCOMPARE(controller()->data().textOrEmpty(), std::string("{\"一\": {\"n\": 4}}"));
    }

    void fileThatHoldsNoCardLosesNothing() {
        const QString file = path("broken.json");
        // Cut off in the middle of a block, so it does not parse.
        const QByteArray broken = "{\"type\":\"column\",\n  \"children\": [ {\"type\":";
        writeBytes(file, broken);
        HomeView& v = open();
        QVERIFY(files().openPath(file));
        QCOMPARE(v.jsonEditor()->text(), QString::fromUtf8(broken));
        // The editor shows the raw text, while the card falls back to an empty column.
        QCOMPARE(dumpCompact(*controller()->showMap()),
                 std::string(R"({"type":"column","children":[]})"));
        QTRY_VERIFY(!v.jsonEditor()->errorText().isEmpty());
        // Saving what does not parse would destroy the file: refused, the file kept.
        files().save();
        QCOMPARE(bytesOf(file), broken);
        // The toast says the file was left unchanged.
        QVERIFY(m_toast.shown.last().contains(QStringLiteral("未改动")));
    }

    void unwritableTargetSaysWhy() {
        writeBytes(path("afile"), "x");
        open();
        // `afile` is a regular file, so a path beneath it cannot be created; `saveAs` returns
        // false and sets no home file.
        QVERIFY(!files().saveAs(path("afile") + "/card.json"));
        QVERIFY2(m_toast.shown.last().contains(QStringLiteral("无法写入 card.json")),
                 qPrintable(m_toast.shown.last()));
        QVERIFY(controller()->homeFile().isEmpty());
        QCOMPARE(bytesOf(path("afile")), QByteArray("x"));
    }

    void droppedCardFileOpensAndRecentListsIt() {
        const QString kept = path("dropped.json");
        const QString gone = path("gone.json");
        writeBytes(kept, canonical(kCard));
        writeBytes(gone, canonical(kCard));
        open();
        // Opened and then deleted, so the recent list holds an entry whose file is missing.
        QVERIFY(files().openPath(gone));
        QVERIFY(QFile::remove(gone));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(kept)});
        // A dropped URL of a card file qualifies; the PNG below does not.
        QVERIFY(FileMenu::holdsCardFile(&mime));
        QVERIFY(files().dropCardFile(&mime));
        QCOMPARE(controller()->homeFile(), QFileInfo(kept).absoluteFilePath());
        QMimeData picture;
        picture.setUrls({QUrl::fromLocalFile(path("photo.png"))});
        QVERIFY(!FileMenu::holdsCardFile(&picture));

        // The missing file is greyed in "最近打开" and can be taken off the list.
        emit files().recentMenu()->aboutToShow();
        QAction* missing = nullptr;
        QAction* present = nullptr;
        for (QAction* a : files().recentMenu()->actions()) {
            if (a->data().toString() == QFileInfo(gone).absoluteFilePath())
                missing = a;
            if (a->data().toString() == QFileInfo(kept).absoluteFilePath())
                present = a;
        }
        QVERIFY(missing && present);
        QVERIFY(!missing->isEnabled());
        QVERIFY(present->isEnabled());
        // The menu's last action removes missing files from the list.
        files().recentMenu()->actions().last()->trigger(); // 移除不存在的文件
        QTRY_VERIFY(!recentfiles::load().contains(QFileInfo(gone).absoluteFilePath()));
        QVERIFY(recentfiles::load().contains(QFileInfo(kept).absoluteFilePath()));
    }

    void exportEqualsTheCommandLineDrawing() {
        const QString file = path("export.json");
        writeBytes(file, canonical(kCard));
        open();
        QVERIFY(files().openPath(file));
        const QString png = path("card.png");
        // Scale 2 and width 304 match the `--scale 2` and `--width 304` passed to the command line
        // below.
        QVERIFY(awaitTask(files().exportTo(png, 2, 304)));
        QProcess cli;
        cli.start(QCoreApplication::applicationDirPath() + "/hv-card",
                  {"render", "--png", path("cli.png"), "--width", "304", "--scale", "2", file});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        const QImage exported(png);
        const QImage drawn(path("cli.png"));
        QVERIFY(!exported.isNull());
        QCOMPARE(exported.size(), drawn.size());
        // Both images are converted to ARGB32 first, so only the pixels are compared, not how each
        // file stores them.
        QVERIFY(exported.convertToFormat(QImage::Format_ARGB32) ==
                drawn.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(TstCardFiles)
#include "tst_card_files.moc"
