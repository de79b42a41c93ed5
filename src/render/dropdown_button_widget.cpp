/*
 * Draws and drives the dropdown field. doLayout computes the field, arrow and label rectangles
 * that painting and hitTest read later. A tap builds a QMenu on the host widget whose actions call
 * choose through a weak reference, so a view destroyed while the menu is open is not touched.
 * choose writes the index to the record, lays out the label again, repaints and notifies assistive
 * technology. An arrow view built from the button configuration becomes the only child and
 * replaces the painted arrow.
 */
#include "render/dropdown_button_widget.h"

#include "render/accessibility.h"
#include "render/card_fonts.h"
#include "render/painting.h"
#include "render/style.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace {

QString colorName(QRgb c) {
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

// The rounded drop-down arrow: a small triangle with soft corners.
void paintArrow(QPainter& p, const QRectF& box) {
    // The path coordinates lie on a 24-unit grid scaled to the box width, so a 24-pixel box draws
    // them as written.
    const double s = box.width() / 24.0;
    auto pt = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    QPainterPath path;
    path.moveTo(pt(8.71, 11.71));
    path.lineTo(pt(11.3, 14.3));
    path.cubicTo(pt(11.69, 14.69), pt(12.32, 14.69), pt(12.71, 14.3));
    path.lineTo(pt(15.3, 11.71));
    path.cubicTo(pt(15.93, 11.08), pt(15.48, 10), pt(14.59, 10));
    path.lineTo(pt(9.41, 10));
    path.cubicTo(pt(8.52, 10), pt(8.08, 11.08), pt(8.71, 11.71));
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, QColor::fromRgba(style::dropdownArrowColor));
    p.restore();
}

} // namespace

DropdownButtonWidget::DropdownButtonWidget(std::shared_ptr<DropdownData> data,
                                           std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)), m_data(std::move(data)) {
    if (auto bc = buttonConfigOf(this->config())) {
        if (bc->dropdownConfig.arrowIconBuilder) {
            if (CardViewPtr arrow = bc->dropdownConfig.arrowIconBuilder()) {
                addChild(std::move(arrow));
                m_customArrow = true;
            }
        }
    }
    rebuildLabel();
}

DropdownButtonWidget::~DropdownButtonWidget() {
    // The QPointer is null once the menu is gone; deleteLater defers the deletion to the event
    // loop.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
}

QMenu* DropdownButtonWidget::menu() const {
    return m_menu;
}

QString DropdownButtonWidget::shownText() const {
    return m_label.text();
}

void DropdownButtonWidget::rebuildLabel() {
    // The record's initial "select" is not shown: only a choice made here is.
    if (m_chosen && size_t(*m_chosen) < m_data->list.size())
        m_label = TextBlock(QString::fromStdString(m_data->list[size_t(*m_chosen)]),
                            style::dropdownOption, 1, TextBlock::Overflow::Ellipsis);
    else
        m_label = TextBlock(QString::fromStdString(m_data->hint),
                            style::baseTextStyle.withColor(style::grey), 1,
                            TextBlock::Overflow::Ellipsis);
}

void DropdownButtonWidget::choose(int i) {
    if (i < 0 || size_t(i) >= m_data->list.size())
        return;
    // Choosing the option already shown does nothing, so no repaint or accessibility notice fires.
    if (m_chosen && *m_chosen == i)
        return;
    m_data->select = i;
    m_chosen = i;
    rebuildLabel();
    // The label is laid out again only once a layout has given it a width; otherwise the next
    // doLayout does it.
    if (m_labelRect.width() > 0)
        m_label.layout(m_labelRect.width());
    update();
    cardaccess::valueChanged(*this);
}

CardView* DropdownButtonWidget::hitTest(QPointF local) {
    // Only the field takes taps, not the padding around it. Children are not asked, so a tap on a
    // custom arrow counts as a tap on the field.
    return m_fieldRect.contains(local) ? this : nullptr;
}

void DropdownButtonWidget::tap() {
    CardHost* h = host();
    QWidget* w = h ? h->hostWidget() : nullptr;
    // Offscreen hosts have no widget, so pictures never open a menu; an empty list opens nothing
    // either.
    if (!w || m_data->list.empty())
        return;
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(w);
    // WA_DeleteOnClose frees each menu when it closes, and closing the previous one first keeps a
    // single menu open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(cardFont(style::dropdownOption.size, style::dropdownOption.weight));
    menu->setStyleSheet(
        QStringLiteral("QMenu{background:#FFFFFF;border:1px solid %1;padding:4px 0;}"
                       "QMenu::item{color:%2;padding:8px 16px;}"
                       "QMenu::item:selected{background:%3;}")
            .arg(colorName(style::grey20), colorName(style::dropdownOption.color),
                 colorName(style::withOpacityPercent(style::accent, 10))));
    std::weak_ptr<CardView> weak = weak_from_this();
    for (size_t i = 0; i < m_data->list.size(); ++i) {
        QAction* a = menu->addAction(QString::fromStdString(m_data->list[i]));
        a->setCheckable(false);
        QObject::connect(a, &QAction::triggered, menu, [weak, i] {
            if (auto self = weak.lock())
                static_cast<DropdownButtonWidget*>(self.get())->choose(int(i));
        });
    }
    // The menu pops up at the field's bottom-left corner, taken in root coordinates and mapped to
    // the screen through the host widget, and it is at least as wide as the field.
    const QRectF field = m_fieldRect.translated(rootPos());
    menu->setMinimumWidth(int(field.width()));
    m_menu = menu;
    menu->popup(w->mapToGlobal(field.bottomLeft().toPoint()));
}

QSizeF DropdownButtonWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    const auto& pad = style::dropdownPadding;
    m_fieldRect =
        QRectF(pad.left, pad.top, std::max(0.0, w - pad.horizontal()), style::fieldHeight);
    const auto& cp = style::fieldContentPadding;
    double arrowW = style::dropdownArrowSize;
    double arrowH = style::dropdownArrowSize;
    if (m_customArrow) {
        // A custom arrow is offered the default arrow size as its width, and its own laid-out
        // width and height replace the defaults.
        arrowH = children()[0].view->layout(style::dropdownArrowSize);
        arrowW = children()[0].view->width();
    }
    m_arrowRect = QRectF(m_fieldRect.right() - cp.right - arrowW,
                         m_fieldRect.center().y() - arrowH / 2, arrowW, arrowH);
    if (m_customArrow)
        setChildPos(0, m_arrowRect.topLeft());
    // Example: a 300-wide field with content padding 12 on each side and a 24-wide arrow leaves
    // 300 - 24 - 24 = 252 for the label.
    const double labelW = std::max(0.0, m_fieldRect.width() - cp.horizontal() - arrowW);
    const double lh = m_label.layout(labelW);
    m_labelRect =
        QRectF(m_fieldRect.left() + cp.left, m_fieldRect.center().y() - lh / 2, labelW, lh);
    return QSizeF(w, pad.vertical() + style::fieldHeight);
}

void DropdownButtonWidget::paintBackground(QPainter& p, const QRectF& rect) {
    painting::fillBlock(p, rect, style::white);
    const QRectF field = m_fieldRect.translated(rect.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    painting::border(p, field, style::fieldBorder, style::grey20, style::fieldRadius);
    p.restore();
    m_label.paint(p, rect.topLeft() + m_labelRect.topLeft());
}

void DropdownButtonWidget::paintForeground(QPainter& p, const QRectF& rect) {
    if (!m_customArrow)
        paintArrow(p, m_arrowRect.translated(rect.topLeft()));
}
