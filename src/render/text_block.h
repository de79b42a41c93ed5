#pragma once

#include "render/style.h"

#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

// One piece of card text: a style, a line limit, what happens at the limit, and whether
// it wraps. A line box is exactly size x height factor high; the glyphs sit in it with
// the extra space split in proportion to the font's ascent and descent.
class TextBlock {
public:
    enum class Overflow {
        Clip,     // lines beyond the limit are dropped
        Ellipsis, // the last shown line ends in an ellipsis when text was cut
    };
    enum class Wrap {
        Words,    // at word boundaries, inside a word only when it alone is too wide
        Anywhere, // between any two characters
        None,     // one line at its natural width (the caller clips it)
    };

    TextBlock() = default;
    TextBlock(QString text, const style::TextStyle& style, int maxLines = 0,
              Overflow overflow = Overflow::Clip, Wrap wrap = Wrap::Words);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    TextBlock(TextBlock&&) noexcept = default;
    TextBlock& operator=(TextBlock&&) noexcept = default;

    // Breaks the text for a maximum line width; returns the height. Cached per width.
    double layout(double maxWidth);

    double height() const { return m_height; }
    // Width of the widest shown line (after layout), never more than the layout width
    // unless the text does not wrap.
    double width() const { return m_width; }
    // Width of the text on one line, without any limit.
    double naturalWidth() const;
    int lineCount() const { return m_lineCount; }
    bool isCut() const { return m_cut; }
    const QString& text() const { return m_text; }
    const style::TextStyle& textStyle() const { return m_style; }
    double lineHeight() const { return m_style.lineHeight(); }
    void setColor(QRgb c) { m_style.color = c; }

    // The text of the shown lines as drawn (with the ellipsis when cut); for tests and
    // diagnostics.
    QString shownText() const;

    // Draws the lines with their first line box's top-left corner at topLeft.
    void paint(QPainter& p, QPointF topLeft) const;

private:
    void ensureElided() const;
    double baselineOffset() const;

    QString m_text;
    style::TextStyle m_style;
    int m_maxLines = 0;
    Overflow m_overflow = Overflow::Clip;
    Wrap m_wrap = Wrap::Words;

public:
    // A text broken into lines, shared by every block that shows the same text in the same
    // style at the same width: a redrawn card lays out only the blocks that changed.
    struct Lines;

private:
    std::shared_ptr<const Lines> m_lines;
    double m_layoutWidth = -1;
    double m_height = 0;
    double m_width = 0;
    int m_lineCount = 0;
    bool m_cut = false;
    mutable double m_naturalWidth = -1;
    mutable std::unique_ptr<QTextLayout> m_elided; // the last line with its ellipsis
    mutable bool m_elidedReady = false;
};

// The text with a zero-width space after every user-perceived character, so that it may
// wrap between any two of them.
QString breakWord(const QString& text);
