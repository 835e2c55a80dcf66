#pragma once
// Global shortcuts on an X server: a passive key grab on the root window for each combination,
// over a connection of our own, so it works whatever Qt draws with. Main thread.

#include <memory>
#include <optional>

#include <QList>

#include "hotkeys/hotkeybackend.h"

class QSocketNotifier;

namespace Quorrel {

class X11HotkeyBackend final : public HotkeyBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11HotkeyBackend)

public:
    // Connects to the display that $DISPLAY names; null when there is none or it refuses us.
    static std::unique_ptr<X11HotkeyBackend> connectToDisplay(QObject *parent = nullptr);
    ~X11HotkeyBackend() override;

    bool isGlobal() const override { return true; }
    bool grab(QKeyCombination combination) override;
    void ungrab(QKeyCombination combination) override;

private:
    struct Grab {
        QKeyCombination combination;
        quint16 modifiers = 0;
        QList<quint8> keycodes;
    };
    struct Held {
        quint8 keycode = 0;
        QKeyCombination combination;
    };

    // The xcb connection and key symbol table; xcb's C headers stay out of this one.
    struct Display;
    // One event read from the connection.
    struct Event;

    X11HotkeyBackend(std::unique_ptr<Display> display, QObject *parent);

    bool grabKeys(Grab &grab);
    void ungrabKeys(const Grab &grab);
    void refreshKeyboard();
    // Handles the events on the connection: those read already, and with `readSocket` those
    // still waiting on its socket.
    void drainEvents(bool readSocket);
    void handle(const Event &event);

    std::unique_ptr<Display> m_display;
    QSocketNotifier *m_notifier = nullptr;
    quint16 m_numLockMask = 0;
    QList<Grab> m_grabs;
    // The grabbed key now down, so held-key repeats and the release of a modifier before the
    // key neither fire twice nor lose the release.
    std::optional<Held> m_held;
};

} // namespace Quorrel
