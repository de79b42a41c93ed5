#pragma once

#include "card/text_data.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <memory>
#include <vector>

// "text": body text, grey for "type" != 0, one line when "line" != 0.
class TextWidget final : public BlockView {
public:
    TextWidget(std::shared_ptr<TextData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "TextWidget"; }
    const TextBlock& text() const { return m_text; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<TextData> m_data;
    TextBlock m_text;
};

// "hin_text": a label at its natural width and a value aligned to the right.
class HintTextWidget final : public BlockView {
public:
    HintTextWidget(std::shared_ptr<HintTextData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "HintTextWidget"; }
    const TextBlock& label() const { return m_label; }
    const TextBlock& value() const { return m_value; }
    QRectF labelRect() const { return m_labelRect; }
    QRectF valueRect() const { return m_valueRect; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<HintTextData> m_data;
    TextBlock m_label;
    TextBlock m_value;
    QRectF m_labelRect;
    QRectF m_valueRect;
};

// "mul_text": columns of equal width side by side, centred against each other.
class MultiTextWidget final : public BlockView {
public:
    MultiTextWidget(std::shared_ptr<MultiTextData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "MultiTextWidget"; }
    // The box of column i, in the view's coordinates.
    QRectF columnRect(size_t i) const { return m_columns.at(i).rect; }
    size_t columnCount() const { return m_columns.size(); }
    size_t entryCount(size_t column) const { return m_columns.at(column).entries.size(); }
    const TextBlock& entry(size_t column, size_t i) const {
        return m_columns.at(column).entries.at(i);
    }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    struct Column {
        std::vector<TextBlock> entries;
        QRectF rect;
    };
    std::shared_ptr<MultiTextData> m_data;
    std::vector<Column> m_columns;
};

// "tit_text": title-text rows.
class TitleTextWidget final : public BlockView {
public:
    TitleTextWidget(std::shared_ptr<TitleTextData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "TitleTextWidget"; }
    size_t rowCount() const { return m_rows.size(); }
    QRectF rowRect(size_t i) const { return m_rows.at(i).rect; }
    // The row's content box (its padding removed).
    QRectF rowContentRect(size_t i) const { return m_rows.at(i).content; }
    const TextBlock& rowTitle(size_t i) const { return m_rows.at(i).title; }
    const TextBlock& rowText(size_t i) const { return m_rows.at(i).text; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    struct Row {
        TextBlock title;
        TextBlock text;
        QRectF rect;
        QRectF content;
        double titleShown = 0;
    };
    std::shared_ptr<TitleTextData> m_data;
    std::vector<Row> m_rows;
};

// "con_text": bold content text, 16 for "type" 0, 14 otherwise.
class ContentTextWidget final : public BlockView {
public:
    ContentTextWidget(std::shared_ptr<ContentTextData> data,
                      std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "ContentTextWidget"; }
    const TextBlock& text() const { return m_text; }
    style::Insets padding() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<ContentTextData> m_data;
    TextBlock m_text;
};

// "vo_text": one option of a vote result: letter, picture, text, count line and bar.
class VoteTextWidget final : public BlockView {
public:
    VoteTextWidget(std::shared_ptr<VoteTextData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "VoteTextWidget"; }

    QString getRatio() const;
    bool isSelect() const { return m_data->type == 0; }
    bool showHeader() const;
    QString countText() const { return m_count.text(); }
    QRectF barRect() const { return m_barRect; }
    double fillWidth() const;
    QRectF headerRect() const { return m_headerRect; }
    QString preText() const { return m_pre.text(); }
    const TextBlock& text() const { return m_text; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<VoteTextData> m_data;
    TextBlock m_pre;
    TextBlock m_text;
    TextBlock m_count;
    QRectF m_headerRect;
    QRectF m_preRect;
    QRectF m_textRect;
    QRectF m_countRect;
    QRectF m_barRect;
};

// A share (0..1) as a percentage with one decimal, ties away from zero: 0.3333 -> "33.3%".
QString getRatio(double ratio);
// A number with exactly one decimal, the nearest such value, an exact tie away from zero.
QString formatOneDecimal(double value);
