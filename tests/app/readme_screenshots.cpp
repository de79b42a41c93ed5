// Draws the README's pictures from the real editor, offscreen: it appends a picture block
// to the initial card, drops a file on the picture dialog, uploads it to a local platform
// server and grabs the window and the dialogs on the way.
// Usage: readme_screenshots OUTDIR     (exit 1 with a reason when a step does not happen)

#include "../net/dev_server_process.h"
#include "../net/net_test_support.h"

#include "app/app_window.h"
#include "app/my_app.h"
#include "app/toast_host.h"
#include "base/package_info.h"
#include "card/json_text.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/preview/events_panel.h"
#include "editor/preview/width_control.h"
#include "editor/document/resources.h"
#include "render/card_canvas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "readme_screenshots: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs the event loop until done() holds; fails after the limit.
void waitFor(const QString& what, const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            fail(QStringLiteral("gave up waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Lets pending paints, picture decodes and animations finish.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG"))
        fail(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
}

// The window dimmed as a modal dialog dims it, with the dialog drawn in its middle.
QImage withDialog(QWidget& window, QWidget& dialog) {
    QImage image = window.grab().toImage();
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0, 0, 0, 90));
    const QImage box = dialog.grab().toImage();
    p.drawImage(QPoint((image.width() - box.width()) / 2, (image.height() - box.height()) / 2),
                box);
    return image;
}

QPushButton* buttonOf(QWidget& dialog, const QString& text) {
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    fail(QStringLiteral("no button ") + text);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A profile of its own: nothing of the user's settings shows or changes.
    TestHome home;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hv-card-editor"));
    if (argc != 2)
        fail(QStringLiteral("usage: readme_screenshots OUTDIR"));
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out))
        fail(QStringLiteral("cannot create ") + out);
    PackageInfo::load();

    DevServerProcess server;
    if (!DevServerProcess::available() ||
        !server.start(localConfig(QStringLiteral("http://127.0.0.1:1"))))
        fail(QStringLiteral("the local platform server did not start: ") +
             QString::fromUtf8(server.log()));
    ConfigFile::setCurrent(localConfig(server.base()));

    auto window = MyApp::build();
    window->resize(1360, 860);
    window->show();
    HomeView* view = nullptr;
    waitFor(QStringLiteral("the editor screen"), [&] {
        view = window->findChild<HomeView*>();
        return view && view->templatesLoaded() && view->savedLoaded() &&
               view->controller().showMap() && view->controller().itemList();
    });
    HomeController& controller = view->controller();

    // A picture block right under the title.
    InputChild picture;
    picture.file = "image_large.json";
    awaitTask(controller.addChildItem(picture));
    const int last = int(controller.dynamicWidgetContent()->children.size()) - 1;
    controller.replease(last, 1);
    settle(300);

    view->preview()->select(1);
    view->_showImagePikerDialog(1);
    QDialog* dialog = view->openDialog();
    if (!dialog)
        fail(QStringLiteral("the picture dialog did not open"));
    view->_dragDone({assetPath(QStringLiteral("images/invite.jpg"))});
    settle(300);
    save(withDialog(*window, *dialog), out + QStringLiteral("/picture-dialog.png"));

    buttonOf(*dialog, QStringLiteral("确定"))->click();
    auto* toasts = window->findChild<ToastHost*>();
    waitFor(QStringLiteral("the upload"),
            [&] { return controller.imageUrl() && (!toasts || !toasts->loadingVisible()); });
    // The preview fetches the uploaded picture from the server.
    settle(1500);
    view->preview()->select(1);
    settle(200);
    save(window->grab().toImage(), out + QStringLiteral("/editor.png"));

    view->_sendToGuildDialog();
    settle(300);
    save(withDialog(*window, *view->openDialog()), out + QStringLiteral("/send-dialog.png"));
    view->openDialog()->close();
    settle(200);

    // The approval template at the chat client's width, its comment typed and "同意"
    // pressed: the events panel shows what the bot would receive.
    controller.changgeRoot(
        parseCardText(readAsset(QStringLiteral("json/template_approval.json")).toStdString()), -1,
        QString());
    view->widthControl()->setMode(PreviewWidthControl::Mode::phone);
    view->eventsPanel()->setExpanded(true);
    settle(300);
    CardCanvas* canvas = view->preview()->canvas();
    // The fields of the card before are hidden and on their way out.
    for (QLineEdit* field : canvas->findChildren<QLineEdit*>()) {
        if (!field->isHidden()) {
            field->insert(QStringLiteral("同意报销"));
            break;
        }
    }
    settle(300);
    CardView* agree = nullptr;
    canvas->rootView()->visit([&](CardView& v) {
        if (QByteArray(v.viewName()) == "NormalButtonItem")
            agree = &v; // the last one: "同意"
    });
    if (!agree)
        fail(QStringLiteral("the approval card has no button"));
    const QPoint at = agree->rootRect().center().toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    waitFor(QStringLiteral("the press in the events panel"),
            [&] { return !view->eventsPanel()->presses().empty(); });
    settle(1500); // the toast fades
    save(window->grab().toImage(), out + QStringLiteral("/preview-events.png"));

    window.reset();
    return 0;
}
