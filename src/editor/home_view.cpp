/*
 * Builds the editor screen from three panes laid side by side and keeps them in step with the
 * HomeController. The constructor wires every part's signals. onUpdate routes the controller's
 * update identifiers to the preview, the JSON pane, the data pane and the left pane. Before any
 * operation that can replace pane text (undo, redo, loading, clearing, sending, row edits),
 * flushPanes reports pending typing to the controller. Undo and redo first consume typing held by
 * the JSON pane and only then fall back to the controller's history, and historyAvailable combines
 * both sources for the header's buttons. A shared m_alive pointer lets the controller's pane probe
 * tell whether the view still exists, and newDialog keeps m_dialog pointing at the newest send or
 * picture dialog.
 */
#include "editor/home_view.h"

#include "base/config_file.h"
#include "base/logger.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/channel/bot_press.h"
#include "editor/channel/local_channel_view.h"
#include "editor/compare/compare_mode.h"
#include "editor/data/data_pane.h"
#include "editor/data/data_set_picker.h"
#include "editor/data/placeholder_assist.h"
#include "editor/document/session_keeper.h"
#include "editor/home_controller.h"
#include "editor/screen/image_pick_area.h"
#include "editor/json_pane/json_editor.h"
#include "editor/preview/events_panel.h"
#include "editor/preview/events_splitter.h"
#include "editor/preview/width_control.h"
#include "editor/screen/run_task.h"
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
#include "editor/screen/screen_icons.h"
#include "editor/screen/screen_style.h"
#include "render/card_canvas.h"

#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

using screen::Role;

// A reference to the picture dialog's list, so both names always see the same extensions.
const QStringList& HomeView::imageType = PictureDialog::imageType;

// The panes are built first because the file menu, compare mode, history wiring and pane probe
// below all dereference m_json, m_dataPane, m_header and m_rightColumn, which exist only after
// buildCentrePane and buildRightPane have run.
HomeView::HomeView(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    // Without autoFillBackground the palette's Window colour would not be painted behind the
    // panes.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(screen::scaffold));
    setPalette(pal);

    // Only the right pane gets a stretch factor, so any extra width goes to it; the centre pane
    // has a fixed width.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = new LeftPane(*m_controller, this);
    row->addWidget(m_left);
    QWidget* centre = buildCentrePane();
    row->addWidget(centre);
    row->addWidget(buildRightPane(), 1);
    // The left pane hands over a shared pointer; it is dereferenced here because loadTemplate
    // takes the Json by reference.
    connect(m_left, &LeftPane::templateChosen, this,
            [this](const std::shared_ptr<const Json>& card, const QString& data) {
                loadTemplate(*card, data);
            });
    connect(m_left, &LeftPane::savedChosen, this, &HomeView::loadSaved);
    connect(m_left, &LeftPane::componentChosen, this, &HomeView::addComponent);

    // The "文件" menu: its button leads the centre pane's header, its reload bar sits above
    // the JSON pane.
    m_files = new FileMenu(*m_controller, *m_json, this);
    m_header->insertLeading(m_files->button());
    // Inserting at the JSON pane's current index pushes the pane down one place, so the bar lands
    // directly above it; m_rightColumn was kept by buildRightPane for this.
    m_rightColumn->insertWidget(m_rightColumn->indexOf(m_json), m_files->reloadBar());
    connect(m_files, &FileMenu::windowTitleChanged, this, &HomeView::applyWindowTitle);
    // The compare view stands in for the left and centre panes; the JSON pane stays beside
    // it, read-only, and shows the block of the change chosen.
    m_compare = new CompareMode(*m_controller, *row, {m_left, centre}, *m_json,
                                *m_dataPane->editor(), this);
    connect(m_files, &FileMenu::compareRequested, m_compare, &CompareMode::choose);
    connect(m_compare, &CompareMode::currentBlockChosen, this,
            [this](int index) { m_json->selectBlock(index); });
    // A card file dropped on the preview or the JSON pane opens (the picture dialog has a
    // drop target of its own).
    m_preview->canvas()->setAcceptDrops(true);
    // The editor's viewport, not the editor widget, receives drag and drop events, so the filter
    // goes there; eventFilter checks both this viewport and the preview canvas.
    m_json->editor()->viewport()->installEventFilter(this);

    // Every controller state change funnels through onUpdate, which decides per identifier what to
    // redraw.
    connect(m_controller, &HomeController::update, this, &HomeView::onUpdate);
    // The undo and redo buttons depend on the controller's history and on each pane's own typing,
    // so each of those sources triggers a refresh.
    connect(m_controller, &HomeController::historyChanged, this, &HomeView::refreshHistoryButtons);
    connect(m_controller, &HomeController::modifiedChanged, this, &HomeView::applyWindowTitle);
    connect(m_json, &JsonEditor::editStateChanged, this, &HomeView::refreshHistoryButtons);
    // The panes' right-click "撤销" and "重做" are the keys'.
    const JsonEditor::History history{[this] { undo(); }, [this] { redo(); },
                                      [this] { return historyAvailable(); }};
    m_json->setHistory(history);
    m_dataPane->editor()->setHistory(history);
    connect(m_json->editor(), &QsciScintilla::textChanged, this, &HomeView::refreshHistoryButtons);
    // Each shortcut is scoped to this view and its children, so it fires only while focus is
    // inside the view.
    const auto shortcut = [this](const QKeySequence& keys, void (HomeView::*action)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &HomeView::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &HomeView::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &HomeView::redo);
    // Sets the buttons' initial state before any of the signals above has fired.
    refreshHistoryButtons();
    // Until this assignment m_keys is null, and focusNextPrevChild falls back to QWidget's default
    // order.
    m_keys = new ScreenKeys(*this);

    // The controller's start hook may already have run: draw what it holds now (a restored
    // session brings back the pane exactly as it was, also text that did not parse yet).
    showCardText();
    // Runs after showCardText so the marks are computed against the text now shown.
    m_placeholders->refreshMarks();
    // Text in the pane that has not reached the card is kept as a step of the history
    // before an operation replaces it.
    m_controller->setPaneProbe(
        [this, alive = std::weak_ptr<bool>(m_alive)]() -> std::optional<QString> {
            // The probe is kept by the controller and can outlive the view. It holds only a
            // weak_ptr to m_alive, which expires when the view's members are destroyed, so after
            // that it returns nullopt without touching any member.
            if (alive.expired())
                return std::nullopt;
            flushPanes();
            // nullopt tells the controller there is no pane text to keep; otherwise the pane's
            // whole text is handed over.
            if (!m_json->hasOwnEdits())
                return std::nullopt;
            return m_json->text();
        });
    // A session is kept only when the controller has a session path; otherwise m_session stays
    // null and the destructor skips the final write.
    if (const auto& path = m_controller->sessionPath()) {
        m_session = new SessionKeeper(
            *path,
            [this] {
                // The data's typing is kept only once it reached the card's data.
                m_dataPane->editor()->flush();
                // The snapshot pairs the JSON pane's raw text with the left pane's current tab
                // index.
                return m_controller->sessionState(m_json->text(), m_left->tabBar()->currentIndex());
            },
            this);
        // A failed write is only reported; later changes mark the session dirty again.
        connect(m_session, &SessionKeeper::writeFailed, this, [](const QString& reason) {
            Toast::instance().plain(
                QStringLiteral("无法保存编辑状态（%1），编辑可以继续").arg(reason));
        });
        connect(m_controller, &HomeController::update, m_session, &SessionKeeper::markDirty);
        // A kill right after a save must not bring the card back as modified: the new saved
        // state is in the session file before the save returns.
        connect(m_controller, &HomeController::saved, m_session, [this] { m_session->flushNow(); });
        // Typing in either editor marks the session dirty even before it reaches the card, because
        // the snapshot reads the pane text directly.
        connect(m_json->editor(), &QsciScintilla::textChanged, m_session,
                &SessionKeeper::markDirty);
        connect(m_dataPane->editor()->editor(), &QsciScintilla::textChanged, m_session,
                &SessionKeeper::markDirty);
        connect(m_left->tabBar(), &ScreenTabBar::currentChanged, m_session,
                &SessionKeeper::markDirty);
    }
    // The palette is built now; templates and saved cards wait for the next turn of the event loop
    // below.
    m_left->rebuildPalette();
    // The lists' thumbnails are cards of their own: the editor's first frame comes first.
    QTimer::singleShot(0, this, [this] {
        m_left->reloadTemplates();
        // The saved list may already be loading, in which case a second reload is skipped.
        if (!m_left->savedLoadStarted())
            m_left->reloadSaved();
    });
}

// Uses the key handler once it exists; before m_keys is set, QWidget's own focus chain answers.
bool HomeView::focusNextPrevChild(bool next) {
    // Tab follows the screen's layout, not the order the widgets were made in.
    return m_keys ? m_keys->focusNext(next) : QWidget::focusNextPrevChild(next);
}

// Compare mode shows the JSON pane read-only, so undo does nothing while it is active. Otherwise
// one step of the pane's own typing is undone first. Only when undoTyping finds nothing to undo
// are the panes flushed and the controller's history stepped back.
void HomeView::undo() {
    if (m_compare->active())
        return;
    if (m_json->undoTyping())
        return;
    flushPanes();
    m_controller->undo();
}

// Mirrors undo, but pane typing is redone only while the pane still holds edits of its own; once
// its text has reached the card, redo goes to the controller's history.
void HomeView::redo() {
    if (m_compare->active())
        return;
    if (m_json->hasOwnEdits() && m_json->redoTyping())
        return;
    flushPanes();
    m_controller->redo();
}

void HomeView::flushPanes() {
    m_json->flush();
    m_dataPane->editor()->flush();
}

// Undo is possible when the controller has a step, when the data pane holds typing, or when the
// JSON pane holds typing its editor can undo. Data typing never enables redo. Example: the
// controller cannot undo or redo, and the author has typed only in the data tab; this returns
// {true, false}.
std::pair<bool, bool> HomeView::historyAvailable() const {
    const bool typing = m_json->hasOwnEdits();
    // Typing in the data tab becomes a step of the history as soon as it is undone.
    const bool dataTyping = m_dataPane->editor()->hasOwnEdits();
    return {m_controller->canUndo() || dataTyping ||
                (typing && m_json->editor()->isUndoAvailable()),
            m_controller->canRedo() || (typing && m_json->editor()->isRedoAvailable())};
}

// Recomputed from scratch on each call, so the order of the many signals that trigger it does not
// matter.
void HomeView::refreshHistoryButtons() {
    const auto [canUndo, canRedo] = historyAvailable();
    m_header->setHistoryEnabled(canUndo, canRedo);
}

// The session snapshot still reads live panes here, because child widgets are destroyed only after
// this body has run.
HomeView::~HomeView() {
    // Closing the window writes the session as it stands, unreported typing included.
    if (m_session)
        m_session->flushNow();
    *m_alive = false;
    // m_dialog is a QPointer and is null once the dialog is gone, so only a dialog still alive is
    // scheduled for deletion.
    if (m_dialog)
        m_dialog->deleteLater();
}

// Lays out the fixed-width centre pane: the header, a heading row with two tabs, then a stack
// whose page 0 holds the width control, data set picker and preview, and whose page 1 is the local
// channel. The events panel sits with the stack under a draggable splitter. Sets m_header,
// m_preview and the other centre members that the constructor uses afterwards.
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
    auto* heading = new QHBoxLayout();
    heading->addWidget(screen::buildLabel(
        QStringLiteral("卡片预览"), screen::font(Role::titleMedium), screen::buttonText, pane));
    heading->addSpacing(16);
    // The card being edited, or the messages that reached the local server.
    m_centreTabs = new ScreenTabBar({QStringLiteral("预览"), QStringLiteral("本地频道")}, pane);
    m_centreTabs->setObjectName(QStringLiteral("centreTabs"));
    m_centreTabs->setFixedWidth(180);
    heading->addWidget(m_centreTabs);
    heading->addStretch(1);
    column->addLayout(heading);
    // The one-pixel line under the heading (an invisible text in the chat client).
    column->addSpacing(1);
    column->addWidget(screen::buildDivider(pane));
    column->addSpacing(6);

    // Page order matches the tab order, because the tab bar's currentChanged index is passed
    // straight to setCurrentIndex.
    m_centreStack = new QStackedWidget(pane);
    auto* previewPage = new QWidget(m_centreStack);
    auto* previewColumn = new QVBoxLayout(previewPage);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(0);
    m_widthControl = new PreviewWidthControl(previewPage);
    previewColumn->addWidget(m_widthControl);
    previewColumn->addSpacing(6);
    m_picker = new DataSetPicker(*m_controller, previewPage);
    previewColumn->addWidget(m_picker);

    // The preview draws the controller's filled map and reports row operations back through
    // _dealClick.
    m_preview = new DynamicWidget(
        m_controller->filledMap(), screenCardConfig(-1),
        [this](OptType operation, int index, int newIndex) {
            _dealClick(operation, index, newIndex);
        },
        true, true, previewPage);
    m_preview->setObjectName(QStringLiteral("preview"));
    // The canvas filter serves two purposes: accepting dropped card files and detecting the first
    // paint.
    m_preview->canvas()->installEventFilter(this);
    connect(m_preview, &DynamicWidget::cardOnTap, this,
            [this](const CardOnTapNotification& n) { _showImagePikerDialog(n.index); });
    previewColumn->addWidget(m_preview, 1);
    // Starts at the control's current width; later changes arrive through the connection below.
    m_preview->setCardWidth(m_widthControl->cardWidth());
    connect(m_widthControl, &PreviewWidthControl::cardWidthChanged, m_preview,
            &DynamicWidget::setCardWidth);
    m_centreStack->addWidget(previewPage);

    // Read once here and captured by value in both press handlers below.
    const QString endpoint = ConfigFile::current().botEndpoint;
    m_channel = new LocalChannelView(endpoint, m_centreStack);
    m_centreStack->addWidget(m_channel);
    connect(m_centreTabs, &ScreenTabBar::currentChanged, m_centreStack,
            &QStackedWidget::setCurrentIndex);
    connect(m_channel, &LocalChannelView::openInEditor, this,
            [this](const Json& card, qint64 id) { openChannelCard(card, id); });

    // Presses in the preview stay in the editor unless the author sends them to the bot.
    m_pressesToBot = new QCheckBox(QStringLiteral("发送到机器人"), pane);
    m_pressesToBot->setObjectName(QStringLiteral("pressesToBot"));
    m_pressesToBot->setAccessibleName(QStringLiteral("发送到机器人"));
    m_pressesToBot->setFont(screen::font(Role::bodySmall, 13));
    // Sending is offered only when the channel reports a local endpoint; only then is the stored
    // preference applied, and false is used when none is stored.
    if (m_channel->isLocal()) {
        m_pressesToBot->setToolTip(
            QStringLiteral("预览中按下的按钮经本地服务器发给机器人（消息编号 0）"));
        m_pressesToBot->setChecked(SpService::instance().getBool(SP::pressesToBot).value_or(false));
    } else {
        m_pressesToBot->setEnabled(false);
        m_pressesToBot->setToolTip(QStringLiteral("只有机器人地址指向本地服务器时才能发送"));
    }
    // The coroutine is started and not awaited, so the toggle handler returns at once while the
    // value is written.
    connect(m_pressesToBot, &QCheckBox::toggled, this, [](bool on) {
        [](bool value) -> QCoro::Task<void> {
            co_await SpService::instance().setBool(SP::pressesToBot, value);
        }(on);
    });
    // Under a handle the author drags: the box that sends presses and the events panel.
    auto* bottom = new QWidget(pane);
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 6, 0, 0);
    bottomColumn->setSpacing(0);
    // The box was created under pane and is moved into bottom before being added to bottom's
    // layout.
    m_pressesToBot->setParent(bottom);
    bottomColumn->addWidget(m_pressesToBot);
    m_events = new PreviewEventsPanel(bottom);
    bottomColumn->addWidget(m_events, 1);
    // The splitter holds the stack and the bottom widget together and is the column's only
    // stretched item, so it takes the height below the heading.
    m_eventsSplitter = new EventsSplitter(m_centreStack, bottom, *m_events, pane);
    column->addWidget(m_eventsSplitter, 1);
    m_presses = new BotPressSender(*m_events, this);
    // With the box disabled or unchecked, a press is only listed in the events panel. Otherwise
    // the panel is expanded and the press goes to the endpoint with message id 0 and the
    // configured channel id.
    connect(m_preview, &DynamicWidget::buttonPressed, m_events,
            [this, endpoint](const QString& text, const Json& event, const QString& toast) {
                if (!m_pressesToBot->isEnabled() || !m_pressesToBot->isChecked()) {
                    m_events->addPress(text, event, toast);
                    return;
                }
                m_events->setExpanded(true);
                m_presses->send(endpoint,
                                BotPress{0, ConfigFile::current().channelId, text, event, toast});
            });
    // Presses from the channel view always go to the bot; done is handed to the sender unchanged.
    m_channel->setPressHandler([this, endpoint](const BotPress& press, std::function<void()> done) {
        m_events->setExpanded(true);
        m_presses->send(endpoint, press, std::move(done));
    });

    connect(m_header, &CentreHeader::undoPressed, this, &HomeView::undo);
    connect(m_header, &CentreHeader::redoPressed, this, &HomeView::redo);
    // The modified flag is read before removeAll changes the card, so the Ctrl+Z hint appears only
    // when unsaved work was cleared.
    connect(m_header, &CentreHeader::clearPressed, this, [this] {
        flushPanes();
        const bool unsaved = m_controller->isModified();
        m_controller->removeAll();
        if (unsaved)
            Toast::instance().plain(QStringLiteral("已清空卡片，按 Ctrl+Z 可找回"));
    });
    // Saves to the card's home: its file, its saved entry, or a new saved entry.
    connect(m_header, &CentreHeader::savePressed, this, [this] { m_files->save(); });
    // Flushed first so the text the send dialog receives includes typing not yet reported.
    connect(m_header, &CentreHeader::sendPressed, this, [this] {
        flushPanes();
        _sendToGuildDialog();
    });
    return pane;
}

// Lays out the right pane: a header with the card and data tabs and two copy buttons, then a stack
// with the JSON editor at index 0 and the data pane at index 1. Keeps the column in m_rightColumn
// for the constructor's reload bar.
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
    header->addSpacing(16);
    // The card's text and its data sets, one history for both.
    m_paneTabs = new ScreenTabBar({QStringLiteral("卡片"), QStringLiteral("数据")}, pane);
    m_paneTabs->setObjectName(QStringLiteral("paneTabs"));
    m_paneTabs->setFixedWidth(160);
    header->addWidget(m_paneTabs);
    header->addStretch(1);
    // Both copy buttons share one look; only the tooltip and the icon colour differ.
    const auto copyButton = [pane](const QString& tip, QRgb colour) {
        auto* button = new QToolButton(pane);
        button->setIcon(screenIcon(ScreenIcon::copy, colour));
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(screen::buttonHeight, screen::buttonHeight);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setStyleSheet(
            QStringLiteral("QToolButton{border:none;border-radius:6px;}"
                           "QToolButton:hover{background:rgba(0,184,212,0.08);}"));
        return button;
    };
    m_copy = copyButton(QStringLiteral("复制Json"), screen::cyanAccent);
    m_copy->setAccessibleName(QString());
    m_copyFilled = copyButton(QStringLiteral("复制填入数据的Json"), 0xFF7A5AF8);
    m_copyFilled->setObjectName(QStringLiteral("copyFilled"));
    // Added in this order, the filled-copy button sits to the left of the plain copy button.
    header->addWidget(m_copyFilled);
    header->addWidget(m_copy);
    column->addLayout(header);
    column->addWidget(screen::buildDivider(pane));

    auto* panes = new QStackedWidget(pane);
    m_json = new JsonEditor(panes);
    // A refusal string from updateShowMap goes back to the editor as is; a card that was taken but
    // made the preview fail is reported with the preview's last error.
    m_json->setChangeHandler(
        [this](const QString& text,
               const std::shared_ptr<const Json>& card) -> std::optional<QString> {
            if (auto refusal = m_controller->updateShowMap(text, card))
                return refusal;
            // Taken, but the card cannot be drawn: the preview keeps the last good one.
            if (const auto& error = m_preview->lastError())
                return QStringLiteral("卡片无法显示：%1").arg(*error);
            return std::nullopt;
        });
    // The pane reads and checks a card with data filled, as the preview draws it.
    m_json->setFiller([this](const Json& card) -> std::optional<cardfill::Filled> {
        if (!cardfill::isTemplate(card))
            return std::nullopt;
        // A function-local static, built once on first use.
        static const Json noData = Json::object();
        const DataSet* set = m_controller->dataSet();
        return cardfill::fill(card, set ? set->data : noData);
    });
    m_placeholders = new PlaceholderAssist(*m_json, *m_controller, this);
    panes->addWidget(m_json);
    m_dataPane = new DataPane(*m_controller, panes);
    panes->addWidget(m_dataPane);
    column->addWidget(panes, 1);
    // Switching tab flushes both panes first, so typing on the tab being left reaches the card
    // before the other pane shows; the chosen tab is then stored without waiting.
    connect(m_paneTabs, &ScreenTabBar::currentChanged, panes, [this, panes](int index) {
        flushPanes();
        panes->setCurrentIndex(index);
        [](int tab) -> QCoro::Task<void> {
            co_await SpService::instance().setInt(SP::paneTab, tab);
        }(index);
    });
    // The tab the author left open in the last session.
    if (const auto tab = SpService::instance().getInt(SP::paneTab); tab && *tab == 1)
        m_paneTabs->setCurrentIndex(1);
    // The two panes point at the same block: a block picked in the preview is selected in
    // the text (a block a repetition made selects the block it was made from), the block
    // under the caret shows its hover frame in the preview.
    connect(m_preview, &DynamicWidget::rowSelected, m_json, [this](int index) {
        // Switches to the card tab first so the selection is visible; templateRow maps the preview
        // row to its source block.
        m_paneTabs->setCurrentIndex(0);
        m_json->selectBlock(m_controller->templateRow(index));
    });
    // The reverse mapping: previewRow gives the preview row for the block under the caret.
    connect(m_json, &JsonEditor::caretBlockChanged, m_preview,
            [this](int index) { m_preview->showLinkedHover(m_controller->previewRow(index)); });
    connect(m_dataPane->editor(), &JsonEditor::editStateChanged, this,
            &HomeView::refreshHistoryButtons);
    connect(m_dataPane->editor()->editor(), &QsciScintilla::textChanged, this,
            &HomeView::refreshHistoryButtons);

    // The plain copy flushes only the JSON pane; the filled copy also depends on the data tab, so
    // it flushes both.
    connect(m_copy, &QToolButton::clicked, this, [this] {
        m_json->flush();
        m_controller->copyValue();
    });
    connect(m_copyFilled, &QToolButton::clicked, this, [this] {
        flushPanes();
        m_controller->copyFilled();
    });
    // Shown only for a templated card; onUpdate keeps this current after card, text or data
    // changes.
    m_copyFilled->setVisible(m_controller->filled().templated);
    return pane;
}

// Several identifiers may arrive in one call, and each selects the parts to redraw. Placeholder
// marks and the filled-copy button depend on card, text and data, so any of the three refreshes
// them. The picture dialog refreshes only while m_picture still points at one.
void HomeView::onUpdate(const QStringList& identifiers) {
    const bool card = identifiers.contains(HomeController::updateDynamicWidget);
    const bool text = identifiers.contains(HomeController::updateShowJsonMap);
    const bool data = identifiers.contains(HomeController::updateData);
    if (card)
        m_preview->setJson(m_controller->filledMap());
    if (text)
        showCardText();
    if (data) {
        m_dataPane->refresh();
        m_picker->refresh();
    }
    if (card || text || data) {
        m_placeholders->refreshMarks();
        m_copyFilled->setVisible(m_controller->filled().templated);
    }
    if (identifiers.contains(HomeController::updateItemList))
        m_left->rebuildPalette();
    if (identifiers.contains(HomeController::updateSaveWidget))
        m_left->reloadSaved();
    if (identifiers.contains(HomeController::updateImage) && m_picture)
        m_picture->refresh();
}

// When the controller holds pane text, it is shown as is together with its isCard flag; otherwise
// the editor is given only the show map.
void HomeView::showCardText() {
    if (const auto text = m_controller->paneText())
        m_json->setDocument(m_controller->showMap(), text->text, text->isCard);
    else
        m_json->setDocument(m_controller->showMap());
}

// Row indices come from the filled preview and are turned into template blocks before the
// controller acts.
void HomeView::_dealClick(OptType operation, int index, int newIndex) {
    flushPanes();
    // The preview's rows are the filled card's: a block a repetition made stands for the
    // block it was made from.
    switch (operation) {
    case OptType::remove:
        // A negative block from templateRow means there is nothing to remove.
        if (const int block = m_controller->templateRow(index); block >= 0)
            m_controller->removeIndex(block);
        break;
    case OptType::replase: {
        // templateMove translates both ends of the drag; a negative from cancels the move.
        const auto [from, to] = FilledCard::templateMove(m_controller->filled(), index, newIndex);
        if (from >= 0)
            m_controller->replease(from, to);
        break;
    }
    case OptType::modifyImage:
        _showImagePikerDialog(index);
        break;
    }
}

void HomeView::addComponent(const InputChild& child) {
    flushPanes();
    runTask(m_controller->addChildItem(child));
}

// Unlike loadSaved, it passes -1 and an empty id rather than a saved entry's index and id.
void HomeView::loadTemplate(const Json& map, const QString& data) {
    flushPanes();
    const bool unsaved = m_controller->isModified();
    // When changgeRoot throws, the message is shown and the function returns, so neither the hint
    // nor the overlay event is produced.
    try {
        m_controller->changgeRoot(map, -1, QString(), data.toStdString());
    } catch (const std::exception& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    if (unsaved)
        Toast::instance().plain(QStringLiteral("已载入模版，按 Ctrl+Z 可找回之前的卡片"));
    RemoveOverlayNotifier::instance().emitEvent();
}

// Like loadTemplate without a data string; it also switches the centre pane back to the preview
// tab so the opened card is visible.
void HomeView::openChannelCard(const Json& card, qint64 messageId) {
    flushPanes();
    const bool unsaved = m_controller->isModified();
    try {
        m_controller->changgeRoot(card, -1, QString());
    } catch (const std::exception& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    m_centreTabs->setCurrentIndex(0);
    if (unsaved)
        Toast::instance().plain(
            QStringLiteral("已打开消息 #%1 的卡片，按 Ctrl+Z 可找回之前的卡片").arg(messageId));
    RemoveOverlayNotifier::instance().emitEvent();
}

void HomeView::loadSaved(int index, const QString& id, const QString& title, const QString& text,
                         const QString& data) {
    flushPanes();
    const bool unsaved = m_controller->isModified();
    Json map;
    // Parsing and loading share one try, so a parse error and a load error are reported the same
    // way.
    try {
        map = parseCardText(text.toStdString());
        m_controller->changgeRoot(map, index, id, data.toStdString());
    } catch (const std::exception& e) {
        Toast::instance().plain(QString::fromUtf8(e.what()));
        return;
    }
    if (unsaved)
        Toast::instance().plain(
            QStringLiteral("已载入“%1”，按 Ctrl+Z 可找回之前的卡片").arg(title));
    RemoveOverlayNotifier::instance().emitEvent();
}

// The dialog receives the JSON pane's text as it is at opening; the header's send handler flushes
// before calling this.
void HomeView::_sendToGuildDialog() {
    QDialog* dialog = newDialog(QStringLiteral("发送到服务器"));
    buildSendDialog(*dialog, *m_controller, m_json->text());
    dialog->open();
}

// m_picture is a QPointer, so the accessors below return their defaults once the object it points
// to is destroyed.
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

// A reference is returned, so the no-dialog case needs a static empty optional that outlives the
// call.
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

// The previous dialog is closed before the new one replaces it in m_dialog.
QDialog* HomeView::newDialog(const QString& title) {
    if (m_dialog)
        m_dialog->close();
    m_dialog = newScreenDialog(window(), title);
    return m_dialog;
}

// This accessor and the ones that follow forward to the left pane or the header, which hold the
// widgets.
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

// With no window the title is left alone; Qt shows the modified mark only where the title holds
// the [*] placeholder.
void HomeView::applyWindowTitle() {
    QWidget* w = window();
    if (!w)
        return;
    w->setWindowTitle(m_files->windowTitle());
    w->setWindowModified(m_controller->isModified());
}

// Reapplied on show, since at construction the view may not yet sit in the window that shows it.
void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyWindowTitle();
}

// Drag enter and move are accepted only for card files, so other drags, such as text dragged into
// the editor, fall through to normal handling; a dropped card file goes to the file menu.
// Separately, the canvas's first paint triggers firstFramePainted, and m_firstFrame keeps later
// paints from reporting again.
bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    // The m_preview check covers events that arrive before the preview exists.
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
