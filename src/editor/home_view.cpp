#include "editor/home_view.h"

#include "base/logger.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "card/widget_config.h"
#include "editor/document/session_keeper.h"
#include "editor/home_controller.h"
#include "editor/image_pick_area.h"
#include "editor/json_editor.h"
#include "editor/preview/events_panel.h"
#include "editor/preview/width_control.h"
#include "editor/resources.h"
#include "editor/run_task.h"
#include "editor/screen/file_menu.h"
#include "editor/screen/screen_keys.h"
#include "editor/screen_icons.h"
#include "editor/screen_style.h"
#include "render/card_canvas.h"
#include "render/card_focus.h"
#include "render/widget_config.h"

#include <QDialog>
#include <QDropEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <Qsci/qsciscintilla.h>

using screen::Role;

const QStringList HomeView::imageType{QStringLiteral("gif"),  QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp"),  QStringLiteral("webp")};

namespace {

constexpr int kEntryMargin = 10;
constexpr int kGroupIcon = 55;
constexpr int kComponentIcon = 20;

QLabel* label(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    l->setStyleSheet(QStringLiteral("background:transparent;"));
    return l;
}

QScrollArea* scrollingPage(QWidget* content) {
    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    content->setStyleSheet(QStringLiteral("background:white;"));
    return area;
}

void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QPixmap assetPixmap(const QString& relative, int size) {
    QPixmap pm(assetPath(relative));
    if (pm.isNull())
        return pm;
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap scaled =
        pm.scaled(QSize(size, size) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

} // namespace

// ---- ScreenTabBar -----------------------------------------------------------------------

ScreenTabBar::ScreenTabBar(QStringList titles, QWidget* parent)
    : QWidget(parent), m_titles(std::move(titles)) {
    setFixedHeight(screen::tabBarHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, false);
    // Reached by Tab; a click picks the tab without taking the keyboard, as QTabBar does.
    setFocusPolicy(Qt::TabFocus);
}

void ScreenTabBar::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == m_index)
        return;
    m_index = index;
    update();
    emit currentChanged(index);
}

QRect ScreenTabBar::tabRect(int index) const {
    if (count() == 0)
        return QRect();
    const int top = (height() - screen::tabHeight) / 2;
    const int x0 = width() * index / count();
    const int x1 = width() * (index + 1) / count();
    return QRect(x0, top, x1 - x0, screen::tabHeight);
}

void ScreenTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFont font = screen::font(Role::titleSmall);
    const QFontMetricsF fm(font);
    p.setFont(font);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (i == m_hovered && i != m_index)
            p.fillRect(r.adjusted(4, 2, -4, -2), QColor(0, 0, 0, 8));
        p.setPen(QColor::fromRgba(i == m_index ? screen::blueAccent : screen::tabUnselected));
        p.drawText(r, Qt::AlignCenter, m_titles[i]);
        if (i == m_index) {
            const double w = fm.horizontalAdvance(m_titles[i]);
            const double left = r.center().x() + 0.5 - w / 2;
            // The underline is the label's width, inset 5 at the sides and the bottom.
            const QRectF line(left + 5, r.bottom() + 1 - 5 - 3, std::max(0.0, w - 10), 3);
            p.fillRect(line, QColor::fromRgba(screen::blueAccent));
        }
    }
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), QColor::fromRgba(0x1A8F959E));
    if (hasFocus())
        cardfocus::paintRing(p, QRectF(tabRect(m_index)).adjusted(2, 0, -2, 0));
}

void ScreenTabBar::keyPressEvent(QKeyEvent* event) {
    const int last = count() - 1;
    switch (event->modifiers() == Qt::NoModifier ? event->key() : 0) {
    case Qt::Key_Left:
        setCurrentIndex(std::max(0, m_index - 1));
        break;
    case Qt::Key_Right:
        setCurrentIndex(std::min(last, m_index + 1));
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(last);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ScreenTabBar::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint()))
            setCurrentIndex(i);
}

void ScreenTabBar::mouseMoveEvent(QMouseEvent* event) {
    int hovered = -1;
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint()))
            hovered = i;
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ScreenTabBar::leaveEvent(QEvent*) {
    m_hovered = -1;
    update();
}

// ---- TapArea ----------------------------------------------------------------------------

TapArea::TapArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TapArea::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space))
        emit tapped();
    else
        QWidget::keyPressEvent(event);
}

void TapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
    }
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        emit tapped();
}

void TapArea::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void TapArea::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void TapArea::paintEvent(QPaintEvent*) {
    if (!m_hovered && !hasFocus())
        return;
    QPainter p(this);
    if (m_hovered)
        p.fillRect(rect(), QColor::fromRgba(0xFFF7F9FC));
    if (hasFocus())
        cardfocus::paintRing(p, QRectF(rect()));
}

// ---- HomeView ---------------------------------------------------------------------------

HomeView::HomeView(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(screen::scaffold));
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPane());
    row->addWidget(buildCentrePane());
    row->addWidget(buildRightPane(), 1);

    // The "文件" menu: its button leads the centre pane's header, its reload bar sits above
    // the JSON pane.
    m_files = new FileMenu(*m_controller, *m_json, this);
    m_centreHeader->insertWidget(0, m_files->button());
    m_centreHeader->insertSpacing(1, 4);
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
            [this] { return m_controller->sessionState(m_json->text(), m_tabBar->currentIndex()); },
            this);
        connect(m_session, &SessionKeeper::writeFailed, this, [](const QString& reason) {
            Toast::instance().plain(
                QStringLiteral("无法保存编辑状态（%1），编辑可以继续").arg(reason));
        });
        connect(m_controller, &HomeController::update, m_session, &SessionKeeper::markDirty);
        connect(m_json->editor(), &QsciScintilla::textChanged, m_session,
                &SessionKeeper::markDirty);
        connect(m_tabBar, &ScreenTabBar::currentChanged, m_session, &SessionKeeper::markDirty);
    }
    rebuildPalette();
    // The lists' thumbnails are cards of their own: the editor's first frame comes first.
    QTimer::singleShot(0, this, [this] {
        reloadTemplates();
        if (!m_savedLoaded && m_savedGeneration == 0)
            reloadSaved();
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
    m_undo->setEnabled(m_controller->canUndo() || (typing && m_json->editor()->isUndoAvailable()));
    m_redo->setEnabled(m_controller->canRedo() || (typing && m_json->editor()->isRedoAvailable()));
}

HomeView::~HomeView() {
    // Closing the window writes the session as it stands, unreported typing included.
    if (m_session)
        m_session->flushNow();
    *m_alive = false;
    if (m_dialog)
        m_dialog->deleteLater();
}

QWidget* HomeView::buildLeftPane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("leftPane"));
    pane->setFixedWidth(screen::leftPaneWidth);
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pane->setPalette(pal);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new ScreenTabBar(m_controller->tabTitles(), pane);
    column->addWidget(m_tabBar);
    m_pages = new QStackedWidget(pane);
    column->addWidget(m_pages, 1);

    // "参考模版"
    auto* templates = new QWidget();
    m_templateList = new QVBoxLayout(templates);
    m_templateList->setContentsMargins(0, 10, 0, 10);
    m_templateList->setSpacing(0);
    auto* templatePage = new QWidget();
    auto* templateColumn = new QVBoxLayout(templatePage);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    templateColumn->addWidget(templates);
    templateColumn->addStretch(1);
    m_pages->addWidget(scrollingPage(templatePage));

    // "模版组件"
    auto* palette = new QWidget();
    palette->setFixedWidth(screen::paletteWidth);
    m_paletteList = new QVBoxLayout(palette);
    m_paletteList->setContentsMargins(0, 10, 0, 10);
    m_paletteList->setSpacing(0);
    auto* palettePage = new QWidget();
    auto* paletteRow = new QHBoxLayout(palettePage);
    paletteRow->setContentsMargins(0, 0, 0, 0);
    auto* paletteColumn = new QVBoxLayout();
    paletteColumn->addWidget(palette);
    paletteColumn->addStretch(1);
    paletteRow->addStretch(1);
    paletteRow->addLayout(paletteColumn);
    paletteRow->addStretch(1);
    m_pages->addWidget(scrollingPage(palettePage));

    // "我的卡片"
    auto* saved = new QWidget();
    m_savedList = new QVBoxLayout(saved);
    m_savedList->setContentsMargins(0, 10, 0, 10);
    m_savedList->setSpacing(0);
    auto* savedPage = new QWidget();
    auto* savedColumn = new QVBoxLayout(savedPage);
    savedColumn->setContentsMargins(0, 0, 0, 0);
    savedColumn->addWidget(saved);
    savedColumn->addStretch(1);
    m_pages->addWidget(scrollingPage(savedPage));

    auto& tabs = m_controller->tabController();
    const int start = tabs ? tabs->index : 0;
    m_tabBar->setCurrentIndex(start);
    m_pages->setCurrentIndex(m_tabBar->currentIndex());
    connect(m_tabBar, &ScreenTabBar::currentChanged, this, [this](int index) {
        if (auto& t = m_controller->tabController())
            t->index = index;
        m_pages->setCurrentIndex(index);
    });
    return pane;
}

QWidget* HomeView::buildCentrePane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("centrePane"));
    pane->setFixedWidth(screen::centrePaneWidth);
    auto* column = new QVBoxLayout(pane);
    const int pad = screen::panePadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    m_centreHeader = header;
    const auto historyButton = [pane](ScreenIcon icon, const QString& name, const QString& keys) {
        auto* b = new QToolButton(pane);
        b->setIcon(screenIcon(icon, screen::buttonText));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(screen::buttonHeight, screen::buttonHeight);
        b->setAutoRaise(true);
        b->setToolTip(name + QStringLiteral(" (") + keys + QLatin1Char(')'));
        b->setAccessibleName(name);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;}"
                                        "QToolButton:hover{background:rgba(0,0,0,0.05);}"));
        return b;
    };
    m_undo = historyButton(ScreenIcon::undo, QStringLiteral("撤销"), QStringLiteral("Ctrl+Z"));
    m_redo = historyButton(ScreenIcon::redo, QStringLiteral("重做"),
                           QStringLiteral("Ctrl+Shift+Z / Ctrl+Y"));
    header->addWidget(m_undo);
    header->addWidget(m_redo);
    header->addSpacing(4);
    connect(m_undo, &QToolButton::clicked, this, &HomeView::undo);
    connect(m_redo, &QToolButton::clicked, this, &HomeView::redo);
    m_clear = screen::buildMaterialButton(QStringLiteral("清空"), false, pane);
    header->addWidget(m_clear);
    header->addStretch(1);
    header->addWidget(label(QStringLiteral("Zorvik重制版"), screen::font(Role::titleMedium),
                            screen::buttonText, pane));
    header->addSpacing(8);
    m_send = screen::buildMaterialButton(QStringLiteral("发送到服务器"), true, pane);
    header->addWidget(m_send);
    header->addSpacing(8);
    m_save = screen::buildMaterialButton(QStringLiteral("保存"), false, pane);
    header->addWidget(m_save);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(label(QStringLiteral("卡片预览"), screen::font(Role::titleMedium),
                            screen::buttonText, pane));
    // The one-pixel line under the heading (an invisible text in the chat client).
    column->addSpacing(1);
    column->addWidget(screen::buildDivider(pane));
    column->addSpacing(6);
    m_widthControl = new PreviewWidthControl(pane);
    column->addWidget(m_widthControl);
    column->addSpacing(6);

    m_preview = new DynamicWidget(
        m_controller->showMap(), previewConfig(-1),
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

    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_json->flush();
        const bool unsaved = m_controller->isModified();
        m_controller->removeAll();
        if (unsaved)
            Toast::instance().plain(QStringLiteral("已清空卡片，按 Ctrl+Z 可找回"));
    });
    // Saves to the card's home: its file, its saved entry, or a new saved entry.
    connect(m_save, &QPushButton::clicked, this, [this] { m_files->save(); });
    connect(m_send, &QPushButton::clicked, this, [this] {
        m_json->flush();
        openSendDialog();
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
    header->addWidget(label(QStringLiteral("卡片编辑"), screen::font(Role::titleMedium),
                            screen::buttonText, pane));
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

std::shared_ptr<TempWidgetConfig> HomeView::previewConfig(double cardWidth) const {
    auto radio = std::make_shared<RadioConfig>();
    radio->singleSelectedMark = [] {
        return std::make_shared<IconView>(ScreenIcon::radioChecked, 20, screen::primary);
    };
    radio->groupSelectedMark = [] {
        return std::make_shared<IconView>(ScreenIcon::radioCheckedSharp, 20, screen::primary);
    };
    auto button = std::make_shared<ButtonConfig>();
    button->dropdownConfig.arrowIconBuilder = [] {
        return std::make_shared<IconView>(ScreenIcon::arrowDropDown, 24, 0xFF8F959E);
    };
    auto config = std::make_shared<TempWidgetConfig>();
    config->radioConfig = radio;
    config->buttonConfig = button;
    if (cardWidth < 0) {
        // The whole available width: the blocks then take the width the rows give them.
        const QScreen* s = QGuiApplication::primaryScreen();
        cardWidth = s ? std::max(1024, s->availableGeometry().width()) : 4096;
    }
    config->commonConfig.cardWidth = cardWidth;
    return config;
}

void HomeView::onUpdate(const QStringList& identifiers) {
    if (identifiers.contains(HomeController::updateDynamicWidget))
        m_preview->setJson(m_controller->showMap());
    if (identifiers.contains(HomeController::updateShowJsonMap))
        showCardText();
    if (identifiers.contains(HomeController::updateItemList))
        rebuildPalette();
    if (identifiers.contains(HomeController::updateSaveWidget))
        reloadSaved();
    if (identifiers.contains(HomeController::updateImage))
        refreshImageDialog();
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

TapArea* HomeView::buildEntry(const QString& title, bool savedStyle,
                              std::shared_ptr<const Json> card) {
    auto* entry = new TapArea();
    entry->setAccessibleName(title);
    entry->setAccessibleDescription(
        savedStyle ? QStringLiteral("载入这张卡片编辑；菜单键：重命名、复制一份、删除")
                   : QStringLiteral("用这个模版替换当前卡片"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(kEntryMargin, 0, kEntryMargin, 0);
    column->setSpacing(0);
    auto* titleLabel =
        savedStyle ? label(title, screen::font(Role::bodyLarge), screen::buttonText, entry)
                   : label(title, screen::font(Role::titleMedium), screen::buttonText, entry);
    titleLabel->setWordWrap(true);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(titleLabel);
    column->addSpacing(10);
    // The card as it really looks (at the chat client's width), scaled down to the entry.
    auto* thumbnail = new DynamicWidget(std::move(card), previewConfig(screen::thumbnailCardWidth),
                                        {}, false, false, entry);
    thumbnail->setThumbnailCardWidth(screen::thumbnailCardWidth);
    entry->setThumbnail(thumbnail);
    column->addWidget(thumbnail);
    column->addWidget(screen::buildDivider(entry));
    return entry;
}

void HomeView::rebuildPalette() {
    clearLayout(m_paletteList);
    const auto& groups = m_controller->itemList();
    if (!groups)
        return;
    for (const InputItem& group : *groups) {
        const QString icon = QString::fromStdString(group.icon.value_or(""));
        auto* head = new QWidget();
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 10, 0, 4);
        headRow->setSpacing(0);
        if (!icon.isEmpty()) {
            auto* image = new QLabel(head);
            image->setFixedSize(kGroupIcon, kGroupIcon);
            image->setPixmap(assetPixmap(QStringLiteral("images/") + icon, kGroupIcon));
            image->setAlignment(Qt::AlignCenter);
            headRow->addWidget(image);
            headRow->addSpacing(10);
        }
        headRow->addWidget(label(QString::fromStdString(group.text.value_or("")),
                                 screen::font(Role::bodyLarge, 18), screen::buttonText, head),
                           1);
        m_paletteList->addWidget(head);
        for (const InputChild& child : group.children) {
            m_paletteList->addSpacing(10);
            auto* button = new QPushButton(QString::fromStdString(child.text.value_or("")));
            button->setObjectName(QStringLiteral("paletteButton"));
            button->setFont(screen::font(Role::bodyLarge, 16));
            button->setCursor(Qt::PointingHandCursor);
            button->setFocusPolicy(Qt::TabFocus);
            if (!icon.isEmpty())
                button->setIcon(QIcon(assetPixmap(QStringLiteral("images/") + icon, 40)));
            button->setIconSize(QSize(kComponentIcon, kComponentIcon));
            button->setMinimumHeight(36);
            button->setStyleSheet(QStringLiteral(
                "QPushButton{text-align:left;padding:6px 10px;border:none;border-radius:6px;"
                "background:transparent;color:rgba(0,0,0,0.87);}"
                "QPushButton:hover{background:#F2F4F7;}QPushButton:pressed{background:#E8EBF0;}"));
            m_paletteList->addWidget(button);
            m_paletteList->addSpacing(10);
            connect(button, &QPushButton::clicked, this, [this, child] { addComponent(child); });
        }
    }
    m_paletteList->addStretch(1);
}

void HomeView::addComponent(const InputChild& child) {
    m_json->flush();
    runTask(m_controller->addChildItem(child));
}

void HomeView::reloadTemplates() {
    const int generation = ++m_templateGeneration;
    m_templatesLoaded = false;
    clearLayout(m_templateList);
    std::weak_ptr<bool> alive = m_alive;
    [](HomeView* self, std::weak_ptr<bool> alive, int generation) -> QCoro::Task<void> {
        std::vector<InputChild> list;
        try {
            list = co_await self->m_controller->getMasterPlate();
        } catch (const std::exception& e) {
            // The tab stays empty; the log says why.
            qWarning("reference templates: %s", e.what());
        }
        if (alive.expired() || generation != self->m_templateGeneration)
            co_return;
        // Entries keep their places while their cards load one by one.
        std::vector<QVBoxLayout*> places;
        for (size_t i = 0; i < list.size(); ++i) {
            auto* holder = new QWidget();
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            self->m_templateList->addWidget(holder);
            places.push_back(layout);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::shared_ptr<const Json> card;
            try {
                card = co_await self->m_controller->getMasterPlateFile(
                    QString::fromStdString(list[i].file.value_or("")));
            } catch (const std::exception& e) {
                qWarning("reference template %s: %s", list[i].file.value_or("").c_str(), e.what());
            }
            if (alive.expired() || generation != self->m_templateGeneration)
                co_return;
            if (!card)
                continue;
            TapArea* entry =
                self->buildEntry(QString::fromStdString(list[i].text.value_or("")), false, card);
            places[i]->addWidget(entry);
            QObject::connect(entry, &TapArea::tapped, self,
                             [self, card] { self->loadTemplate(*card); });
        }
        self->m_templatesLoaded = true;
    }(this, alive, generation);
}

void HomeView::reloadSaved() {
    const int generation = ++m_savedGeneration;
    m_savedLoaded = false;
    std::weak_ptr<bool> alive = m_alive;
    [](HomeView* self, std::weak_ptr<bool> alive, int generation) -> QCoro::Task<void> {
        std::vector<InputChild> list;
        bool ok = true;
        try {
            list = co_await self->m_controller->getSave();
        } catch (const std::exception& e) {
            ok = false;
            qWarning("saved cards: %s", e.what());
        }
        if (alive.expired() || generation != self->m_savedGeneration)
            co_return;
        clearLayout(self->m_savedList);
        self->m_savedEntries.clear();
        if (ok) {
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string text = list[i].file.value_or("");
                std::shared_ptr<const Json> card;
                try {
                    Json decoded = parseCardText(text);
                    if (decoded.is_object())
                        card = std::make_shared<const Json>(std::move(decoded));
                } catch (const std::exception&) {
                    // Shown without a thumbnail; it cannot be loaded either.
                }
                const QString title = QString::fromStdString(list[i].text.value_or(""));
                const QString id = QString::fromStdString(list[i].id.value_or(""));
                TapArea* entry = self->buildEntry(title, true, card);
                self->m_savedList->addWidget(entry);
                self->m_savedEntries.emplace_back(id, title);
                const int index = int(i);
                QObject::connect(entry, &TapArea::tapped, self, [self, index, id, title, text] {
                    self->loadSaved(index, id, title, text);
                });
                // Right click, or the context-menu key while the entry has focus.
                entry->setFocusPolicy(Qt::StrongFocus);
                entry->setContextMenuPolicy(Qt::CustomContextMenu);
                QObject::connect(entry, &QWidget::customContextMenuRequested, self,
                                 [self, entry, index](const QPoint& at) {
                                     QMenu* menu = self->savedEntryMenu(index);
                                     if (menu)
                                         menu->popup(entry->mapToGlobal(at));
                                 });
            }
        }
        self->m_savedLoaded = true;
    }(this, alive, generation);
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

void HomeView::loadSaved(int index, const QString& id, const QString& title,
                         const std::string& text) {
    m_json->flush();
    const bool unsaved = m_controller->isModified();
    Json map;
    try {
        map = parseCardText(text);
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

QMenu* HomeView::savedEntryMenu(int index) {
    if (index < 0 || std::size_t(index) >= m_savedEntries.size())
        return nullptr;
    const auto [id, title] = m_savedEntries[std::size_t(index)];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("重命名"), this,
                    [this, id, title] { renameSavedEntry(id, title); });
    menu->addAction(QStringLiteral("复制一份"), this,
                    [this, id] { runTask(m_controller->duplicateSaved(id)); });
    menu->addAction(QStringLiteral("删除"), this,
                    [this, id, title] { deleteSavedEntry(id, title); });
    return menu;
}

void HomeView::renameSavedEntry(const QString& id, const QString& title) {
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("renameSavedDialog"));
    dialog->setWindowTitle(QStringLiteral("重命名"));
    dialog->setLabelText(QStringLiteral("卡片名称"));
    dialog->setTextValue(title);
    dialog->setOkButtonText(QStringLiteral("确定"));
    dialog->setCancelButtonText(QStringLiteral("取消"));
    connect(dialog, &QInputDialog::textValueSelected, this, [this, id](const QString& text) {
        const QString name = text.trimmed();
        if (!name.isEmpty())
            runTask(m_controller->renameSaved(id, name));
    });
    dialog->open();
}

void HomeView::deleteSavedEntry(const QString& id, const QString& title) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("删除"),
                                QStringLiteral("删除“%1”？此操作无法撤销。").arg(title),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("deleteSavedDialog"));
    QPushButton* remove = box->addButton(QStringLiteral("删除"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().last()));
    connect(remove, &QPushButton::clicked, this,
            [this, id] { runTask(m_controller->deleteSaved(id)); });
    box->open();
}

void HomeView::openSendDialog() {
    _sendToGuildDialog();
}

void HomeView::_sendToGuildDialog() {
    QDialog* dialog = newDialog(QStringLiteral("发送到服务器"));
    QLayout* outer = dialog->layout();

    auto* area = new QWidget(dialog);
    area->setObjectName(QStringLiteral("sendArea"));
    area->setFixedSize(300, 170);
    area->setAttribute(Qt::WA_StyledBackground, true);
    area->setStyleSheet(QStringLiteral("#sendArea{background:white;}"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* text = label(QStringLiteral("发送到Zorvik机器人体验中心，卡片编辑器频道"),
                         screen::font(Role::titleMedium), screen::buttonText, area);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(10);
    auto* picture = new QLabel(area);
    picture->setObjectName(QStringLiteral("invitePicture"));
    picture->setAccessibleName(QStringLiteral("频道邀请图片"));
    picture->setFixedSize(240, 60);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(assetPath(QStringLiteral("images/invite.jpg"))));
    column->addWidget(picture);
    column->addSpacing(10);
    auto* row = new QHBoxLayout();
    QPushButton* cancel = screen::buildMaterialButton(QStringLiteral("取消"), false, area);
    QPushButton* send = screen::buildMaterialButton(QStringLiteral("立即发送"), true, area);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(send);
    column->addLayout(row);
    column->addStretch(1);
    outer->addWidget(area);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    ScreenKeys::addConfirmKeys(*dialog, *send);
    // Each press sends again, even while an earlier send is still waiting; the dialog
    // closes only once a send has gone through, so a failure leaves it open for a retry.
    connect(send, &QPushButton::clicked, dialog, [this, dialog] {
        [](HomeController* controller, QPointer<QDialog> target) -> QCoro::Task<void> {
            try {
                co_await controller->sendToGuild();
            } catch (const std::exception& e) {
                // The toast has been shown where the failure happened.
                logInfo(logger(),
                        QStringLiteral("card not sent: %1").arg(QString::fromUtf8(e.what())));
                co_return;
            }
            if (target)
                target->accept();
        }(m_controller, QPointer<QDialog>(dialog));
    });
    dialog->open();
}

void HomeView::_showImagePikerDialog(int index) {
    pickedFile.reset();
    QDialog* dialog = newDialog(QStringLiteral("更换图片"));
    m_imageIndex = index;
    connect(dialog, &QDialog::finished, this, [this] { m_imageIndex = -1; });

    // The white content area scrolls when the window is too small for it.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("imageArea"));
    content->setStyleSheet(QStringLiteral("#imageArea{background:white;}"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(label(QStringLiteral("上传图片"), screen::font(Role::titleMedium),
                            screen::buttonText, content),
                      0, Qt::AlignLeft);
    column->addSpacing(10);
    auto* target = new ImageDropTarget(content);
    column->addWidget(target, 0, Qt::AlignLeft);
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

    auto* area = new QScrollArea(dialog);
    area->setFixedSize(440, 260);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    area->setWidget(content);
    dialog->layout()->addWidget(area);

    m_dropTarget = target;
    m_uploadAgain = uploadAgain;
    connect(target->box(), &ImagePickBox::chooseRequested, this, &HomeView::_choiceFilepick);
    connect(target, &ImageDropTarget::dropped, this, &HomeView::_dragDone);
    connect(uploadAgain, &QPushButton::clicked, this, [this] {
        pickedFile.reset();
        m_controller->clearImageUrl();
        refreshImageDialog();
        _choiceFilepick();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    ScreenKeys::addConfirmKeys(*dialog, *confirm);
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog] {
        if (!pickedFile)
            return;
        // The upload runs on after the dialog has gone, behind the loading overlay.
        runTask(m_controller->uploadImage(*pickedFile, m_imageIndex));
        dialog->accept();
    });
    refreshImageDialog();
    dialog->open();
}

void HomeView::_choiceFilepick() {
    std::weak_ptr<bool> alive = m_alive;
    [](HomeView* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        std::vector<PickedFile> files = co_await XPicker::instance().pickFiles(imageType);
        if (alive.expired() || files.empty())
            co_return;
        self->pickedFile = std::move(files.front());
        self->refreshImageDialog();
    }(this, alive);
}

void HomeView::_dragDone(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    pickedFile = PickedFile::fromPath(paths.last());
    refreshImageDialog();
    printConsole(QStringLiteral("file:") + pickedFile->path);
}

void HomeView::refreshImageDialog() {
    if (!m_dropTarget)
        return;
    m_dropTarget->box()->setPicked(pickedFile);
    if (m_uploadAgain)
        m_uploadAgain->parentWidget()->setVisible(pickedFile || m_controller->imageUrl());
}

QDialog* HomeView::newDialog(const QString& title) {
    if (m_dialog)
        m_dialog->close();
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);
    outer->addWidget(label(title, screen::font(Role::titleMedium), screen::buttonText, dialog));
    m_dialog = dialog;
    return dialog;
}

QList<TapArea*> HomeView::templateEntries() const {
    QList<TapArea*> out;
    for (int i = 0; i < m_templateList->count(); ++i)
        if (QWidget* holder = m_templateList->itemAt(i)->widget())
            if (auto* entry = holder->findChild<TapArea*>())
                out << entry;
    return out;
}

QList<TapArea*> HomeView::savedEntries() const {
    QList<TapArea*> out;
    for (int i = 0; i < m_savedList->count(); ++i)
        if (auto* entry = qobject_cast<TapArea*>(m_savedList->itemAt(i)->widget()))
            out << entry;
    return out;
}

QList<QPushButton*> HomeView::paletteButtons() const {
    QList<QPushButton*> out;
    for (int i = 0; i < m_paletteList->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_paletteList->itemAt(i)->widget()))
            out << b;
    return out;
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
