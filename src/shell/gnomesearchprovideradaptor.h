#pragma once
// GNOME Shell's org.gnome.Shell.SearchProvider2 on the running app's session bus: the
// Activities overview asks it for the tasks matching what the user types. Main thread.

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace Quorrel {

class TaskSearchProvider;

class GnomeSearchProviderAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
    Q_DISABLE_COPY_MOVE(GnomeSearchProviderAdaptor)

public:
    GnomeSearchProviderAdaptor(TaskSearchProvider *provider, QObject *busObject);

    // The aa{sv} of GetResultMetas; call before exporting.
    static void registerTypes();

public Q_SLOTS:
    // The ids of the matching tasks, best first.
    QStringList GetInitialResultSet(const QStringList &terms);
    // The user typed on: searched afresh, as the earlier answer may have been cut short.
    QStringList GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms);
    // "id", "name" (the title), "description" (heading and list) and the app's icon per task.
    QList<QVariantMap> GetResultMetas(const QStringList &identifiers);
    void ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp);
    // "Show more" in the overview: the main window comes forward.
    void LaunchSearch(const QStringList &terms, uint timestamp);

private:
    TaskSearchProvider *m_provider;
};

} // namespace Quorrel
