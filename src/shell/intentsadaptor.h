#pragma once
// The running app's com.pellwick.quorrel.Intents1 interface on the session bus: the actions
// and shortcuts, phrase matching, and runs that answer at their first prompt or their end and
// go on with each reply. A run belongs to the bus name that started it and is declined when
// that caller leaves the bus or leaves a prompt unanswered; past the caps on runs at once, a
// run waits its turn in a bounded queue. Main thread.

#include <chrono>
#include <memory>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QVariantMap>

#include "intents/runtime/intentruntimeerror.h"
#include "intents/runtime/intentvalue.h"
#include "intents/runtime/taskintenterror.h"
#include "shell/busintentrun.h"

class QDBusServiceWatcher;
class QThreadPool;

namespace Quorrel {

class Clock;
class IntentCatalogue;
class IntentRunner;
struct IntentOutcome;

class IntentsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.pellwick.quorrel.Intents1")
    Q_DISABLE_COPY_MOVE(IntentsAdaptor)

public:
    struct Runtime {
        const IntentCatalogue *catalogue = nullptr;
        IntentRunner *runner = nullptr;
        // The runner's pool: waited for when the adaptor goes.
        QThreadPool *pool = nullptr;
        const Clock *clock = nullptr;
    };
    struct Limits {
        // Runs at once, of all callers and of one caller; one caller's runs waiting at prompts
        // leave room for the others'.
        int maxRuns = 16;
        std::chrono::milliseconds promptTimeout { std::chrono::seconds(300) };
        int maxRunsPerCaller = 4;
        // Runs waiting for their turn, of all callers and of one caller; past these a run is
        // refused.
        int maxQueued = 1024;
        int maxQueuedPerCaller = 256;
    };

    // Errors are named errorPrefix() + the error's case ("taskNotFound").
    static QString errorPrefix();
    static QString caseName(TaskIntentError::Kind kind);
    static QString caseName(IntentRuntimeError::Kind kind);

    // All of `runtime` must outlive the adaptor, which is a child of `busObject`.
    IntentsAdaptor(QObject *busObject, const QDBusConnection &bus, const Runtime &runtime,
        const Limits &limits);
    // Declines every run and waits for them to end.
    ~IntentsAdaptor() override;

    // Running and waiting for their turn.
    int runCount() const { return int(m_runs.size() + m_queue.size()); }
    // Tells listeners that the user just used an action (its id).
    void announceDonation(const QString &intentId);

public Q_SLOTS:
    // JSON: every action with its parameters.
    QString ListIntents();
    // JSON: the shortcuts with their phrases.
    QString ListShortcuts();
    // JSON of the shortcut the phrase is: {"intent", "shortTitle", "phrase", "values", "ask"};
    // Error.NoMatch when it is none.
    QString MatchPhrase(const QString &phrase, const QDBusMessage &message);
    // Answers, once the run reaches its first prompt or its end, with the run's id, its state
    // (finished, confirm, continueInForeground, needsValue, cancelled), the state's text and
    // JSON details; a failed run answers with the error com.pellwick.quorrel.Error.<case>.
    // (QtDBus takes the message before the output arguments.)
    QString StartRun(const QString &intent, const QVariantMap &values, const QStringList &ask,
        const QDBusMessage &message, QString &state, QString &text, QString &details);
    // Answers the prompt the run waits at (a boolean, or the requested value; false or ""
    // gives none) and answers as StartRun at the next prompt or the end.
    QString Reply(const QString &run, const QDBusVariant &answer, const QDBusMessage &message,
        QString &state, QString &text, QString &details);
    // Declines the prompt the run waits at and every later one.
    void Cancel(const QString &run, const QDBusMessage &message);

Q_SIGNALS:
    void Donated(const QString &intent);

private:
    struct Entry {
        std::shared_ptr<BusIntentRun> run;
        // The call to answer at the next prompt or the end.
        std::optional<QDBusMessage> pending;
    };

    // A run that waits for its turn; its StartRun call is answered once it has started.
    struct Queued {
        QString id;
        QString owner;
        QString intent;
        IntentValues values;
        QStringList ask;
        QDBusMessage message;
    };

    void sendError(const QDBusMessage &message, const QString &name, const QString &text);
    qsizetype runsOf(const QString &owner) const;
    qsizetype queuedOf(const QString &owner) const;
    void begin(const Queued &run);
    // Starts the waiting runs that fit under the caps now, first come first served.
    void startQueued();
    // The run of `id` if `message` comes from its owner; else answers the error and gives none.
    Entry *ownedRun(const QString &id, const QDBusMessage &message);
    void deliverPrompt(const QString &id, const BusIntentRun::Prompt &prompt);
    void finish(const QString &id, const IntentOutcome &outcome);
    void callerVanished(const QString &name);

    QDBusConnection m_bus;
    const Runtime m_runtime;
    const Limits m_limits;
    QDBusServiceWatcher *m_watcher;
    QHash<QString, Entry> m_runs;
    QList<Queued> m_queue;
};

} // namespace Quorrel
