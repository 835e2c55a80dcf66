#pragma once
// An action of the test's own: its perform runs the function it was made with. For tests of
// the runner and its bus interface, which need actions that prompt, fail or ask for values.

#include <functional>
#include <memory>

#include "intents/runtime/intent.h"
#include "intents/runtime/intentdescriptor.h"

namespace Quorrel::Test {

class LambdaIntent final : public Intent {
public:
    using Perform = std::function<IntentResult(IntentSession &)>;

    explicit LambdaIntent(Perform perform)
        : m_perform(std::move(perform))
    {
    }
    IntentResult perform(IntentSession &session) override { return m_perform(session); }

    // A catalogue entry titled after its id whose every run performs `perform`.
    static IntentDescriptor descriptor(
        const QString &id, const QList<IntentParameter> &parameters, const Perform &perform)
    {
        IntentDescriptor result;
        result.id = id;
        result.title = id;
        result.parameters = parameters;
        result.make = [perform] { return std::make_unique<LambdaIntent>(perform); };
        return result;
    }

private:
    Perform m_perform;
};

} // namespace Quorrel::Test
