#pragma once

#include "card/input_data.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <QPointer>

#include <memory>
#include <optional>

class QMenu;

// "dropdown": a rounded field showing the hint until an option is chosen; a tap opens
// the options as a menu. The choice is written to the record's "select".
class DropdownButtonWidget final : public BlockView {
public:
    DropdownButtonWidget(std::shared_ptr<DropdownData> data,
                         std::shared_ptr<TempWidgetConfig> config);
    ~DropdownButtonWidget() override;
    const char* viewName() const override { return "DropdownButtonWidget"; }

    std::optional<int> chosen() const { return m_chosen; }
    // What the field shows now: the hint, or the chosen option.
    QString shownText() const;
    QString hint() const { return QString::fromStdString(m_data->hint); }
    int optionCount() const { return int(m_data->list.size()); }
    QString option(int i) const { return QString::fromStdString(m_data->list.at(size_t(i))); }
    // Choosing option i (what the menu does).
    void choose(int i);
    QRectF fieldRect() const { return m_fieldRect; }
    // The open menu, if any (for tests).
    QMenu* menu() const;

    bool acceptsTaps() const override { return true; }
    CardView* hitTest(QPointF local) override;
    void tap() override;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    void rebuildLabel();

    std::shared_ptr<DropdownData> m_data;
    std::optional<int> m_chosen;
    TextBlock m_label;
    QRectF m_fieldRect;
    QRectF m_labelRect;
    QRectF m_arrowRect;
    bool m_customArrow = false;
    QPointer<QMenu> m_menu;
};
