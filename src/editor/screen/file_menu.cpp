/*
 * FileMenu owns the screen's "文件" button and menu, and turns its commands into calls on the
 * HomeController and the JsonEditor. The commands are opening, recent files, saving, saving as,
 * comparing, exporting or copying the card as a picture, copying it as code, and the assistant.
 * Commands that read or replace the card flush the JSON pane first so the controller holds its
 * latest text. Picture work runs as QCoro tasks: cardImage renders the filled card and waits for
 * its pictures, and exportTo and copyImage use the image. The class also keeps the window title in
 * step with the controller's file, saved entry and modified state, and shows a reload bar when the
 * file changes on disk under unsaved changes.
 */
#include "editor/screen/file_menu.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include "base/message_keys.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_config.h"
#include "editor/screen/assistant_dialog.h"
#include "editor/screen/delete_notify.h"
#include "editor/document/card_file.h"
#include "editor/home_controller.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/run_task.h"
#include "editor/screen/code_dialog.h"
#include "editor/screen/screen_style.h"
#include "render/card_picture.h"
#include "render/image_loader.h"

using namespace std::chrono_literals;

namespace {

// Comes after the card's name in the window title, or stands alone when there is none.
const QString kAppName = QStringLiteral("消息卡片编辑器");

// A picture that never answers must not hold the export forever.
constexpr auto kPictureWait = 30s;

// Returns the first URL that is a local file ending in ".json" in any case. Null data, data
// without URLs, or no such file give an empty string.
QString localCardFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            return url.toLocalFile();
    }
    return {};
}

} // namespace

FileMenu::FileMenu(HomeController& controller, JsonEditor& pane, QWidget* screen)
    : QObject(screen), m_controller(&controller), m_pane(&pane), m_screen(screen) {
    m_button = new QToolButton(screen);
    m_button->setText(QStringLiteral("文件"));
    m_button->setToolTip(QStringLiteral("打开、保存和导出卡片"));
    m_button->setAccessibleName(QStringLiteral("文件"));
    // InstantPopup opens the menu on any click of the button, with no separate arrow.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setAutoRaise(true);
    m_button->setFixedHeight(screen::buttonHeight);
    m_button->setFont(screen::font(screen::Role::bodyLarge));
    m_button->setStyleSheet(
        QStringLiteral("QToolButton{border:none;border-radius:6px;padding:0 8px;}"
                       "QToolButton:hover{background:rgba(0,0,0,0.05);}"
                       "QToolButton::menu-indicator{image:none;}"));
    m_menu = new QMenu(screen);
    m_button->setMenu(m_menu);

    // The shortcuts belong to the screen, so they work wherever its focus is.
    const auto command = [this](const QString& text, const QKeySequence& keys,
                                auto slot) -> QAction* {
        // Each command becomes a menu action. One with keys is also added to the screen with a
        // widget-with-children context, so its shortcut fires wherever the screen's focus is, even
        // with the menu closed. Commands without keys exist only in the menu.
        QAction* a = m_menu->addAction(text);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            m_screen->addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    command(QStringLiteral("打开…"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { openDialog(); });
    m_recent = m_menu->addMenu(QStringLiteral("最近打开"));
    // The recent submenu is rebuilt just before each showing, so it shows the stored list as it is
    // then.
    connect(m_recent, &QMenu::aboutToShow, this, &FileMenu::rebuildRecent);
    m_menu->addSeparator();
    command(QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    command(QStringLiteral("另存为…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
            [this] { saveAsDialog(); });
    command(QStringLiteral("比较…"), QKeySequence(), [this] { emit compareRequested(); });
    m_menu->addSeparator();
    command(QStringLiteral("导出图片…"), QKeySequence(), [this] { exportDialog(); });
    command(QStringLiteral("复制为图片"), QKeySequence(), [this] { runTask(copyImage()); });
    command(QStringLiteral("复制为代码"), QKeySequence(), [this] { codeDialog(); });
    m_menu->addSeparator();
    command(translate(QStringLiteral("接入 AI 助手…")), QKeySequence(),
            [this] { AssistantDialog::open(m_screen); });
    rebuildRecent();

    // Shown above the JSON pane when the card's file changed on disk under unsaved changes.
    m_reloadBar = new QWidget(screen);
    m_reloadBar->setObjectName(QStringLiteral("reloadBar"));
    m_reloadBar->setAttribute(Qt::WA_StyledBackground, true);
    m_reloadBar->setStyleSheet(QStringLiteral("#reloadBar{background:#FFF7E6;border-radius:6px;}"));
    auto* row = new QHBoxLayout(m_reloadBar);
    row->setContentsMargins(10, 6, 6, 6);
    m_reloadText = new QLabel(m_reloadBar);
    m_reloadText->setWordWrap(true);
    row->addWidget(m_reloadText, 1);
    auto* reload = new QPushButton(QStringLiteral("重新载入"), m_reloadBar);
    auto* keep = new QPushButton(QStringLiteral("保留我的版本"), m_reloadBar);
    row->addWidget(reload);
    row->addWidget(keep);
    m_reloadBar->hide();
    // Both buttons hide the bar; only reload replaces the card with the file on disk, after the
    // pane is flushed.
    connect(reload, &QPushButton::clicked, this, [this] {
        showReloadBar(false);
        m_pane->flush();
        m_controller->reloadHome();
    });
    connect(keep, &QPushButton::clicked, this, [this] { showReloadBar(false); });

    connect(m_controller, &HomeController::homeChangedOnDisk, this,
            [this] { showReloadBar(true); });
    // A new home file makes a pending reload warning obsolete.
    connect(m_controller, &HomeController::homeChanged, this, [this] {
        showReloadBar(false);
        refreshTitle();
    });
    connect(m_controller, &HomeController::modifiedChanged, this, &FileMenu::refreshTitle);
    // Only updates that name the saved-card widget can change the title; every other update is
    // ignored here.
    connect(m_controller, &HomeController::update, this, [this](const QStringList& ids) {
        // A saved entry renamed or removed changes the title.
        if (ids.contains(HomeController::updateSaveWidget))
            refreshTitle();
    });
    refreshTitle();
}

QString FileMenu::windowTitle() const {
    return m_title;
}

// The name comes from the home file, or else from the saved entry matching the current save id.
// "[*]" is where Qt shows the window's modified mark, as in "card.json — 消息卡片编辑器[*]". The signal
// fires only when the text actually changes.
void FileMenu::refreshTitle() {
    QString name;
    if (!m_controller->homeFile().isEmpty()) {
        name = QFileInfo(m_controller->homeFile()).fileName();
    } else if (!m_controller->saveId().isEmpty()) {
        // If the saved list cannot be read, the name stays empty and the title is just the
        // application name.
        try {
            const auto list = HomeController::readSaved();
            const int at = HomeController::indexOfSaved(list, m_controller->saveId());
            if (at >= 0)
                name = QString::fromStdString(list[std::size_t(at)].text.value_or(""));
        } catch (const std::exception&) {
            // The title just names the program.
        }
    }
    const QString title = name.isEmpty()
                              ? kAppName + QStringLiteral("[*]")
                              : name + QStringLiteral(" — ") + kAppName + QStringLiteral("[*]");
    if (title != m_title) {
        m_title = title;
        emit windowTitleChanged(title);
    }
}

void FileMenu::showReloadBar(bool on) {
    // The text is rewritten with the current file name each time the bar is shown; hiding leaves
    // it as it was.
    if (on)
        m_reloadText->setText(QStringLiteral("%1 已在磁盘上被修改，而卡片有未保存的改动。")
                                  .arg(QFileInfo(m_controller->homeFile()).fileName()));
    m_reloadBar->setVisible(on);
}

void FileMenu::openDialog() {
    // Starts in the current file's folder, or in the dialog's default folder when the card has no
    // file.
    const QString start = m_controller->homeFile().isEmpty()
                              ? QString()
                              : QFileInfo(m_controller->homeFile()).absolutePath();
    auto* dialog = new QFileDialog(m_screen, QStringLiteral("打开卡片文件"), start,
                                   QStringLiteral("卡片文件 (*.json);;所有文件 (*)"));
    dialog->setObjectName(QStringLiteral("openCardDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { openPath(path); });
    dialog->open();
}

bool FileMenu::openPath(const QString& path) {
    // Flushing first makes the modified check count the pane's latest text. After a successful
    // open, unsaved changes earn a toast pointing to Ctrl+Z. Every preview's selection is then
    // cleared through the notifier.
    m_pane->flush();
    const bool unsaved = m_controller->isModified();
    try {
        m_controller->openFile(path);
    } catch (const CardFileError& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return false;
    }
    if (unsaved)
        Toast::instance().plain(QStringLiteral("已打开 %1，按 Ctrl+Z 可找回之前的卡片")
                                    .arg(QFileInfo(path).fileName()));
    RemoveOverlayNotifier::instance().emitEvent();
    return true;
}

void FileMenu::rebuildRecent() {
    m_recent->clear();
    // A file that no longer exists is listed but disabled, and its presence adds an action that
    // removes such files. An empty list shows one disabled "（无）".
    const QStringList files = recentfiles::load();
    bool missing = false;
    for (const QString& path : files) {
        QAction* a = m_recent->addAction(QFileInfo(path).fileName());
        a->setToolTip(path);
        a->setStatusTip(path);
        a->setData(path);
        if (!QFileInfo::exists(path)) {
            // Greyed: it cannot be opened, only taken off the list.
            a->setEnabled(false);
            missing = true;
        }
        connect(a, &QAction::triggered, this, [this, path] { openPath(path); });
    }
    if (files.isEmpty())
        m_recent->addAction(QStringLiteral("（无）"))->setEnabled(false);
    if (missing) {
        m_recent->addSeparator();
        QAction* clean = m_recent->addAction(QStringLiteral("移除不存在的文件"));
        connect(clean, &QAction::triggered, this, [files] {
            // The clean-up runs as a coroutine over the list as it was when the menu was built. It
            // checks each file again, so a file that has come back since is kept, and removes
            // missing ones one after another.
            runTask([](QStringList list) -> QCoro::Task<void> {
                for (const QString& path : list) {
                    if (!QFileInfo::exists(path))
                        co_await recentfiles::remove(path);
                }
            }(files));
        });
    }
}

// True when the pane has no edits of its own, or when its text parses to the same JSON as the
// shown card. Compact dumps are compared, so layout and spacing don't count. A parse failure, or
// no shown card, counts as not clean.
bool FileMenu::paneIsClean() {
    m_pane->flush();
    if (!m_pane->hasOwnEdits())
        return true;
    // An error under the text may only say the preview cannot draw it: the card holds the
    // text all the same.
    try {
        const Json text = parseCardText(m_pane->text().toStdString());
        const auto map = m_controller->showMap();
        return map && dumpCompact(text) == dumpCompact(*map);
    } catch (const std::exception&) {
        return false;
    }
}

void FileMenu::save() {
    // A card without a home file goes through the controller's own save, started as a task. A card
    // with a file is written back to it through saveAs, which checks the pane first.
    if (m_controller->homeFile().isEmpty()) {
        m_pane->flush();
        runTask(m_controller->save());
        return;
    }
    saveAs(m_controller->homeFile());
}

bool FileMenu::saveAs(const QString& path) {
    // Refuses to write while the pane text does not match the card, leaving the file untouched. On
    // success the reload bar is hidden, since the file now holds the card.
    if (!paneIsClean()) {
        Toast::instance().plain(QStringLiteral("JSON 中有错误，修正后再保存（文件未改动）"));
        return false;
    }
    try {
        m_controller->saveToFile(path);
    } catch (const CardFileError& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return false;
    }
    showReloadBar(false);
    Toast::instance().success(QStringLiteral("已保存到 %1").arg(QFileInfo(path).fileName()));
    return true;
}

void FileMenu::saveAsDialog() {
    const QString current = m_controller->homeFile();
    // Starts at the current file's path, or at "card.json" when there is none; the default suffix
    // adds ".json" to a bare name.
    auto* dialog = new QFileDialog(m_screen, QStringLiteral("另存为"),
                                   current.isEmpty() ? QStringLiteral("card.json") : current,
                                   QStringLiteral("卡片文件 (*.json)"));
    dialog->setObjectName(QStringLiteral("saveCardDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { saveAs(path); });
    dialog->open();
}

// Gives the filled card drawn at the given scale and width, or nullopt in three cases: there is no
// card, it cannot become nodes, or the author cancels the wait. Each case except cancelling shows
// a toast.
QCoro::Task<std::optional<QImage>> FileMenu::cardImage(double scale, double width) {
    m_pane->flush();
    const std::shared_ptr<const Json> map = m_controller->filledMap();
    if (!map) {
        Toast::instance().plain(QStringLiteral("没有可导出的卡片"));
        co_return std::nullopt;
    }
    // Drawn exactly as `hv-card render --png --width W --scale S` draws it.
    std::shared_ptr<AstNode> node;
    try {
        node = JsonToNodeParser::instance().toNode(*map, nullptr, pictureConfig(width), true);
    } catch (const std::exception& e) {
        Toast::instance().plain(
            QStringLiteral("卡片无法显示：%1").arg(QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
    auto picture = std::make_shared<CardPicture>(*node, width);
    // The first draw only starts loading the card's pictures. The image returned comes from a
    // second draw, once the loads are done or the wait has run out.
    picture->draw(scale); // asks for the card's pictures
    ImageLoader& loader = ImageLoader::instance();
    if (loader.pendingCount() > 0) {
        const int total = loader.pendingCount();
        // A QPointer, because the dialog deletes itself on close, and that can happen while the
        // coroutine sleeps; a null pointer then counts as cancelled.
        QPointer<QProgressDialog> progress = new QProgressDialog(
            QStringLiteral("正在载入卡片中的图片…"), QStringLiteral("取消"), 0, total, m_screen);
        progress->setObjectName(QStringLiteral("exportProgress"));
        progress->setWindowModality(Qt::WindowModal);
        // The dialog appears only if the wait lasts longer than 300 ms.
        progress->setMinimumDuration(300);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        const auto started = std::chrono::steady_clock::now();
        bool cancelled = false;
        // Polls every 50 ms, and the progress counts pictures that have arrived: with a total of 4
        // and 1 still pending it shows 3. min keeps the value from going below zero if the pending
        // count grows past the total.
        while (loader.pendingCount() > 0) {
            if (!progress || progress->wasCanceled()) {
                cancelled = true;
                break;
            }
            if (std::chrono::steady_clock::now() - started > kPictureWait)
                break; // drawn with what arrived; the rest shows as failed
            progress->setValue(total - std::min(total, loader.pendingCount()));
            co_await QCoro::sleepFor(50ms);
        }
        if (progress)
            progress->close();
        if (cancelled)
            co_return std::nullopt;
    }
    co_return picture->draw(scale);
}

// The path is taken by value, so it lives in the coroutine frame across the await.
QCoro::Task<bool> FileMenu::exportTo(QString path, double scale, double width) {
    const std::optional<QImage> image = co_await cardImage(scale, width);
    if (!image)
        co_return false;
    // Written whole: a failed export leaves no half picture behind.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(*image)) {
            Toast::instance().plain(QStringLiteral("无法生成图片：%1").arg(writer.errorString()));
            co_return false;
        }
    }
    try {
        writeCardFile(path, bytes);
    } catch (const CardFileError& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        co_return false;
    }
    Toast::instance().success(QStringLiteral("已导出 %1").arg(QFileInfo(path).fileName()));
    co_return true;
}

QCoro::Task<void> FileMenu::copyImage() {
    // Copies at scale 2 with the width left at its default.
    const std::optional<QImage> image = co_await cardImage(2);
    if (!image)
        co_return;
    QGuiApplication::clipboard()->setImage(*image);
    Toast::instance().success(QStringLiteral("已复制！"));
}

void FileMenu::exportDialog() {
    // Works in two stages: this dialog collects a scale of 1 to 3 (default 2) and a width of 200
    // to 800 px, and only on accept does the file dialog open. Both dialogs delete themselves on
    // close.
    auto* dialog = new QDialog(m_screen);
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("导出图片"));
    auto* form = new QFormLayout(dialog);
    // A spin box, not a list: a screen reader names it by its label (a combo box is named by
    // the value it shows).
    auto* scale = new QSpinBox(dialog);
    scale->setRange(1, 3);
    scale->setValue(2);
    scale->setSuffix(QStringLiteral("×"));
    scale->setAccessibleName(QStringLiteral("倍数"));
    form->addRow(QStringLiteral("倍数"), scale);
    auto* width = new QSpinBox(dialog);
    width->setRange(200, 800);
    width->setValue(int(kExportWidth));
    width->setSuffix(QStringLiteral(" px"));
    width->setAccessibleName(QStringLiteral("卡片宽度"));
    form->addRow(QStringLiteral("卡片宽度"), width);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("导出…"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, scale, width] {
        // The spin boxes are read in the accepted handler, while the dialog still exists. The
        // suggested path follows the card file, so "/cards/welcome.json" gives
        // "/cards/welcome.png".
        const double s = scale->value();
        const double w = width->value();
        const QString home = m_controller->homeFile();
        const QString suggested =
            home.isEmpty() ? QStringLiteral("card.png")
                           : QFileInfo(home).absolutePath() + QLatin1Char('/') +
                                 QFileInfo(home).completeBaseName() + QStringLiteral(".png");
        auto* files = new QFileDialog(m_screen, QStringLiteral("导出图片"), suggested,
                                      QStringLiteral("PNG 图片 (*.png)"));
        files->setObjectName(QStringLiteral("exportFileDialog"));
        files->setAttribute(Qt::WA_DeleteOnClose);
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setDefaultSuffix(QStringLiteral("png"));
        connect(files, &QFileDialog::fileSelected, this, [this, s, w](const QString& path) {
            // The coroutine lambda takes its arguments by value, so the path, scale and width are
            // copied into its frame for the whole of exportTo.
            [](FileMenu* self, QString target, double scale, double width) -> QCoro::Task<void> {
                co_await self->exportTo(target, scale, width);
            }(this, path, s, w);
        });
        files->open();
    });
    dialog->open();
}

void FileMenu::codeDialog() {
    // Flushing first makes the pane text and the controller's card agree, unless the text has an
    // error, in which case the dialog reports the difference.
    m_pane->flush();
    CodeDialog::open(m_screen, *m_controller, m_pane->text());
}

bool FileMenu::holdsCardFile(const QMimeData* mime) {
    // True when the data carry a local .json file, as the drop handling needs.
    return !localCardFile(mime).isEmpty();
}

bool FileMenu::dropCardFile(const QMimeData* mime) {
    // Opens the first such file; false when there is none or opening fails.
    const QString path = localCardFile(mime);
    return !path.isEmpty() && openPath(path);
}
