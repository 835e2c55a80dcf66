/*
 * Wraps items into rows. The layout gathers the size hints of the items that are not empty and
 * passes them to two functions that walk the rows alike: one adds up the space needed, the other
 * gives the rectangles that setGeometry() hands out. Both must break rows at the same item, or the
 * height reported for a width would not match the rows placed.
 */
#include "views/style/flowlayout.h"

#include <limits>

#include <QWidget>

namespace Quorrel {

FlowLayout::FlowLayout(qreal horizontalSpacing, qreal verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes,
    qreal horizontalSpacing, qreal verticalSpacing)
{
    const qreal maxWidth = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &size : sizes) {
        // With widths 40, 50 and 30, spacing 10 and a limit of 100, the second item ends exactly
        // at 100 and stays, while the third wraps. Testing x > 0 keeps an item wider than the
        // limit from leaving an empty row above it.
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + verticalSpacing;
            widest = qMax(widest, x - horizontalSpacing);
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + horizontalSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    // The last x includes a spacing after the final item, taken off here. Without items that would
    // give a negative width, hence the floor at 0.
    return QSizeF(qMax<qreal>(0, qMax(widest, x - horizontalSpacing)), y + rowHeight);
}

QList<QRectF> FlowLayout::placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes,
    qreal horizontalSpacing, qreal verticalSpacing)
{
    QList<QRectF> frames;
    frames.reserve(sizes.size());
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x + size.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += rowHeight + verticalSpacing;
            rowHeight = 0;
        }
        // One frame per size, in the same order, so callers can match them by index.
        frames.append(QRectF(QPointF(x, y), size));
        x += size.width() + horizontalSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    return frames;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // An index out of range gives null, which is how code walking a QLayout finds the end.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    const QSizeF size = sizeThatFits(inner, idealSizes(), m_horizontalSpacing, m_verticalSpacing);
    // Rounded up so that a fractional spacing cannot cut off the last row.
    return qCeil(size.height()) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSizeF size
        = sizeThatFits(std::nullopt, idealSizes(), m_horizontalSpacing, m_verticalSpacing);
    return QSize(qCeil(size.width()), qCeil(size.height()))
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on its row.
    QSize size;
    for (const QLayoutItem *item : shownItems())
        size = size.expandedTo(item->sizeHint());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect.marginsRemoved(contentsMargins()));
    const QList<QLayoutItem *> shown = shownItems();
    // idealSizes() goes through shownItems() too, so frames[i] belongs to shown[i].
    const QList<QRectF> frames
        = placeSubviews(bounds, idealSizes(), m_horizontalSpacing, m_verticalSpacing);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(frames[i].toAlignedRect());
}

QList<QLayoutItem *> FlowLayout::shownItems() const
{
    // A hidden item takes no place and no spacing.
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

QList<QSizeF> FlowLayout::idealSizes() const
{
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : shownItems())
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

} // namespace Quorrel
