/*
 * Guards a flag with a mutex and announces completion separately: setting the flag emits nothing.
 */
#include "app/intentcontext.h"

#include "platform/threads/mainthread.h"

namespace Quorrel {

IntentContext::IntentContext(QObject *parent)
    : QObject(parent)
{
}

bool IntentContext::isInitialScanComplete()
{
    // The mutex is not recursive: a caller already holding scanLock() must use
    // initialScanComplete() instead.
    std::lock_guard lock(m_scanLock);
    return m_initialScanComplete;
}

void IntentContext::setInitialScanComplete(bool complete)
{
    std::lock_guard lock(m_scanLock);
    m_initialScanComplete = complete;
}

void IntentContext::postInitialScanDidComplete()
{
    if (MainThread::isCurrent()) {
        Q_EMIT initialScanDidComplete();
        return;
    }
    MainThread::post(this, [this] { Q_EMIT initialScanDidComplete(); });
}

} // namespace Quorrel
