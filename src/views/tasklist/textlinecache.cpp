/*
 * Keeps elided, measured and laid-out lines by font, text and width, so repainting a row skips
 * that work. line() finds or builds an entry, and draw() places it in a rectangle.
 */
#include "views/tasklist/textlinecache.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace Quorrel {

// The reference lasts only until a later call that adds a line, which may empty the cache. Any
// negative width means no elision.
const TextLineCache::Line &TextLineCache::line(
    const QFont &font, const QString &text, qreal maxWidth)
{
    // Widths differ by fractions of a pixel as a window is resized: a 64th is finer than any
    // elision can tell apart.
    Key key { font.key(), text, maxWidth < 0 ? -1 : qint64(std::floor(maxWidth * 64)) };
    if (const auto found = m_lines.constFind(key); found != m_lines.cend())
        return found.value();
    if (m_lines.size() >= capacity)
        m_lines.clear();
    const QFontMetricsF metrics(font);
    Line line;
    line.shown = maxWidth < 0 ? text : metrics.elidedText(text, Qt::ElideRight, maxWidth);
    line.width = metrics.horizontalAdvance(line.shown);
    line.laidOut.setText(line.shown);
    line.laidOut.setTextFormat(Qt::PlainText);
    line.laidOut.prepare(QTransform(), font);
    return m_lines.insert(std::move(key), std::move(line)).value();
}

void TextLineCache::draw(QPainter &painter, const QFont &font, const QRectF &rect,
    Qt::Alignment alignment, const Line &line)
{
    const QFontMetricsF metrics(font);
    const qreal x = alignment.testFlag(Qt::AlignHCenter)
        ? rect.left() + (rect.width() - line.width) / 2
        : rect.left();
    // Centres on the font's height, not the glyphs': height 16 in a 20 high rectangle starts 2
    // down. The painter must already carry `font`.
    const qreal y = rect.top() + (rect.height() - metrics.height()) / 2;
    painter.drawStaticText(QPointF(x, y), line.laidOut);
}

} // namespace Quorrel
