#include "render/card_diff_picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "render/card_fonts.h"

namespace {

constexpr double kMargin = 12;
constexpr double kGap = 24;       // between the two cards
constexpr double kHeading = 22;   // the labels above the cards
constexpr double kLegendGap = 12; // between the taller card and the legend
constexpr double kLegend = 16;
constexpr double kFramePen = 2;

constexpr carddiff::BlockKind kLegendKinds[] = {
    carddiff::BlockKind::added, carddiff::BlockKind::removed, carddiff::BlockKind::moved,
    carddiff::BlockKind::changed};

} // namespace

CardDiffPicture::CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff,
                                 double width, QString beforeLabel, QString afterLabel)
    : m_before(before, width), m_after(after, width), m_width(width),
      m_beforeLabel(std::move(beforeLabel)), m_afterLabel(std::move(afterLabel)) {
    using carddiff::BlockKind;
    for (const auto& block : diff.blocks) {
        if (block.before && block.kind != BlockKind::added) {
            m_frames.push_back({Side::before, *block.before, block.kind,
                                block.kind == BlockKind::changed && block.moved});
        }
        if (block.after && block.kind != BlockKind::removed) {
            m_frames.push_back({Side::after, *block.after, block.kind,
                                block.kind == BlockKind::changed && block.moved});
        }
    }
}

QColor CardDiffPicture::colour(carddiff::BlockKind kind) {
    switch (kind) {
    case carddiff::BlockKind::added:
        return QColor(0x1f, 0xa0, 0x4a);
    case carddiff::BlockKind::removed:
        return QColor(0xe0, 0x2f, 0x2f);
    case carddiff::BlockKind::moved:
        return QColor(0x2f, 0x6b, 0xe8);
    case carddiff::BlockKind::changed:
        return QColor(0xf0, 0x8c, 0x00);
    }
    return Qt::black;
}

QPointF CardDiffPicture::origin(Side side) const {
    return QPointF(side == Side::before ? kMargin : kMargin + m_width + kGap, kMargin + kHeading);
}

QSizeF CardDiffPicture::size() {
    const double cards = std::max(m_before.root().height(), m_after.root().height());
    return QSizeF(2 * kMargin + 2 * m_width + kGap,
                  kMargin + kHeading + cards + kLegendGap + kLegend + kMargin);
}

QRectF CardDiffPicture::blockRect(Side side, std::size_t index) {
    CardView& root = card(side).root();
    const auto& children = root.children();
    if (index >= children.size()) {
        return QRectF();
    }
    return QRectF(origin(side) + children[index].pos,
                  QSizeF(root.width() - children[index].pos.x(), children[index].view->height()));
}

QImage CardDiffPicture::draw(double scale) {
    // The cards first: they load the card fonts the labels use too.
    const QImage before = m_before.draw(scale);
    const QImage after = m_after.draw(scale);
    const QSizeF logical = size();
    QImage image(std::max(1, int(std::ceil(logical.width() * scale))),
                 std::max(1, int(std::ceil(logical.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(origin(Side::before), before);
    p.drawImage(origin(Side::after), after);

    // Frames inside the block's own rectangle, so that neighbouring frames stay apart;
    // without antialiasing their colours are exact.
    for (const auto& frame : m_frames) {
        const QRectF rect = blockRect(frame.side, frame.index);
        if (rect.isEmpty()) {
            continue;
        }
        const double half = kFramePen / 2;
        p.setPen(QPen(colour(frame.kind), kFramePen));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(half, half, -half, -half));
        if (frame.alsoMoved) {
            p.setPen(QPen(colour(carddiff::BlockKind::moved), kFramePen));
            p.drawRect(rect.adjusted(3 * half, 3 * half, -3 * half, -3 * half));
        }
    }

    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(cardFont(13, QFont::Medium));
    p.setPen(QColor(0x33, 0x33, 0x33));
    const auto heading = [&](Side side, const QString& text) {
        const QRectF box(origin(side).x(), kMargin, m_width, kHeading - 6);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideMiddle, int(m_width)));
    };
    heading(Side::before, m_beforeLabel);
    heading(Side::after, m_afterLabel);

    p.setFont(cardFont(12, QFont::Normal));
    double x = kMargin;
    const double y = logical.height() - kMargin - kLegend;
    for (const auto kind : kLegendKinds) {
        p.fillRect(QRectF(x, y + 2, kLegend - 4, kLegend - 4), colour(kind));
        x += kLegend;
        const QString name = QString::fromLatin1(carddiff::kindName(kind));
        p.drawText(QRectF(x, y, 100, kLegend), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += p.fontMetrics().horizontalAdvance(name) + 16;
    }
    return image;
}
