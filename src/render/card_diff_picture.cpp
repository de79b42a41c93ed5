/*
 * Draws two versions of a card side by side, framing in colour the top-level blocks that were
 * added, removed, moved or changed. The constructor turns each block change into frames, marks
 * which children changed on each side, and records the places removed blocks left in the new card.
 * relayout cuts each column into pieces (whole blocks, bands that stand for runs of unchanged
 * blocks, and empty rooms at removed places) and, under a height limit, drops the pieces past it
 * and writes a note. blockRect, bandRect, placeRoom and placeLine map block indexes to picture
 * coordinates through those pieces, and paint draws with the same maps.
 */
#include "render/card_diff_picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/card_fonts.h"

namespace {

// All sizes are logical pixels; draw multiplies them by its scale.
constexpr double kMargin = 12;
constexpr double kGap = 24;       // between the two cards
constexpr double kHeading = 22;   // the labels above the cards
constexpr double kLegendGap = 12; // between the taller card and the legend
constexpr double kLegend = 16;
constexpr double kNote = 36; // the note of a cut picture, two lines
constexpr double kBand = 20; // a run of unchanged blocks
// Where removed blocks stood in the new card: room for the dashed line and for the mark the
// compare view draws around it, so that neither covers a block.
constexpr double kRoom = 16;
// Frames are inset by half of this so each stays inside its own block.
constexpr double kFramePen = 2;
// Marks a block with no piece, because it was cut off, or a place with no room.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The order of the swatches in the legend.
constexpr carddiff::BlockKind kLegendKinds[] = {
    carddiff::BlockKind::added, carddiff::BlockKind::removed, carddiff::BlockKind::moved,
    carddiff::BlockKind::changed};

// count is the number of blocks, so the range ends at count - 1; e.g. from 3 with 4 blocks gives
// children[3], and from 3 with 7 gives children[3] to [6].
QString blockRange(std::size_t from, std::size_t count) {
    if (from + 1 == count) {
        return QStringLiteral("children[%1]").arg(from);
    }
    return QStringLiteral("children[%1] to [%2]").arg(from).arg(count - 1);
}

const QString& legendWord(const CardDiffPicture::Words& words, carddiff::BlockKind kind) {
    switch (kind) {
    case carddiff::BlockKind::added:
        return words.added;
    case carddiff::BlockKind::removed:
        return words.removed;
    case carddiff::BlockKind::moved:
        return words.moved;
    case carddiff::BlockKind::changed:
        // changed leaves the switch and shares the fallback below, so any kind gets a word.
        break;
    }
    return words.changed;
}

} // namespace

// Delegates with default-constructed Options.
CardDiffPicture::CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff,
                                 double width, QString beforeLabel, QString afterLabel)
    : CardDiffPicture(before, after, diff, width, std::move(beforeLabel), std::move(afterLabel),
                      Options()) {}

CardDiffPicture::CardDiffPicture(AstNode& before, AstNode& after, const carddiff::CardDiff& diff,
                                 double width, QString beforeLabel, QString afterLabel,
                                 Options options, CardHost* host)
    : m_before(before, width, host), m_after(after, width, host), m_width(width),
      m_beforeLabel(std::move(beforeLabel)), m_afterLabel(std::move(afterLabel)),
      m_options(options) {
    using carddiff::BlockKind;
    // Index 0 holds the flags of the old card's children, index 1 those of the new card's.
    m_changed[0].assign(m_before.root().children().size(), false);
    m_changed[1].assign(m_after.root().children().size(), false);
    // One flag per place between children, including the one after the last: n + 1 for n children.
    m_rooms.assign(m_changed[1].size() + 1, false);
    // Indexes past the end are ignored, as a removed place may lie after the last child.
    const auto mark = [](std::vector<bool>& changed, std::size_t index) {
        if (index < changed.size()) {
            changed[index] = true;
        }
    };
    for (std::size_t change = 0; change < diff.blocks.size(); ++change) {
        const carddiff::BlockChange& block = diff.blocks[change];
        // Added blocks get no frame on the old side and removed blocks none on the new one.
        if (block.before && block.kind != BlockKind::added) {
            m_frames.push_back({Side::before, *block.before, block.kind, change});
            mark(m_changed[0], *block.before);
        }
        // change is kept with each frame so a cut counts the change once even when both its frames
        // are dropped.
        if (block.after && block.kind != BlockKind::removed) {
            m_frames.push_back({Side::after, *block.after, block.kind, change});
            mark(m_changed[1], *block.after);
        }
        if (block.kind == BlockKind::removed) {
            m_removedPlaces.push_back(block.where);
            // A place past the end is clamped to the last place.
            m_rooms[std::min(block.where, m_rooms.size() - 1)] = true;
            // The place it left is a change of the new card too: keep it out of a band.
            mark(m_changed[1], block.where);
            // The block above the place is marked too, so neither neighbour folds into a band; a
            // removal at place 3 marks new children 2 and 3.
            if (block.where > 0) {
                mark(m_changed[1], block.where - 1);
            }
        }
    }
    relayout();
}

// The colours frames, dashed lines, the note and the legend share for each kind.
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
    // Reached only for a value outside the four kinds.
    return Qt::black;
}

// A card 300 wide gives 12 + 300 + 24 + 300 + 12 = 648.
double CardDiffPicture::widthFor(double cardWidth) {
    return 2 * kMargin + 2 * cardWidth + kGap;
}

// The old card starts at x 12 and the new one at 12 + width + 24, both at y 34 below the headings.
QPointF CardDiffPicture::origin(Side side) const {
    return QPointF(side == Side::before ? kMargin : kMargin + m_width + kGap, kMargin + kHeading);
}

void CardDiffPicture::place(Side side, const std::vector<bool>& changed,
                            const std::vector<bool>& rooms) {
    CardView& root = card(side).root();
    const auto& children = root.children();
    const std::size_t n = children.size();
    Column& col = column(side);
    col.pieces.clear();
    col.pieceOf.assign(n, kNone);
    col.roomOf.assign(n + 1, kNone);
    // Block i owns the card from its top to the next block's top: the gaps go with it and
    // the pieces tile the card.
    const auto start = [&](std::size_t i) {
        // The first block starts at the card's top and the end place at its bottom, so margins
        // above and below belong to the first and last pieces.
        return i == 0 ? 0.0 : i == n ? root.height() : children[i].pos.y();
    };
    double y = 0;
    // The room of a place goes between the piece that ends there and the next one, so the
    // blocks on either side are drawn whole and untouched.
    const auto room = [&](std::size_t at) {
        // rooms is empty for the old card, so only the new one gets rooms.
        if (at < rooms.size() && rooms[at]) {
            col.roomOf[at] = col.pieces.size();
            col.pieces.push_back({y, kRoom, start(at), at, at, PieceKind::room});
            y += kRoom;
        }
    };
    // A card with no children is still drawn whole as one block piece.
    if (n == 0) {
        room(0);
        col.pieces.push_back({y, root.height(), 0, 0, 0, PieceKind::block});
        y += root.height();
    }
    for (std::size_t i = 0; i < n;) {
        room(i);
        std::size_t end = i;
        // Measures the run of unchanged blocks starting at i; it is empty when i itself changed.
        while (end < n && end < changed.size() && !changed[end]) {
            ++end;
        }
        // With collapseRun 3 and children 2 to 6 unchanged, one 20 pixel band stands for all five;
        // a shorter run places only block i and looks again from i + 1.
        if (m_options.collapseRun > 0 && end - i >= m_options.collapseRun) {
            for (std::size_t k = i; k < end; ++k) {
                col.pieceOf[k] = col.pieces.size();
            }
            col.pieces.push_back({y, kBand, start(i), i, end - 1, PieceKind::band});
            y += kBand;
            i = end;
            continue;
        }
        // A block's height reaches the next block's top, so the gap below it is drawn with it.
        const double height = start(i + 1) - start(i);
        col.pieceOf[i] = col.pieces.size();
        col.pieces.push_back({y, height, start(i), i, i, PieceKind::block});
        y += height;
        ++i;
    }
    if (n > 0) {
        // A removed place after the last block gets its room at the bottom.
        room(n);
    }
    col.bottom = y;
}

void CardDiffPicture::relayout() {
    m_before.root().layout(m_width);
    m_after.root().layout(m_width);
    // The old card has no removed places, so it gets no rooms.
    place(Side::before, m_changed[0], {});
    place(Side::after, m_changed[1], m_rooms);
    m_cut.reset();
    m_note.clear();

    // Margins, headings and legend: 12 + 22 + 12 + 16 + 12 = 74.
    const double fixed = kMargin + kHeading + kLegendGap + kLegend + kMargin;
    double content = std::max(m_columns[0].bottom, m_columns[1].bottom);
    // E.g. maxHeight 600 and content 800: 74 + 800 passes 600, so pieces ending below 600 - 74 -
    // 36 = 490 are dropped.
    if (m_options.maxHeight > 0 && fixed + content > m_options.maxHeight) {
        const double limit = std::max(0.0, m_options.maxHeight - fixed - kNote);
        Cut cut;
        for (const Side side : {Side::before, Side::after}) {
            Column& col = column(side);
            const std::size_t blocks = col.pieceOf.size();
            // Pieces are in order of top, so the first one past the limit drops everything after
            // it too.
            const auto over =
                std::find_if(col.pieces.begin(), col.pieces.end(),
                             [limit](const Piece& p) { return p.top + p.height > limit; });
            // Blocks from the first dropped piece onwards lose their piece; with nothing dropped
            // the cut starts at the block count, so no block is named.
            const std::size_t from = over == col.pieces.end() ? blocks : over->first;
            col.pieces.erase(over, col.pieces.end());
            col.bottom = col.pieces.empty() ? 0 : col.pieces.back().top + col.pieces.back().height;
            for (std::size_t k = from; k < blocks; ++k) {
                col.pieceOf[k] = kNone;
            }
            // Rooms whose piece was dropped are cleared so placeRoom finds nothing there.
            for (std::size_t& piece : col.roomOf) {
                if (piece != kNone && piece >= col.pieces.size()) {
                    piece = kNone;
                }
            }
            (side == Side::before ? cut.beforeFrom : cut.afterFrom) = from;
        }
        // A change counts once, when a block of it is not drawn.
        std::size_t lastCounted = kNone;
        // Frames of one change were pushed next to each other, so one remembered index suffices to
        // count each change once.
        for (const Frame& frame : m_frames) {
            const std::size_t from = frame.side == Side::before ? cut.beforeFrom : cut.afterFrom;
            if (frame.index >= from && frame.change != lastCounted) {
                ++cut.changes;
                lastCounted = frame.change;
            }
        }
        const std::size_t beforeBlocks = m_columns[0].pieceOf.size();
        const std::size_t afterBlocks = m_columns[1].pieceOf.size();
        QStringList parts;
        if (cut.beforeFrom < beforeBlocks) {
            parts << QStringLiteral("left %1").arg(blockRange(cut.beforeFrom, beforeBlocks));
        }
        if (cut.afterFrom < afterBlocks) {
            parts << QStringLiteral("right %1").arg(blockRange(cut.afterFrom, afterBlocks));
        }
        // Names the first dropped block up to the last on each side that lost any.
        m_note = QStringLiteral("Cut at %1 px: not drawn %2.\n%3 changes are not shown here; "
                                "the words list every change.")
                     .arg(m_options.maxHeight)
                     .arg(parts.join(QStringLiteral(", ")))
                     .arg(cut.changes);
        m_cut = cut;
        // Room for the note is added under the taller column.
        content = std::max(m_columns[0].bottom, m_columns[1].bottom) + kNote;
    }
    m_size = QSizeF(widthFor(m_width), fixed + content);
}

// Empty for a block folded into a band, cut off or out of range; paint skips empty rectangles.
QRectF CardDiffPicture::blockRect(Side side, std::size_t index) const {
    const Column& col = column(side);
    if (index >= col.pieceOf.size() || col.pieceOf[index] == kNone) {
        return QRectF();
    }
    const Piece& piece = col.pieces[col.pieceOf[index]];
    if (piece.kind != PieceKind::block) {
        return QRectF();
    }
    // card has no const overload that is called here, hence the cast.
    CardPicture& picture = const_cast<CardDiffPicture*>(this)->card(side);
    const CardView& root = picture.root();
    const auto& child = root.children()[index];
    // Shifted by the piece's top less its source, so a block keeps its offset inside its piece;
    // the rectangle runs to the card's right edge.
    return QRectF(origin(side) + QPointF(child.pos.x(), piece.top + child.pos.y() - piece.source),
                  QSizeF(root.width() - child.pos.x(), child.view->height()));
}

QRectF CardDiffPicture::bandRect(Side side, std::size_t index) const {
    const Column& col = column(side);
    if (index >= col.pieceOf.size() || col.pieceOf[index] == kNone) {
        return QRectF();
    }
    const Piece& piece = col.pieces[col.pieceOf[index]];
    if (piece.kind != PieceKind::band) {
        return QRectF();
    }
    return QRectF(origin(side) + QPointF(0, piece.top), QSizeF(m_width, piece.height));
}

QRectF CardDiffPicture::placeRoom(Side side, std::size_t index) const {
    const Column& col = column(side);
    if (index >= col.roomOf.size() || col.roomOf[index] == kNone) {
        return QRectF();
    }
    const Piece& piece = col.pieces[col.roomOf[index]];
    return QRectF(origin(side) + QPointF(0, piece.top), QSizeF(m_width, piece.height));
}

// A line across the middle of a room when the place has one, otherwise on the boundary between the
// neighbouring blocks.
QRectF CardDiffPicture::placeLine(Side side, std::size_t index) const {
    if (const QRectF room = placeRoom(side, index); !room.isEmpty()) {
        return QRectF(room.left(), room.center().y() - kFramePen / 2, room.width(), kFramePen);
    }
    const Column& col = column(side);
    const std::size_t blocks = col.pieceOf.size();
    double y = 0;
    if (index < blocks) {
        if (col.pieceOf[index] == kNone) {
            return QRectF();
        }
        const QRectF block = blockRect(side, index);
        const QRectF previous = index > 0 ? blockRect(side, index - 1) : QRectF();
        // Block inside a band: the line goes at the band's top.
        if (block.isEmpty())
            y = origin(side).y() + col.pieces[col.pieceOf[index]].top;
        else if (previous.isEmpty())
            y = block.top() - kFramePen;
        else // in the gap between the two, clear of both frames where there is room
            y = (previous.bottom() + block.top()) / 2 - kFramePen / 2;
    } else if (blocks == 0) {
        // A card with no blocks: the line sits at the column's top.
        y = origin(side).y();
    } else {
        // A line after a cut-off last block would be out of the picture.
        if (col.pieceOf[blocks - 1] == kNone) {
            return QRectF();
        }
        const QRectF last = blockRect(side, blocks - 1);
        // A last block folded into a band puts the line under the band.
        y = last.isEmpty() ? bandRect(side, blocks - 1).bottom() : last.bottom();
    }
    return QRectF(origin(side).x(), y, m_width, kFramePen);
}

// Draws only the pieces that meet clip; rooms are left white and bands get a grey label.
void CardDiffPicture::paintColumn(QPainter& p, Side side, const QRectF& clip) {
    const Column& col = column(side);
    CardView& root = card(side).root();
    const QPointF at = origin(side);
    // The first piece that ends below the top of the clip.
    auto it = std::partition_point(col.pieces.begin(), col.pieces.end(), [&](const Piece& piece) {
        return at.y() + piece.top + piece.height <= clip.top();
    });
    for (; it != col.pieces.end() && at.y() + it->top < clip.bottom(); ++it) {
        if (it->kind == PieceKind::room) {
            continue; // white, with the line drawn over it
        }
        if (it->kind == PieceKind::band) {
            const QRectF band(at.x(), at.y() + it->top, m_width, it->height);
            p.fillRect(band.adjusted(0, 2, 0, -2), QColor(0xf2, 0xf3, 0xf5));
            p.setPen(QColor(0x86, 0x90, 0x9c));
            p.setFont(cardFont(11, QFont::Normal));
            p.drawText(band, Qt::AlignCenter,
                       m_options.words.unchangedRun.arg(it->last - it->first + 1));
            continue;
        }
        // Blocks drawn one after another are one stretch of the card: one paint call.
        auto end = it + 1;
        // Block pieces whose sources continue one another form a single stretch; a band or room
        // ends it.
        while (end != col.pieces.end() && end->kind == PieceKind::block &&
               end->source == (end - 1)->source + (end - 1)->height) {
            ++end;
        }
        const Piece& last = *(end - 1);
        const QRectF stretch(at.x(), at.y() + it->top, m_width, last.top + last.height - it->top);
        p.save();
        p.setClipRect(stretch, Qt::IntersectClip);
        // The root is shifted so each source y lands on its piece's top, and the clip keeps other
        // parts of the card out.
        root.paint(p, QPointF(at.x(), at.y() + it->top - it->source), stretch.intersected(clip));
        p.restore();
        // The loop's increment moves past the stretch.
        it = end - 1;
    }
}

void CardDiffPicture::paint(QPainter& p, const QRectF& clip) {
    ensureCardFonts();
    p.save();
    // A white background under the whole clip, which the room pieces rely on.
    p.fillRect(clip, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintColumn(p, Side::before, clip);
    paintColumn(p, Side::after, clip);

    // Frames inside the block's own rectangle, so that neighbouring frames stay apart;
    // without antialiasing their colours are exact.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    const double half = kFramePen / 2;
    for (const auto& frame : m_frames) {
        const QRectF rect = blockRect(frame.side, frame.index);
        if (rect.isEmpty() || !rect.intersects(clip)) {
            continue;
        }
        p.setPen(QPen(colour(frame.kind), kFramePen));
        // Drawn half a pen inside so neighbouring frames stay apart.
        p.drawRect(rect.adjusted(half, half, -half, -half));
    }
    // Where a removed block stood in the new card: a dashed line between its neighbours.
    p.setPen(QPen(colour(carddiff::BlockKind::removed), kFramePen, Qt::DashLine));
    for (const std::size_t where : m_removedPlaces) {
        const QRectF line = placeLine(Side::after, where);
        if (!line.isEmpty() && line.intersects(clip)) {
            p.drawLine(QPointF(line.left(), line.center().y()),
                       QPointF(line.right(), line.center().y()));
        }
    }

    p.setPen(QColor(0x33, 0x33, 0x33));
    p.setFont(cardFont(13, QFont::Medium));
    const auto heading = [&](Side side, const QString& text) {
        const QRectF box(origin(side).x(), kMargin, m_width, kHeading - 6);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideMiddle, int(m_width)));
    };
    // Headings are drawn only when the clip reaches the band they sit in.
    if (clip.top() < kMargin + kHeading) {
        heading(Side::before, m_beforeLabel);
        heading(Side::after, m_afterLabel);
    }

    // The legend sits at the bottom, and the note of a cut picture right above it.
    const double legendTop = m_size.height() - kMargin - kLegend;
    if (m_cut) {
        p.setFont(cardFont(12, QFont::Normal));
        p.setPen(colour(carddiff::BlockKind::removed));
        p.drawText(
            QRectF(kMargin, legendTop - kLegendGap - kNote, m_size.width() - 2 * kMargin, kNote),
            Qt::AlignLeft | Qt::AlignVCenter, m_note);
        p.setPen(QColor(0x33, 0x33, 0x33));
    }
    p.setFont(cardFont(12, QFont::Normal));
    double x = kMargin;
    for (const auto kind : kLegendKinds) {
        p.fillRect(QRectF(x, legendTop + 2, kLegend - 4, kLegend - 4), colour(kind));
        x += kLegend;
        const QString name = legendWord(m_options.words, kind);
        p.drawText(QRectF(x, legendTop, 100, kLegend), Qt::AlignLeft | Qt::AlignVCenter, name);
        // Each swatch and word advances by the word's width plus 16 pixels.
        x += p.fontMetrics().horizontalAdvance(name) + 16;
    }
    p.restore();
}

QImage CardDiffPicture::draw(double scale) {
    // An opaque format; paint fills the whole picture white first.
    QImage image(std::max(1, int(std::ceil(m_size.width() * scale))),
                 std::max(1, int(std::ceil(m_size.height() * scale))), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    paint(p, QRectF(QPointF(), m_size));
    return image;
}

void CardDiffPicture::askForPictures() {
    // The views ask as they paint; a one-pixel image keeps the painting cheap.
    QImage pixel(1, 1, QImage::Format_RGB32);
    // The whole picture is painted, so every view gets its chance to ask.
    QPainter p(&pixel);
    paint(p, QRectF(QPointF(), m_size));
}
