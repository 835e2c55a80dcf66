#include "app/notificationscheduler.h"

namespace Quorrel {

NotificationScheduler::NotificationScheduler(QObject *parent)
    : QObject(parent)
{
}

void NotificationScheduler::requestAuthorizationIfNeeded() { }

void NotificationScheduler::reschedule(const TasksByFile &) { }

} // namespace Quorrel
