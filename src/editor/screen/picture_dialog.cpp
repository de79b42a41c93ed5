/*
 * Fills a newScreenDialog frame with the picture dialog's content and keeps one optional picked
 * file as its state. The chooser, a drop and "重新上传" each set or clear m_picked and then call
 * refresh, which passes it to the drop box and shows or hides the row holding "重新上传". "确定" hands
 * the file and row index to the controller's upload and accepts; any way the dialog finishes sets
 * the index to -1.
 */
#include "editor/screen/picture_dialog.h"

#include "base/logger.h"
#include "editor/home_controller.h"
#include "editor/screen/image_pick_area.h"
#include "editor/screen/run_task.h"
#include "editor/screen/screen_keys.h"
#include "editor/screen/screen_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using screen::Role;

const QStringList PictureDialog::imageType{QStringLiteral("gif"),  QStringLiteral("jpg"),
                                           QStringLiteral("jpeg"), QStringLiteral("png"),
                                           QStringLiteral("bmp"),  QStringLiteral("webp")};

PictureDialog::PictureDialog(QDialog& dialog, HomeController& controller, int index)
    : QObject(&dialog), m_controller(&controller), m_index(index) {
    // finished fires on accept and reject alike, so index() reads -1 afterwards however the dialog
    // closed.
    connect(&dialog, &QDialog::finished, this, [this] { m_index = -1; });

    // The white content area scrolls when the window is too small for it.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("imageArea"));
    content->setStyleSheet(QStringLiteral("#imageArea{background:white;}"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(screen::buildLabel(QStringLiteral("上传图片"),
                                         screen::font(Role::titleMedium), screen::buttonText,
                                         content),
                      0, Qt::AlignLeft);
    column->addSpacing(10);
    auto* target = new ImageDropTarget(content);
    column->addWidget(target, 0, Qt::AlignLeft);
    // The button sits in its own holder with the 8-pixel gap above it, so refresh can hide button
    // and gap together through parentWidget().
    auto* again = new QWidget(content);
    auto* againColumn = new QVBoxLayout(again);
    againColumn->setContentsMargins(0, 0, 0, 0);
    againColumn->setSpacing(0);
    againColumn->addSpacing(8);
    QPushButton* uploadAgain =
        screen::buildTextButton(QStringLiteral("重新上传"), screen::blue, 14, again);
    againColumn->addWidget(uploadAgain, 0, Qt::AlignLeft);
    column->addWidget(again, 0, Qt::AlignLeft);
    column->addSpacing(10);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    QPushButton* cancel = screen::buildMaterialButton(QStringLiteral("取消"), false, content);
    QPushButton* confirm = screen::buildMaterialButton(QStringLiteral("确定"), true, content);
    row->addWidget(cancel);
    row->addSpacing(10);
    row->addWidget(confirm);
    // Enter confirms (and, like the button, does nothing while no picture is picked).
    confirm->setDefault(true);
    column->addLayout(row);
    column->addStretch(1);

    auto* area = new QScrollArea(&dialog);
    area->setFixedSize(440, 260);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    area->setWidget(content);
    dialog.layout()->addWidget(area);

    m_dropTarget = target;
    m_uploadAgain = uploadAgain;
    connect(target->box(), &ImagePickBox::chooseRequested, this, &PictureDialog::chooseFile);
    connect(target, &ImageDropTarget::dropped, this, &PictureDialog::dropped);
    // The pick and the controller's image URL are cleared before the chooser opens, so a cancelled
    // choice leaves the box empty rather than showing the old picture.
    connect(uploadAgain, &QPushButton::clicked, this, [this] {
        m_picked.reset();
        m_controller->clearImageUrl();
        refresh();
        chooseFile();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    ScreenKeys::addConfirmKeys(dialog, *confirm);
    // The upload is started before accept because accept emits finished, whose handler resets
    // m_index to -1; in the other order the upload would receive -1.
    connect(confirm, &QPushButton::clicked, &dialog, [this, &dialog] {
        if (!m_picked)
            return;
        // The upload runs on after the dialog has gone, behind the loading overlay.
        runTask(m_controller->uploadImage(*m_picked, m_index));
        dialog.accept();
    });
    refresh();
}

void PictureDialog::chooseFile() {
    QPointer<PictureDialog> self(this);
    // The coroutine takes the QPointer by value; if the dialog object is destroyed while the
    // chooser is open, self is null on resumption and the result is dropped.
    [](QPointer<PictureDialog> self) -> QCoro::Task<void> {
        std::vector<PickedFile> files = co_await XPicker::instance().pickFiles(imageType);
        // An empty list from a cancelled choice leaves the previous pick untouched; with several
        // files only the first is kept.
        if (!self || files.empty())
            co_return;
        self->m_picked = std::move(files.front());
        self->refresh();
    }(self);
}

void PictureDialog::dropped(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // Of several dropped paths only the last counts, e.g. [a.png, b.jpg] picks b.jpg.
    m_picked = PickedFile::fromPath(paths.last());
    refresh();
    printConsole(QStringLiteral("file:") + m_picked->path);
}

void PictureDialog::refresh() {
    // The QPointers become null if their widgets are destroyed first, so refresh then returns
    // early.
    if (!m_dropTarget)
        return;
    m_dropTarget->box()->setPicked(m_picked);
    if (m_uploadAgain)
        m_uploadAgain->parentWidget()->setVisible(m_picked || m_controller->imageUrl());
}
