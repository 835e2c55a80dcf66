#pragma once
// The hotkey backend of sessions without global key grabs (Wayland, offscreen): grabs nothing,
// so the desktop's own keyboard settings must run `quorrel --quick-add`. Main thread.

#include "hotkeys/hotkeybackend.h"

namespace Quorrel {

class NullHotkeyBackend final : public HotkeyBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NullHotkeyBackend)

public:
    using HotkeyBackend::HotkeyBackend;

    bool isGlobal() const override { return false; }
    bool grab(QKeyCombination) override { return false; }
    void ungrab(QKeyCombination) override { }
};

} // namespace Quorrel
