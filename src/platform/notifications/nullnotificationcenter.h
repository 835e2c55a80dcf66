#pragma once
// The notification centre of a session without a desktop bus: permission is denied and
// nothing is ever pending. Main thread.

#include "platform/notifications/localnotificationcenter.h"

namespace Quorrel {

class NullNotificationCenter final : public LocalNotificationCenter {
public:
    NullNotificationCenter() = default;
    Q_DISABLE_COPY_MOVE(NullNotificationCenter)

    void requestAuthorization(AuthorizationCompletion completion) override;
    AuthorizationStatus authorizationStatus() const override;
    QList<NotificationRequest> pendingRequests() override;
    bool add(const NotificationRequest &request, QString *error = nullptr) override;
    void removePendingRequests(const QStringList &identifiers) override;
};

} // namespace Quorrel
