#pragma once
// Answers scripts' questions about tasks: the tasks behind ids, those matching a text, a few
// suggestions, and those meeting property conditions, sorted and limited. Every call waits
// for the first scan, reads the application state once on the main thread and builds the
// entities afresh from that copy; call it off the main thread.

#include <optional>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "intents/entities/taskentity.h"
#include "intents/entities/taskquerycomparator.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class IntentEnvironment;
class TaskIdentityStore;

// What one call works on, private to the query's source.
namespace TaskQueryInternals {
struct Loaded;
struct LoadedTask;
struct Candidate;
} // namespace TaskQueryInternals

class TaskEntityQuery final {
public:
    static constexpr int searchLimit = 50;
    static constexpr int suggestionLimit = 10;

    // How conditions combine: every one must hold ("and"), or one is enough ("or").
    enum class Mode { all, any };

    // One sort descriptor: a property name (sortingOptions) and a direction. A property
    // that cannot be sorted by leaves the order as it was.
    struct Sort {
        QString property;
        bool ascending = true;

        bool operator==(const Sort &) const = default;
    };

    // A property query as a whole. Its JSON form: {"conditions": [condition…], "mode":
    // "and" | "or", "sort": [{"property": name, "order": "ascending" | "descending"}…],
    // "limit": n, "offset": n}; every member may be left out (no conditions, "and", no sort,
    // no limit, offset 0).
    struct Request {
        QList<TaskQueryComparator> comparators;
        Mode mode = Mode::all;
        QList<Sort> sorts;
        // None or negative: no limit.
        std::optional<int> limit;
        // How many of the answer's first tasks are left out: a caller reading a large answer
        // in pages asks for each page with its offset.
        int offset = 0;

        static std::optional<Request> fromJson(const QJsonObject &json, QString *problem = nullptr);
        bool operator==(const Request &) const = default;
    };

    // What the find action generated for the entity tells about itself.
    struct FindDescription {
        QString text;
        QString categoryName;
        QStringList searchKeywords;
        QString resultValueName;
    };

    // What the loader takes from the application state in one step.
    struct Snapshot {
        TasksByFile tasksByFile;
        std::optional<Vault> vault;
    };

    TaskEntityQuery(IntentEnvironment &environment, TaskIdentityStore &store);

    // In the order of `ids`, once per id asked for; ids that name no task are skipped.
    QList<TaskEntity> entities(const QStringList &ids) const;
    // The open tasks whose title, else one of whose tags, holds the text, in the default
    // order, at most searchLimit; nothing at once for a text of spaces and tabs.
    QList<TaskEntity> entitiesMatching(const QString &text) const;
    // The open tasks due before the end of today (overdue ones too), in the default order,
    // at most suggestionLimit.
    QList<TaskEntity> suggestedEntities() const;
    QList<TaskEntity> entities(const Request &request) const;

    // Every task of the selected vault, subtasks too, that has an identity. Throws
    // noVaultSelected, or indexNotReady when the scan wait timed out and none was found.
    QList<TaskEntity> loadEntities() const;

    // Main thread.
    Snapshot readAppState() const;

    // Due date first (undated last), then title in any case by the user's locale.
    static bool defaultOrder(const TaskEntity &a, const TaskEntity &b);
    // Filtered, sorted (last descriptor first, so the first decides) and limited.
    static QList<TaskEntity> answer(QList<TaskEntity> entities, const Request &request);

    // The properties that can be sorted by, in order.
    static const QStringList &sortingOptions();
    static const FindDescription &findIntentDescription();

private:
    using Loaded = TaskQueryInternals::Loaded;
    using Candidate = TaskQueryInternals::Candidate;

    // Waits, takes the snapshot and lists its tasks with their notes; throws
    // noVaultSelected.
    Loaded load() const;
    std::optional<TaskEntity> entity(
        Loaded &loaded, const TaskQueryInternals::LoadedTask &task) const;
    // Throws indexNotReady after a timed-out wait when no task of the snapshot has an id.
    void requireAnyEntity(Loaded &loaded) const;
    // The entities of the first `limit` candidates that have an id, in order, after the
    // first `offset` that have one.
    QList<TaskEntity> finish(Loaded &loaded, const QList<Candidate> &ordered, qsizetype limit,
        qsizetype offset = 0) const;
    // finish() over the candidates in the default order.
    QList<TaskEntity> firstInDefaultOrder(
        Loaded &loaded, const QList<Candidate> &found, qsizetype limit) const;

    IntentEnvironment &m_environment;
    TaskIdentityStore &m_store;
};

} // namespace Quorrel
