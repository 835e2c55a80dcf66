#pragma once
// The single lines of text a list paints, laid out once and drawn again from the layout: a
// list repaints the same titles and badges over and over (hover, a publication, a keystroke),
// and laying a line out anew each time shapes it again, which for a colour emoji means
// decoding its bitmap again. Main thread.

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;

namespace Quorrel {

class TextLineCache final {
public:
    struct Line {
        // The text as drawn: elided when it did not fit.
        QString shown;
        qreal width = 0;
        QStaticText laidOut;
    };

    // `text` in `font` on one line, elided at the right to fit `maxWidth` (none when negative).
    const Line &line(const QFont &font, const QString &text, qreal maxWidth = -1);
    // Draws `line` in `rect`, aligned as `alignment` says (left or centred, and vertically
    // centred), in the painter's pen and `font`, which must be the font it was laid out in.
    static void draw(QPainter &painter, const QFont &font, const QRectF &rect,
        Qt::Alignment alignment, const Line &line);

    qsizetype size() const { return m_lines.size(); }

private:
    struct Key {
        QString font;
        QString text;
        qint64 maxWidth;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.font, key.text, key.maxWidth);
        }
    };

    // A few screens of rows' lines; past it the cache starts again rather than track use.
    static constexpr qsizetype capacity = 2048;

    QHash<Key, Line> m_lines;
};

} // namespace Quorrel
