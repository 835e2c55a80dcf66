#include "shell/entitiesadaptor.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include "intents/listentityquery.h"
#include "intents/taskintenterror.h"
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
    if (display.subtitle)
        object.insert(u"subtitle"_s, *display.subtitle);
    return object;
}

bool EntitiesAdaptor::acceptable(const QStringList &texts, const QDBusMessage &message)
{
    for (const QString &text : texts) {
        if (const std::optional<QString> problem = BusValues::textProblem(text)) {
            message.setDelayedReply(true);
            m_bus.send(
                message.createErrorReply(IntentsAdaptor::errorPrefix() + u"InvalidArgument"_s,
                    u"The text cannot be used: "_s + *problem + u'.'));
            return false;
        }
    }
    return true;
}

void EntitiesAdaptor::answerLater(const QDBusMessage &message, std::function<QJsonArray()> work)
{
    message.setDelayedReply(true);
    QDBusConnection bus = m_bus;
    m_runtime.pool->start([bus, message, work = std::move(work)]() mutable {
        QDBusMessage reply;
        try {
            const QJsonArray answer = work();
            reply = message.createReply(
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        } catch (const TaskIntentError &error) {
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
