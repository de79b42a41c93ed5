/*
 * Exercises the editor's picture replacement against a local platform server: the system file
 * dialog behind XPicker, the picture dialog's buttons and drop target, and
 * HomeController::uploadImage writing the stored address into the card or into its data set. Each
 * test builds its own HomeController, often a HomeView over it, and a RecordingToast. Where a file
 * must be chosen, a ScriptedPicker answers in the user's place for as long as it lives. Results
 * are read from three places: the controller's card JSON, the console lines captured in m_console
 * (an "avatar:" line carries the uploaded address, " error: " lines mark failures), and the
 * server's access log.
 */
#include "../net/local_platform.h"
#include "../net/net_test_support.h"

#include "base/logger.h"
#include "base/message_keys.h"
#include "base/sp_service.h"
#include "card/image_data.h"
#include "card/json_text.h"
#include "card/widget_nodes.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/screen/image_pick_area.h"
#include "editor/json_pane/json_editor.h"
#include "net/http.h"
#include "net/session.h"
#include "net/upload.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// An image block with a known starting address and id "pic"; its key order matters, since one test
// compares the block's serialized text as a string.
const std::string kImageNode =
    R"({"type":"image","param":{"image":"https://img.example/old.png","type":1},"id":"pic"})";

// Concatenates without escaping, so text must hold no quotes or backslashes; textNode("a") gives
// {"type":"text","param":{"text":"a"}}.
std::string textNode(const std::string& text) {
    return R"({"type":"text","param":{"text":")" + text + R"("}})";
}

// A column holding the nodes' texts, in order.
Json card(const std::vector<std::string>& nodes) {
    Json out = Json::parse(R"({"type":"column","children":[]})");
    // Each string is parsed on its own, so vector index i becomes row i of the card, and an
    // invalid string makes Json::parse fail before the card is built.
    for (const auto& node : nodes)
        out["children"].push_back(Json::parse(node));
    return out;
}

// Answers the file dialog in the user's place.
class ScriptedPicker final : public XPicker {
public:
    // Installs itself as the picker the views ask and uninstalls on destruction, so it must
    // outlive every click that may reach it.
    ScriptedPicker() { XPicker::install(this); }
    ~ScriptedPicker() override { XPicker::install(nullptr); }
    // Records each filter list it is asked with and returns the current answer; an empty answer
    // plays the part of a cancelled choice.
    QCoro::Task<std::vector<PickedFile>> pickFiles(QStringList allowed) override {
        asked << allowed;
        co_return answer;
    }
    // Set by the test before each click; left unchanged between asks.
    std::vector<PickedFile> answer;
    // One entry per ask, so its size counts the chooser's invocations.
    QList<QStringList> asked;
};

// The keys the controller's update signal must carry exactly once after every upload, successful
// or failed, compared as an ordered list.
const QStringList kUploadEnd{HomeController::updateDynamicWidget, HomeController::updateShowJsonMap,
                             HomeController::updateImage};

} // namespace

// The picture dialog, its file chooser and drop target, and uploading the chosen picture
// into the card through the local platform server's storage.
class TestImageUpload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pickerAsksTheSystemDialog();
    void dialogRules();
    void dropPicksTheLastFile();
    void uploadReplacesThePictureInBothPanes();
    void samePictureTwiceUploadsOnce();
    void refusedCredentialsAreRenewedOnce();
    void uploadFollowsItsBlock_data();
    void uploadFollowsItsBlock();
    void failedUploadLeavesTheCard_data();
    void failedUploadLeavesTheCard();
    void pictureFromTheDataGoesIntoTheData_data();
    void pictureFromTheDataGoesIntoTheData();

private:
    // A real PNG, different for every seed, written into the test's folder.
    PickedFile picture(const QString& name, int seed, bool loaded = true);
    // Console lines that begin with prefix, matched literally.
    QStringList consoleLines(const QString& prefix) const;
    static QPushButton* button(QWidget* dialog, const QString& text);

    TestHome m_home;
    // Folder for the pictures and other files the tests write; QTemporaryDir removes it with the
    // test object.
    QTemporaryDir m_files;
    // Shared by every test; init reconfigures against it before each one.
    std::unique_ptr<DevServerProcess> m_server;
    // Filled by the console sink installed in init and emptied before each test.
    QStringList m_console;
};

// Starts the shared local platform server once, before the first test.
void TestImageUpload::initTestCase() {
    HV_START_LOCAL_PLATFORM(m_server);
}

// Repoints the configuration at the shared server, drains its log so later reads see only this
// test's requests, and captures console output.
void TestImageUpload::init() {
    ConfigFile::setCurrent(localConfig(m_server->base()));
    m_server->log();
    m_console.clear();
    setConsoleSink([this](const QString& line) { m_console << line; });
}

void TestImageUpload::cleanup() {
    // Detaches the sink so the lambda capturing this stops receiving lines after the test.
    setConsoleSink({});
}

PickedFile TestImageUpload::picture(const QString& name, int seed, bool loaded) {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(QRandomGenerator::global()->generate()));
    // Pixel (0,0) encodes the seed: low byte as red, next byte as green, so seed 260 gives red 4
    // and green 1.
    image.setPixel(0, 0, qRgb(seed & 0xFF, (seed >> 8) & 0xFF, 7));
    // The time keeps pictures of separate runs apart in a server that outlives one run.
    image.setText(QStringLiteral("made"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    const QString path = m_files.filePath(name);
    image.save(path, "PNG");
    PickedFile file = PickedFile::fromPath(path);
    // With loaded false the bytes stay unset, so the code under test must read the file itself.
    if (loaded)
        file.bytes = file.readBytes();
    return file;
}

QStringList TestImageUpload::consoleLines(const QString& prefix) const {
    // Anchored and escaped, so " error: " matches only lines starting with that space.
    return m_console.filter(
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
}

QPushButton* TestImageUpload::button(QWidget* dialog, const QString& text) {
    // First button whose text equals text exactly, or null when none matches.
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void TestImageUpload::pickerAsksTheSystemDialog() {
    // Checks that the desktop picker is the one the platform provides, then drives its real
    // QFileDialog.
    const auto platform = XPicker::fromPlatform();
    QVERIFY(dynamic_cast<DesktopXPicker*>(platform.get()));
    const PickedFile expected = picture(QStringLiteral("chosen.png"), 1, false);

    const auto run = [&](bool accept, std::vector<PickedFile>& chosen) {
        std::optional<std::vector<PickedFile>> result;
        // The coroutine starts at once and suspends while the dialog is open; result stays empty
        // until pickFiles completes.
        [](XPicker* picker, std::optional<std::vector<PickedFile>>* out) -> QCoro::Task<void> {
            out->emplace(co_await picker->pickFiles(HomeView::imageType));
        }(platform.get(), &result);
        QFileDialog* dialog = nullptr;
        // Keeps the last visible file dialog among top-level widgets; QTRY_VERIFY polls it until
        // the dialog appears.
        const auto findDialog = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        };
        QTRY_VERIFY(findDialog());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("打开"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->nameFilters().size(), 1);
        // The single filter must end with exactly these six extensions in this order.
        QVERIFY(dialog->nameFilters()[0].endsWith(
            QStringLiteral("(*.gif *.jpg *.jpeg *.png *.bmp *.webp)")));
        if (accept) {
            dialog->selectFile(expected.path);
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(result.has_value());
        chosen = *result;
    };

    std::vector<PickedFile> chosen;
    run(true, chosen);
    // QCOMPARE inside the lambda returns only from the lambda, so a failure must be caught here
    // before going on.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(chosen.size(), size_t(1));
    QCOMPARE(chosen[0].path, expected.path);
    QCOMPARE(chosen[0].name, QStringLiteral("chosen.png"));
    QCOMPARE(chosen[0].mimeType, QStringLiteral("image/png"));
    // The desktop picker loads the bytes itself, although expected was made without them.
    QVERIFY(chosen[0].bytes);
    QCOMPARE(*chosen[0].bytes, expected.readBytes());

    // chosen is overwritten, so an empty result here proves rejection returns no file.
    run(false, chosen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(chosen.empty());
}

void TestImageUpload::dialogRules() {
    HomeController controller;
    controller.changgeRoot(card({textNode("a"), kImageNode}));
    HomeView view(controller);
    RecordingToast toasts;
    ScriptedPicker picker;

    // Row 1 is the image block; the index is held until the dialog closes, then reset to -1.
    view._showImagePikerDialog(1);
    QPointer<QDialog> dialog = view.openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("更换图片"));
    QCOMPARE(view.imageDialogIndex(), 1);
    QCOMPARE(dialog->findChild<QScrollArea*>()->size(), QSize(440, 260));
    ImagePickBox* box = view.imageDropTarget()->box();
    QCOMPARE(box->size(), QSize(400, 160));
    QVERIFY(!box->showsPicture());
    QVERIFY(view.uploadAgainButton()->parentWidget()->isHidden());

    // Nothing picked: "确定" keeps the dialog and uploads nothing.
    button(dialog, QStringLiteral("确定"))->click();
    QVERIFY(dialog && !dialog->isHidden());
    QVERIFY(toasts.shown.isEmpty());

    // A cancelled choice changes nothing; a chosen file is shown.
    box->chooseButton()->click();
    // The chooser asks the picker asynchronously, hence the polling compare.
    QTRY_COMPARE(picker.asked.size(), 1);
    QCOMPARE(picker.asked[0], HomeView::imageType);
    // The first answer was empty, so nothing is picked.
    QVERIFY(!view.picked());
    picker.answer = {picture(QStringLiteral("a.png"), 2), picture(QStringLiteral("b.png"), 3)};
    box->chooseButton()->click();
    QTRY_VERIFY(view.picked());
    // With two files answered, only the first is taken.
    QCOMPARE(view.picked()->name, QStringLiteral("a.png"));
    QVERIFY(box->showsPicture());
    QVERIFY(!view.uploadAgainButton()->parentWidget()->isHidden());

    // "重新上传" forgets the picture and asks again.
    picker.answer.clear();
    view.uploadAgainButton()->click();
    // Three asks by now: the empty one, the two-file one, and this one from "重新上传".
    QTRY_COMPARE(picker.asked.size(), 3);
    QVERIFY(!view.picked());
    QVERIFY(!box->showsPicture());
    QVERIFY(view.uploadAgainButton()->parentWidget()->isHidden());

    // "取消" closes without uploading.
    button(dialog, QStringLiteral("取消"))->click();
    QTRY_VERIFY(!dialog);
    QCOMPARE(view.imageDialogIndex(), -1);
    QVERIFY(toasts.shown.isEmpty());
}

void TestImageUpload::dropPicksTheLastFile() {
    HomeController controller;
    controller.changgeRoot(card({kImageNode}));
    HomeView view(controller);
    // Row 0 is the only block, the image.
    view._showImagePikerDialog(0);
    ImageDropTarget* target = view.imageDropTarget();
    QVERIFY(target->acceptDrops());

    const PickedFile first = picture(QStringLiteral("one.png"), 4, false);
    const PickedFile second = picture(QStringLiteral("two.png"), 5, false);
    QFile text(m_files.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QMimeData data;
    // Two pictures and a text file, in this order; the last one wins.
    data.setUrls({QUrl::fromLocalFile(first.path), QUrl::fromLocalFile(second.path),
                  QUrl::fromLocalFile(text.fileName())});

    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The enter event is accepted because every URL is a local file.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());

    // Not a picture, yet it is what was dropped last.
    QVERIFY(view.picked());
    QCOMPARE(view.picked()->path, text.fileName());
    QCOMPARE(view.picked()->name, QStringLiteral("notes.txt"));
    // Exactly one "file:" line is logged, for the kept file.
    QCOMPARE(consoleLines(QStringLiteral("file:")),
             QStringList{QStringLiteral("file:") + text.fileName()});
    QVERIFY(target->box()->showsPicture());
    QVERIFY(!view.uploadAgainButton()->parentWidget()->isHidden());

    // A drop of something that is not a local file is not taken.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://img.example/x.png"))});
    QDragEnterEvent webEnter(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &webEnter);
    // Rejected at drag enter, so no drop follows.
    QVERIFY(!webEnter.isAccepted());
}

void TestImageUpload::uploadReplacesThePictureInBothPanes() {
    HomeController controller;
    controller.changgeRoot(card({textNode("a"), textNode("b"), kImageNode, textNode("c")}));
    HomeView view(controller);
    RecordingToast toasts;
    ScriptedPicker picker;
    // Copied before any upload to build the expected card later.
    const Json before = *controller.showMap();
    const PickedFile file = picture(QStringLiteral("Photo.PNG"), 6);
    picker.answer = {file};

    view._showImagePikerDialog(2);
    QPointer<QDialog> dialog = view.openDialog();
    view.imageDropTarget()->box()->chooseButton()->click();
    QTRY_VERIFY(view.picked());
    // Attached after the choice, so it counts only updates caused by the upload.
    QSignalSpy updates(&controller, &HomeController::update);
    button(dialog, QStringLiteral("确定"))->click();
    // Closed at once; the upload goes on behind the overlay.
    QTRY_VERIFY(!dialog);
    QCOMPARE(toasts.shown.value(0), QStringLiteral("loading:上传中"));
    QTRY_COMPARE(toasts.shown.size(), 2);
    QCOMPARE(toasts.shown[1], QStringLiteral("dismiss"));
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates[0][0].toStringList(), kUploadEnd);

    const QStringList avatar = consoleLines(QStringLiteral("avatar:"));
    QCOMPARE(avatar.size(), 1);
    // mid(7) drops the seven characters of "avatar:", leaving the address.
    const QString url = avatar[0].mid(7);
    QVERIFY(url.startsWith(m_server->base()));
    QVERIFY(url.endsWith(QStringLiteral(".png")));
    QCOMPARE(controller.imageUrl(), std::optional<QString>(url));

    // Only the picture of the block at row 2 changed, its key in the same place.
    Json expected = before;
    // Only the address of row 2 is replaced; the rest of the card stays as before.
    expected["children"][2]["param"]["image"] = url.toStdString();
    QCOMPARE_JSON(*controller.showMap(), expected);
    QCOMPARE(
        QString::fromStdString(controller.dynamicWidgetContent()->children[2]),
        QStringLiteral(R"({"type":"image","param":{"image":"%1","type":1},"id":"pic"})").arg(url));
    // Both panes show it.
    QCOMPARE_JSON(parseCardText(view.jsonEditor()->text().toStdString()), expected);
    const auto column = std::dynamic_pointer_cast<ColumnNode>(view.preview()->node());
    QVERIFY(column);
    const auto image = std::dynamic_pointer_cast<ImageNode>(column->children.at(2));
    QVERIFY(image && image->record());
    QCOMPARE(QString::fromStdString(image->record()->image), url);

    // The picture address is one step of the card's history.
    controller.undo();
    QCOMPARE_JSON(*controller.showMap(), before);
    controller.redo();
    QCOMPARE_JSON(*controller.showMap(), expected);

    // The storage serves the picture's bytes at that address.
    HttpClient plain;
    RequestOptions get;
    get.method = QStringLiteral("GET");
    get.path = url;
    get.responseType = ResponseType::bytes;
    // A plain client with no credentials fetches the absolute address and must get the exact bytes
    // that were uploaded.
    QCOMPARE(awaitTask(plain.fetch(get)).bytes, *file.bytes);

    // Opening the dialog again: the empty box, and "重新上传" from the start.
    view._showImagePikerDialog(2);
    QVERIFY(!view.picked());
    QVERIFY(!view.imageDropTarget()->box()->showsPicture());
    QVERIFY(!view.uploadAgainButton()->parentWidget()->isHidden());
    view.uploadAgainButton()->click();
    QVERIFY(!controller.imageUrl());
    QVERIFY(view.uploadAgainButton()->parentWidget()->isHidden());
}

void TestImageUpload::samePictureTwiceUploadsOnce() {
    HomeController controller;
    controller.changgeRoot(card({kImageNode, kImageNode}));
    RecordingToast toasts;
    const PickedFile file = picture(QStringLiteral("twice.png"), 7);
    awaitTask(controller.uploadImage(file, 0));
    // The second call passes an unloaded file of the same path, so its bytes are read from disk
    // and match the first.
    awaitTask(controller.uploadImage(PickedFile::fromPath(file.path), 1));
    const QStringList avatar = consoleLines(QStringLiteral("avatar:"));
    QCOMPARE(avatar.size(), 2);
    // Both uploads report the same address, and both rows receive it.
    QCOMPARE(avatar[0], avatar[1]);
    const std::string url = avatar[0].mid(7).toStdString();
    QVERIFY(controller.showMap()->at("children")[0]["param"]["image"] == Json(url));
    QVERIFY(controller.showMap()->at("children")[1]["param"]["image"] == Json(url));
    // The server writes its access lines just after answering, maybe out of order.
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += m_server->log()).count("HEAD /storage") >= 2 &&
                                 log.count("POST /storage 200") >= 1,
                             5000);
    // Waits a little longer so a late third HEAD or second POST would still be counted.
    QTest::qWait(200);
    log += m_server->log();
    // Each upload sends one HEAD to the storage, but only one POST succeeds, so the second upload
    // reuses the stored copy.
    QCOMPARE(log.count("HEAD /storage"), 2);
    QCOMPARE(log.count("POST /storage 200"), 1);
}

void TestImageUpload::refusedCredentialsAreRenewedOnce() {
    DevServerProcess shortLived;
    // A separate server whose credentials expire after 2 seconds; the port-1 address in its config
    // is unreachable.
    QVERIFY(shortLived.start(localConfig(QStringLiteral("http://127.0.0.1:1")),
                             {QStringLiteral("--credentials-ttl"), QStringLiteral("2")}));
    ConfigFile::setCurrent(localConfig(shortLived.base()));
    // Clears both the memory cache and the persisted credentials so getCosAuth fetches fresh ones
    // from this server.
    CosAuthCache::memory().reset();
    awaitTask(SpService::instance().remove(SP::cosAuth));
    QVERIFY(awaitTask(getCosAuth()));
    // The cached credentials expire on the server's side.
    QTest::qWait(3200);

    HomeController controller;
    controller.changgeRoot(card({kImageNode}));
    RecordingToast toasts;
    awaitTask(controller.uploadImage(picture(QStringLiteral("late.png"), 8), 0));
    QCOMPARE(consoleLines(QStringLiteral("avatar:")).size(), 1);
    QVERIFY(consoleLines(QStringLiteral(" error: ")).isEmpty());
    const QString url = consoleLines(QStringLiteral("avatar:"))[0].mid(7);
    QVERIFY(controller.showMap()->at("children")[0]["param"]["image"] == Json(url.toStdString()));
    QByteArray log;
    // Sequence: first POST refused with 403, credentials fetched a second time, then one POST
    // accepted.
    QTRY_VERIFY_WITH_TIMEOUT((log += shortLived.log()).count("POST /storage 200") == 1, 5000);
    QCOMPARE(log.count("POST /storage 403"), 1);
    QCOMPARE(log.count("POST /api/file/token 200"), 2);
    // Clears the credentials of this server so later tests fetch their own; init restores the
    // configuration.
    CosAuthCache::memory().reset();
    awaitTask(SpService::instance().remove(SP::cosAuth));
}

void TestImageUpload::uploadFollowsItsBlock_data() {
    QTest::addColumn<QString>("change");
    // Where the picture's block stands after the change, -1 when it is gone.
    QTest::addColumn<int>("expectedRow");
    // "move 2 0" brings row 2 to row 0; "remove 0" shifts row 2 up to row 1.
    QTest::newRow("moved to the top") << "move 2 0" << 0;
    QTest::newRow("row above removed") << "remove 0" << 1;
    QTest::newRow("block itself removed") << "remove 2" << -1;
    QTest::newRow("everything cleared") << "clear" << -1;
    QTest::newRow("another card loaded") << "load" << -1;
    QTest::newRow("other text edited by hand") << "edit" << 2;
    // A row inserted by hand above pushes the block from row 2 to row 3.
    QTest::newRow("row added by hand above") << "insert" << 3;
}

void TestImageUpload::uploadFollowsItsBlock() {
    QFETCH(QString, change);
    QFETCH(int, expectedRow);
    HomeController controller;
    controller.changgeRoot(card({textNode("a"), textNode("b"), kImageNode, kImageNode}));
    RecordingToast toasts;
    // The upload is under way (waiting for the network) when the rows change.
    QCoro::Task<void> upload = controller.uploadImage(picture(QStringLiteral("moving.png"), 9), 2);
    const QStringList words = change.split(' ');
    if (words[0] == "move") {
        controller.replease(words[1].toInt(), words[2].toInt());
    } else if (words[0] == "remove") {
        controller.removeIndex(words[1].toInt());
    } else if (words[0] == "clear") {
        controller.removeAll();
    } else if (words[0] == "load") {
        controller.changgeRoot(card({kImageNode, kImageNode, kImageNode}));
    } else if (words[0] == "edit") {
        Json edited = *controller.showMap();
        edited["children"][0]["param"]["text"] = "changed";
        // A false result means the edited text was accepted.
        QVERIFY(!controller.updateShowMap(QString::fromStdString(edited.dump())));
    } else if (words[0] == "insert") {
        Json edited = *controller.showMap();
        edited["children"].insert(edited["children"].begin(), Json::parse(textNode("new")));
        QVERIFY(!controller.updateShowMap(QString::fromStdString(edited.dump())));
    }
    // Taken after the change, so expected reflects it before the upload's own edit.
    const Json before = *controller.showMap();
    awaitTask(std::move(upload));

    const QStringList avatar = consoleLines(QStringLiteral("avatar:"));
    QCOMPARE(avatar.size(), 1);
    Json expected = before;
    if (expectedRow >= 0) {
        expected["children"][expectedRow]["param"]["image"] = avatar[0].mid(7).toStdString();
        QCOMPARE(toasts.shown,
                 (QStringList{QStringLiteral("loading:上传中"), QStringLiteral("dismiss")}));
    } else {
        // Three toasts: loading, a plain message about the lost block, and dismiss.
        QCOMPARE(toasts.shown.size(), 3);
        QVERIFY(toasts.shown[1].startsWith(QStringLiteral("plain:")));
        QCOMPARE(consoleLines(QStringLiteral(" error: ")).size(), 1);
    }
    QCOMPARE_JSON(*controller.showMap(), expected);
}

void TestImageUpload::failedUploadLeavesTheCard_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("errorLine");
    // The picture reached the storage, only writing it into the card failed.
    QTest::addColumn<bool>("uploaded");
    QTest::newRow("no param object") << "param" << true << true;
    QTest::newRow("no such row") << "row" << true << false;
    QTest::newRow("unreadable file") << "unreadable" << true << false;
    QTest::newRow("storage refuses a file over 10 MB") << "large" << true << false;
    QTest::newRow("no credentials to be had") << "credentials" << false << false;
}

void TestImageUpload::failedUploadLeavesTheCard() {
    QFETCH(QString, failure);
    QFETCH(bool, errorLine);
    QFETCH(bool, uploaded);
    HomeController controller;
    // Row 0's param is a string, not an object, which the "param" case targets; row 1 is a normal
    // image block.
    controller.changgeRoot(card({R"({"type":"image","param":"broken"})", kImageNode}));
    const Json before = *controller.showMap();
    RecordingToast toasts;
    QSignalSpy updates(&controller, &HomeController::update);
    PickedFile file = picture(QStringLiteral("f.png"), 20);
    int row = 1;
    if (failure == "param") {
        row = 0;
    } else if (failure == "row") {
        // Row 5 lies beyond the card's two rows.
        row = 5;
    } else if (failure == "unreadable") {
        file = PickedFile::fromPath(m_files.filePath(QStringLiteral("missing.png")));
    } else if (failure == "large") {
        // 10 × 1024 × 1024 + 1 = 10485761 bytes, one byte over the storage limit.
        file.bytes = QByteArray(10 * 1024 * 1024 + 1, 'x');
    } else if (failure == "credentials") {
        // An unreachable server, with all cached credentials cleared, so none can be obtained.
        ConfigFile::setCurrent(localConfig(QStringLiteral("http://127.0.0.1:1")));
        CosAuthCache::memory().reset();
        awaitTask(SpService::instance().remove(SP::cosAuth));
    }
    awaitTask(controller.uploadImage(file, row));

    // Whatever fails, the card stays unchanged, and the loading and dismiss toasts and the single
    // update still occur.
    QCOMPARE_JSON(*controller.showMap(), before);
    QCOMPARE(controller.imageUrl().has_value(), uploaded);
    QCOMPARE(consoleLines(QStringLiteral("avatar:")).size(), uploaded ? 1 : 0);
    QCOMPARE(consoleLines(QStringLiteral(" error: ")).size(), errorLine ? 1 : 0);
    QCOMPARE(toasts.shown.first(), QStringLiteral("loading:上传中"));
    QCOMPARE(toasts.shown.last(), QStringLiteral("dismiss"));
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates[0][0].toStringList(), kUploadEnd);
    if (failure == "credentials") {
        // The credentials request said why in its own toast.
        QCOMPARE(toasts.shown.size(), 3);
        CosAuthCache::memory().reset();
    }
}

// Generates main, which runs every private slot as a test.
QTEST_MAIN(TestImageUpload)
void TestImageUpload::pictureFromTheDataGoesIntoTheData_data() {
    QTest::addColumn<QString>("image");   // the template block's picture address
    QTest::addColumn<int>("row");         // the preview row whose picture is replaced
    QTest::addColumn<QString>("pointer"); // where the address lands in the set; "" refused
    // Row 1 is the second copy, so its own cover at /items/1/cover is replaced.
    QTest::newRow("the second copy's own member") << "${cover}" << 1 << "/items/1/cover";
    QTest::newRow("a name of the enclosing scope") << "${logo}" << 0 << "/logo";
    // photo is absent from the data, so it is created inside item 1, beside cover.
    QTest::newRow("a value the data lacks goes beside the copy")
        << "${photo}" << 1 << "/items/1/photo";
    QTest::newRow("an expression is no place") << "${cover || logo}" << 0 << "";
    // logo holds a string, so no member big can be written inside it.
    QTest::newRow("a text in the way") << "${logo.big}" << 0 << "";
}

void TestImageUpload::pictureFromTheDataGoesIntoTheData() {
    QFETCH(QString, image);
    QFETCH(int, row);
    QFETCH(QString, pointer);
    const std::string data =
        R"({"一": {"logo": "l.png", "items": [{"cover": "a.png"}, {"cover": "b.png"}]}})";
    HomeController controller;
    // The block repeats once per item through $data, so preview row i shows item i.
    const Json block = Json{{"$data", "${items}"},
                            {"type", "image"},
                            {"param", {{"image", image.toStdString()}, {"type", 0}}}};
    controller.changgeRoot(Json{{"type", "column"}, {"children", Json::array({block})}}, -1, {},
                           data);
    const std::string cardBefore = dumpCompact(*controller.showMap());
    // History depth before the upload, to check that a write adds exactly one step.
    const int steps = controller.history().undoCount();
    RecordingToast toasts;
    awaitTask(controller.uploadImage(picture(QStringLiteral("data.png"), 11), row));
    // The card keeps its placeholder either way.
    QCOMPARE(dumpCompact(*controller.showMap()), cardBefore);
    if (pointer.isEmpty()) {
        // A refused address leaves the data text unchanged, shows one plain toast and adds no
        // history step.
        QCOMPARE(*controller.data().text(), data);
        QCOMPARE(toasts.shown.filter(QStringLiteral("plain:")).size(), 1);
        QCOMPARE(controller.history().undoCount(), steps);
        return;
    }
    const QStringList avatar = consoleLines(QStringLiteral("avatar:"));
    QCOMPARE(avatar.size(), 1);
    const Json written = parseCardText(*controller.data().text());
    // Looks up the pointer inside the "一" section of the rewritten set.
    QCOMPARE(written["一"][Json::json_pointer(pointer.toStdString())].get<std::string>(),
             avatar[0].mid(7).toStdString());
    QCOMPARE(controller.history().undoCount(), steps + 1);
    // The data write is one undoable step; undoing it restores the original text exactly.
    controller.undo();
    QCOMPARE(*controller.data().text(), data);
}

#include "tst_image_upload.moc"
