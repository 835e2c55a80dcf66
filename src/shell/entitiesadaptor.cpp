/*
 * Answers bus calls about tasks and lists without holding up the main thread. A query slot checks
 * its text, copies the pointers its query needs into a closure and gives that to answerLater(),
 * which runs it on the pool and sends the JSON array or an error from there. The empty string such
 * a slot returns goes nowhere, as the call has been marked for a delayed reply by then.
 * QueryDescription() is the exception: it runs no query and returns its text directly. The
 * closures hold bare pointers, so the destructor drains the pool before the adaptor goes.
 */
#include "shell/entitiesadaptor.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include "intents/entities/listentityquery.h"
#include "intents/entities/taskentityquery.h"
#include "intents/runtime/taskintenterror.h"
#include "shell/busvalues.h"
#include "shell/intentsadaptor.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

EntitiesAdaptor::EntitiesAdaptor(
    QObject *busObject, const QDBusConnection &bus, const Runtime &runtime)
    : QDBusAbstractAdaptor(busObject)
    , m_bus(bus)
    , m_runtime(runtime)
{
}

// Waits in slices of 20 ms and handles events in between: one long wait would deadlock with a
// query that needs this thread to go on. It returns when the pool is idle, so other work put on
// the same pool holds it up as well.
EntitiesAdaptor::~EntitiesAdaptor()
{
    // A query may be waiting for the main thread.
    while (!m_runtime.pool->waitForDone(20))
        QCoreApplication::processEvents();
}

QJsonObject EntitiesAdaptor::toJson(const ListEntity &list)
{
    const DisplayRepresentation display = list.displayRepresentation();
    QJsonObject object { { u"id"_s, list.id }, { u"name"_s, list.name }, { u"path"_s, list.path },
        { u"title"_s, display.title } };
    // A list without a subtitle has no such key at all, whereas toJson() for a task writes null.
    if (display.subtitle)
        object.insert(u"subtitle"_s, *display.subtitle);
    return object;
}

// Stops at the first unusable text and answers the call with that one problem. After false the
// caller must just return, since a second reply to the same call would be wrong. An empty list
// passes.
bool EntitiesAdaptor::acceptable(const QStringList &texts, const QDBusMessage &message)
{
    for (const QString &text : texts) {
        if (const std::optional<QString> problem = BusValues::textProblem(text)) {
            // Without this QtDBus would also send the slot's empty return value as a successful
            // answer.
            message.setDelayedReply(true);
            m_bus.send(
                message.createErrorReply(IntentsAdaptor::errorPrefix() + u"InvalidArgument"_s,
                    u"The text cannot be used: "_s + *problem + u'.'));
            return false;
        }
    }
    return true;
}

// Returns before `work` has run. `work` is called on a pool thread after the slot's locals are
// gone, so it has to own copies of what it uses.
void EntitiesAdaptor::answerLater(const QDBusMessage &message, std::function<QJsonArray()> work)
{
    // Set before the task starts, so that the slot's return value is not sent even if the pool
    // finishes first.
    message.setDelayedReply(true);
    // A QDBusConnection is a handle to a shared connection that may be used from several threads.
    // With a copy of it the task does not touch the adaptor.
    QDBusConnection bus = m_bus;
    m_runtime.pool->start([bus, message, work = std::move(work)]() mutable {
        QDBusMessage reply;
        // An exception that left a pool task would end the program, so errors are turned into
        // replies here and the caller is not left waiting for its timeout.
        try {
            const QJsonArray answer = work();
            reply = message.createReply(
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        } catch (const TaskIntentError &error) {
            // The kind becomes the last part of the error name: taskNotFound gives
            // com.pellwick.quorrel.Error.taskNotFound.
            reply = message.createErrorReply(
                IntentsAdaptor::errorPrefix() + IntentsAdaptor::caseName(error.kind()),
                error.text());
        } catch (const std::exception &error) {
            reply = message.createErrorReply(
                IntentsAdaptor::errorPrefix() + u"failed"_s, QString::fromUtf8(error.what()));
        }
        bus.send(reply);
    });
}

namespace {

// A missing date becomes null, so the key stays in the object. Qt::ISODate writes whole seconds
// and drops milliseconds.
QJsonValue dateJson(const std::optional<QDateTime> &date)
{
    return date ? QJsonValue(date->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textJson(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Keeps the query's order; no tasks give [] and not an error.
QJsonArray tasksJson(const QList<TaskEntity> &tasks)
{
    QJsonArray array;
    for (const TaskEntity &task : tasks)
        array.append(EntitiesAdaptor::toJson(task));
    return array;
}

} // namespace

// Optional values that are missing are written as null, so a reader finds the same keys in every
// task.
QJsonObject EntitiesAdaptor::toJson(const TaskEntity &task)
{
    QJsonArray subtasks;
    // One level deep: a subtask's own subtasks and other properties are left out. A reader wanting
    // more can pass the id to TasksById().
    for (const TaskEntity &subtask : task.subtasks)
        subtasks.append(QJsonObject { { u"id"_s, subtask.id }, { u"title"_s, subtask.title } });
    QJsonArray urls;
    for (const QUrl &url : task.urls)
        urls.append(url.toString());
    const DisplayRepresentation display = task.displayRepresentation();
    return { { u"id"_s, task.id }, { u"title"_s, task.title }, { u"note"_s, textJson(task.note) },
        { u"subtasks"_s, subtasks }, { u"tags"_s, QJsonArray::fromStringList(task.tags) },
        { u"urls"_s, urls }, { u"dueDate"_s, dateJson(task.dueDate) },
        { u"creationDate"_s, dateJson(task.creationDate) },
        { u"completionDate"_s, dateJson(task.completionDate) },
        { u"isCompleted"_s, task.isCompleted }, { u"isFlagged"_s, task.isFlagged },
        { u"list"_s, task.list ? QJsonValue(toJson(*task.list)) : QJsonValue(QJsonValue::Null) },
        { u"heading"_s, textJson(task.heading) },
        { u"recurrenceText"_s, textJson(task.recurrenceText) },
        { u"priorityLevel"_s,
            task.priorityLevel
                ? QJsonValue(TaskPriorityAppEnumInfo::title(*task.priorityLevel).toLower())
                : QJsonValue(QJsonValue::Null) },
        { u"statusLabel"_s, task.statusLabel },
        { u"scheduledDate"_s, dateJson(task.scheduledDate) },
        { u"startDate"_s, dateJson(task.startDate) }, { u"filePath"_s, task.filePath },
        { u"subtitle"_s, textJson(display.subtitle) } };
}

QString EntitiesAdaptor::TasksById(const QStringList &ids, const QDBusMessage &message)
{
    if (acceptable(ids, message)) {
        // A copy of the three pointers, captured by value, so that the closure does not reach
        // through `this` from the pool.
        const Runtime runtime = m_runtime;
        answerLater(message, [runtime, ids] {
            return tasksJson(TaskEntityQuery(*runtime.environment, *runtime.store).entities(ids));
        });
    }
    return {};
}

QString EntitiesAdaptor::SearchTasks(const QString &text, const QDBusMessage &message)
{
    if (acceptable({ text }, message)) {
        const Runtime runtime = m_runtime;
        answerLater(message, [runtime, text] {
            return tasksJson(
                TaskEntityQuery(*runtime.environment, *runtime.store).entitiesMatching(text));
        });
    }
    return {};
}

QString EntitiesAdaptor::SuggestedTasks(const QDBusMessage &message)
{
    const Runtime runtime = m_runtime;
    answerLater(message, [runtime] {
        return tasksJson(TaskEntityQuery(*runtime.environment, *runtime.store).suggestedEntities());
    });
    return {};
}

// The query is parsed here on the calling thread, so a malformed one is refused without taking a
// place in the pool.
QString EntitiesAdaptor::QueryTasks(const QString &query, const QDBusMessage &message)
{
    if (!acceptable({ query }, message))
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(query.toUtf8(), &parseError);
    // Each later step runs only while `problem` is empty, so the first failure is the one
    // reported. For example [1] parses without error but is no object, which ends in "The query
    // cannot be used: the query is no JSON object."
    QString problem
        = parseError.error == QJsonParseError::NoError ? QString() : parseError.errorString();
    std::optional<TaskEntityQuery::Request> request;
    if (problem.isEmpty() && !document.isObject())
        problem = u"the query is no JSON object"_s;
    if (problem.isEmpty())
        request = TaskEntityQuery::Request::fromJson(document.object(), &problem);
    // Also covers the earlier failures, since `request` stays empty when the parsing or the object
    // check has set a problem.
    if (!request) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(IntentsAdaptor::errorPrefix() + u"InvalidArgument"_s,
            u"The query cannot be used: "_s + problem + u'.'));
        return {};
    }
    const Runtime runtime = m_runtime;
    // Moves the value out of the optional's scope: the closure holds its own request, as the local
    // one is gone when the pool gets to it.
    answerLater(message, [runtime, request = *request] {
        return tasksJson(TaskEntityQuery(*runtime.environment, *runtime.store).entities(request));
    });
    return {};
}

// Needs no vault and no pool, as it describes the query itself; hence no message parameter and no
// delayed reply.
QString EntitiesAdaptor::QueryDescription()
{
    const TaskEntityQuery::FindDescription &find = TaskEntityQuery::findIntentDescription();
    QJsonArray properties;
    for (const TaskQueryComparator::Property &property : TaskQueryComparator::properties()) {
        QJsonArray comparisons;
        for (const TaskQueryComparator::Comparison &comparison : property.comparisons)
            comparisons.append(comparison.name);
        properties.append(
            QJsonObject { { u"property"_s, property.name }, { u"comparisons"_s, comparisons } });
    }
    const QJsonObject description { { u"description"_s, find.text },
        { u"category"_s, find.categoryName },
        { u"keywords"_s, QJsonArray::fromStringList(find.searchKeywords) },
        { u"resultName"_s, find.resultValueName }, { u"properties"_s, properties },
        { u"sorting"_s, QJsonArray::fromStringList(TaskEntityQuery::sortingOptions()) } };
    return QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact));
}

namespace {

QJsonArray listsJson(const QList<ListEntity> &lists)
{
    QJsonArray array;
    for (const ListEntity &list : lists)
        array.append(EntitiesAdaptor::toJson(list));
    return array;
}

} // namespace

QString EntitiesAdaptor::ListsById(const QStringList &ids, const QDBusMessage &message)
{
    if (acceptable(ids, message)) {
        // List queries take no identity store, so the environment is the one pointer the closure
        // needs.
        IntentEnvironment *environment = m_runtime.environment;
        answerLater(message,
            [environment, ids] { return listsJson(ListEntityQuery(*environment).entities(ids)); });
    }
    return {};
}

QString EntitiesAdaptor::SearchLists(const QString &text, const QDBusMessage &message)
{
    if (acceptable({ text }, message)) {
        IntentEnvironment *environment = m_runtime.environment;
        answerLater(message, [environment, text] {
            return listsJson(ListEntityQuery(*environment).entitiesMatching(text));
        });
    }
    return {};
}

QString EntitiesAdaptor::SuggestedLists(const QDBusMessage &message)
{
    IntentEnvironment *environment = m_runtime.environment;
    answerLater(message,
        [environment] { return listsJson(ListEntityQuery(*environment).suggestedEntities()); });
    return {};
}

} // namespace Quorrel
