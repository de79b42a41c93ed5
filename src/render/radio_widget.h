#pragma once

#include "card/observable.h"
#include "card/radio_data.h"
#include "card/widget_config.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RadioWidget;

// The 20 x 20 selection mark. It keeps its own selected flag, which follows the record
// whenever the group is redrawn with a different value.
class CustomRadio final : public CardView {
public:
    CustomRadio(bool value, std::function<void(bool)> onChanged, RadioType type,
                std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "CustomRadio"; }

    bool value() const { return m_flag; }
    RadioType type() const { return m_type; }
    // A redraw of the group with the record's current value.
    void rebuild(bool value);
    // While this answers true the mark itself ignores taps (its row takes them).
    void setIgnoring(std::function<bool()> ignoring) { m_ignoring = std::move(ignoring); }
    bool acceptsTaps() const override { return !(m_ignoring && m_ignoring()); }
    void tap() override;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintChildren(QPainter& p, QPointF origin, const QRectF& clip) override;

private:
    void buildSelected(QPainter& p, const QRectF& box);
    void buildUnselected(QPainter& p, const QRectF& box);

    bool m_flag;
    bool m_lastValue;
    std::function<void(bool)> m_onChanged;
    RadioType m_type;
    bool m_customMark = false;
    std::function<bool()> m_ignoring;
};

// Base of the option views: index i of the group's record.
class RadioItemView : public CardView {
public:
    int index() const { return m_index; }
    // The group was redrawn: pick up the record's current value.
    virtual void syncFromRecord() { update(); }

protected:
    RadioItemView(std::weak_ptr<RadioWidget> group, int index)
        : m_group(std::move(group)), m_index(index) {}
    const RadioDetail* detail() const;
    std::shared_ptr<RadioWidget> group() const { return m_group.lock(); }
    void changeValue();

private:
    std::weak_ptr<RadioWidget> m_group;
    int m_index;
};

// Type 0: mark, then "pre" and text on one line.
class CommonRadioItem : public RadioItemView {
public:
    CommonRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                    std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "CommonRadioItem"; }
    bool acceptsTaps() const override { return true; }
    void tap() override { changeValue(); }
    void syncFromRecord() override;
    CustomRadio& mark() const;
    const TextBlock& label() const { return m_label; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

    TextBlock m_label;
    QRectF m_labelRect;
};

// Type 1: mark, "pre", a 48 x 48 picture and the text.
class ImageRadioItem final : public CommonRadioItem {
public:
    ImageRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                   std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "ImageRadioItem"; }
    static int decodeWidth(double devicePixelRatio);

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    TextBlock m_pre;
    QRectF m_preRect;
};

// Types 2 and 3: a two-sided vote option in the item colour, tapped as a whole.
class PkRadioItem : public RadioItemView {
public:
    PkRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data, QRgb color);
    const char* viewName() const override { return "PkRadioItem"; }
    bool acceptsTaps() const override { return true; }
    void tap() override { changeValue(); }

    QRgb itemColor() const { return m_color; }
    bool selected() const;
    bool hasStats() const { return m_total != 0; }
    QString statsText() const { return m_stats.text(); }
    QRectF cardRect() const { return m_cardRect; }
    QRectF statsRect() const { return m_statsRect; }
    const TextBlock& text() const { return m_text; }

protected:
    PkRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data, QRgb color,
                int maxLines);
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;
    void paintFrame(QPainter& p, const QRectF& card) const;
    void paintCheck(QPainter& p, QPointF at) const;
    void paintStats(QPainter& p, const QRectF& rect) const;
    double layoutStats(double width, double top);

    QRgb m_color;
    std::int64_t m_select = 0;
    std::int64_t m_total = 0;
    TextBlock m_text;
    TextBlock m_stats;
    QRectF m_cardRect;
    QRectF m_textRect;
    QRectF m_statsRect;
};

class PkImageRadioItem final : public PkRadioItem {
public:
    PkImageRadioItem(std::weak_ptr<RadioWidget> group, int index, const RadioData& data,
                     QRgb color);
    const char* viewName() const override { return "PkImageRadioItem"; }
    QRectF pictureRect() const { return m_pictureRect; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    QRectF m_pictureRect;
};

// A radio group of a form: follows the form's item-enable flag and ignores every tap
// while it is false (a button of the form is being pressed).
class FormRadioItem final : public CardView {
public:
    FormRadioItem(std::string formId, std::function<CardViewPtr(bool)> builder,
                  std::shared_ptr<NodeController> controller);
    ~FormRadioItem() override;
    const char* viewName() const override { return "FormRadioItem"; }
    bool enabled() const { return m_enabled; }
    CardView* hitTest(QPointF local) override;

protected:
    QSizeF doLayout(double availableWidth) override;

private:
    std::shared_ptr<ObservableFlag> m_flag;
    ObservableFlag::ListenerId m_listener = 0;
    bool m_enabled = true;
};

// "radio": the group with its selection state.
class RadioWidget final : public BlockView {
public:
    static std::shared_ptr<RadioWidget> create(std::shared_ptr<RadioData> data,
                                               std::shared_ptr<TempWidgetConfig> config,
                                               RootParam rootParam);
    const char* viewName() const override { return "RadioWidget"; }

    const std::shared_ptr<RadioData>& data() const { return m_data; }
    const std::vector<int>& selectSet() const { return m_selectSet; }
    bool isFormItem() const;
    bool enableSelectMore() const;
    bool disableChangeValue() const;
    std::int64_t layoutKind() const { return m_data->layout; }
    const std::vector<RadioDetail>& details() const { return m_data->list; }
    std::shared_ptr<NodeController> nodeController() const;

    void updateSelectSet();
    // A tap on item i: the selection rules, then the form update.
    void onValueChange(int i);
    void onValueChangeForSingle(int i);
    void onValueChangeForGroup(int i);
    void changeNodeControllerStatus();
    void refresh();

    // The option views, in item order (null for items of an unknown type).
    std::vector<RadioItemView*> items() const;

    RadioWidget(std::shared_ptr<RadioData> data, std::shared_ptr<TempWidgetConfig> config,
                RootParam rootParam);

protected:
    QSizeF doLayout(double availableWidth) override;

private:
    CardViewPtr buildRadio();
    CardViewPtr buildRadioItem(int i);
    void build();

    std::shared_ptr<RadioData> m_data;
    RootParam m_rootParam;
    std::vector<int> m_selectSet;
    std::vector<std::weak_ptr<RadioItemView>> m_items;
};
