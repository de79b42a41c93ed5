/*
 * Runs the editor's comparison mode: a dialog of sources, an asynchronous read of the chosen side,
 * and a CompareView that replaces the pane row's editing panes until it is left. choose offers
 * sources(); a button starts compareWith, which reads bytes through sideBytes, checks both cards
 * and calls open. The mode is active exactly while m_view points at a view. open and leave swap
 * the panes, toggle read-only editors and the Escape filter, and emit activeChanged. A controller
 * update of the card leaves the mode.
 */
#include "editor/compare/compare_mode.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include "base/message_keys.h"
#include "base/toast.h"
#include "card/diff/card_diff.h"
#include "editor/compare/compare_view.h"
#include "editor/document/card_file.h"
#include "editor/home_controller.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/run_task.h"
#include "editor/screen/screen_dialog.h"

// Both editors go into m_readOnly, so flushing, read-only and key watching treat them alike; the
// screen is the QObject parent.
CompareMode::CompareMode(HomeController& controller, QBoxLayout& row, QList<QWidget*> panes,
                         JsonEditor& cardPane, JsonEditor& dataPane, QWidget* screen)
    : QObject(screen), m_controller(&controller), m_row(&row), m_panes(std::move(panes)),
      m_cardPane(&cardPane), m_dataPane(&dataPane), m_readOnly{&cardPane, &dataPane},
      m_screen(screen) {
    // A comparison of a card that is no longer the card would mislead.
    connect(m_controller, &HomeController::update, this, [this](const QStringList& ids) {
        // Only updates of the dynamic widget or the shown JSON map end the comparison; other
        // updates leave it open.
        if (active() && (ids.contains(HomeController::updateDynamicWidget) ||
                         ids.contains(HomeController::updateShowJsonMap)))
            leave();
    });
}

bool CompareMode::active() const {
    return !m_view.isNull();
}

CompareView* CompareMode::view() const {
    return m_view.data();
}

// The buttons appear in this order. The saved entry is offered when there is an index or an id.
// The last commit is offered only with a home file. Another file is always offered, so the list is
// never empty.
QList<CompareSource> CompareMode::sources() const {
    QList<CompareSource> list;
    if (!m_controller->homeFile().isEmpty())
        list << CompareSource::homeFile;
    if (m_controller->saveIndex() >= 0 || !m_controller->saveId().isEmpty())
        list << CompareSource::savedEntry;
    if (!m_controller->homeFile().isEmpty())
        list << CompareSource::lastCommit;
    list << CompareSource::otherFile;
    return list;
}

void CompareMode::choose() {
    // A previous chooser is closed first, so at most one is open. Delete-on-close plus the
    // QPointer makes m_chooser null once the dialog is gone.
    if (m_chooser)
        m_chooser->close();
    QDialog* dialog = newScreenDialog(m_screen->window(), translate(QStringLiteral("比较…")));
    dialog->setObjectName(QStringLiteral("compareDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser = dialog;
    // Reuses the dialog's layout when it is a QVBoxLayout, otherwise gives it one.
    auto* column = qobject_cast<QVBoxLayout*>(dialog->layout());
    if (!column)
        column = new QVBoxLayout(dialog);
    for (const CompareSource source : sources()) {
        const QString text = translate(source == CompareSource::otherFile
                                           ? QStringLiteral("其他卡片文件…")
                                           : compareSourceName(source));
        auto* button = new QPushButton(text, dialog);
        button->setAccessibleName(text);
        button->setProperty("compareSource", int(source));
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, dialog, source] {
            dialog->close();
            if (source != CompareSource::otherFile) {
                // The coroutine lambda captures nothing and takes the mode as a QPointer
                // parameter, so its frame holds its own copies, and the compare is skipped if the
                // mode is gone by then.
                runTask([](QPointer<CompareMode> self, CompareSource s) -> QCoro::Task<void> {
                    if (self)
                        co_await self->compareWith(s);
                }(this, source));
                return;
            }
            // The file dialog starts in the home file's folder, or in the default place when the
            // card has no file.
            const QString start = m_controller->homeFile().isEmpty()
                                      ? QString()
                                      : QFileInfo(m_controller->homeFile()).absolutePath();
            auto* files =
                new QFileDialog(m_screen, translate(QStringLiteral("与卡片文件比较")), start,
                                translate(QStringLiteral("卡片文件 (*.json);;所有文件 (*)")));
            files->setObjectName(QStringLiteral("compareFileDialog"));
            files->setAttribute(Qt::WA_DeleteOnClose);
            files->setFileMode(QFileDialog::ExistingFile);
            // Each chosen path starts a comparison with that file; the dialog deletes itself on
            // close.
            connect(files, &QFileDialog::fileSelected, this, [this](const QString& path) {
                runTask([](QPointer<CompareMode> self, QString file) -> QCoro::Task<void> {
                    if (self)
                        co_await self->compareWith(CompareSource::otherFile, file);
                }(this, path));
            });
            files->open();
        });
    }
    auto* cancel = new QPushButton(translate(QStringLiteral("取消")), dialog);
    column->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->open();
}

// Home and other files are read from disk. The saved entry is found by id when one is set,
// otherwise by index. lastCommit delegates to lastCommittedBytes, which throws its own
// CompareError. Read failures become CompareError naming the side.
QCoro::Task<QByteArray> CompareMode::sideBytes(CompareSource source, QString file, QString label) {
    const auto unreadable = [label](const QString& why) {
        return CompareError(
            translateWithArgs(QString::fromUtf8("%s无法读取：%s"), {translate(label), why}));
    };
    switch (source) {
    case CompareSource::homeFile:
    case CompareSource::otherFile: {
        const QString path = source == CompareSource::homeFile ? m_controller->homeFile() : file;
        try {
            co_return readCardFile(path);
        } catch (const CardFileError& error) {
            throw unreadable(QString::fromUtf8(error.what()));
        }
    }
    case CompareSource::savedEntry: {
        std::vector<InputChild> list;
        try {
            list = HomeController::readSaved();
        } catch (const std::exception& error) {
            throw unreadable(QString::fromUtf8(error.what()));
        }
        const int index = m_controller->saveId().isEmpty()
                              ? m_controller->saveIndex()
                              : HomeController::indexOfSaved(list, m_controller->saveId());
        // An index out of range or an entry without a file counts as deleted. For example, index 2
        // in a list of 2 entries gives this error.
        if (index < 0 || std::size_t(index) >= list.size() || !list[std::size_t(index)].file)
            throw unreadable(translate(QString::fromUtf8("这张保存的卡片已不存在")));
        co_return QByteArray::fromStdString(*list[std::size_t(index)].file);
    }
    case CompareSource::lastCommit:
        co_return co_await lastCommittedBytes(m_controller->homeFile());
    }
    // Reached only for a value outside the listed sources.
    co_return QByteArray();
}

// Only CompareError is caught: it becomes a toast and false, with the panes untouched. Any other
// exception leaves the coroutine.
QCoro::Task<bool> CompareMode::compareWith(CompareSource source, QString file) {
    QPointer<CompareMode> self(this);
    // Typing not yet reported belongs to the card that is compared.
    for (JsonEditor* editor : m_readOnly)
        editor->flush();
    // Another file goes by its name, in the view and in messages alike.
    const QString label =
        source == CompareSource::otherFile ? QFileInfo(file).fileName() : compareSourceName(source);
    try {
        QByteArray bytes = co_await sideBytes(source, file, label);
        // The mode may have been destroyed while the side was read, so nothing of it is touched
        // after that.
        if (!self)
            co_return false;
        Json other = compareSideCard(label, bytes);
        // The card as it is now: it may have changed while the side was read.
        const auto map = m_controller->showMap();
        if (!map)
            throw CompareError(translate(QString::fromUtf8("当前没有卡片可以比较")));
        // The current card must pass the same card test as the side before the view opens.
        if (const auto problem = carddiff::whyNotCard(*map))
            throw CompareError(translateWithArgs(
                QString::fromUtf8("%s不是卡片：%s"),
                QStringList() << translate(currentCardName()) << QString::fromStdString(*problem)));
        open(label, std::move(other), *map, currentData());
    } catch (const CompareError& error) {
        Toast::instance().plain(error.message());
        co_return false;
    }
    co_return true;
}

CompareData CompareMode::currentData() const {
    CompareData data;
    if (const DataSet* set = m_controller->dataSet())
        data.set = *set;
    // Text the pane kept after the flush did not reach the card: it does not read.
    if (m_cardPane->hasOwnEdits()) {
        const QString why = m_cardPane->errorText();
        data.cardNote =
            why.isEmpty()
                ? translate(QStringLiteral("JSON 窗格里的文字读不成卡片，比较的是上次读成的卡片"))
                : translateWithArgs(
                      QStringLiteral("JSON 窗格里的文字读不成卡片（%s），比较的是上次读成的卡片"),
                      {why});
    }
    // A data text that did not parse is noted with its error; the data set filled in is still the
    // last one that read.
    if (const std::string& error = m_controller->data().error(); !error.empty())
        data.dataNote = translateWithArgs(
            QStringLiteral("“数据”里的文字读不成数据组（%s），填入的是上次读成的数据"),
            {QString::fromStdString(error)});
    return data;
}

void CompareMode::watchKeys(bool on) {
    // Escape reaches the screen from every part that leaves it alone; the panes' editors
    // take it for themselves, so they are watched too.
    QList<QObject*> watched{m_screen};
    // Both each editor widget and its viewport are watched. Turning the watch off removes the
    // filter from the same set.
    for (JsonEditor* editor : m_readOnly)
        watched << editor->editor() << editor->editor()->viewport();
    for (QObject* object : watched) {
        if (on)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
}

bool CompareMode::eventFilter(QObject* watched, QEvent* event) {
    // Only a plain Escape, with no modifiers, while active leaves. It is consumed so the editor
    // does not also act on it. Every other event passes on.
    if (active() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            leave();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CompareMode::open(const QString& label, Json other, Json current, CompareData data) {
    // Any open view is left first, so at most one view exists.
    leave();
    auto* view = new CompareView(label, std::move(other), std::move(current), std::move(data),
                                 m_screen);
    // The view is at least as wide as the panes it replaces, or its preferred width if that is
    // larger. For example, panes of 300 and 500 with a preferred width of 600 give 800.
    int width = 0;
    for (QWidget* pane : m_panes)
        width += pane->width();
    view->setMinimumWidth(std::max(width, view->preferredWidth()));
    // Inserted at the first pane's index, so the view stands where the panes were.
    m_row->insertWidget(m_row->indexOf(m_panes.first()), view);
    for (QWidget* pane : m_panes)
        pane->hide();
    for (JsonEditor* editor : m_readOnly)
        editor->editor()->setReadOnly(true);
    connect(view, &CompareView::leaveRequested, this, &CompareMode::leave);
    connect(view, &CompareView::currentBlockChosen, this, &CompareMode::currentBlockChosen);
    // m_view is set before the filter is installed, so eventFilter sees the mode as active.
    m_view = view;
    view->show();
    view->setFocus();
    watchKeys(true);
    emit activeChanged(true);
}

void CompareMode::leave() {
    if (!m_view)
        return;
    CompareView* view = m_view;
    // m_view is cleared first, so a second leave from the view's signal or a controller update
    // returns early.
    m_view = nullptr;
    watchKeys(false);
    m_row->removeWidget(view);
    view->hide();
    // Deferred deletion, because leave may be running inside the view's own signal.
    view->deleteLater();
    for (QWidget* pane : m_panes)
        pane->show();
    for (JsonEditor* editor : m_readOnly)
        editor->editor()->setReadOnly(false);
    emit activeChanged(false);
}
