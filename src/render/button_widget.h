#pragma once

#include "card/button_data.h"
#include "card/observable.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Base of the three button looks: entry i of the row's list.
class ButtonItemView : public CardView {
public:
    int index() const { return m_index; }
    bool disabled() const { return m_disabled; }
    // The form flag changed: the same button, now (not) disabled.
    virtual void setDisabled(bool disabled);
    // Shares the row's remaining width with the other flexible items.
    virtual bool flexible() const { return false; }
    const ButtonDetailData& entry() const { return m_data->list[size_t(m_index)]; }
    const TextBlock& label() const { return m_label; }

protected:
    ButtonItemView(int index, std::shared_ptr<ButtonData> data, bool disabled);
    void pressedChanged() override { update(); }
    void hoveredChanged() override { update(); }

    int m_index;
    std::shared_ptr<ButtonData> m_data;
    bool m_disabled;
    TextBlock m_label;
};

// Types 0 (plain), 3 (primary) and unknown types: an outlined button that shows a
// spinner while its press is handled.
class NormalButtonItem final : public ButtonItemView {
public:
    NormalButtonItem(int index, std::shared_ptr<ButtonData> data, ButtonCallback callback,
                     std::shared_ptr<NodeController> controller, bool disabled,
                     std::optional<std::string> formId, bool primary);
    const char* viewName() const override { return "NormalButtonItem"; }

    bool loading() const { return m_loading; }
    bool primary() const { return m_primary; }
    QRectF boxRect() const { return m_box; }
    QRgb borderColor() const;
    QRgb textColor() const;
    // Button width for n entries in a row of width w: (w - 12 - 12 n) / n, never negative.
    static double buttonWidth(double rowWidth, size_t n);

    bool acceptsTaps() const override { return !m_disabled && !m_loading; }
    void tap() override { press(); }
    void press();
    void setDisabled(bool disabled) override;

protected:
    QSizeF doLayout(double rowWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    void finished();

    ButtonCallback m_callback;
    std::weak_ptr<NodeController> m_controller;
    std::optional<std::string> m_formId;
    bool m_primary;
    bool m_loading = false;
    QRectF m_box;
};

// Type 1: a link-like button that shares the row's remaining width.
class TextButtonItem final : public ButtonItemView {
public:
    TextButtonItem(int index, std::shared_ptr<ButtonData> data, ButtonCallback callback,
                   bool disabled);
    const char* viewName() const override { return "TextButtonItem"; }
    bool flexible() const override { return true; }
    QRectF boxRect() const { return m_box; }
    bool hasLeftLine() const { return m_index != 0; }
    bool acceptsTaps() const override { return !m_disabled; }
    void tap() override;
    void setDisabled(bool disabled) override;

protected:
    QSizeF doLayout(double width) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    ButtonCallback m_callback;
    QRectF m_box;
};

// Type 2: a dead grey label sharing the remaining width.
class DisableButtonItem final : public ButtonItemView {
public:
    DisableButtonItem(int index, std::shared_ptr<ButtonData> data);
    const char* viewName() const override { return "DisableButtonItem"; }
    bool flexible() const override { return true; }
    QRectF boxRect() const { return m_box; }

protected:
    QSizeF doLayout(double width) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    QRectF m_box;
};

// A button of a form: disabled, and deaf to taps, while the form's button flag is true.
class FormButtonItem final : public CardView {
public:
    FormButtonItem(std::string formId, std::function<std::shared_ptr<ButtonItemView>(bool)> builder,
                   std::shared_ptr<NodeController> controller);
    ~FormButtonItem() override;
    const char* viewName() const override { return "FormButtonItem"; }
    ButtonItemView& item() const;
    bool formDisabled() const { return m_disabled; }
    CardView* hitTest(QPointF local) override;
    // While the form keeps the button waiting: which members are still unfilled.
    QString toolTip() const override;

protected:
    QSizeF doLayout(double width) override;

private:
    std::string m_formId;
    std::weak_ptr<NodeController> m_controller;
    std::shared_ptr<ObservableFlag> m_flag;
    ObservableFlag::ListenerId m_listener = 0;
    bool m_disabled = false;
};

// "button": a row of buttons at the foot of a card.
class ButtonWidget final : public BlockView {
public:
    ButtonWidget(std::shared_ptr<ButtonData> data, ButtonCallback callback,
                 std::shared_ptr<TempWidgetConfig> config, RootParam rootParam);
    const char* viewName() const override { return "ButtonWidget"; }
    bool isFormButton() const;
    // The card width.
    double mw() const;
    const std::vector<ButtonDetailData>& list() const { return m_data->list; }
    // The item view of entry i (inside its form wrapper when it has one).
    ButtonItemView* item(size_t i) const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    // One view per entry: a form wrapper for enabled entries of a form button.
    void getLayout();
    std::shared_ptr<ButtonItemView> buildButtonItem(size_t i, bool disabled);

    std::shared_ptr<ButtonData> m_data;
    ButtonCallback m_callback;
    RootParam m_rootParam;
};
