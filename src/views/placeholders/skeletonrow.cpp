/*
 * Paints a rounded bar whose lighter band follows m_phase. The first show with animations on
 * builds an endless animation that writes the phase property, and setPhase() asks for a repaint on
 * each write. Hiding pauses it, and the next show resumes from the same phase. With animations off
 * no animation is built, so the bar stays still.
 */
#include "views/placeholders/skeletonrow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include "views/style/motion.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

SkeletonRow::SkeletonRow(qreal width, qreal height, qreal opacity, qreal indent, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_opacity(opacity)
    , m_indent(indent)
{
    setObjectName(QStringLiteral("skeletonRow"));
    // With a fixed policy the layout gives the row exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRectF SkeletonRow::barRect() const
{
    const QRect inner = contentsRect();
    return QRectF(inner.left() + m_indent, inner.top(), m_width, m_height);
}

void SkeletonRow::setPhase(qreal phase)
{
    m_phase = phase;
    update();
}

bool SkeletonRow::isShimmering() const
{
    // Null until the first animated show; a paused shimmer counts as not shimmering.
    return m_shimmer && m_shimmer->state() == QAbstractAnimation::Running;
}

QSize SkeletonRow::sizeHint() const
{
    // The margins come on top of the bar: 220 by 28 with a bottom margin of 12 asks for 220 by 40.
    const QMargins margins = contentsMargins();
    return QSize(qCeil(m_indent + m_width) + margins.left() + margins.right(),
        qCeil(m_height) + margins.top() + margins.bottom());
}

void SkeletonRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The group is built once; a second one would write the same phase in competition with the
    // first.
    if (m_shimmer) {
        if (m_shimmer->state() == QAbstractAnimation::Paused)
            m_shimmer->resume();
        return;
    }
    if (!Motion::animationsEnabled())
        return;
    // There and back, easing in and out each way, while the row is on screen.
    auto *group = new QSequentialAnimationGroup(this);
    // The name must match the Q_PROPERTY, or the animation would not reach setPhase().
    auto *there = new QPropertyAnimation(this, "phase", group);
    there->setStartValue(0.0);
    there->setEndValue(finalPhase);
    there->setDuration(sweepMilliseconds);
    there->setEasingCurve(QEasingCurve::InOutQuad);
    auto *back = new QPropertyAnimation(this, "phase", group);
    back->setStartValue(finalPhase);
    back->setEndValue(0.0);
    back->setDuration(sweepMilliseconds);
    back->setEasingCurve(QEasingCurve::InOutQuad);
    group->addAnimation(there);
    group->addAnimation(back);
    group->setLoopCount(-1);
    m_shimmer = group;
    group->start();
}

void SkeletonRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A placeholder hidden behind the loaded lists stays in its stack: a shimmer left running
    // there would wake the program sixty times a second for nothing.
    if (isShimmering())
        m_shimmer->pause();
}

void SkeletonRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF bar = barRect();
    const QColor primary = ViewStyle::primary(palette());
    // The lighter band, 0.6 of the bar wide, is centred on the phase.
    QLinearGradient gradient(QPointF(bar.left() + (m_phase - 0.3) * bar.width(), 0),
        QPointF(bar.left() + (m_phase + 0.3) * bar.width(), 0));
    // Outside its two ends the gradient keeps the end colour. On a bar 200 wide, phase 0 puts the
    // band from -60 to 60, with its peak on the left edge; phase 1.3 puts it from 200 to 320, just
    // past the right edge.
    gradient.setColorAt(0, ViewStyle::withOpacity(primary, 0.06));
    gradient.setColorAt(0.5, ViewStyle::withOpacity(primary, 0.12));
    gradient.setColorAt(1, ViewStyle::withOpacity(primary, 0.06));
    QPainterPath path;
    path.addRoundedRect(bar, 4, 4);
    painter.fillPath(path, gradient);
}

} // namespace Quorrel
