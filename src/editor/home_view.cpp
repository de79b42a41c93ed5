#include "editor/home_view.h"

#include "base/logger.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/document/session_keeper.h"
#include "editor/home_controller.h"
#include "editor/image_pick_area.h"
#include "editor/json_editor.h"
#include "editor/preview/events_panel.h"
#include "editor/preview/width_control.h"
#include "editor/run_task.h"
#include "editor/screen/card_config.h"
#include "editor/screen/centre_header.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/left_pane.h"
#include "editor/screen/picture_dialog.h"
#include "editor/screen/screen_dialog.h"
#include "editor/screen/screen_keys.h"
#include "editor/screen/screen_tab_bar.h"
#include "editor/screen/send_dialog.h"
#include "editor/screen_icons.h"
#include "editor/screen_style.h"
#include "render/card_canvas.h"

#include <QDialog>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

using screen::Role;

const QStringList& HomeView::imageType = PictureDialog::imageType;

HomeView::HomeView(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(screen::scaffold));
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = new LeftPane(*m_controller, this);
    row->addWidget(m_left);
    row->addWidget(buildCentrePane());
    row->addWidget(buildRightPane(), 1);
    connect(m_left, &LeftPane::templateChosen, this,
            [this](const std::shared_ptr<const Json>& card) { loadTemplate(*card); });
    connect(m_left, &LeftPane::savedChosen, this, &HomeView::loadSaved);
    connect(m_left, &LeftPane::componentChosen, this, &HomeView::addComponent);

    // The "文件" menu: its button leads the centre pane's header, its reload bar sits above
    // the JSON pane.
    m_files = new FileMenu(*m_controller, *m_json, this);
    m_header->insertLeading(m_files->button());
    m_rightColumn->insertWidget(m_rightColumn->indexOf(m_json), m_files->reloadBar());
    connect(m_files, &FileMenu::windowTitleChanged, this, &HomeView::applyWindowTitle);
    // A card file dropped on the preview or the JSON pane opens (the picture dialog has a
    // drop target of its own).
    m_preview->canvas()->setAcceptDrops(true);
    m_json->editor()->viewport()->installEventFilter(this);

    connect(m_controller, &HomeController::update, this, &HomeView::onUpdate);
    connect(m_controller, &HomeController::historyChanged, this, &HomeView::refreshHistoryButtons);
    connect(m_controller, &HomeController::modifiedChanged, this, &HomeView::applyWindowTitle);
    connect(m_json, &JsonEditor::editStateChanged, this, &HomeView::refreshHistoryButtons);
    connect(m_json->editor(), &QsciScintilla::textChanged, this, &HomeView::refreshHistoryButtons);
    const auto shortcut = [this](const QKeySequence& keys, void (HomeView::*action)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &HomeView::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &HomeView::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &HomeView::redo);
    refreshHistoryButtons();
    m_keys = new ScreenKeys(*this);

    // The controller's start hook may already have run: draw what it holds now (a restored
    // session brings back the pane exactly as it was, also text that did not parse yet).
    showCardText();
    // Text in the pane that has not reached the card is kept as a step of the history
    // before an operation replaces it.
    m_controller->setPaneProbe(
        [this, alive = std::weak_ptr<bool>(m_alive)]() -> std::optional<QString> {
            if (alive.expired())
                return std::nullopt;
            m_json->flush();
            if (!m_json->hasOwnEdits())
                return std::nullopt;
            return m_json->text();
        });
    if (const auto& path = m_controller->sessionPath()) {
        m_session = new SessionKeeper(
            *path,
            [this] {
                return m_controller->sessionState(m_json->text(), m_left->tabBar()->currentIndex());
            },
            this);
        connect(m_session, &SessionKeeper::writeFailed, this, [](const QString& reason) {
            Toast::instance().plain(
                QStringLiteral("无法保存编辑状态（%1），编辑可以继续").arg(reason));
        });
        connect(m_controller, &HomeController::update, m_session, &SessionKeeper::markDirty);
        connect(m_json->editor(), &QsciScintilla::textChanged, m_session,
                &SessionKeeper::markDirty);
        connect(m_left->tabBar(), &ScreenTabBar::currentChanged, m_session,
                &SessionKeeper::markDirty);
    }
    m_left->rebuildPalette();
    // The lists' thumbnails are cards of their own: the editor's first frame comes first.
    QTimer::singleShot(0, this, [this] {
        m_left->reloadTemplates();
        if (!m_left->savedLoadStarted())
            m_left->reloadSaved();
    });
}

bool HomeView::focusNextPrevChild(bool next) {
    // Tab follows the screen's layout, not the order the widgets were made in.
    return m_keys ? m_keys->focusNext(next) : QWidget::focusNextPrevChild(next);
}

void HomeView::undo() {
    if (m_json->undoTyping())
        return;
    m_json->flush();
    m_controller->undo();
}

void HomeView::redo() {
    if (m_json->hasOwnEdits() && m_json->redoTyping())
        return;
    m_json->flush();
    m_controller->redo();
}

void HomeView::refreshHistoryButtons() {
    const bool typing = m_json->hasOwnEdits();
    m_header->setHistoryEnabled(
        m_controller->canUndo() || (typing && m_json->editor()->isUndoAvailable()),
        m_controller->canRedo() || (typing && m_json->editor()->isRedoAvailable()));
}

HomeView::~HomeView() {
    // Closing the window writes the session as it stands, unreported typing included.
    if (m_session)
        m_session->flushNow();
    *m_alive = false;
    if (m_dialog)
        m_dialog->deleteLater();
}

QWidget* HomeView::buildCentrePane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("centrePane"));
    pane->setFixedWidth(screen::centrePaneWidth);
    auto* column = new QVBoxLayout(pane);
    const int pad = screen::panePadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);

    m_header = new CentreHeader(pane);
    column->addWidget(m_header);
    column->addSpacing(10);
    column->addWidget(screen::buildLabel(
        QStringLiteral("卡片预览"), screen::font(Role::titleMedium), screen::buttonText, pane));
    // The one-pixel line under the heading (an invisible text in the chat client).
    column->addSpacing(1);
    column->addWidget(screen::buildDivider(pane));
    column->addSpacing(6);
    m_widthControl = new PreviewWidthControl(pane);
    column->addWidget(m_widthControl);
    column->addSpacing(6);

    m_preview = new DynamicWidget(
        m_controller->showMap(), screenCardConfig(-1),
        [this](OptType operation, int index, int newIndex) {
            _dealClick(operation, index, newIndex);
        },
        true, true, pane);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->canvas()->installEventFilter(this);
    connect(m_preview, &DynamicWidget::cardOnTap, this,
            [this](const CardOnTapNotification& n) { _showImagePikerDialog(n.index); });
    column->addWidget(m_preview, 1);
    m_preview->setCardWidth(m_widthControl->cardWidth());
    connect(m_widthControl, &PreviewWidthControl::cardWidthChanged, m_preview,
            &DynamicWidget::setCardWidth);
    m_events = new PreviewEventsPanel(pane);
    column->addWidget(m_events);
    connect(m_preview, &DynamicWidget::buttonPressed, m_events,
            [this](const QString& text, const Json& event, const QString& toast) {
                m_events->addPress(text, event, toast);
            });

    connect(m_header, &CentreHeader::undoPressed, this, &HomeView::undo);
    connect(m_header, &CentreHeader::redoPressed, this, &HomeView::redo);
    connect(m_header, &CentreHeader::clearPressed, this, [this] {
        m_json->flush();
        const bool unsaved = m_controller->isModified();
        m_controller->removeAll();
        if (unsaved)
            Toast::instance().plain(QStringLiteral("已清空卡片，按 Ctrl+Z 可找回"));
    });
    // Saves to the card's home: its file, its saved entry, or a new saved entry.
    connect(m_header, &CentreHeader::savePressed, this, [this] { m_files->save(); });
    connect(m_header, &CentreHeader::sendPressed, this, [this] {
        m_json->flush();
        _sendToGuildDialog();
    });
    return pane;
}

QWidget* HomeView::buildRightPane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("rightPane"));
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pane->setPalette(pal);
    auto* column = new QVBoxLayout(pane);
    m_rightColumn = column;
    const int pad = screen::panePadding;
    column->setContentsMargins(pad, pad, pad, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->addWidget(screen::buildLabel(
        QStringLiteral("卡片编辑"), screen::font(Role::titleMedium), screen::buttonText, pane));
    header->addStretch(1);
    m_copy = new QToolButton(pane);
    m_copy->setIcon(screenIcon(ScreenIcon::copy, screen::cyanAccent));
    m_copy->setIconSize(QSize(24, 24));
    m_copy->setFixedSize(screen::buttonHeight, screen::buttonHeight);
    m_copy->setAutoRaise(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setToolTip(QStringLiteral("复制Json"));
    m_copy->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;}"
                                         "QToolButton:hover{background:rgba(0,184,212,0.08);}"));
    header->addWidget(m_copy);
    column->addLayout(header);
    column->addWidget(screen::buildDivider(pane));

    m_json = new JsonEditor(pane);
    m_json->setChangeHandler([this](const QString& text) -> std::optional<QString> {
        if (auto refusal = m_controller->updateShowMap(text))
            return refusal;
        // Taken, but the card cannot be drawn: the preview keeps the last good one.
        if (const auto& error = m_preview->lastError())
            return QStringLiteral("卡片无法显示：%1").arg(*error);
        return std::nullopt;
    });
    column->addWidget(m_json, 1);
    // The two panes point at the same block: a block picked in the preview is selected in
    // the text, the block under the caret shows its hover frame in the preview.
    connect(m_preview, &DynamicWidget::rowSelected, m_json,
            [this](int index) { m_json->selectBlock(index); });
    connect(m_json, &JsonEditor::caretBlockChanged, m_preview, &DynamicWidget::showLinkedHover);

    connect(m_copy, &QToolButton::clicked, this, [this] {
        m_json->flush();
        m_controller->copyValue();
    });
    return pane;
}

void HomeView::onUpdate(const QStringList& identifiers) {
    if (identifiers.contains(HomeController::updateDynamicWidget))
        m_preview->setJson(m_controller->showMap());
    if (identifiers.contains(HomeController::updateShowJsonMap))
        showCardText();
    if (identifiers.contains(HomeController::updateItemList))
        m_left->rebuildPalette();
    if (identifiers.contains(HomeController::updateSaveWidget))
        m_left->reloadSaved();
    if (identifiers.contains(HomeController::updateImage) && m_picture)
        m_picture->refresh();
}

void HomeView::showCardText() {
    if (const auto text = m_controller->paneText())
        m_json->setDocument(m_controller->showMap(), text->text, text->isCard);
    else
        m_json->setDocument(m_controller->showMap());
}

void HomeView::_dealClick(OptType operation, int index, int newIndex) {
    m_json->flush();
    switch (operation) {
    case OptType::remove:
        m_controller->removeIndex(index);
        break;
    case OptType::replase:
        m_controller->replease(index, newIndex);
        break;
    case OptType::modifyImage:
        _showImagePikerDialog(index);
        break;
    }
}

void HomeView::addComponent(const InputChild& child) {
    m_json->flush();
    runTask(m_controller->addChildItem(child));
}

void HomeView::loadTemplate(const Json& map) {
    m_json->flush();
    const bool unsaved = m_controller->isModified();
    try {
        m_controller->changgeRoot(map, -1, QString());
    } catch (const std::exception& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    if (unsaved)
        Toast::instance().plain(QStringLiteral("已载入模版，按 Ctrl+Z 可找回之前的卡片"));
    RemoveOverlayNotifier::instance().emitEvent();
}

void HomeView::loadSaved(int index, const QString& id, const QString& title, const QString& text) {
    m_json->flush();
    const bool unsaved = m_controller->isModified();
    Json map;
    try {
        map = parseCardText(text.toStdString());
        m_controller->changgeRoot(map, index, id);
    } catch (const std::exception& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    if (unsaved)
        Toast::instance().plain(
            QStringLiteral("已载入“%1”，按 Ctrl+Z 可找回之前的卡片").arg(title));
    RemoveOverlayNotifier::instance().emitEvent();
}

void HomeView::_sendToGuildDialog() {
    QDialog* dialog = newDialog(QStringLiteral("发送到服务器"));
    buildSendDialog(*dialog, *m_controller);
    dialog->open();
}

void HomeView::_showImagePikerDialog(int index) {
    QDialog* dialog = newDialog(QStringLiteral("更换图片"));
    m_picture = new PictureDialog(*dialog, *m_controller, index);
    dialog->open();
}

void HomeView::_choiceFilepick() {
    if (m_picture)
        m_picture->chooseFile();
}

void HomeView::_dragDone(const QStringList& paths) {
    if (m_picture)
        m_picture->dropped(paths);
}

const std::optional<PickedFile>& HomeView::picked() const {
    static const std::optional<PickedFile> none;
    return m_picture ? m_picture->picked() : none;
}

int HomeView::imageDialogIndex() const {
    return m_picture ? m_picture->index() : -1;
}

ImageDropTarget* HomeView::imageDropTarget() const {
    return m_picture ? m_picture->dropTarget() : nullptr;
}

QPushButton* HomeView::uploadAgainButton() const {
    return m_picture ? m_picture->uploadAgainButton() : nullptr;
}

QDialog* HomeView::newDialog(const QString& title) {
    if (m_dialog)
        m_dialog->close();
    m_dialog = newScreenDialog(window(), title);
    return m_dialog;
}

ScreenTabBar* HomeView::tabBar() const {
    return m_left->tabBar();
}

QStackedWidget* HomeView::tabPages() const {
    return m_left->pages();
}

QPushButton* HomeView::clearButton() const {
    return m_header->clearButton();
}

QPushButton* HomeView::sendButton() const {
    return m_header->sendButton();
}

QPushButton* HomeView::saveButton() const {
    return m_header->saveButton();
}

QToolButton* HomeView::undoButton() const {
    return m_header->undoButton();
}

QToolButton* HomeView::redoButton() const {
    return m_header->redoButton();
}

QMenu* HomeView::savedEntryMenu(int index) {
    return m_left->savedEntryMenu(index);
}

QList<TapArea*> HomeView::templateEntries() const {
    return m_left->templateEntries();
}

QList<TapArea*> HomeView::savedEntries() const {
    return m_left->savedEntries();
}

QList<QPushButton*> HomeView::paletteButtons() const {
    return m_left->paletteButtons();
}

bool HomeView::templatesLoaded() const {
    return m_left->templatesLoaded();
}

bool HomeView::savedLoaded() const {
    return m_left->savedLoaded();
}

void HomeView::applyWindowTitle() {
    QWidget* w = window();
    if (!w)
        return;
    w->setWindowTitle(m_files->windowTitle());
    w->setWindowModified(m_controller->isModified());
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyWindowTitle();
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    const bool dropTarget =
        m_preview && (watched == m_preview->canvas() || watched == m_json->editor()->viewport());
    if (dropTarget && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* e = static_cast<QDropEvent*>(event);
        if (FileMenu::holdsCardFile(e->mimeData())) {
            e->acceptProposedAction();
            return true;
        }
    } else if (dropTarget && event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        if (FileMenu::holdsCardFile(e->mimeData())) {
            e->acceptProposedAction();
            m_files->dropCardFile(e->mimeData());
            return true;
        }
    }
    if (!m_firstFrame && event->type() == QEvent::Paint && m_preview &&
        watched == m_preview->canvas()) {
        m_firstFrame = true;
        // Reported once the paint has been handled.
        QMetaObject::invokeMethod(this, &HomeView::firstFramePainted, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
