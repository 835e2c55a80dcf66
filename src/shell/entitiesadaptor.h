#pragma once
// The running app's com.pellwick.quorrel.Entities1 interface on the session bus: tasks and
// lists of the selected vault as JSON, each answer built afresh on a worker pool, since it may
// wait for the first scan. Main thread; answers leave from the pool.

#include <functional>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QStringList>

class QThreadPool;

namespace Quorrel {

class IntentEnvironment;
class TaskIdentityStore;
struct ListEntity;
struct TaskEntity;

class EntitiesAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.pellwick.quorrel.Entities1")
    Q_DISABLE_COPY_MOVE(EntitiesAdaptor)

public:
    struct Runtime {
        IntentEnvironment *environment = nullptr;
        TaskIdentityStore *store = nullptr;
        // Where the queries run; waited for when the adaptor goes.
        QThreadPool *pool = nullptr;
    };

    // All of `runtime` must outlive the adaptor, which is a child of `busObject`.
    EntitiesAdaptor(QObject *busObject, const QDBusConnection &bus, const Runtime &runtime);
    ~EntitiesAdaptor() override;

    static QJsonObject toJson(const ListEntity &list);
    // Every property, dates in ISO 8601, the priority by name, subtasks as id and title.
    static QJsonObject toJson(const TaskEntity &task);

public Q_SLOTS:
    // Each answers a JSON array of tasks (see toJson).
    QString TasksById(const QStringList &ids, const QDBusMessage &message);
    // The open tasks whose title or a tag holds the text, at most 50.
    QString SearchTasks(const QString &text, const QDBusMessage &message);
    // A few open tasks due by the end of today.
    QString SuggestedTasks(const QDBusMessage &message);
    // The tasks meeting a JSON query: {"conditions": [{"property", "comparison", "value"}…],
    // "mode": "and" | "or", "sort": [{"property", "order"}…], "limit": n, "offset": n}, the
    // offset leaving out the answer's first tasks for a caller reading it in pages; a query
    // that does not read answers Error.InvalidArgument.
    QString QueryTasks(const QString &query, const QDBusMessage &message);
    // JSON: what the task query is, the properties it compares and those it sorts by.
    QString QueryDescription();

    // Each answers a JSON array of lists: {"id", "name", "path", "title", "subtitle"}.
    QString ListsById(const QStringList &ids, const QDBusMessage &message);
    // The lists whose name or id holds the text in any case; every list for "".
    QString SearchLists(const QString &text, const QDBusMessage &message);
    QString SuggestedLists(const QDBusMessage &message);

private:
    // Answers `message` later with what `work` gives, run on the pool; a TaskIntentError it
    // throws answers com.pellwick.quorrel.Error.<case>.
    void answerLater(const QDBusMessage &message, std::function<QJsonArray()> work);
    // False, having answered the error, when a text holds a control character.
    bool acceptable(const QStringList &texts, const QDBusMessage &message);

    QDBusConnection m_bus;
    const Runtime m_runtime;
};

} // namespace Quorrel
