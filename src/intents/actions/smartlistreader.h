#pragma once
// What the three question actions share: one copy of the application's tasks taken after the
// wait for the first scan, the selections due today, overdue and open, the entities of the
// selected tasks, and the answer sentence. Off the main thread, apart from readAppState.

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "intents/entities/taskentity.h"
#include "intents/environment/scanreadiness.h"
#include "model/datecontext.h"
#include "model/taskitem.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class IntentEnvironment;
class TaskIdentityStore;

class SmartListReader final {
public:
    SmartListReader() = delete;

    static constexpr int spokenTitleLength = 70;
    static constexpr int spokenTitleCount = 3;

    struct Snapshot {
        TasksByFile tasksByFile;
        // Symbolic links resolved.
        QUrl vaultRoot;
        // Today's daily note, whether or not it exists.
        std::optional<QUrl> dailyNoteURL;
        ScanReadiness readiness = ScanReadiness::ready;
    };

    struct AppStateRead {
        TasksByFile tasksByFile;
        // None without a selected vault.
        std::optional<QUrl> vaultFolder;
        std::optional<QUrl> dailyNoteURL;
    };

    // The three answers of one action. Only the "%d" of countFormat is replaced (by the
    // count); countSuffix follows as it stands, so a "%" a user typed is never a format.
    struct AnswerTexts {
        QString none;
        QString one;
        QString countFormat;
        QString countSuffix;
    };

    // Waits for the first scan (a timed-out wait is no failure), then reads the state on the
    // main thread; throws noVaultSelected.
    static Snapshot loadSnapshot(IntentEnvironment &environment);
    // Main thread.
    static AppStateRead readAppState(IntentEnvironment &environment);

    // Open root tasks due or scheduled today, and undated ones of today's daily note, in the
    // Today list's order.
    static QList<TaskItem> dueTodayTasks(const Snapshot &snapshot, const DateContext &now);
    // The Today list's tasks due (else scheduled) before today.
    static QList<TaskItem> overdueTasks(const Snapshot &snapshot, const DateContext &now);
    // Every open root task, notes in the map's order, tasks in line order.
    static QList<TaskItem> openTasks(const Snapshot &snapshot);

    // The entities of the tasks that have an identity, each with its direct subtasks;
    // throws indexNotReady when there are none after a timed-out wait.
    static QList<TaskEntity> entities(
        const QList<TaskItem> &tasks, const Snapshot &snapshot, TaskIdentityStore &store);

    // "None", else "One …: A." / "3 …: A, B and C." / "5 …. The first 3 are A, B and C."
    static QString spokenSummary(const QList<TaskEntity> &entities, const AnswerTexts &texts);
    // The title trimmed; "an untitled task" when blank; cut at a space within the first 70
    // user-perceived characters, with "…", when longer.
    static QString spokenTitle(const TaskEntity &entity);
    // "A", "A and B", "A, B and C".
    static QString joinedList(const QStringList &texts);
};

} // namespace Quorrel
