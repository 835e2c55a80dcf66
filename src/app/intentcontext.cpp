#include "app/intentcontext.h"

#include <QCoreApplication>

#include "platform/threads/mainthread.h"

namespace Quorrel {

std::mutex &IntentContext::scanLock()
{
    static std::mutex lock;
    return lock;
}

bool &IntentContext::initialScanComplete()
{
    static bool complete = false;
    return complete;
}

bool IntentContext::isInitialScanComplete()
{
    std::lock_guard lock(scanLock());
    return initialScanComplete();
}

void IntentContext::setInitialScanComplete(bool complete)
{
    std::lock_guard lock(scanLock());
    initialScanComplete() = complete;
}

IntentContext &IntentContext::notificationCenter()
{
    static IntentContext *center = [] {
        auto *made = new IntentContext;
        // Whichever thread asks first, the signal belongs to the main thread.
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *center;
}

void IntentContext::postInitialScanDidComplete()
{
    IntentContext &center = notificationCenter();
    if (MainThread::isCurrent()) {
        Q_EMIT center.initialScanDidComplete();
        return;
    }
    MainThread::post(&center, [&center] { Q_EMIT center.initialScanDidComplete(); });
}

} // namespace Quorrel
