/*
 * Translates GNOME Shell's search calls into calls on the task search provider and its records
 * into the ids and maps the shell expects. The shell first asks for ids, then for the metas of
 * those it shows, and passes an id back when the user picks one. Nothing is kept between calls, so
 * an id has to be enough to find its task again.
 */
#include "shell/gnomesearchprovideradaptor.h"

#include <QDBusMetaType>

#include "shell/tasksearchprovider.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QStringList idsOf(const QList<EntityIndexRecord> &records)
{
    QStringList ids;
    ids.reserve(records.size());
    for (const EntityIndexRecord &record : records)
        ids.append(record.id);
    return ids;
}

} // namespace

GnomeSearchProviderAdaptor::GnomeSearchProviderAdaptor(
    TaskSearchProvider *provider, QObject *busObject)
    : QDBusAbstractAdaptor(busObject)
    , m_provider(provider)
{
}

void GnomeSearchProviderAdaptor::registerTypes()
{
    // QtDBus cannot marshal this list type until it is registered, and GetResultMetas() could not
    // send its answer.
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QStringList GnomeSearchProviderAdaptor::GetInitialResultSet(const QStringList &terms)
{
    return idsOf(m_provider->search(terms));
}

QStringList GnomeSearchProviderAdaptor::GetSubsearchResultSet(
    const QStringList &previousResults, const QStringList &terms)
{
    Q_UNUSED(previousResults);
    return idsOf(m_provider->search(terms));
}

QList<QVariantMap> GnomeSearchProviderAdaptor::GetResultMetas(const QStringList &identifiers)
{
    QList<QVariantMap> metas;
    // The provider's records decide how many maps come back and in what order, not the identifiers
    // passed in.
    for (const EntityIndexRecord &record : m_provider->records(identifiers)) {
        QVariantMap meta { { u"id"_s, record.id }, { u"name"_s, record.title },
            { u"gicon"_s, u"com.pellwick.quorrel"_s } };
        // The key is left out, not sent empty, when a record has no description.
        if (record.contentDescription)
            meta.insert(u"description"_s, *record.contentDescription);
        metas.append(meta);
    }
    return metas;
}

void GnomeSearchProviderAdaptor::ActivateResult(
    const QString &identifier, const QStringList &terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_provider->openTask(identifier);
}

void GnomeSearchProviderAdaptor::LaunchSearch(const QStringList &terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_provider->raiseMainWindow();
}

} // namespace Quorrel
