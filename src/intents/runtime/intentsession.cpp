/*
 * Gives a performing action its own copy of the values and passes its prompts to the host, turning
 * a refusal into IntentCancelled so that the action unwinds without checking a result.
 */
#include "intents/runtime/intentsession.h"

#include "intents/runtime/intentcancelled.h"
#include "intents/runtime/intenthost.h"
#include "intents/runtime/intentneedsvalue.h"
#include "platform/threads/mainthread.h"

namespace Quorrel {

IntentSession::IntentSession(const QString &intentId, const IntentValues &values, IntentHost &host)
    : m_intentId(intentId)
    , m_values(values)
    , m_host(host)
{
}

std::optional<IntentValue> IntentSession::value(const QString &parameter) const
{
    const auto it = m_values.constFind(parameter);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void IntentSession::requestConfirmation(const IntentConfirmation &request)
{
    if (!m_host.confirm(request))
        throw IntentCancelled();
}

void IntentSession::requestToContinueInForeground(
    const QString &dialog, const std::function<void()> &continuation)
{
    if (!m_host.continueInForeground(dialog))
        throw IntentCancelled();
    // Reached only after consent; an empty function is allowed and means there is nothing to run.
    if (continuation)
        MainThread::run(continuation);
}

void IntentSession::needsValue(const QString &parameter, const QString &dialog) const
{
    // The runner catches this and performs a new instance, so nothing the action kept in itself
    // survives.
    throw IntentNeedsValue(parameter, dialog);
}

} // namespace Quorrel
