#pragma once
// Two cards side by side, the old one left and the new one right, each drawn exactly as
// CardPicture draws it, with the blocks a CardDiff names framed in the colour of their
// change and a legend naming the colours: the picture of `hv-card diff --png`.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

#include "card/ast_node.h"
#include "card/card_diff.h"
#include "render/card_picture.h"

class CardDiffPicture {
public:
    enum class Side { before, after };

    // The two parsed cards (roots of the cards the diff compared), laid out at width; the
    // labels head their columns.
    CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff, double width,
                    QString beforeLabel, QString afterLabel);

    // In logical pixels.
    QSizeF size();
    // Where a block of one side's root is drawn in the picture; empty for no such block.
    QRectF blockRect(Side side, std::size_t index);
    CardPicture& card(Side side) { return side == Side::before ? m_before : m_after; }

    // As CardPicture::draw: the first drawing asks for the cards' pictures.
    QImage draw(double scale);

    // The frame colour of a change (a block that moved and changed has both frames).
    static QColor colour(carddiff::BlockKind kind);

private:
    struct Frame {
        Side side;
        std::size_t index;
        carddiff::BlockKind kind;
        bool alsoMoved;
    };
    QPointF origin(Side side) const;

    CardPicture m_before;
    CardPicture m_after;
    double m_width;
    QString m_beforeLabel;
    QString m_afterLabel;
    std::vector<Frame> m_frames;
};
