#pragma once
// The one way the application state's parts change a published field: assign, then notify
// through the field's own signal. Main thread, like the fields.

#include <utility>

#include <QObject>

namespace Quorrel {

// Assigns and emits `changed` on `owner` when the value changed (always with `always`).
template <typename Owner, typename T>
void assignPublished(Owner *owner, T &field, T value, void (Owner::*changed)(), bool always = false)
{
    if (!always && field == value)
        return;
    field = std::move(value);
    Q_EMIT(owner->*changed)();
}

} // namespace Quorrel
