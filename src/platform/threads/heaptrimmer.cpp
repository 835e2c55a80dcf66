/*
 * Collapses a burst of requests into one trim: a request restarts the single-shot timer, and its
 * timeout counts the run and calls the trim function.
 */
#include "platform/threads/heaptrimmer.h"

#include <QThread>

#include "platform/threads/allocatortuning.h"
#include "platform/threads/workqueues.h"

namespace Quorrel {

HeapTrimmer::HeapTrimmer(
    std::chrono::milliseconds delay, std::function<void()> trim, QObject *parent)
    : QObject(parent)
    , m_timer(this)
    , m_trim(std::move(trim))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // With `queues` this counts submissions to the pool, not finished trims.
        m_trims.fetch_add(1);
        m_trim();
    });
}

HeapTrimmer::HeapTrimmer(std::chrono::milliseconds delay, WorkQueues &queues, QObject *parent)
    : HeapTrimmer(
        delay, [&queues] { queues.asyncUtility(&AllocatorTuning::releaseFreePages); }, parent)
{
}

void HeapTrimmer::request()
{
    // A QTimer may be started only from its own thread, so other threads queue the start.
    if (QThread::currentThread() == thread())
        m_timer.start();
    else
        QMetaObject::invokeMethod(
            this, [this] { m_timer.start(); }, Qt::QueuedConnection);
}

} // namespace Quorrel
