/*
 * Each D-Bus method passes its call on as the matching signal of the given SingleInstance. The
 * methods return nothing, so a reply does not say how the request ended.
 */
#include "shell/singleinstanceadaptor.h"

#include "shell/singleinstance.h"

namespace Quorrel {

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance *instance, QObject *busObject)
    : QDBusAbstractAdaptor(busObject)
    , m_instance(instance)
{
}

void SingleInstanceAdaptor::Activate()
{
    Q_EMIT m_instance->activateRequested();
}

void SingleInstanceAdaptor::ShowQuickAdd()
{
    Q_EMIT m_instance->showQuickAddRequested();
}

void SingleInstanceAdaptor::RunShortcut(const QString &intentId)
{
    Q_EMIT m_instance->runShortcutRequested(intentId);
}

} // namespace Quorrel
