#pragma once
// Keeps the desktop's pending due-date reminders in step with the selected vault's tasks.
// Main thread.

#include <QObject>

#include "vault/tasksbyfile.h"

namespace Quorrel {

class NotificationScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationScheduler)

public:
    explicit NotificationScheduler(QObject *parent = nullptr);

    void requestAuthorizationIfNeeded();
    void reschedule(const TasksByFile &tasksByFile);
};

} // namespace Quorrel
