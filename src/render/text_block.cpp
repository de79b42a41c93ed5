#include "render/text_block.h"

#include "render/card_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

struct Metrics {
    double ascent;
    double descent;
};

Metrics metricsFor(const QFont& f) {
    static QHash<QString, Metrics> cache;
    const QString key = f.key();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFontMetricsF fm(f);
    return *cache.insert(key, Metrics{fm.ascent(), fm.descent()});
}

QString normalised(QString s) {
    // Hard breaks become line separators so the layout keeps them as breaks.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

constexpr double kUnbounded = 1e7;

} // namespace

TextBlock::TextBlock(QString text, const style::TextStyle& st, int maxLines, Overflow overflow,
                     Wrap wrap)
    : m_text(normalised(std::move(text))), m_style(st), m_maxLines(maxLines), m_overflow(overflow),
      m_wrap(wrap) {}

double TextBlock::baselineOffset() const {
    const Metrics m = metricsFor(cardFont(m_style.size, m_style.weight));
    const double total = m.ascent + m.descent;
    if (total <= 0)
        return lineHeight();
    return lineHeight() * m.ascent / total;
}

double TextBlock::layout(double maxWidth) {
    maxWidth = std::max(0.0, maxWidth);
    if (m_layout && maxWidth == m_layoutWidth)
        return m_height;
    m_layoutWidth = maxWidth;
    m_elidedReady = false;
    m_elided.reset();

    const QFont& font = cardFont(m_style.size, m_style.weight);
    if (!m_layout) {
        m_layout = std::make_unique<QTextLayout>(m_text, font);
        m_layout->setCacheEnabled(true);
        QTextOption opt;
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
        m_layout->setTextOption(opt);
    }

    const double lh = lineHeight();
    const double base = baselineOffset();
    const int limit = m_wrap == Wrap::None ? 1 : (m_maxLines > 0 ? m_maxLines : INT_MAX);
    const double lineWidth = m_wrap == Wrap::None ? kUnbounded : maxWidth;

    m_layout->beginLayout();
    int n = 0;
    double widest = 0;
    int end = 0;
    while (n < limit) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, n * lh + base - line.ascent()));
        widest = std::max(widest, line.naturalTextWidth());
        end = line.textStart() + line.textLength();
        ++n;
    }
    m_layout->endLayout();

    // An empty text still takes one line, as the chat client draws it.
    m_lineCount = std::max(1, n);
    m_cut = end < m_text.size();
    m_height = m_lineCount * lh;
    m_width = m_wrap == Wrap::None ? widest : std::min(widest, maxWidth);
    if (m_cut && m_overflow == Overflow::Ellipsis)
        m_width = maxWidth;
    return m_height;
}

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

void TextBlock::ensureElided() const {
    if (m_elidedReady)
        return;
    m_elidedReady = true;
    if (!m_layout || !m_cut || m_overflow != Overflow::Ellipsis || m_layout->lineCount() == 0)
        return;
    const QTextLine last = m_layout->lineAt(m_layout->lineCount() - 1);
    QString rest = m_text.mid(last.textStart());
    const qsizetype hardBreak = rest.indexOf(QChar::LineSeparator);
    const QChar ellipsis(0x2026);
    if (hardBreak >= 0)
        rest = rest.left(hardBreak) + ellipsis;
    const QFont& font = cardFont(m_style.size, m_style.weight);
    QFontMetricsF fm(font);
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
        line.setPosition(QPointF(0, last.position().y() + last.ascent() - line.ascent()));
    }
    m_elided->endLayout();
}

QString TextBlock::shownText() const {
    if (!m_layout)
        return {};
    ensureElided();
    QString out;
    const int n = m_layout->lineCount();
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && m_elided) {
            out += m_elided->text();
            break;
        }
        const QTextLine l = m_layout->lineAt(i);
        out += m_text.mid(l.textStart(), l.textLength());
    }
    return out;
}

void TextBlock::paint(QPainter& p, QPointF topLeft) const {
    if (!m_layout || m_text.isEmpty())
        return;
    ensureElided();
    p.setPen(QColor::fromRgba(m_style.color));
    const int n = m_layout->lineCount();
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && m_elided) {
            if (m_elided->lineCount() > 0)
                m_elided->lineAt(0).draw(&p, topLeft);
            break;
        }
        m_layout->lineAt(i).draw(&p, topLeft);
    }
}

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
