#pragma once

#include "card/input_data.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <QPointer>

#include <memory>

class QLineEdit;

// "input": a one-line text field in a rounded frame. On a canvas it is a real QLineEdit
// placed over the painted frame; off screen the text (or hint) is painted.
class InputWidget final : public BlockView {
public:
    InputWidget(std::shared_ptr<InputData> data, std::shared_ptr<TempWidgetConfig> config,
                RootParam rootParam);
    ~InputWidget() override;
    const char* viewName() const override { return "InputWidget"; }

    const QString& text() const { return m_text; }
    const QString& hint() const { return m_hint; }
    // The text changed (typed, or set by a tool): record, then form state.
    void setText(const QString& text);
    QRectF fieldRect() const { return m_fieldRect; }
    QLineEdit* lineEdit() const;

    void syncEmbedded(QPointF origin) override;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    void rebuildShown(const QString& text);

    std::shared_ptr<InputData> m_data;
    RootParam m_rootParam;
    QString m_text;
    QString m_hint;
    TextBlock m_shown;
    QRectF m_fieldRect;
    QPointer<QLineEdit> m_edit;
};
