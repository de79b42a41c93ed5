/*
 * Lays out and draws one styled piece of card text with Qt's QTextLayout. The constructor turns
 * every hard break into a line separator. layout() then breaks the text into at most the allowed
 * number of lines at a given width and keeps the result as a const Lines object, which a
 * process-wide most-recently-used cache hands to every block with the same text, metrics and
 * width. paint() and shownText() use those lines, swapping the last one for a separately built
 * elided line when the text was cut under Overflow::Ellipsis; that line is built lazily after each
 * layout. Font metrics are cached per font key, and both caches are unguarded statics.
 */
#include "render/text_block.h"

#include "render/card_fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ascent and descent of one font, the only metrics baselineOffset needs.
struct Metrics {
    double ascent;
    double descent;
};

Metrics metricsFor(const QFont& f) {
    // Keyed by QFont::key(), so equal fonts share one entry; entries are never removed.
    static QHash<QString, Metrics> cache;
    const QString key = f.key();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFontMetricsF fm(f);
    // insert returns an iterator to the stored value, so the first lookup both fills the cache and
    // returns the metrics.
    return *cache.insert(key, Metrics{fm.ascent(), fm.descent()});
}

QString normalised(QString s) {
    // Hard breaks become line separators so the layout keeps them as breaks.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

// Line width used when text must not wrap, far beyond any card width.
constexpr double kUnbounded = 1e7;

} // namespace

TextBlock::TextBlock(QString text, const style::TextStyle& st, int maxLines, Overflow overflow,
                     Wrap wrap)
    : m_text(normalised(std::move(text))), m_style(st), m_maxLines(maxLines), m_overflow(overflow),
      m_wrap(wrap) {}

// Distance from the top of a line box to the baseline. The box height is split in the ratio
// ascent:descent; a 17.5 box with ascent 12 and descent 4 puts the baseline at 17.5 x 12 / 16 =
// 13.125. Without usable metrics, the baseline sits at the bottom of the box.
double TextBlock::baselineOffset() const {
    const Metrics m = metricsFor(cardFont(m_style.size, m_style.weight));
    const double total = m.ascent + m.descent;
    if (total <= 0)
        return lineHeight();
    return lineHeight() * m.ascent / total;
}

// The result of one layout: the QTextLayout holding the positioned lines, plus the totals copied
// into each TextBlock that uses it. It is held as shared_ptr<const Lines>, so it never changes
// once cached.
struct TextBlock::Lines {
    explicit Lines(const QString& text, const QFont& font) : layout(text, font) {}
    QTextLayout layout;
    double height = 0;
    double width = 0;
    int lineCount = 0;
    bool cut = false;
};

namespace {

// What decides where lines break and where they sit (the colour does not).
struct LinesKey {
    QString text;
    double size;
    int weight;
    double height;
    int maxLines;
    // Overflow is part of the key because it changes the width recorded for a cut text.
    int overflow;
    int wrap;
    // Widths are compared exactly, so widths that differ by a fraction of a pixel get separate
    // entries.
    double width;
    bool operator==(const LinesKey&) const = default;
};

// QHash finds this through argument-dependent lookup in this namespace. It hashes every field that
// the equality compares, so equal keys hash alike.
size_t qHash(const LinesKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.size, k.weight, k.height, k.maxLines, k.overflow, k.wrap,
                      k.width);
}

// The most recently used line breaks: enough for a very large card and the thumbnails.
// Only the user-interface thread lays out card text.
class LinesCache {
public:
    static constexpr qsizetype kCapacity = 16384;

    static LinesCache& instance() {
        static LinesCache cache;
        return cache;
    }
    // A hit stamps the entry with the next clock tick, making it the most recently used; a miss
    // returns null and changes nothing.
    std::shared_ptr<const TextBlock::Lines> find(const LinesKey& key) {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        it->used = ++m_clock;
        return it->lines;
    }
    // layout() calls this only after find() missed, so a key is never inserted twice.
    void insert(const LinesKey& key, std::shared_ptr<const TextBlock::Lines> lines) {
        if (m_entries.size() >= kCapacity)
            evictOldest();
        m_entries.insert(key, Entry{std::move(lines), ++m_clock});
    }

private:
    struct Entry {
        std::shared_ptr<const TextBlock::Lines> lines;
        quint64 used = 0;
    };
    // Drops the older half at once, so eviction costs little per insertion.
    void evictOldest() {
        // Every stamp comes from ++m_clock, so stamps are unique. For stamps 1, 2, 3 and 4,
        // nth_element puts 3 at the middle index 2, and the entries stamped 1 and 2 are removed.
        std::vector<quint64> ages;
        ages.reserve(size_t(m_entries.size()));
        for (const Entry& e : std::as_const(m_entries))
            ages.push_back(e.used);
        auto middle = ages.begin() + std::ptrdiff_t(ages.size() / 2);
        std::nth_element(ages.begin(), middle, ages.end());
        const quint64 cutoff = *middle;
        m_entries.removeIf([cutoff](const auto& it) { return it.value().used < cutoff; });
    }

    QHash<LinesKey, Entry> m_entries;
    quint64 m_clock = 0;
};

} // namespace

// Negative widths count as 0. The early return compares widths exactly, so repeating a width costs
// nothing. Any other width replaces m_lines and discards the elided last line, which depends on
// the width.
double TextBlock::layout(double maxWidth) {
    maxWidth = std::max(0.0, maxWidth);
    if (m_lines && maxWidth == m_layoutWidth)
        return m_height;
    m_layoutWidth = maxWidth;
    m_elidedReady = false;
    m_elided.reset();

    // Colour is left out of the key, so setColor() never forces a new layout.
    const LinesKey key{m_text,     m_style.size,    m_style.weight, m_style.height,
                       m_maxLines, int(m_overflow), int(m_wrap),    maxWidth};
    std::shared_ptr<const Lines> lines = LinesCache::instance().find(key);
    if (!lines) {
        const QFont& font = cardFont(m_style.size, m_style.weight);
        auto made = std::make_shared<Lines>(m_text, font);
        QTextLayout& layout = made->layout;
        layout.setCacheEnabled(true);
        QTextOption opt;
        // Design metrics keep glyph advances unrounded, and naturalWidth() sets the same option,
        // so the two measure alike.
        opt.setUseDesignMetrics(true);
        switch (m_wrap) {
        case Wrap::Words:
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            break;
        case Wrap::Anywhere:
            opt.setWrapMode(QTextOption::WrapAnywhere);
            break;
        case Wrap::None:
            opt.setWrapMode(QTextOption::NoWrap);
            break;
        }
        layout.setTextOption(opt);

        const double lh = lineHeight();
        const double base = baselineOffset();
        // Non-wrapping text gets one line, and maxLines of 0 or less means no limit. With
        // Wrap::None, a text containing a hard break is therefore cut after its first paragraph.
        const int limit = m_wrap == Wrap::None ? 1 : (m_maxLines > 0 ? m_maxLines : INT_MAX);
        const double lineWidth = m_wrap == Wrap::None ? kUnbounded : maxWidth;

        layout.beginLayout();
        int n = 0;
        double widest = 0;
        int end = 0;
        while (n < limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            // Line n's box starts at n x lh and its baseline lies baselineOffset below that.
            // Because the line's position is the top of its ascent, the ascent is subtracted.
            line.setPosition(QPointF(0, n * lh + base - line.ascent()));
            widest = std::max(widest, line.naturalTextWidth());
            // end is the text index just past the last laid-out line; anything beyond it is not
            // shown.
            end = line.textStart() + line.textLength();
            ++n;
        }
        layout.endLayout();

        // An empty text still takes one line, as the chat client draws it.
        made->lineCount = std::max(1, n);
        made->cut = end < m_text.size();
        made->height = made->lineCount * lh;
        // Wrapped text never reports more than maxWidth, even when an unbreakable run overflowed.
        // Non-wrapping text reports its full natural width, and callers clip it.
        made->width = m_wrap == Wrap::None ? widest : std::min(widest, maxWidth);
        // A cut text with an ellipsis reports the whole width, since the elided last line is built
        // to that width.
        if (made->cut && m_overflow == Overflow::Ellipsis)
            made->width = maxWidth;
        lines = made;
        LinesCache::instance().insert(key, lines);
    }
    // The totals are copied so the accessors need no pointer checks.
    m_lines = std::move(lines);
    m_lineCount = m_lines->lineCount;
    m_cut = m_lines->cut;
    m_height = m_lines->height;
    m_width = m_lines->width;
    return m_height;
}

// Lays the text out again without wrapping, independent of the current layout. Each hard break
// starts a new line, so the widest paragraph wins. -1 means not yet measured; the value is then
// kept for the block's life.
double TextBlock::naturalWidth() const {
    if (m_naturalWidth < 0) {
        // Widest paragraph when laid out without wrapping.
        QTextLayout l(m_text, cardFont(m_style.size, m_style.weight));
        QTextOption opt;
        opt.setUseDesignMetrics(true);
        opt.setWrapMode(QTextOption::NoWrap);
        l.setTextOption(opt);
        l.beginLayout();
        double w = 0;
        for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
            line.setLineWidth(kUnbounded);
            w = std::max(w, line.naturalTextWidth());
        }
        l.endLayout();
        m_naturalWidth = w;
    }
    return m_naturalWidth;
}

// Runs at most once per layout. The ready flag is set before the early return, so uncut, clipped
// or not-yet-laid-out text also counts as done.
void TextBlock::ensureElided() const {
    if (m_elidedReady)
        return;
    m_elidedReady = true;
    if (!m_lines || !m_cut || m_overflow != Overflow::Ellipsis || m_lines->layout.lineCount() == 0)
        return;
    const QTextLine last = m_lines->layout.lineAt(m_lines->layout.lineCount() - 1);
    QString rest = m_text.mid(last.textStart());
    // When another paragraph follows, only the rest of this one is kept, with the ellipsis
    // standing for the dropped paragraphs.
    const qsizetype hardBreak = rest.indexOf(QChar::LineSeparator);
    const QChar ellipsis(0x2026);
    if (hardBreak >= 0)
        rest = rest.left(hardBreak) + ellipsis;
    const QFont& font = cardFont(m_style.size, m_style.weight);
    QFontMetricsF fm(font);
    // When the rest is wider than the layout width, elidedText shortens it and adds its own
    // ellipsis.
    QString shown = fm.elidedText(rest, Qt::ElideRight, m_layoutWidth);
    if (shown == rest && hardBreak < 0) // the rest fits: the cut was at a line break
        shown = fm.elidedText(rest + ellipsis, Qt::ElideRight, m_layoutWidth);
    m_elided = std::make_unique<QTextLayout>(shown, font);
    QTextOption opt;
    opt.setUseDesignMetrics(true);
    opt.setWrapMode(QTextOption::NoWrap);
    m_elided->setTextOption(opt);
    m_elided->beginLayout();
    QTextLine line = m_elided->createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnbounded);
        // The elided line's baseline goes at the same y as the original last line's baseline, so
        // the swap does not shift the text vertically.
        line.setPosition(QPointF(0, last.position().y() + last.ascent() - line.ascent()));
    }
    m_elided->endLayout();
}

// Lines are joined without separators; before any layout the result is empty.
QString TextBlock::shownText() const {
    if (!m_lines)
        return {};
    ensureElided();
    QString out;
    const int n = m_lines->layout.lineCount();
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && m_elided) {
            out += m_elided->text();
            break;
        }
        const QTextLine l = m_lines->layout.lineAt(i);
        out += m_text.mid(l.textStart(), l.textLength());
    }
    return out;
}

void TextBlock::paint(QPainter& p, QPointF topLeft) const {
    // Empty text draws nothing, though layout still gave it one line of height.
    if (!m_lines || m_text.isEmpty())
        return;
    ensureElided();
    // The colour is read from the current style at paint time, which is why setColor needs no new
    // layout.
    p.setPen(QColor::fromRgba(m_style.color));
    const int n = m_lines->layout.lineCount();
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && m_elided) {
            if (m_elided->lineCount() > 0)
                m_elided->lineAt(0).draw(&p, topLeft);
            break;
        }
        m_lines->layout.lineAt(i).draw(&p, topLeft);
    }
}

// For example, "ab" becomes a, U+200B, b, U+200B. A character made of several code points, such as
// a letter with a combining mark, stays whole because the boundaries are grapheme clusters.
QString breakWord(const QString& text) {
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() * 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype pos = finder.toNextBoundary(); pos != -1; pos = finder.toNextBoundary()) {
        out += QStringView(text).mid(start, pos - start);
        out += QChar(0x200B);
        start = pos;
    }
    return out;
}
