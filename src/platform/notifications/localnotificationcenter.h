#pragma once
// The desktop's local notifications as the reminders use them: permission, the requests
// waiting to be shown, adding and removing them. Implementations are main-thread objects.

#include <functional>
#include <memory>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/notifications/notificationbatch.h"
#include "platform/notifications/notificationrequest.h"

namespace Quorrel {

class LocalNotificationCenter {
public:
    enum class AuthorizationStatus { NotDetermined, Denied, Authorized, Provisional, Ephemeral };

    // `error` is empty unless asking failed; `granted` holds either way.
    using AuthorizationCompletion = std::function<void(bool granted, const QString &error)>;

    virtual ~LocalNotificationCenter() = default;

    // The freedesktop centre, keeping its requests in the data folder, when a session bus is
    // reachable; else one that is never authorised.
    static std::unique_ptr<LocalNotificationCenter> forSession();

    // Asks the user (where the desktop asks at all) and answers once, on the main thread,
    // possibly before returning.
    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
    virtual AuthorizationStatus authorizationStatus() const = 0;

    // The requests not shown yet. One whose minute has come is shown (or on its way) instead
    // of being listed, so a reader never takes a due reminder for a stale one.
    virtual QList<NotificationRequest> pendingRequests() = 0;
    // Adds the request, replacing a pending one with the same identifier. False with a
    // sentence in `error` when the centre refuses it.
    virtual bool add(const NotificationRequest &request, QString *error = nullptr) = 0;
    // Identifiers that are not pending are ignored.
    virtual void removePendingRequests(const QStringList &identifiers) = 0;
    // Removes, then adds, as the calls above would. Answers identifier → error for each
    // addition the centre refused. Taken whole: a first pass hands over thousands of requests,
    // which the centre keeps as they are.
    virtual QList<std::pair<QString, QString>> apply(NotificationBatch batch);
};

} // namespace Quorrel
