/*
 * Takes a run from an action's id to one IntentOutcome. run() collects the values in a single map:
 * those given are checked and resolved first, then defaults and answers from the host fill the
 * gaps, and each attempt performs a fresh instance on a session made from that map. Steps report
 * trouble by throwing, and the handlers at the end of run() turn it into a status. start() only
 * moves run() to the pool. The resolvers are shared by all runs and read without a lock, so they
 * must be set beforehand.
 */
#include "intents/runtime/intentrunner.h"

#include "intents/runtime/intent.h"
#include "intents/runtime/intentcancelled.h"
#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intenthost.h"
#include "intents/runtime/intentneedsvalue.h"
#include "intents/runtime/intentsession.h"
#include "platform/threads/mainthread.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

IntentOutcome failure(const QString &text)
{
    IntentOutcome outcome;
    outcome.status = IntentOutcome::Status::failed;
    outcome.errorText = text;
    return outcome;
}

IntentOutcome cancelled()
{
    IntentOutcome outcome;
    outcome.status = IntentOutcome::Status::cancelled;
    return outcome;
}

// A value from outside for `parameter`: of its type and acceptable, or an error.
void checkValue(const IntentParameter &parameter, const IntentValue &value)
{
    // The type is compared first because validationProblem() judges a value by the type it
    // carries, not by the one the parameter expects.
    if (value.type() != parameter.type) {
        throw IntentRuntimeError(IntentRuntimeError::Kind::wrongType, parameter.name,
            IntentValue::typeName(parameter.type));
    }
    if (const std::optional<QString> problem = value.validationProblem())
        throw IntentRuntimeError(IntentRuntimeError::Kind::invalidValue, parameter.name, *problem);
}

} // namespace

IntentRunner::IntentRunner(const IntentCatalogue &catalogue, QThreadPool &pool)
    : m_catalogue(catalogue)
    , m_pool(pool)
{
}

void IntentRunner::setEntityResolver(IntentValue::Type type, EntityResolver resolver)
{
    m_resolvers.insert(type, std::move(resolver));
}

void IntentRunner::start(const QString &intentId, const IntentValues &values, IntentHost &host,
    std::function<void(const IntentOutcome &)> done, const QStringList &ask)
{
    // The id, values and names are copied for the worker, but the runner itself is captured by
    // pointer and must still exist when the pool gets to the task.
    m_pool.start([this, intentId, values, &host, done = std::move(done), ask] {
        const IntentOutcome outcome = run(intentId, values, host, ask);
        if (done)
            done(outcome);
    });
}

IntentValue IntentRunner::resolved(const QString &parameter, const IntentValue &value) const
{
    if (!value.isEntity())
        return value;
    // A type with no resolver, an empty resolver and an id the resolver does not know all end as
    // entityNotFound.
    const auto resolver = m_resolvers.constFind(value.type());
    std::optional<QVariant> entity;
    if (resolver != m_resolvers.cend() && *resolver)
        entity = (*resolver)(value.entityId());
    if (!entity)
        throw IntentRuntimeError(IntentRuntimeError::Kind::entityNotFound, parameter);
    IntentValue result = value;
    result.setEntity(*entity);
    return result;
}

IntentOutcome IntentRunner::run(
    const QString &intentId, const IntentValues &given, IntentHost &host, const QStringList &asked)
{
    // The actions wait on the intents queue and hop to the main thread; from the main thread
    // either would deadlock or block the window.
    Q_ASSERT_X(!MainThread::isCurrent(), "IntentRunner::run", "called on the main thread");
    try {
        const IntentDescriptor *descriptor = m_catalogue.find(intentId);
        if (!descriptor || !descriptor->make)
            throw IntentRuntimeError(IntentRuntimeError::Kind::unknownIntent, intentId);

        IntentValues values;
        for (auto it = given.cbegin(); it != given.cend(); ++it) {
            const IntentParameter *parameter = descriptor->parameter(it.key());
            if (!parameter)
                throw IntentRuntimeError(IntentRuntimeError::Kind::unknownParameter, it.key());
            checkValue(*parameter, it.value());
            values.insert(it.key(), resolved(it.key(), it.value()));
        }

        // Getting no answer ends the run as cancelled; an answer passes the same checks as a value
        // given at the start and replaces any earlier one.
        const auto ask = [&](const IntentParameter &parameter, const QString &dialog) {
            const std::optional<IntentValue> answer = host.requestValue(parameter, dialog);
            if (!answer)
                throw IntentCancelled();
            checkValue(parameter, *answer);
            values.insert(parameter.name, resolved(parameter.name, *answer));
        };

        for (const IntentParameter &parameter : descriptor->parameters) {
            if (values.contains(parameter.name))
                continue;
            // A default wins over asking, even for a name in `asked`; it comes from the descriptor
            // and is resolved but not checked.
            if (parameter.defaultValue)
                values.insert(parameter.name, resolved(parameter.name, *parameter.defaultValue));
            else if (!parameter.optional || asked.contains(parameter.name))
                ask(parameter, parameter.requestDialog);
        }

        // With maxValueRequests at 5, requests 0 to 4 are put to the host and the sixth fails, so
        // an action performs at most six times.
        for (int requests = 0;; ++requests) {
            try {
                IntentSession session(intentId, values, host);
                IntentOutcome outcome;
                outcome.status = IntentOutcome::Status::succeeded;
                outcome.result = descriptor->make()->perform(session);
                return outcome;
            } catch (const IntentNeedsValue &needed) {
                const IntentParameter *parameter = descriptor->parameter(needed.parameter());
                if (!parameter) {
                    throw IntentRuntimeError(
                        IntentRuntimeError::Kind::unknownParameter, needed.parameter());
                }
                if (requests >= maxValueRequests) {
                    throw IntentRuntimeError(
                        IntentRuntimeError::Kind::tooManyValueRequests, intentId);
                }
                // Exceptions thrown inside this handler, for a decline or a bad answer, go to the
                // outer handlers and not back into the loop.
                ask(*parameter, needed.dialog());
            }
        }
    } catch (const IntentCancelled &) {
        // IntentCancelled and IntentRuntimeError derive from std::exception, so their handlers
        // must precede that one, or a decline would count as a failure and runtimeError would stay
        // unset.
        return cancelled();
    } catch (const TaskIntentError &error) {
        IntentOutcome outcome = failure(error.text());
        outcome.taskError = error;
        return outcome;
    } catch (const IntentRuntimeError &error) {
        IntentOutcome outcome = failure(error.text());
        outcome.runtimeError = error;
        return outcome;
    } catch (const std::exception &error) {
        return failure(QString::fromUtf8(error.what()));
    } catch (...) {
        return failure(u"The action failed."_s);
    }
}

} // namespace Quorrel
