#pragma once
// A HotkeyBackend that grabs nothing: it records the grabbed combinations, refuses the ones
// the test marks as taken, and lets the test press and release a combination.

#include <QKeyCombination>
#include <QList>

#include "hotkeys/hotkeybackend.h"

namespace Quorrel::Test {

// No Q_OBJECT: it adds no signals, so the test library needs no moc run for it.
class RecordingHotkeyBackend final : public HotkeyBackend {
public:
    explicit RecordingHotkeyBackend(bool global = true)
        : m_global(global)
    {
    }

    bool isGlobal() const override { return m_global; }
    bool grab(QKeyCombination combination) override
    {
        if (!m_global || m_taken.contains(combination))
            return false;
        m_grabbed.append(combination);
        return true;
    }
    void ungrab(QKeyCombination combination) override { m_grabbed.removeOne(combination); }

    void markTaken(QKeyCombination combination) { m_taken.append(combination); }
    QList<QKeyCombination> grabbed() const { return m_grabbed; }
    // What the desktop does when the user lets go of a grabbed combination.
    void release(QKeyCombination combination)
    {
        if (m_grabbed.contains(combination))
            Q_EMIT released(combination);
    }

private:
    bool m_global;
    QList<QKeyCombination> m_grabbed;
    QList<QKeyCombination> m_taken;
};

} // namespace Quorrel::Test
