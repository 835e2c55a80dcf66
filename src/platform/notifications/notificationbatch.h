#pragma once
// A set of changes to the pending local notifications, handed to a centre in one piece so it
// saves and re-arms once however many requests change. Plain value; any thread.

#include <QList>
#include <QStringList>

#include "platform/notifications/notificationrequest.h"

namespace Quorrel {

struct NotificationBatch {
    // Identifiers to drop; those not pending are ignored.
    QStringList removals;
    // Added, or replacing the pending request with the same identifier.
    QList<NotificationRequest> additions;

    bool isEmpty() const { return removals.isEmpty() && additions.isEmpty(); }
    bool operator==(const NotificationBatch &) const = default;
};

} // namespace Quorrel
