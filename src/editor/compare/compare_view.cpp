#include "editor/compare/compare_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

#include "base/message_keys.h"
#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card/json_to_node.h"
#include "editor/compare/compare_source.h"
#include "editor/json_pane/pane_messages.h"
#include "editor/screen/screen_style.h"

namespace {

// The chat client's width, as `hv-card diff` draws by default.
constexpr double kCardWidth = 304;
constexpr int kListWidth = 280;
constexpr int kChangeRole = Qt::UserRole;
constexpr double kMarkPen = 4;

// A chosen row of the change list, whether the list has the focus or not, and the edge of
// the row the keyboard is on.
constexpr QRgb kChosenRow = 0xFFDCEAFE;
constexpr QRgb kFocusEdge = 0xFF198CFE;
// Text of the list's rows reads at least this well on white and on a chosen row.
constexpr double kReadable = 4.5;

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a change, darkened until its text reads on a chosen row (and so on white,
// which is lighter): the frames' orange and green are too light for letters.
QColor listInk(const QColor& colour) {
    QColor ink = colour;
    while (contrast(ink, QColor::fromRgb(kChosenRow)) < kReadable && ink.lightness() > 0)
        ink = ink.darker(105);
    return ink;
}

// Draws a chosen row in the same light colour whether the list has the focus or not, with
// the row's own readable text colour, where the style would paint its own pair (white on
// the accent, or the row's colour under a tinted focus frame); the keyboard's row gets a
// plain edge that leaves the text's background as it is.
class ChangeRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem row(option);
        if (row.state & QStyle::State_Selected)
            painter->fillRect(row.rect, QColor::fromRgb(kChosenRow));
        const bool focus = row.state & QStyle::State_HasFocus;
        row.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        QStyledItemDelegate::paint(painter, row, index);
        if (focus) {
            painter->save();
            painter->setPen(QColor::fromRgb(kFocusEdge));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(row.rect).adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }
};

// Every block drawn, however long the card: the view paints only what shows.
CardDiffPicture::Options wholeCards() {
    CardDiffPicture::Options options;
    options.words.added = translate(QStringLiteral("新增"));
    options.words.removed = translate(QStringLiteral("删除"));
    options.words.moved = translate(QStringLiteral("移动"));
    options.words.changed = translate(QStringLiteral("改动"));
    options.words.unchangedRun = translate(QStringLiteral("… %1 个块没有改动 …"));
    options.collapseRun = 0;
    options.maxHeight = 0;
    return options;
}

} // namespace

CompareCanvas::CompareCanvas(const Json& other, const Json& current, const carddiff::CardDiff& diff,
                             const QString& otherLabel, QWidget* parent)
    : QWidget(parent), m_diff(&diff) {
    auto& parser = JsonToNodeParser::instance();
    // Each card with its own form state, as the preview shows an untouched card.
    m_otherNode = parser.toNode(other, nullptr, pictureConfig(kCardWidth), true);
    m_currentNode = parser.toNode(current, nullptr, pictureConfig(kCardWidth), true);
    m_picture = std::make_unique<CardDiffPicture>(*m_otherNode, *m_currentNode, diff, kCardWidth,
                                                  translate(otherLabel),
                                                  translate(currentCardName()), wholeCards(), this);
    setAccessibleName(translate(QStringLiteral("比较图")));
    setFixedSize(sizeHint());
}

CompareCanvas::~CompareCanvas() {
    // The views keep a pointer to their host: they go first.
    m_picture.reset();
}

QSize CompareCanvas::sizeHint() const {
    const QSizeF size = m_picture->size();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void CompareCanvas::requestLayout() {
    m_picture->relayout();
    mark(m_marked);
    setFixedSize(sizeHint());
    update();
}

QRectF CompareCanvas::mark(int change) {
    using Side = CardDiffPicture::Side;
    m_marked = change;
    m_marks.clear();
    m_roomMarks = 0;
    QRectF covered;
    if (change >= 0 && std::size_t(change) < m_diff->blocks.size()) {
        const carddiff::BlockChange& block = m_diff->blocks[std::size_t(change)];
        m_markColour = CardDiffPicture::colour(block.kind);
        if (block.before)
            m_marks.push_back(m_picture->blockRect(Side::before, *block.before));
        if (block.after)
            m_marks.push_back(m_picture->blockRect(Side::after, *block.after));
        std::erase_if(m_marks, [](const QRectF& r) { return r.isEmpty(); });
        // Where a removed block stood: the room the picture keeps there, marked inside it.
        if (!block.after) {
            const QRectF room = m_picture->placeRoom(Side::after, block.where);
            if (!room.isEmpty()) {
                m_marks.push_back(room);
                m_roomMarks = 1;
            }
        }
        for (const QRectF& r : m_marks)
            covered = covered.united(r);
    }
    update();
    return covered;
}

void CompareCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    m_picture->paint(p, QRectF(event->rect()));
    if (m_marks.empty())
        return;
    QColor fill = m_markColour;
    fill.setAlpha(48);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(m_markColour, kMarkPen));
    p.setBrush(fill);
    const std::size_t blocks = m_marks.size() - m_roomMarks;
    const double half = kMarkPen / 2;
    for (std::size_t k = 0; k < blocks; ++k) // around a block, outside its own frame
        p.drawRect(m_marks[k].adjusted(-3, -3, 3, 3));
    // Inside the room of a removed block, on whole pixels: the blocks beside it start and
    // end anywhere inside a pixel, and the mark must not reach into theirs.
    const double ratio = devicePixelRatioF();
    for (std::size_t k = blocks; k < m_marks.size(); ++k) {
        const QRectF& room = m_marks[k];
        const QRectF inner(QPointF(std::ceil(room.left() * ratio), std::ceil(room.top() * ratio)) /
                               ratio,
                           QPointF(std::floor(room.right() * ratio),
                                   std::floor(room.bottom() * ratio)) /
                               ratio);
        p.drawRect(inner.adjusted(half, half, -half, -half));
    }
}

namespace {

// A card filled with the set, and the fill's first error (empty when there is none).
std::pair<cardfill::Filled, QString> fillWith(const Json& card, const DataSet& set) {
    cardfill::Filled filled = cardfill::fill(card, set.data);
    QString error;
    for (const auto& diagnostic : filled.diagnostics)
        if (diagnostic.severity == cardfill::Diagnostic::Severity::error) {
            error = panemessages::fillProblem(diagnostic);
            break;
        }
    return {std::move(filled), error};
}

} // namespace

carddiff::Words CompareView::listWords() {
    carddiff::Words words;
    words.added = translate(QStringLiteral("新增")).toStdString();
    words.removed = translate(QStringLiteral("删除")).toStdString();
    words.moved = translate(QStringLiteral("移动")).toStdString();
    words.changed = translate(QStringLiteral("改动")).toStdString();
    words.card = translate(QStringLiteral("卡片本身")).toStdString();
    words.memberAdded = words.added + " ";
    words.memberRemoved = words.removed + " ";
    words.memberOrder = translate(QStringLiteral("成员顺序")).toStdString() + " ";
    // One line per change in a narrow list: the places need not line up.
    words.kindWidth = 0;
    return words;
}

CompareView::CompareView(const QString& otherLabel, Json other, Json current, CompareData data,
                         QWidget* parent)
    : QWidget(parent), m_otherLabel(otherLabel), m_other(std::move(other)),
      m_current(std::move(current)), m_data(std::move(data)) {
    setObjectName(QStringLiteral("compareView"));
    setAccessibleName(translate(QStringLiteral("比较")));
    m_templates = cardfill::isTemplate(m_other) || cardfill::isTemplate(m_current);
    m_filled = m_templates && m_data.set.has_value();
    auto* column = new QVBoxLayout(this);
    const int pad = screen::panePadding;
    column->setContentsMargins(pad, pad, pad, pad);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(translateWithArgs(QStringLiteral("比较：%s（左）与%s（右）"),
                                               {translate(otherLabel), translate(currentCardName())}),
                             this);
    title->setFont(screen::font(screen::Role::titleMedium));
    header->addWidget(title, 1);
    m_leave = new QPushButton(translate(QStringLiteral("退出比较")), this);
    m_leave->setAccessibleName(m_leave->text());
    m_leave->setToolTip(translate(QStringLiteral("回到编辑（Esc）")));
    header->addWidget(m_leave);
    column->addLayout(header);

    if (m_templates) {
        auto* choice = new QHBoxLayout();
        auto* caption = new QLabel(translate(QStringLiteral("比较的是：")), this);
        choice->addWidget(caption);
        if (m_data.set) {
            const QString name = QString::fromStdString(m_data.set->name);
            m_filledChoice = new QRadioButton(
                name.isEmpty() ? translate(QStringLiteral("填入数据后的卡片"))
                               : translateWithArgs(QStringLiteral("填入数据组“%s”后的卡片"), {name}),
                this);
            m_filledChoice->setAccessibleName(m_filledChoice->text());
            choice->addWidget(m_filledChoice);
        }
        m_templateChoice = new QRadioButton(translate(QStringLiteral("模板原文（只比文字）")), this);
        m_templateChoice->setAccessibleName(m_templateChoice->text());
        choice->addWidget(m_templateChoice);
        choice->addStretch(1);
        (m_filled ? m_filledChoice : m_templateChoice)->setChecked(true);
        if (m_filledChoice)
            connect(m_filledChoice, &QRadioButton::toggled, this,
                    [this](bool on) { compareFilled(on); });
        column->addLayout(choice);
    }

    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("compareNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    // The screen's style sheet sets the labels' colour: a palette would not show.
    m_notes->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(screen::errorText).name()));
    column->addWidget(m_notes);

    m_row = new QHBoxLayout();
    column->addLayout(m_row, 1);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("changeList"));
    m_list->setAccessibleName(translate(QStringLiteral("改动列表")));
    m_list->setFixedWidth(kListWidth);
    m_list->setWordWrap(true);
    m_list->setFont(QFont(QStringLiteral("monospace"), 9));
    m_list->setItemDelegate(new ChangeRowDelegate(m_list));
    m_row->addWidget(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, &CompareView::chooseRow);

    connect(m_leave, &QPushButton::clicked, this, &CompareView::leaveRequested);
    setFocusProxy(m_list);
    showComparison();
}

CompareView::~CompareView() = default;

void CompareView::compareFilled(bool filled) {
    filled = filled && m_templates && m_data.set.has_value();
    if (filled == m_filled)
        return;
    m_filled = filled;
    if (m_filledChoice && m_filledChoice->isChecked() != filled)
        (filled ? m_filledChoice : m_templateChoice)->setChecked(true);
    showComparison();
}

void CompareView::showComparison() {
    QStringList notes;
    if (!m_data.cardNote.isEmpty())
        notes << m_data.cardNote;
    m_currentSources.clear();
    if (m_filled) {
        auto [other, otherError] = fillWith(m_other, *m_data.set);
        auto [current, currentError] = fillWith(m_current, *m_data.set);
        m_shownOther = std::move(other.card);
        m_shownCurrent = std::move(current.card);
        m_currentSources = std::move(current.childSources);
        if (!m_data.dataNote.isEmpty())
            notes << m_data.dataNote;
        const auto fillNote = [&notes](const QString& side, const QString& error) {
            if (!error.isEmpty())
                notes << translateWithArgs(QStringLiteral("%s填不进数据：%s"),
                                           {translate(side), error});
        };
        fillNote(m_otherLabel, otherError);
        fillNote(currentCardName(), currentError);
    } else {
        m_shownOther = m_other;
        m_shownCurrent = m_current;
        if (m_templates && !m_data.set)
            notes << translate(QStringLiteral("这张卡片没有数据组，按模板原文比较"));
    }
    m_notes->setText(notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!notes.isEmpty());

    // The picture goes first: it points to the diff that is replaced below.
    m_canvas = nullptr;
    m_scroll = nullptr;
    delete m_pictureArea;
    m_pictureArea = nullptr;
    m_diff = carddiff::diffCards(m_shownOther, m_shownCurrent);
    try {
        auto* canvas = new CompareCanvas(m_shownOther, m_shownCurrent, m_diff, m_otherLabel, this);
        m_scroll = new QScrollArea(this);
        m_scroll->setAccessibleName(translate(QStringLiteral("比较图")));
        m_scroll->setWidget(canvas);
        m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_canvas = canvas;
        m_pictureArea = m_scroll;
    } catch (const CardError& error) {
        auto* note = new QLabel(
            translateWithArgs(QStringLiteral("无法画出（%s），改动见列表"),
                              {panemessages::cardError(error.path(), error.message())}),
            this);
        note->setObjectName(QStringLiteral("comparePictureNote"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_pictureArea = note;
    }
    m_row->insertWidget(0, m_pictureArea, 1);
    // A part made anew while the view shows: at once, not after the next event.
    if (isVisible())
        m_pictureArea->show();

    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const carddiff::Words words = listWords();
    const auto add = [this](const std::string& text, int change) {
        const QString line = QString::fromStdString(text).trimmed();
        auto* item = new QListWidgetItem(line, m_list);
        item->setData(kChangeRole, change);
        item->setToolTip(line);
        if (change >= 0)
            item->setForeground(
                listInk(CardDiffPicture::colour(m_diff.blocks[std::size_t(change)].kind)));
    };
    if (m_diff.same()) {
        auto* item = new QListWidgetItem(translate(QStringLiteral("没有改动")), m_list);
        item->setFlags(Qt::ItemIsEnabled);
    }
    if (!m_diff.card.empty())
        add(carddiff::describeCard(m_diff.card, words), -1);
    for (std::size_t k = 0; k < m_diff.blocks.size(); ++k)
        add(carddiff::describeBlock(m_diff.blocks[k], words), int(k));
}

int CompareView::preferredWidth() const {
    const int pad = screen::panePadding;
    const int picture =
        m_canvas ? m_canvas->width() + m_scroll->verticalScrollBar()->sizeHint().width() + 4 : 0;
    return 2 * pad + picture + layout()->spacing() + kListWidth;
}

void CompareView::keyPressEvent(QKeyEvent* event) {
    // Reaches the view from the list and the picture, which leave Escape alone.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit leaveRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CompareView::chooseRow(int row) {
    if (row >= 0 && row < m_list->count() && m_list->currentRow() != row) {
        m_list->setCurrentRow(row); // comes back here
        return;
    }
    // Only rows of a block's change carry one; the others ("没有改动", the card's own
    // members) and rows that are not there mark nothing.
    const QListWidgetItem* item = row >= 0 ? m_list->item(row) : nullptr;
    const QVariant data = item ? item->data(kChangeRole) : QVariant();
    const int change = data.isValid() ? data.toInt() : -1;
    const bool block = change >= 0 && std::size_t(change) < m_diff.blocks.size();
    if (m_canvas) {
        const QRectF covered = m_canvas->mark(block ? change : -1);
        if (!covered.isEmpty()) {
            const QPointF centre = covered.center();
            m_scroll->ensureVisible(int(centre.x()), int(centre.y()), int(covered.width() / 2) + 20,
                                    int(std::min(covered.height() / 2 + 20, 200.0)));
        }
    }
    if (!block)
        return;
    const auto& after = m_diff.blocks[std::size_t(change)].after;
    if (!after)
        return;
    // A filled card's block stands for the block of the card as written it was made from.
    std::size_t index = *after;
    if (m_filled && !m_currentSources.empty()) {
        if (index >= m_currentSources.size())
            return;
        index = m_currentSources[index];
    }
    emit currentBlockChosen(int(index));
}
