#pragma once
// Two cards side by side, the old one left and the new one right, each drawn exactly as
// CardPicture draws it, with the blocks a CardDiff names framed in the colour of their
// change and a legend naming the colours: the picture of `hv-card diff --png` and of the
// editor's compare view.
//
// A long card is not drawn whole: on each side a run of blocks without a change becomes a
// thin band that says how many blocks it stands for, and a picture that would still be
// taller than its cap is cut after the last block that fits, with a note of what is left
// out. Only the part of the picture that is asked for is painted.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "card/ast_node.h"
#include "card/diff/card_diff.h"
#include "render/card_picture.h"

class QPainter;

class CardDiffPicture {
public:
    enum class Side { before, after };

    // The picture's words: those of `hv-card diff`; the editor hands in its own language's.
    struct Words {
        QString added = QStringLiteral("added");
        QString removed = QStringLiteral("removed");
        QString moved = QStringLiteral("moved");
        QString changed = QStringLiteral("changed");
        // A band of unchanged blocks; %1 is their number.
        QString unchangedRun = QStringLiteral("… %1 unchanged blocks …");
    };

    struct Options {
        Words words;
        // Runs of at least this many unchanged blocks become one band; 0 draws every block.
        std::size_t collapseRun = 2;
        // The picture's height in logical pixels at most; 0 for no cap.
        double maxHeight = kMaxHeight;
    };
    // Tall enough for a few hundred changed blocks, short enough to view and to encode.
    static constexpr double kMaxHeight = 8000;

    // What a cut picture leaves out.
    struct Cut {
        // The first block of each side not drawn; the side's block count when all are.
        std::size_t beforeFrom = 0;
        std::size_t afterFrom = 0;
        // Changes with a block that is not drawn.
        std::size_t changes = 0;
    };

    // The two parsed cards (roots of the cards the diff compared), laid out at width; the
    // labels head their columns. A host that shows the picture may stand in for the
    // offscreen one (see CardPicture).
    CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff, double width,
                    QString beforeLabel, QString afterLabel);
    CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff, double width,
                    QString beforeLabel, QString afterLabel, Options options,
                    CardHost* host = nullptr);

    // In logical pixels.
    QSizeF size() const { return m_size; }
    // The width of the picture of cards this wide.
    static double widthFor(double cardWidth);
    // Where a block of one side's root is drawn in the picture; empty for no such block,
    // or one inside a band or left out by the cut.
    QRectF blockRect(Side side, std::size_t index) const;
    // The line in one side's column where a block would go in front of block index (the
    // side's block count: after the last); empty when that place is cut off. Where a
    // removed block stood in the new card, the middle of the room kept for it.
    QRectF placeLine(Side side, std::size_t index) const;
    // The room kept in the new card's column where removed blocks stood in front of block
    // index, between the blocks and clear of them: what marks that place draws in. Empty
    // for any other place, or one cut off.
    QRectF placeRoom(Side side, std::size_t index) const;
    // The band that stands for the block, if it is in one.
    QRectF bandRect(Side side, std::size_t index) const;
    // Set when the picture was cut.
    const std::optional<Cut>& cut() const { return m_cut; }
    CardPicture& card(Side side) { return side == Side::before ? m_before : m_after; }

    // Lays both cards out again (their views asked for it) and places the blocks anew.
    void relayout();
    // The part of the picture inside clip (logical pixels) on a white background.
    void paint(QPainter& p, const QRectF& clip);
    // The whole picture; the first drawing asks for the cards' pictures (as CardPicture).
    QImage draw(double scale);
    // Asks for the pictures of the part that is drawn, without drawing it.
    void askForPictures();

    // The frame colour of a change; the compare view marks its blocks with the same.
    static QColor colour(carddiff::BlockKind kind);

private:
    struct Frame {
        Side side;
        std::size_t index;
        carddiff::BlockKind kind;
        std::size_t change; // its place in the diff's list
    };
    // One slice of a side's column: one block (with the space below it) drawn as laid
    // out, a band for the run of blocks [first, last], or the room where removed blocks
    // stood in front of block first.
    enum class PieceKind { block, band, room };
    struct Piece {
        double top;    // in the picture
        double height; // in the picture
        double source; // top in the card, for a block
        std::size_t first;
        std::size_t last;
        PieceKind kind;
    };
    struct Column {
        std::vector<Piece> pieces;
        std::vector<std::size_t> pieceOf; // by block
        std::vector<std::size_t> roomOf;  // by place (block count + 1)
        double bottom = 0;                // of the last piece kept
    };
    QPointF origin(Side side) const;
    Column& column(Side side) { return side == Side::before ? m_columns[0] : m_columns[1]; }
    const Column& column(Side side) const {
        return side == Side::before ? m_columns[0] : m_columns[1];
    }
    void place(Side side, const std::vector<bool>& changed, const std::vector<bool>& rooms);
    void paintColumn(QPainter& p, Side side, const QRectF& clip);

    CardPicture m_before;
    CardPicture m_after;
    double m_width;
    QString m_beforeLabel;
    QString m_afterLabel;
    Options m_options;
    std::vector<Frame> m_frames;
    std::vector<std::size_t> m_removedPlaces; // where removed blocks stood, new card
    std::vector<bool> m_rooms;                // by place of the new card: one is kept
    std::vector<bool> m_changed[2];           // by block of each side
    Column m_columns[2];
    std::optional<Cut> m_cut;
    QString m_note;
    QSizeF m_size;
};
