#include "editor/compare/compare_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "card/card_error.h"
#include "card/json_to_node.h"
#include "editor/compare/compare_source.h"
#include "editor/screen/screen_style.h"

namespace {

// The chat client's width, as `hv-card diff` draws by default.
constexpr double kCardWidth = 304;
constexpr int kListWidth = 280;
constexpr int kChangeRole = Qt::UserRole;

// Every block drawn, however long the card: the view paints only what shows.
CardDiffPicture::Options wholeCards() {
    CardDiffPicture::Options options;
    options.collapseRun = 0;
    options.maxHeight = 0;
    return options;
}

} // namespace

CompareCanvas::CompareCanvas(const Json& other, const Json& current, const carddiff::CardDiff& diff,
                             const QString& otherLabel, QWidget* parent)
    : QWidget(parent), m_diff(&diff) {
    auto& parser = JsonToNodeParser::instance();
    m_otherNode = parser.toNode(other, nullptr, nullptr, true);
    m_currentNode = parser.toNode(current, nullptr, nullptr, true);
    m_picture =
        std::make_unique<CardDiffPicture>(*m_otherNode, *m_currentNode, diff, kCardWidth,
                                          otherLabel, currentCardName(), wholeCards(), this);
    setAccessibleName(QStringLiteral("比较图"));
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
    QRectF covered;
    if (change >= 0 && std::size_t(change) < m_diff->blocks.size()) {
        const carddiff::BlockChange& block = m_diff->blocks[std::size_t(change)];
        m_markColour = CardDiffPicture::colour(block.kind);
        if (block.before)
            m_marks.push_back(m_picture->blockRect(Side::before, *block.before));
        if (block.after)
            m_marks.push_back(m_picture->blockRect(Side::after, *block.after));
        else
            m_marks.push_back(m_picture->placeLine(Side::after, block.where).adjusted(0, -3, 0, 3));
        std::erase_if(m_marks, [](const QRectF& r) { return r.isEmpty(); });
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
    p.setPen(QPen(m_markColour, 4));
    p.setBrush(fill);
    for (const QRectF& r : m_marks)
        p.drawRect(r.adjusted(-3, -3, 3, 3));
}

CompareView::CompareView(const QString& otherLabel, Json other, Json current, QWidget* parent)
    : QWidget(parent), m_otherLabel(otherLabel), m_other(std::move(other)),
      m_current(std::move(current)), m_diff(carddiff::diffCards(m_other, m_current)) {
    setObjectName(QStringLiteral("compareView"));
    setAccessibleName(QStringLiteral("比较"));
    auto* column = new QVBoxLayout(this);
    const int pad = screen::panePadding;
    column->setContentsMargins(pad, pad, pad, pad);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(
        QStringLiteral("比较：%1（左）与%2（右）").arg(otherLabel, currentCardName()), this);
    title->setFont(screen::font(screen::Role::titleMedium));
    header->addWidget(title, 1);
    m_leave = new QPushButton(QStringLiteral("退出比较"), this);
    m_leave->setAccessibleName(m_leave->text());
    m_leave->setToolTip(QStringLiteral("回到编辑（Esc）"));
    header->addWidget(m_leave);
    column->addLayout(header);

    auto* row = new QHBoxLayout();
    column->addLayout(row, 1);
    try {
        m_canvas = new CompareCanvas(m_other, m_current, m_diff, otherLabel, this);
        m_scroll = new QScrollArea(this);
        m_scroll->setAccessibleName(QStringLiteral("比较图"));
        m_scroll->setWidget(m_canvas);
        m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(m_scroll, 1);
    } catch (const CardError& error) {
        delete m_canvas;
        m_canvas = nullptr;
        auto* note =
            new QLabel(QStringLiteral("无法画出（%1），改动见列表")
                           .arg(QString::fromStdString(error.path() + ": " + error.message())),
                       this);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        row->addWidget(note, 1);
    }

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("changeList"));
    m_list->setAccessibleName(QStringLiteral("改动"));
    m_list->setFixedWidth(kListWidth);
    m_list->setWordWrap(true);
    m_list->setFont(QFont(QStringLiteral("monospace"), 9));
    const auto add = [this](const std::string& words, int change) {
        QString text = QString::fromStdString(words).trimmed();
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kChangeRole, change);
        item->setToolTip(text);
        if (change >= 0)
            item->setForeground(CardDiffPicture::colour(m_diff.blocks[std::size_t(change)].kind));
    };
    if (m_diff.same()) {
        auto* item = new QListWidgetItem(QStringLiteral("两张卡片相同"), m_list);
        item->setFlags(Qt::ItemIsEnabled);
    }
    if (!m_diff.card.empty())
        add(carddiff::describeCard(m_diff.card), -1);
    for (std::size_t k = 0; k < m_diff.blocks.size(); ++k)
        add(carddiff::describeBlock(m_diff.blocks[k]), int(k));
    row->addWidget(m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, &CompareView::chooseRow);

    connect(m_leave, &QPushButton::clicked, this, &CompareView::leaveRequested);
    setFocusProxy(m_list);
}

CompareView::~CompareView() = default;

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
    if (m_list->currentRow() != row) {
        m_list->setCurrentRow(row); // comes back here
        return;
    }
    const QListWidgetItem* item = m_list->item(row);
    const int change = item ? item->data(kChangeRole).toInt() : -1;
    if (m_canvas && item) {
        const QRectF covered = m_canvas->mark(item->data(kChangeRole).isValid() ? change : -1);
        if (!covered.isEmpty()) {
            const QPointF centre = covered.center();
            m_scroll->ensureVisible(int(centre.x()), int(centre.y()), int(covered.width() / 2) + 20,
                                    int(std::min(covered.height() / 2 + 20, 200.0)));
        }
    }
    if (item && change >= 0) {
        const auto& after = m_diff.blocks[std::size_t(change)].after;
        if (after)
            emit currentBlockChosen(int(*after));
    }
}
