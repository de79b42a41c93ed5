/*
 * Builds the editor's left column: a tab bar over three stacked pages of reference templates,
 * palette components and saved cards, with the chosen tab kept in the controller's tab state. The
 * palette is filled at once from the controller's item list. Templates and saved cards are filled
 * by coroutines that stop when the pane is gone (m_alive) or when a newer reload has started (the
 * generation counters). Entries report taps through the templateChosen, savedChosen and
 * componentChosen signals, and saved entries also offer rename, duplicate and delete through the
 * controller. The filters hide rows by title without rebuilding them, and the accessors return the
 * built widgets in list order.
 */
#include "editor/screen/left_pane.h"

#include "base/toast.h"
#include "card/json_text.h"
#include "editor/preview/card_preview_widget.h"
#include "editor/data/filled_card.h"
#include "editor/home_controller.h"
#include "editor/document/resources.h"
#include "editor/screen/run_task.h"
#include "editor/screen/card_config.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/screen_tab_bar.h"
#include "editor/screen/screen_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using screen::Role;

namespace {

constexpr int kEntryMargin = 10;
constexpr int kGroupIcon = 55;
constexpr int kComponentIcon = 20;

// The content is resizable and never scrolls sideways, so it takes the area's width and long
// titles wrap instead.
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

// Items leave the layout at once, so count() is zero straight away. The widgets are only deleted
// later, so a widget whose signal is being handled is not destroyed in the middle of it. Spacer
// items are deleted along with the items.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Gives a null pixmap when the asset cannot be loaded. Otherwise the picture is scaled at the
// application's pixel ratio: size 55 at ratio 2 gives 110 x 110 device pixels, shown as 55.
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

// An empty filter matches everything; otherwise this is a substring test that ignores case, so
// "but" matches "Button".
bool matches(const QString& title, const QString& filter) {
    return filter.isEmpty() || title.contains(filter, Qt::CaseInsensitive);
}

// Escape empties the filter box (and leaves it where it is when it is empty already).
class ClearOnEscape final : public QObject {
public:
    using QObject::QObject;

protected:
    // Escape is consumed only when there is text to clear. On an empty box the key goes on to the
    // usual handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !edit->text().isEmpty()) {
            edit->clear();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

const char* const kButtonStyle =
    "QPushButton{text-align:left;padding:6px 10px;border:none;border-radius:6px;"
    "background:transparent;color:rgba(0,0,0,0.87);}"
    "QPushButton:hover{background:#F2F4F7;}QPushButton:pressed{background:#E8EBF0;}";

} // namespace

LeftPane::LeftPane(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("leftPane"));
    setFixedWidth(screen::leftPaneWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new ScreenTabBar(m_controller->tabTitles(), this);
    column->addWidget(m_tabBar);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // The pages are added in the order of the tab titles (templates, palette, saved), because one
    // index selects both the tab and the page.
    m_pages->addWidget(
        buildPage(m_templateList, &m_templateFilter, QStringLiteral("筛选参考模版")));
    m_pages->addWidget(buildPage(m_paletteList, &m_paletteFilter, QStringLiteral("筛选模版组件"),
                                 screen::paletteWidth));
    // The saved page has no filter box, so m_savedList is its only output.
    m_pages->addWidget(buildPage(m_savedList, nullptr, QString()));
    connect(m_templateFilter, &QLineEdit::textChanged, this, &LeftPane::applyTemplateFilter);
    connect(m_paletteFilter, &QLineEdit::textChanged, this, &LeftPane::applyPaletteFilter);

    // Without tab state the first page is shown; with it, the tab chosen before is restored.
    auto& tabs = m_controller->tabController();
    m_tabBar->setCurrentIndex(tabs ? tabs->index : 0);
    m_pages->setCurrentIndex(m_tabBar->currentIndex());
    // The controller's index is kept in step with the tab bar, so the restore above finds the
    // latest tab.
    connect(m_tabBar, &ScreenTabBar::currentChanged, this, [this](int index) {
        if (auto& t = m_controller->tabController())
            t->index = index;
        m_pages->setCurrentIndex(index);
    });
}

LeftPane::~LeftPane() {
    *m_alive = false;
}

// list receives the layout that entries are added to. A null filter builds no box. A width above
// zero fixes the content's width and centres it between stretches; zero lets the content fill the
// row.
QWidget* LeftPane::buildPage(QVBoxLayout*& list, QLineEdit** filter, const QString& filterName,
                             int width) {
    auto* page = new QWidget();
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (filter) {
        // Above the list, not scrolled with it: it is there when the list is long.
        auto* box = new QLineEdit(page);
        box->setPlaceholderText(QStringLiteral("筛选"));
        box->setAccessibleName(filterName);
        box->setAccessibleDescription(QStringLiteral("按标题筛选；Esc 清空"));
        box->setClearButtonEnabled(true);
        // The event filter is a child of the box, so it is deleted with it.
        box->installEventFilter(new ClearOnEscape(box));
        auto* boxRow = new QHBoxLayout();
        boxRow->setContentsMargins(kEntryMargin, 8, kEntryMargin, 0);
        boxRow->addWidget(box);
        outer->addLayout(boxRow);
        *filter = box;
    }
    auto* content = new QWidget();
    if (width > 0)
        content->setFixedWidth(width);
    list = new QVBoxLayout(content);
    list->setContentsMargins(0, 10, 0, 10);
    list->setSpacing(0);
    auto* scrolled = new QWidget();
    auto* row = new QHBoxLayout(scrolled);
    row->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout();
    inner->addWidget(content);
    // The stretch below the content keeps a short list at the top of the page.
    inner->addStretch(1);
    if (width > 0)
        row->addStretch(1);
    row->addLayout(inner, width > 0 ? 0 : 1);
    if (width > 0)
        row->addStretch(1);
    outer->addWidget(scrollingPage(scrolled), 1);
    return page;
}

TapArea* LeftPane::buildEntry(const QString& title, bool savedStyle,
                              std::shared_ptr<const Json> card, const std::string& data) {
    if (card) {
        FilledCard filled;
        card = filled.of(card, CardData(data)).map;
    }
    auto* entry = new TapArea();
    entry->setAccessibleName(title);
    entry->setAccessibleDescription(
        savedStyle ? QStringLiteral("载入这张卡片编辑；菜单键：重命名、复制一份、删除")
                   : QStringLiteral("用这个模版替换当前卡片"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(kEntryMargin, 0, kEntryMargin, 0);
    column->setSpacing(0);
    QLabel* titleLabel =
        savedStyle
            ? screen::buildLabel(title, screen::font(Role::bodyLarge), screen::buttonText, entry)
            : screen::buildLabel(title, screen::font(Role::titleMedium), screen::buttonText, entry);
    titleLabel->setWordWrap(true);
    // The label lets clicks through, so they reach the TapArea under it.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(titleLabel);
    column->addSpacing(10);
    // The card as it really looks (at the chat client's width), scaled down to the entry.
    auto* thumbnail = new DynamicWidget(
        std::move(card), screenCardConfig(screen::thumbnailCardWidth), {}, false, false, entry);
    thumbnail->setThumbnailCardWidth(screen::thumbnailCardWidth);
    entry->setThumbnail(thumbnail);
    column->addWidget(thumbnail);
    column->addWidget(screen::buildDivider(entry));
    return entry;
}

// Rebuilds the palette from the controller's item list; with no list the palette stays empty,
// without the trailing stretch. Each group's heading and child holders go flat into one layout,
// and m_groups keeps them in the same order. Every child button uses its group's icon.
void LeftPane::rebuildPalette() {
    clearLayout(m_paletteList);
    m_groups.clear();
    const auto& groups = m_controller->itemList();
    if (!groups)
        return;
    for (const InputItem& group : *groups) {
        const QString icon = QString::fromStdString(group.icon.value_or(""));
        const QString title = QString::fromStdString(group.text.value_or(""));
        Group folding;
        // The heading folds its group: a flat button named by the group's title, checked
        // while the group is open.
        auto* heading = new EntryButton(title);
        heading->setObjectName(QStringLiteral("paletteGroup"));
        heading->setAccessibleName(title);
        heading->setAccessibleDescription(QStringLiteral("折叠或展开这一组"));
        heading->setCheckable(true);
        heading->setChecked(true);
        heading->setFont(screen::font(Role::bodyLarge, 18));
        heading->setCursor(Qt::PointingHandCursor);
        heading->setFocusPolicy(Qt::TabFocus);
        if (!icon.isEmpty())
            heading->setIcon(QIcon(assetPixmap(QStringLiteral("images/") + icon, kGroupIcon)));
        heading->setIconSize(QSize(kGroupIcon, kGroupIcon));
        heading->setStyleSheet(QString::fromLatin1(kButtonStyle) +
                               QStringLiteral("QPushButton{padding:10px 0px 4px 0px;}"));
        m_paletteList->addWidget(heading);
        folding.heading = heading;
        for (const InputChild& child : group.children) {
            const QString text = QString::fromStdString(child.text.value_or(""));
            auto* holder = new QWidget();
            auto* holderColumn = new QVBoxLayout(holder);
            holderColumn->setContentsMargins(0, 10, 0, 10);
            auto* button = new EntryButton(text, holder);
            button->setObjectName(QStringLiteral("paletteButton"));
            button->setFont(screen::font(Role::bodyLarge, 16));
            button->setCursor(Qt::PointingHandCursor);
            button->setFocusPolicy(Qt::TabFocus);
            if (!icon.isEmpty())
                button->setIcon(QIcon(assetPixmap(QStringLiteral("images/") + icon, 40)));
            button->setIconSize(QSize(kComponentIcon, kComponentIcon));
            button->setMinimumHeight(36);
            button->setStyleSheet(QString::fromLatin1(kButtonStyle));
            holderColumn->addWidget(button);
            m_paletteList->addWidget(holder);
            folding.entries.emplace_back(holder, text);
            // child is copied into the lambda, so the emitted item does not depend on the
            // controller's list staying alive.
            connect(button, &QPushButton::clicked, this,
                    [this, child] { emit componentChosen(child); });
        }
        // The lambda keeps an index rather than a reference, because later push_back calls can
        // move m_groups' elements; this is the place the group takes once it is pushed below.
        const std::size_t index = m_groups.size();
        connect(heading, &QPushButton::toggled, this, [this, index](bool open) {
            m_groups[index].folded = !open;
            // Folding only changes a flag, so the filter pass redoes the visibility and the arrow.
            applyPaletteFilter();
        });
        m_groups.push_back(std::move(folding));
    }
    m_paletteList->addStretch(1);
    // The first pass sets the arrows ("▾ " while open) and the visibility under any filter text
    // that is already there.
    applyPaletteFilter();
}

// The group title comes from accessibleName, because the visible text carries the arrow. For
// example, with the group "布局" folded and filter "文本", its matching entries show and its heading
// reads "▾ 布局"; with the filter empty again, only "▸ 布局" shows.
void LeftPane::applyPaletteFilter() {
    const QString filter = m_paletteFilter->text().trimmed();
    for (const Group& group : m_groups) {
        bool any = false;
        for (const auto& [holder, title] : group.entries) {
            const bool match = matches(title, filter);
            any = any || match;
            // A filter shows what it finds, folded or not.
            holder->setVisible(match && (!group.folded || !filter.isEmpty()));
        }
        // With a filter, a group with no match loses its heading too.
        group.heading->setVisible(filter.isEmpty() || any);
        group.heading->setText(
            (group.folded && filter.isEmpty() ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) +
            group.heading->accessibleName());
    }
}

// Holders with no entry yet (card still loading, or failed) stay visible. The test is on
// accessibleName, which buildEntry sets to the title.
void LeftPane::applyTemplateFilter() {
    const QString filter = m_templateFilter->text().trimmed();
    for (int i = 0; i < m_templateList->count(); ++i)
        if (QWidget* holder = m_templateList->itemAt(i)->widget()) {
            auto* entry = holder->findChild<TapArea*>();
            holder->setVisible(!entry || matches(entry->accessibleName(), filter));
        }
}

// Raising the generation makes any earlier load still waiting stop at its next check. The list is
// emptied at once. The coroutine is a lambda with no captures that takes its arguments by value,
// so its frame holds its own copies rather than references into this call.
void LeftPane::reloadTemplates() {
    const int generation = ++m_templateGeneration;
    m_templatesLoaded = false;
    clearLayout(m_templateList);
    std::weak_ptr<bool> alive = m_alive;
    [](LeftPane* self, std::weak_ptr<bool> alive, int generation) -> QCoro::Task<void> {
        std::vector<InputChild> list;
        try {
            list = co_await self->m_controller->getMasterPlate();
        } catch (const std::exception& e) {
            // The tab stays empty; the log says why.
            qWarning("reference templates: %s", e.what());
        }
        // This test follows every await, because during the wait the pane may be destroyed or a
        // newer reload may have started.
        if (alive.expired() || generation != self->m_templateGeneration)
            co_return;
        // Entries keep their places while their cards load one by one.
        std::vector<QVBoxLayout*> places;
        // Empty holders are made first, one per template, so entries appear in list order while
        // cards load one at a time; a template whose card fails to load leaves its holder empty.
        for (size_t i = 0; i < list.size(); ++i) {
            auto* holder = new QWidget();
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            self->m_templateList->addWidget(holder);
            places.push_back(layout);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::shared_ptr<const Json> card;
            std::string data;
            try {
                const QString file = QString::fromStdString(list[i].file.value_or(""));
                card = co_await self->m_controller->getMasterPlateFile(file);
                data = HomeController::getMasterPlateData(file).value_or(std::string());
            } catch (const std::exception& e) {
                qWarning("reference template %s: %s", list[i].file.value_or("").c_str(), e.what());
            }
            if (alive.expired() || generation != self->m_templateGeneration)
                co_return;
            if (!card)
                continue;
            TapArea* entry = self->buildEntry(QString::fromStdString(list[i].text.value_or("")),
                                              false, card, data);
            places[i]->addWidget(entry);
            QObject::connect(entry, &TapArea::tapped, self,
                             [self, card, data = QString::fromStdString(data)] {
                                 emit self->templateChosen(card, data);
                             });
        }
        // Entries added while loading show whatever the filter text; this pass applies the filter
        // to all of them once loading is done.
        self->applyTemplateFilter();
        self->m_templatesLoaded = true;
    }(this, alive, generation);
}

// Unlike templates, the old list stays until the new one arrives and is cleared only then. On
// failure it is cleared and left empty, and m_savedLoaded still becomes true.
void LeftPane::reloadSaved() {
    const int generation = ++m_savedGeneration;
    m_savedLoaded = false;
    std::weak_ptr<bool> alive = m_alive;
    [](LeftPane* self, std::weak_ptr<bool> alive, int generation) -> QCoro::Task<void> {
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
                // For saved cards the file field holds the card's JSON text, not a path.
                const std::string text = list[i].file.value_or("");
                std::shared_ptr<const Json> card;
                try {
                    Json decoded = parseCardText(text);
                    // Only a JSON object becomes a card; an array, or text that fails to parse,
                    // leaves the entry without a card.
                    if (decoded.is_object())
                        card = std::make_shared<const Json>(std::move(decoded));
                } catch (const std::exception&) {
                    // Shown without a thumbnail; it cannot be loaded either.
                }
                const QString title = QString::fromStdString(list[i].text.value_or(""));
                const QString id = QString::fromStdString(list[i].id.value_or(""));
                const std::string data = list[i].data.value_or("");
                TapArea* entry = self->buildEntry(title, true, card, data);
                self->m_savedList->addWidget(entry);
                // m_savedEntries follows the layout order, so the index i given to the menu picks
                // this entry's id and title.
                self->m_savedEntries.emplace_back(id, title);
                const int index = int(i);
                QObject::connect(entry, &TapArea::tapped, self,
                                 [self, index, id, title, text = QString::fromStdString(text),
                                  data = QString::fromStdString(data)] {
                                     emit self->savedChosen(index, id, title, text, data);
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

// Gives null for an index outside m_savedEntries. The id and title are copied out, and the menu
// deletes itself once closed.
QMenu* LeftPane::savedEntryMenu(int index) {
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

// The dialog is opened without blocking. Surrounding spaces are trimmed, and a name that is empty
// after trimming is ignored.
void LeftPane::renameSavedEntry(const QString& id, const QString& title) {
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

// Only the 删除 button starts the delete; cancelling or closing the box does nothing.
void LeftPane::deleteSavedEntry(const QString& id, const QString& title) {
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

// Holders whose card never loaded have no entry, so this list can be shorter than the number of
// templates.
QList<TapArea*> LeftPane::templateEntries() const {
    QList<TapArea*> out;
    for (int i = 0; i < m_templateList->count(); ++i)
        if (QWidget* holder = m_templateList->itemAt(i)->widget())
            if (auto* entry = holder->findChild<TapArea*>())
                out << entry;
    return out;
}

// Saved entries sit directly in the layout, not in holders, so the test is on each item's widget.
QList<TapArea*> LeftPane::savedEntries() const {
    QList<TapArea*> out;
    for (int i = 0; i < m_savedList->count(); ++i)
        if (auto* entry = qobject_cast<TapArea*>(m_savedList->itemAt(i)->widget()))
            out << entry;
    return out;
}

// One button per palette child in group order, whether or not the filter or folding has hidden it.
QList<QPushButton*> LeftPane::paletteButtons() const {
    QList<QPushButton*> out;
    for (const Group& group : m_groups)
        for (const auto& entry : group.entries)
            if (auto* b = entry.first->findChild<QPushButton*>())
                out << b;
    return out;
}

QList<QPushButton*> LeftPane::paletteGroups() const {
    QList<QPushButton*> out;
    for (const Group& group : m_groups)
        out << group.heading;
    return out;
}
