/*
 * Stands in for an icon until something needs its pixels, sizes or name. The first such call runs
 * the stored function and keeps the result; later calls are forwarded to that icon.
 */
#include "views/style/deferrediconengine.h"

#include <QPainter>

namespace Quorrel {

using namespace Qt::StringLiterals;

DeferredIconEngine::DeferredIconEngine(std::function<QIcon()> make)
    : m_make(std::move(make))
{
}

const QIcon &DeferredIconEngine::icon()
{
    // A null icon is kept as well, since the optional then holds a value, so the function is not
    // run again.
    if (!m_icon)
        m_icon = m_make();
    return *m_icon;
}

void DeferredIconEngine::paint(
    QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(
    const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return icon().pixmap(size, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QString DeferredIconEngine::iconName()
{
    return icon().name();
}

bool DeferredIconEngine::isNull()
{
    return m_icon && m_icon->isNull();
}

QString DeferredIconEngine::key() const
{
    return u"QuorrelDeferredIconEngine"_s;
}

QIconEngine *DeferredIconEngine::clone() const
{
    auto *copy = new DeferredIconEngine(m_make);
    // A copy taken before the first use will run the function for itself; one taken afterwards
    // shares the finished icon.
    copy->m_icon = m_icon;
    return copy;
}

} // namespace Quorrel
