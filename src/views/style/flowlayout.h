#pragma once
// Lays its items out left to right at their ideal sizes, starting a new row whenever the
// next item would not fit; the first item of a row never wraps. Measuring and placing are
// pure functions over the items' sizes. Main thread (the layout); the functions anywhere.

#include <optional>

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace Quorrel {

class FlowLayout final : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowLayout)

public:
    FlowLayout(qreal horizontalSpacing, qreal verticalSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The size the items need; no width means unlimited, so all stand on one row.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes,
        qreal horizontalSpacing, qreal verticalSpacing);
    // Each item's rectangle, wrapping against the bounds' right edge.
    static QList<QRectF> placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes,
        qreal horizontalSpacing, qreal verticalSpacing);

    qreal horizontalSpacing() const { return m_horizontalSpacing; }
    qreal verticalSpacing() const { return m_verticalSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> shownItems() const;
    QList<QSizeF> idealSizes() const;

    const qreal m_horizontalSpacing;
    const qreal m_verticalSpacing;
    QList<QLayoutItem *> m_items;
};

} // namespace Quorrel
