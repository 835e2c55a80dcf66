#pragma once
// A notification centre in memory for tests: its permission, answers and refusals are set by
// the test, and it records every call. Main thread.

#include <QHash>
#include <QList>
#include <QStringList>

#include "platform/notifications/localnotificationcenter.h"

namespace Quorrel::Test {

class FakeNotificationCenter final : public LocalNotificationCenter {
public:
    // What the centre answers.
    AuthorizationStatus status = AuthorizationStatus::Authorized;
    bool grantsAuthorization = true;
    QString authorizationError;
    // Identifier → the error its addition fails with.
    QHash<QString, QString> refusals;

    // Its state, which a test may also set directly.
    QList<NotificationRequest> pending;

    // What it was asked.
    int authorizationRequests = 0;
    int pendingReads = 0;
    QList<NotificationRequest> additions;
    QList<QStringList> removals;
    // Changes made while a reader still held the pending list: each copied all of it first.
    int changesOfASharedList = 0;

    void requestAuthorization(AuthorizationCompletion completion) override
    {
        ++authorizationRequests;
        completion(grantsAuthorization, authorizationError);
    }
    AuthorizationStatus authorizationStatus() const override { return status; }
    QList<NotificationRequest> pendingRequests() override
    {
        ++pendingReads;
        return pending;
    }
    bool add(const NotificationRequest &request, QString *error = nullptr) override
    {
        additions.append(request);
        noteChange();
        if (const auto refusal = refusals.constFind(request.identifier);
            refusal != refusals.cend()) {
            if (error)
                *error = *refusal;
            return false;
        }
        pending.removeIf(
            [&](const NotificationRequest &p) { return p.identifier == request.identifier; });
        pending.append(request);
        return true;
    }
    void removePendingRequests(const QStringList &identifiers) override
    {
        removals.append(identifiers);
        noteChange();
        pending.removeIf(
            [&](const NotificationRequest &p) { return identifiers.contains(p.identifier); });
    }

    QStringList pendingIdentifiers() const
    {
        QStringList identifiers;
        for (const NotificationRequest &request : pending)
            identifiers.append(request.identifier);
        return identifiers;
    }
    // Forgets what it was asked, keeping its state.
    void clearRecord()
    {
        authorizationRequests = 0;
        pendingReads = 0;
        additions.clear();
        removals.clear();
        changesOfASharedList = 0;
    }

private:
    void noteChange()
    {
        if (!pending.isDetached())
            ++changesOfASharedList;
    }
};

} // namespace Quorrel::Test
