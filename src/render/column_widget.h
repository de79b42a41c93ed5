#pragma once

#include "render/card_view.h"
#include "render/widget_config.h"

#include <memory>
#include <vector>

// Base of every block: one card width wide (or less when its container offers less).
class BlockView : public CardView {
public:
    const std::shared_ptr<TempWidgetConfig>& config() const { return m_config; }

protected:
    explicit BlockView(std::shared_ptr<TempWidgetConfig> config) : m_config(std::move(config)) {}
    double blockWidth(double available) const;

private:
    std::shared_ptr<TempWidgetConfig> m_config;
};

// The card body: the child views top to bottom, each at the left edge. Paints nothing.
class ColumnWidget final : public BlockView {
public:
    ColumnWidget(std::vector<CardViewPtr> children, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "ColumnWidget"; }

protected:
    QSizeF doLayout(double availableWidth) override;
};

// Unknown node kinds and empty node objects: no size, nothing drawn.
class ContainerWidget final : public CardView {
public:
    const char* viewName() const override { return "ContainerWidget"; }

protected:
    QSizeF doLayout(double) override { return QSizeF(0, 0); }
};
