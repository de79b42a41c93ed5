#pragma once

#include "card/title_data.h"
#include "render/column_widget.h"
#include "render/text_block.h"

#include <memory>

// "title": a bold heading on white with rounded top corners, at least 40 high.
class TitleWidget final : public BlockView {
public:
    TitleWidget(std::shared_ptr<TitleData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "TitleWidget"; }
    const TextBlock& text() const { return m_text; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<TitleData> m_data;
    TextBlock m_text;
};

// "ic_title" (white) and "ic_bg_tt" (on a band, with a white strip under it): an optional
// icon, the text and an optional status badge.
class IconTitleWidget final : public BlockView {
public:
    IconTitleWidget(std::shared_ptr<IconTitleData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "IconTitleWidget"; }

    bool hasIcon() const { return !m_data->icon.empty(); }
    QRgb textColor() const;
    std::pair<QRgb, QRgb> bgColors() const;
    bool isBand() const { return m_data->type == "ic_bg_tt"; }
    const TextBlock& text() const { return m_text; }
    QRectF textRect() const { return m_textRect; }
    QRectF badgeRect() const { return m_badgeRect; }
    QRectF bandRect() const { return m_bandRect; }
    QString badgeText() const;

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;
    void paintForeground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<IconTitleData> m_data;
    TextBlock m_text;
    TextBlock m_badge;
    QRgb m_badgeColor = 0;
    QRgb m_badgeFill = 0;
    QRectF m_textRect;
    QRectF m_badgeRect;
    QRectF m_bandRect;
};

// "vo_title": the vote's heading and its mode on a band with rounded top corners.
class VoteTitleWidget final : public BlockView {
public:
    VoteTitleWidget(std::shared_ptr<VoteTitleData> data, std::shared_ptr<TempWidgetConfig> config);
    const char* viewName() const override { return "VoteTitleWidget"; }

    QRgb textColor() const;
    std::pair<QRgb, QRgb> bgColors() const;
    const TextBlock& text() const { return m_text; }
    QString modeText() const { return m_mode.text(); }
    QRectF bandRect() const { return m_bandRect; }

protected:
    QSizeF doLayout(double availableWidth) override;
    void paintBackground(QPainter& p, const QRectF& rect) override;

private:
    std::shared_ptr<VoteTitleData> m_data;
    TextBlock m_text;
    TextBlock m_mode;
    QRectF m_bandRect;
    double m_rowY = 0;
    double m_rowH = 0;
};
