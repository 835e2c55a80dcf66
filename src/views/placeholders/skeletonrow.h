#pragma once
// One loading bar with a shimmer sweeping across it and back while it is shown (no shimmer
// while animations are off). Main thread.

#include <QPointer>
#include <QWidget>

class QAbstractAnimation;

namespace Quorrel {

class SkeletonRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkeletonRow)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase)

public:
    SkeletonRow(qreal width, qreal height, qreal opacity, qreal indent, QWidget *parent = nullptr);

    static constexpr qreal finalPhase = 1.3;
    static constexpr int sweepMilliseconds = 1400;

    qreal barWidth() const { return m_width; }
    qreal barHeight() const { return m_height; }
    qreal barOpacity() const { return m_opacity; }
    qreal indent() const { return m_indent; }
    // The bar's rectangle inside the row.
    QRectF barRect() const;

    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    bool isShimmering() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const qreal m_width;
    const qreal m_height;
    const qreal m_opacity;
    const qreal m_indent;
    qreal m_phase = 0;
    QPointer<QAbstractAnimation> m_shimmer;
};

} // namespace Quorrel
