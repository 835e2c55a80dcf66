/*
 * Removals run before additions, so an identifier in both lists is added afresh; a refused
 * addition is recorded with its error and the rest still go on.
 */
#include "platform/notifications/localnotificationcenter.h"

namespace Quorrel {

QList<std::pair<QString, QString>> LocalNotificationCenter::apply(NotificationBatch batch)
{
    if (!batch.removals.isEmpty())
        removePendingRequests(batch.removals);
    QList<std::pair<QString, QString>> refused;
    for (const NotificationRequest &request : batch.additions) {
        QString error;
        if (!add(request, &error))
            refused.append({ request.identifier, error });
    }
    return refused;
}

} // namespace Quorrel
