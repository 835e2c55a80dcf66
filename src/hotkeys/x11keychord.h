#pragma once
// A key combination as the X server sees it: one keysym and a core modifier mask, made from a
// Qt key combination. Pure value type; any thread.

#include <optional>

#include <QKeyCombination>
#include <QList>

namespace Quorrel {

struct X11KeyChord {
    // The core protocol's modifier bits (the state field of key events).
    enum Modifier : quint16 {
        Shift = 0x0001,
        Lock = 0x0002,
        Control = 0x0004,
        Mod1 = 0x0008, // Alt on every common layout
        Mod2 = 0x0010, // usually Num Lock
        Mod4 = 0x0040, // Super, which Qt calls Meta
    };

    quint32 keysym = 0;
    quint16 modifiers = 0;

    // The keysym and modifiers of `combination`; absent for a key X has no keysym for here and
    // for a modifier key alone, which cannot be grabbed as a shortcut.
    static std::optional<X11KeyChord> fromCombination(QKeyCombination combination);

    // Every mask a grab must cover so that the chord still works with Caps Lock and Num Lock
    // on: `modifiers` alone and with each combination of the two locks. `numLockMask` is the
    // modifier bit Num Lock sets on this server (0 when it sets none).
    static QList<quint16> lockVariants(quint16 modifiers, quint16 numLockMask);

    // The part of a key event's state that names the chord: the lock bits and the pointer
    // buttons taken out.
    static quint16 chordModifiers(quint16 state, quint16 numLockMask);

    bool operator==(const X11KeyChord &) const = default;
};

} // namespace Quorrel
