#pragma once
// KDE's org.kde.krunner1 on the running app's session bus: KRunner and the Plasma search ask
// it for the tasks matching what the user types. Main thread.

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

class QDBusArgument;

namespace Quorrel {

class TaskSearchProvider;

// One answer of Match: (id, text, icon name, category, relevance 0 to 1, properties).
struct KRunnerMatch {
    // KRunner's "possible match": offered, never run on its own.
    static constexpr int possibleMatch = 30;

    QString id;
    QString text;
    QString iconName;
    int category = possibleMatch;
    double relevance = 0;
    // "subtext": the line under the text.
    QVariantMap properties;

    bool operator==(const KRunnerMatch &) const = default;
};

// One action KRunner may offer beside a match: (id, text, icon name).
struct KRunnerAction {
    QString id;
    QString text;
    QString iconName;

    bool operator==(const KRunnerAction &) const = default;
};

QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerMatch &match);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerMatch &match);
QDBusArgument &operator<<(QDBusArgument &argument, const KRunnerAction &action);
const QDBusArgument &operator>>(const QDBusArgument &argument, KRunnerAction &action);

class KRunnerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
    Q_DISABLE_COPY_MOVE(KRunnerAdaptor)

public:
    KRunnerAdaptor(TaskSearchProvider *provider, QObject *busObject);

    // The a(sssida{sv}) and a(sss) of the interface; call before exporting.
    static void registerTypes();

public Q_SLOTS:
    // None: a match is opened, nothing else.
    QList<KRunnerAction> Actions();
    // The query split at white space into terms; the best first, by falling relevance.
    QList<KRunnerMatch> Match(const QString &query);
    void Run(const QString &matchId, const QString &actionId);

private:
    TaskSearchProvider *m_provider;
};

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::KRunnerMatch)
Q_DECLARE_METATYPE(Quorrel::KRunnerAction)
