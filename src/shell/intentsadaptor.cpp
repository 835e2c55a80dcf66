/*
 * Lets programs on the bus run the app's actions as a conversation of calls and delayed replies.
 * StartRun() checks the request and begins or queues a run; its call stays pending until the run
 * asks something or ends, and each Reply() then becomes the next pending call. Prompts and
 * outcomes are posted from the run's callbacks to the main thread, where deliverPrompt() and
 * finish() look the run up by id and answer that call. finish() also frees the place for a queued
 * run, and a service watcher drops the work of callers that leave the bus.
 */
#include "shell/intentsadaptor.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>

#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentrunner.h"
#include "intents/shortcuts/tasksshortcuts.h"
#include "model/clock.h"
#include "platform/threads/mainthread.h"
#include "shell/busvalues.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString json(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// These words end the D-Bus error names, so changing one changes what callers have to match. The
// switch has no default, which lets the compiler point out a kind that was added without a name;
// the last line catches a value outside the enumeration.
QString IntentsAdaptor::caseName(TaskIntentError::Kind kind)
{
    using Kind = TaskIntentError::Kind;
    switch (kind) {
    case Kind::vaultAccessUnavailable:
        return u"vaultAccessUnavailable"_s;
    case Kind::taskDrifted:
        return u"taskDrifted"_s;
    case Kind::taskNeedsConfirmation:
        return u"taskNeedsConfirmation"_s;
    case Kind::fileNotFound:
        return u"fileNotFound"_s;
    case Kind::writeFailed:
        return u"writeFailed"_s;
    case Kind::captureTargetUnavailable:
        return u"captureTargetUnavailable"_s;
    case Kind::noVaultSelected:
        return u"noVaultSelected"_s;
    case Kind::taskNotFound:
        return u"taskNotFound"_s;
    case Kind::indexNotReady:
        return u"indexNotReady"_s;
    }
    return u"failed"_s;
}

QString IntentsAdaptor::caseName(IntentRuntimeError::Kind kind)
{
    using Kind = IntentRuntimeError::Kind;
    switch (kind) {
    case Kind::unknownIntent:
        return u"unknownIntent"_s;
    case Kind::unknownParameter:
        return u"unknownParameter"_s;
    case Kind::wrongType:
        return u"wrongType"_s;
    case Kind::invalidValue:
        return u"invalidValue"_s;
    case Kind::entityNotFound:
        return u"entityNotFound"_s;
    case Kind::tooManyValueRequests:
        return u"tooManyValueRequests"_s;
    }
    return u"failed"_s;
}

namespace {

QString stateName(BusIntentRun::Prompt::Kind kind)
{
    using Kind = BusIntentRun::Prompt::Kind;
    switch (kind) {
    case Kind::confirm:
        return u"confirm"_s;
    case Kind::continueInForeground:
        return u"continueInForeground"_s;
    case Kind::needsValue:
        return u"needsValue"_s;
    }
    return {};
}

// What a caller needs to put the question to its user: button labels for a confirmation, the
// parameter's description for a missing value. Going on in the app needs no more than the dialog
// text, so its object is empty.
QJsonObject details(const BusIntentRun::Prompt &prompt)
{
    using Kind = BusIntentRun::Prompt::Kind;
    switch (prompt.kind) {
    case Kind::confirm: {
        const IntentConfirmation &asked = prompt.confirmation;
        return { { u"acceptLabel"_s, asked.acceptLabel },
            { u"acceptAlternatives"_s, QJsonArray::fromStringList(asked.acceptAlternatives) },
            { u"denyLabel"_s, asked.denyLabel },
            { u"denyAlternatives"_s, QJsonArray::fromStringList(asked.denyAlternatives) },
            { u"destructive"_s, asked.destructive } };
    }
    case Kind::continueInForeground:
        return {};
    case Kind::needsValue:
        return BusValues::describe(prompt.parameter);
    }
    return {};
}

// The four values are the return value and the three QString reference parameters of StartRun()
// and Reply(), in that order. The slots leave those parameters untouched, because the answer is
// sent from here later.
QDBusMessage stateReply(const QDBusMessage &call, const QString &run, const QString &state,
    const QString &text, const QJsonObject &details)
{
    return call.createReply(QVariantList { run, state, text, json(details) });
}

} // namespace

QString IntentsAdaptor::errorPrefix()
{
    return u"com.pellwick.quorrel.Error."_s;
}

IntentsAdaptor::IntentsAdaptor(
    QObject *busObject, const QDBusConnection &bus, const Runtime &runtime, const Limits &limits)
    : QDBusAbstractAdaptor(busObject)
    , m_bus(bus)
    , m_runtime(runtime)
    , m_limits(limits)
    , m_watcher(new QDBusServiceWatcher({}, bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    // The watcher starts with no names. StartRun() adds a caller, and the name is taken out again
    // when nothing of that caller is left.
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
        &IntentsAdaptor::callerVanished);
}

// Declining comes first, since a run waiting at a prompt would otherwise keep its thread until the
// prompt times out. The pool is then drained in 20 ms slices with events handled in between.
IntentsAdaptor::~IntentsAdaptor()
{
    for (const Entry &entry : std::as_const(m_runs))
        entry.run->decline();
    // A declined run still finishes its action, which may wait for the main thread.
    while (!m_runtime.pool->waitForDone(20))
        QCoreApplication::processEvents();
}

void IntentsAdaptor::announceDonation(const QString &intentId)
{
    Q_EMIT Donated(intentId);
}

void IntentsAdaptor::sendError(
    const QDBusMessage &message, const QString &name, const QString &text)
{
    // Delayed, so that QtDBus sends no empty answer of its own after ours.
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(errorPrefix() + name, text));
}

QString IntentsAdaptor::ListIntents()
{
    return json(BusValues::describe(*m_runtime.catalogue));
}

QString IntentsAdaptor::ListShortcuts()
{
    return json(BusValues::describeShortcuts());
}

// The intent, values and ask in the answer match the first three arguments of StartRun(), so a
// caller can pass them on. A good match is returned directly; just the two errors go out as
// delayed replies.
QString IntentsAdaptor::MatchPhrase(const QString &phrase, const QDBusMessage &message)
{
    if (const std::optional<QString> problem = BusValues::textProblem(phrase)) {
        sendError(
            message, u"InvalidArgument"_s, u"The phrase cannot be used: "_s + *problem + u'.');
        return {};
    }
    const std::optional<TasksShortcuts::Match> match = TasksShortcuts::match(phrase);
    if (!match) {
        sendError(message, u"NoMatch"_s,
            u"“"_s + BusValues::echo(phrase) + u"” is not a phrase Quorrel knows."_s);
        return {};
    }
    QJsonObject values;
    // Worked out against the clock at the time of the call, so values that depend on the day can
    // differ from one call to the next.
    const IntentValues presets = match->phrase.values(m_runtime.clock->context());
    for (auto it = presets.cbegin(); it != presets.cend(); ++it)
        values.insert(it.key(), BusValues::text(it.value()));
    return json(QJsonObject { { u"intent"_s, match->shortcut.intentId },
        { u"shortTitle"_s, match->shortcut.shortTitle },
        { u"phrase"_s, match->phrase.text(TasksShortcuts::applicationName) },
        { u"values"_s, values }, { u"ask"_s, QJsonArray::fromStringList(match->phrase.asks) } });
}

// Everything is checked before a run exists: names, intent, values, then the parameters to ask
// for. A failure answers the call and leaves no run, queue entry or watch behind.
QString IntentsAdaptor::StartRun(const QString &intent, const QVariantMap &values,
    const QStringList &ask, const QDBusMessage &message, QString &, QString &, QString &)
{
    // Parameter names and the intent are checked together, before any of them is looked up or put
    // into an error.
    QStringList names = values.keys();
    names.append(ask);
    names.append(intent);
    for (const QString &name : std::as_const(names)) {
        if (const std::optional<QString> problem = BusValues::textProblem(name)) {
            sendError(
                message, u"InvalidArgument"_s, u"A name cannot be used: "_s + *problem + u'.');
            return {};
        }
    }
    const IntentDescriptor *descriptor = m_runtime.catalogue->find(intent);
    if (!descriptor) {
        const IntentRuntimeError error(IntentRuntimeError::Kind::unknownIntent, intent);
        sendError(message, caseName(error.kind()), error.text());
        return {};
    }
    // Filled completely before the run is made, so one bad value refuses the whole call and no
    // action starts with part of its values.
    IntentValues read;
    try {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const IntentParameter *parameter = descriptor->parameter(it.key());
            if (!parameter)
                throw IntentRuntimeError(IntentRuntimeError::Kind::unknownParameter, it.key());
            read.insert(
                it.key(), BusValues::read(*parameter, it.value(), m_runtime.clock->context()));
        }
        for (const QString &name : ask) {
            if (!descriptor->parameter(name))
                throw IntentRuntimeError(IntentRuntimeError::Kind::unknownParameter, name);
        }
    } catch (const IntentRuntimeError &error) {
        sendError(message, caseName(error.kind()), error.text());
        return {};
    }

    // The caller's name on the bus. It is what the limits count by and what ownedRun() compares
    // before it lets a caller answer or cancel.
    const QString owner = message.service();
    const Queued run { QUuid::createUuid().toString(QUuid::WithoutBraces), owner, intent, read, ask,
        message };
    message.setDelayedReply(true);
    // Watched before the run begins or queues, so that a caller's leaving is noticed from the
    // start. Adding a name twice has no effect, so one watch serves all runs of a caller.
    m_watcher->addWatchedService(owner);
    // Both limits must leave room. Say maxRuns is 4 and maxRunsPerCaller 2: a caller with two runs
    // going is queued even though two places are free, and those stay open to others.
    if (m_runs.size() < m_limits.maxRuns && runsOf(owner) < m_limits.maxRunsPerCaller) {
        begin(run);
        return run.id;
    }
    if (m_queue.size() >= m_limits.maxQueued || queuedOf(owner) >= m_limits.maxQueuedPerCaller) {
        // The watch was added above for this call; it is taken back unless earlier runs of the
        // same caller still need it.
        if (runsOf(owner) == 0 && queuedOf(owner) == 0)
            m_watcher->removeWatchedService(owner);
        sendError(message, u"TooManyRuns"_s,
            u"Quorrel is running too many actions at once. Try again when one has finished."_s);
        return {};
    }
    m_queue.append(run);
    return run.id;
}

qsizetype IntentsAdaptor::runsOf(const QString &owner) const
{
    return std::count_if(m_runs.cbegin(), m_runs.cend(),
        [&owner](const Entry &entry) { return entry.run->owner() == owner; });
}

qsizetype IntentsAdaptor::queuedOf(const QString &owner) const
{
    return std::count_if(m_queue.cbegin(), m_queue.cend(),
        [&owner](const Queued &queued) { return queued.owner == owner; });
}

// The callbacks carry the id and not the entry, because the entry may be gone when the posted call
// arrives. A lookup that finds nothing then simply ends it.
void IntentsAdaptor::begin(const Queued &queued)
{
    const QString id = queued.id;
    auto run = std::make_shared<BusIntentRun>(
        id, queued.owner, m_limits.promptTimeout, [this, id](const BusIntentRun::Prompt &prompt) {
            MainThread::post(this, [this, id, prompt] { deliverPrompt(id, prompt); });
        });
    // Stored before the runner starts, with the StartRun() call as the pending one, so the first
    // prompt or outcome finds a call to answer.
    m_runs.insert(id, Entry { run, queued.message });
    // The run keeps its host alive until its answer is handed over.
    m_runtime.runner->start(
        queued.intent, queued.values, *run,
        [this, id, run](const IntentOutcome &outcome) {
            MainThread::post(this, [this, id, outcome] { finish(id, outcome); });
        },
        queued.ask);
}

// Goes through the queue from the front and passes over callers at their own limit, so one busy
// program does not block the rest. With A, A, B queued, A at its limit and one place free, B
// starts and both A entries keep their order.
void IntentsAdaptor::startQueued()
{
    for (auto it = m_queue.begin(); it != m_queue.end() && m_runs.size() < m_limits.maxRuns;) {
        if (runsOf(it->owner) >= m_limits.maxRunsPerCaller) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the element; erase() gives the next one to look
        // at.
        const Queued next = *it;
        it = m_queue.erase(it);
        begin(next);
    }
}

// Null means the error has been sent and the caller just returns. The pointer leads into m_runs,
// so use it before entries are added or removed.
IntentsAdaptor::Entry *IntentsAdaptor::ownedRun(const QString &id, const QDBusMessage &message)
{
    const auto it = m_runs.find(id);
    if (it == m_runs.end()) {
        sendError(message, u"NoSuchRun"_s, u"No action of that id is running."_s);
        return nullptr;
    }
    if (it->run->owner() != message.service()) {
        sendError(message, u"AccessDenied"_s,
            u"That action was started by another program; only it may answer."_s);
        return nullptr;
    }
    return &*it;
}

QString IntentsAdaptor::Reply(const QString &run, const QDBusVariant &answer,
    const QDBusMessage &message, QString &, QString &, QString &)
{
    Entry *entry = ownedRun(run, message);
    if (!entry)
        return {};
    const std::optional<BusIntentRun::Prompt> prompt = entry->run->waitingAt();
    // A run can already be waiting while its prompt is still on its way to this thread. The
    // earlier call is pending then, and taking this one would overwrite it and leave it
    // unanswered.
    if (!prompt || entry->pending) {
        sendError(message, u"NotWaiting"_s, u"The action is not waiting for an answer."_s);
        return {};
    }
    const QVariant sent = answer.variant();
    bool accepted = false;
    std::optional<IntentValue> value;
    try {
        if (prompt->kind == BusIntentRun::Prompt::Kind::needsValue) {
            // False or an empty string declines to give a value: `accepted` stays false and
            // `value` empty. A number 0 is not a refusal and is read as a value.
            const bool givesNone = (sent.typeId() == QMetaType::Bool && !sent.toBool())
                || (sent.typeId() == QMetaType::QString && sent.toString().isEmpty());
            if (!givesNone) {
                value = BusValues::read(prompt->parameter, sent, m_runtime.clock->context());
                accepted = true;
            }
        } else {
            // A yes or no is read as a made-up flag parameter, so it takes the same forms as a
            // flag value in StartRun() and fails with the same errors.
            IntentParameter yesNo;
            yesNo.name = u"answer"_s;
            yesNo.type = IntentValue::Type::flag;
            accepted = BusValues::read(yesNo, sent, m_runtime.clock->context()).toFlag();
        }
    } catch (const IntentRuntimeError &error) {
        // The run has not been touched yet, so it goes on waiting and the caller may send a better
        // answer.
        sendError(message, caseName(error.kind()), error.text());
        return {};
    }
    message.setDelayedReply(true);
    // Set before answer() lets the run go on, so that its next prompt or its outcome has this call
    // to reply to.
    entry->pending = message;
    if (!entry->run->answer(accepted, value)) {
        // The prompt timed out or was declined just now.
        entry->pending.reset();
        sendError(message, u"NotWaiting"_s, u"The action is not waiting for an answer."_s);
    }
    return run;
}

// Asks the run to end but does not remove it: it keeps its place and counts towards the limits
// until finish() gets its outcome, which also answers a call still pending.
void IntentsAdaptor::Cancel(const QString &run, const QDBusMessage &message)
{
    if (Entry *entry = ownedRun(run, message))
        entry->run->decline();
}

void IntentsAdaptor::deliverPrompt(const QString &id, const BusIntentRun::Prompt &prompt)
{
    const auto it = m_runs.find(id);
    // The run may have ended, or its caller may have left and had its pending call dropped, before
    // this posted call came up.
    if (it == m_runs.end() || !it->pending)
        return;
    m_bus.send(
        stateReply(*it->pending, id, stateName(prompt.kind), prompt.dialog, details(prompt)));
    // The call is used up. Clearing it keeps it from being answered twice and is what lets Reply()
    // accept the next answer.
    it->pending.reset();
}

void IntentsAdaptor::finish(const QString &id, const IntentOutcome &outcome)
{
    const auto it = m_runs.find(id);
    if (it == m_runs.end())
        return;
    // A copy, since the erase below destroys the stored entry while its run and pending call are
    // still needed.
    const Entry entry = *it;
    m_runs.erase(it);
    const QString owner = entry.run->owner();
    // After the erase, so that the place just freed counts and a queued run can take it.
    startQueued();
    if (runsOf(owner) == 0 && queuedOf(owner) == 0)
        m_watcher->removeWatchedService(owner);
    // Nobody is waiting when the caller has left, or when a prompt was delivered and the run ended
    // without a Reply(). The outcome is dropped then.
    if (!entry.pending)
        return;
    const QDBusMessage &call = *entry.pending;
    switch (outcome.status) {
    case IntentOutcome::Status::succeeded:
        m_bus.send(stateReply(
            call, id, u"finished"_s, outcome.result.dialog, BusValues::describe(outcome.result)));
        return;
    case IntentOutcome::Status::cancelled:
        m_bus.send(stateReply(call, id, u"cancelled"_s, QString(), {}));
        return;
    case IntentOutcome::Status::failed:
        break;
    }
    // A task error names the reply before a runtime error does; with neither it stays "failed".
    QString name = u"failed"_s;
    if (outcome.taskError)
        name = caseName(outcome.taskError->kind());
    else if (outcome.runtimeError)
        name = caseName(outcome.runtimeError->kind());
    m_bus.send(call.createErrorReply(errorPrefix() + name, outcome.errorText));
}

void IntentsAdaptor::callerVanished(const QString &name)
{
    // Queued runs go without a reply, as there is no one left to get it. Doing this first keeps
    // startQueued() from beginning them later.
    m_queue.removeIf([&name](const Queued &queued) { return queued.owner == name; });
    // With runs still going the watch stays for now, and finish() removes it after the last one.
    if (runsOf(name) == 0)
        m_watcher->removeWatchedService(name);
    for (Entry &entry : m_runs) {
        if (entry.run->owner() != name)
            continue;
        // No call is left to answer, but the run still has to be released from its prompt. Its
        // entry stays in m_runs until finish() takes it out.
        entry.pending.reset();
        entry.run->decline();
    }
}

} // namespace Quorrel
