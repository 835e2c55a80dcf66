/*
 * Lets a worker thread wait in a prompt until another thread settles it. ask() publishes the
 * prompt in m_waitingAt, calls m_onPrompt and sleeps on m_changed; answer() or decline() changes
 * the state under m_mutex and wakes it. The three prompt methods only fill in a Prompt and read
 * what ask() returns. Once m_declined is set it stays set, so later prompts return no at once.
 */
#include "shell/busintentrun.h"

namespace Quorrel {

BusIntentRun::BusIntentRun(const QString &id, const QString &owner,
    std::chrono::milliseconds promptTimeout, std::function<void(const Prompt &)> onPrompt)
    : m_id(id)
    , m_owner(owner)
    , m_promptTimeout(promptTimeout)
    , m_onPrompt(std::move(onPrompt))
{
}

std::optional<BusIntentRun::Prompt> BusIntentRun::waitingAt() const
{
    const std::lock_guard lock(m_mutex);
    return m_waitingAt;
}

bool BusIntentRun::answer(bool accepted, const std::optional<IntentValue> &value)
{
    {
        const std::lock_guard lock(m_mutex);
        // A second answer to the same prompt is turned away even before the worker wakes, so the
        // first one stands.
        if (!m_waitingAt || m_answer || m_declined)
            return false;
        m_answer = Answer { accepted, value };
    }
    m_changed.notify_all();
    return true;
}

void BusIntentRun::decline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_declined = true;
    }
    m_changed.notify_all();
}

BusIntentRun::Answer BusIntentRun::ask(const Prompt &prompt)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_declined)
            return {};
        // Published before the callback runs, so an answer that comes during it is kept and the
        // wait below ends at once.
        m_waitingAt = prompt;
        m_answer.reset();
    }
    // Called without the lock: the callback may then use waitingAt() or answer(), which take the
    // same non-recursive mutex.
    m_onPrompt(prompt);
    std::unique_lock lock(m_mutex);
    const bool answered = m_changed.wait_for(
        lock, m_promptTimeout, [this] { return m_answer.has_value() || m_declined; });
    // An unanswered prompt declines the rest of the run too: nobody is there to answer.
    if (!answered)
        m_declined = true;
    // A decline wins over an answer that also came in. Without one, the wait ended because
    // m_answer holds a value.
    const Answer result = m_declined ? Answer {} : *m_answer;
    m_waitingAt.reset();
    m_answer.reset();
    return result;
}

bool BusIntentRun::confirm(const IntentConfirmation &request)
{
    Prompt prompt;
    prompt.kind = Prompt::Kind::confirm;
    prompt.dialog = request.dialog;
    prompt.confirmation = request;
    return ask(prompt).accepted;
}

bool BusIntentRun::continueInForeground(const QString &dialog)
{
    Prompt prompt;
    prompt.kind = Prompt::Kind::continueInForeground;
    prompt.dialog = dialog;
    return ask(prompt).accepted;
}

std::optional<IntentValue> BusIntentRun::requestValue(
    const IntentParameter &parameter, const QString &dialog)
{
    Prompt prompt;
    prompt.kind = Prompt::Kind::needsValue;
    prompt.dialog = dialog;
    prompt.parameter = parameter;
    const Answer answer = ask(prompt);
    return answer.accepted ? answer.value : std::nullopt;
}

} // namespace Quorrel
