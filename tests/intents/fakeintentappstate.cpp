#include "fakeintentappstate.h"

#include "platform/threads/mainthread.h"

namespace Quorrel::Test {

FakeIntentAppState::FakeIntentAppState(VaultManager &manager, SettingsStore &defaults)
    : m_manager(manager)
    , m_defaults(defaults)
{
}

void FakeIntentAppState::activateApp()
{
    activations.append(MainThread::isCurrent());
}

QMetaObject::Connection FakeIntentAppState::observeInitialScanDidComplete(
    std::function<void()> observer)
{
    return connect(this, &FakeIntentAppState::initialScanDidComplete, this,
        [this, observer = std::move(observer)] {
            ++observerCalls;
            observer();
        });
}

} // namespace Quorrel::Test
