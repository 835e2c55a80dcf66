/*
 * Turns KRunner's D-Bus calls into searches of the task index and hands the hits back as matches.
 * Match() splits the query, asks the provider and builds one match per record; the record's id
 * travels out as the match id and comes back in Run(), which opens that task. The stream operators
 * set the wire layout, and registerTypes() makes them known to QtDBus. The provider is the
 * adaptor's only state, so nothing is remembered between calls.
 */
#include "shell/krunneradaptor.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QRegularExpression>

#include "shell/tasksearchprovider.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// The order of the fields is the wire signature, so a change here must be mirrored in the reading
// operator.
QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerMatch &match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.category << match.relevance
             << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerMatch &match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.category >> match.relevance
        >> match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerAction &action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerAction &action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

KRunnerAdaptor::KRunnerAdaptor(TaskSearchProvider *provider, QObject *busObject)
    : QDBusAbstractAdaptor(busObject)
    , m_provider(provider)
{
}

// The lists are registered besides their elements because the slots return lists.
void KRunnerAdaptor::registerTypes()
{
    qDBusRegisterMetaType<KRunnerMatch>();
    qDBusRegisterMetaType<QList<KRunnerMatch>>();
    qDBusRegisterMetaType<KRunnerAction>();
    qDBusRegisterMetaType<QList<KRunnerAction>>();
}

QList<KRunnerAction> KRunnerAdaptor::Actions()
{
    return {};
}

QList<KRunnerMatch> KRunnerAdaptor::Match(const QString &query)
{
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    // Blank pieces are dropped: "  buy  milk " gives "buy" and "milk", and a blank query passes an
    // empty list.
    const QList<EntityIndexRecord> records
        = m_provider->search(query.split(whiteSpace, Qt::SkipEmptyParts));
    QList<KRunnerMatch> matches;
    matches.reserve(records.size());
    // The first match gets relevance 1.0. With maxResults records the last gets 2 / (maxResults +
    // 1), still above 0.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const EntityIndexRecord &record = records.at(i);
        KRunnerMatch match;
        match.id = record.id;
        match.text = record.title;
        match.iconName = u"com.pellwick.quorrel"_s;
        // KRunner orders by relevance; falling steps keep the index's own order.
        match.relevance = 1.0 - double(i) / (TaskSearchProvider::maxResults + 1);
        if (record.contentDescription)
            match.properties.insert(u"subtext"_s, *record.contentDescription);
        matches.append(match);
    }
    return matches;
}

void KRunnerAdaptor::Run(const QString &matchId, const QString &actionId)
{
    // Actions() offers none, so there is nothing to tell apart.
    Q_UNUSED(actionId);
    m_provider->openTask(matchId);
}

} // namespace Quorrel
