/*
 * Holds no state, so the inherited apply() reports each addition as refused, with the sentence
 * add() gives.
 */
#include "platform/notifications/nullnotificationcenter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

void NullNotificationCenter::requestAuthorization(AuthorizationCompletion completion)
{
    // Answers before returning; the error stays empty because asking did not fail, the answer is
    // just no.
    completion(false, QString());
}

LocalNotificationCenter::AuthorizationStatus NullNotificationCenter::authorizationStatus() const
{
    return AuthorizationStatus::Denied;
}

QList<NotificationRequest> NullNotificationCenter::pendingRequests()
{
    return {};
}

bool NullNotificationCenter::add(const NotificationRequest &, QString *error)
{
    if (error)
        *error = u"Notifications are not available in this session"_s;
    return false;
}

void NullNotificationCenter::removePendingRequests(const QStringList &) { }

} // namespace Quorrel
