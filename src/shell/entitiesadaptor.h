#pragma once
// The running app's com.pellwick.quorrel.Entities1 interface on the session bus: lists (and,
// with the task query, tasks) of the selected vault as JSON, each answer built afresh on a
// worker pool, since it may wait for the first scan. Main thread; answers leave from the pool.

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

public Q_SLOTS:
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
