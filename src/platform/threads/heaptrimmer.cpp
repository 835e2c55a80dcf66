#include "platform/threads/heaptrimmer.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/threads/allocatortuning.h"
#include "platform/threads/globalqueues.h"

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
        m_trims.fetch_add(1);
        m_trim();
    });
}

HeapTrimmer &HeapTrimmer::shared()
{
    // Never destroyed: worker threads may still request while the program winds down.
    static HeapTrimmer *trimmer = [] {
        auto *made = new HeapTrimmer(
            settleDelay, [] { GlobalQueues::asyncUtility(&AllocatorTuning::releaseFreePages); });
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *trimmer;
}

void HeapTrimmer::request()
{
    if (QThread::currentThread() == thread())
        m_timer.start();
    else
        QMetaObject::invokeMethod(
            this, [this] { m_timer.start(); }, Qt::QueuedConnection);
}

} // namespace Quorrel
