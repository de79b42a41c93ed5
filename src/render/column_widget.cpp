/*
 * Stacks a block's children vertically at the width blockWidth allows, and marks them sorted by y
 * so painting can skip the hidden ones.
 */
#include "render/column_widget.h"

#include <cmath>

double BlockView::blockWidth(double available) const {
    const double card = cardWidthOf(m_config);
    // A NaN card width means no limit, so the container's width is used as offered.
    if (std::isnan(card))
        return available;
    return std::max(0.0, std::min(card, available));
}

ColumnWidget::ColumnWidget(std::vector<CardViewPtr> children,
                           std::shared_ptr<TempWidgetConfig> config)
    : BlockView(std::move(config)) {
    for (auto& c : children)
        addChild(std::move(c));
    setChildrenSortedByY(true);
}

QSizeF ColumnWidget::doLayout(double availableWidth) {
    const double w = blockWidth(availableWidth);
    double y = 0;
    for (size_t i = 0; i < children().size(); ++i) {
        const double h = children()[i].view->layout(w);
        setChildPos(i, QPointF(0, y));
        y += h;
    }
    return QSizeF(w, y);
}
