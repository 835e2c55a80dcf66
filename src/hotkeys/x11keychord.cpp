/*
 * Turns a Qt key combination into the keysym and modifier mask that an X key grab is made with,
 * and cuts the state of a key event down to the same form so that the two can be compared.
 * Translation looks for a keysym first and gives up without one; only then are the modifiers
 * mapped. The lock helpers belong together: one adds the lock bits to the masks to grab, the other
 * strips them from what arrives, so both need the same Num Lock mask. No state is kept between
 * calls.
 */
#include "hotkeys/x11keychord.h"

#include <array>
#include <utility>

namespace Quorrel {

namespace {

// Keys whose Qt code and keysym differ in a way no arithmetic covers.
constexpr std::array<std::pair<int, quint32>, 28> specialKeys { {
    { Qt::Key_Escape, 0xff1b },
    { Qt::Key_Tab, 0xff09 },
    { Qt::Key_Backtab, 0xff09 },
    { Qt::Key_Backspace, 0xff08 },
    { Qt::Key_Return, 0xff0d },
    { Qt::Key_Enter, 0xff8d },
    { Qt::Key_Insert, 0xff63 },
    { Qt::Key_Delete, 0xffff },
    { Qt::Key_Pause, 0xff13 },
    { Qt::Key_Print, 0xff61 },
    { Qt::Key_SysReq, 0xff15 },
    { Qt::Key_Clear, 0xff0b },
    { Qt::Key_Home, 0xff50 },
    { Qt::Key_End, 0xff57 },
    { Qt::Key_Left, 0xff51 },
    { Qt::Key_Up, 0xff52 },
    { Qt::Key_Right, 0xff53 },
    { Qt::Key_Down, 0xff54 },
    { Qt::Key_PageUp, 0xff55 },
    { Qt::Key_PageDown, 0xff56 },
    { Qt::Key_Menu, 0xff67 },
    { Qt::Key_Help, 0xff6a },
    { Qt::Key_VolumeDown, 0x1008ff11 },
    { Qt::Key_VolumeMute, 0x1008ff12 },
    { Qt::Key_VolumeUp, 0x1008ff13 },
    { Qt::Key_MediaPlay, 0x1008ff14 },
    { Qt::Key_MediaStop, 0x1008ff15 },
    { Qt::Key_MediaNext, 0x1008ff17 },
} };

// Keypad keys with a keysym of their own; everything else on the keypad is the plain key.
std::optional<quint32> keypadKeysym(int key)
{
    // The keypad digits are consecutive keysyms from 0xffb0, so keypad 7 gives 0xffb0 + 7 =
    // 0xffb7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0xffb0 + quint32(key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk:
        return 0xffaa;
    case Qt::Key_Plus:
        return 0xffab;
    case Qt::Key_Minus:
        return 0xffad;
    case Qt::Key_Period:
        return 0xffae;
    case Qt::Key_Slash:
        return 0xffaf;
    case Qt::Key_Enter:
        return 0xff8d;
    default:
        return std::nullopt;
    }
}

std::optional<quint32> keysymOf(int key, bool keypad)
{
    // A keypad key without a keysym of its own falls through to the plain lookup: keypad Home ends
    // up as 0xff50 from the table.
    if (keypad) {
        if (const auto keysym = keypadKeysym(key))
            return keysym;
    }
    // Qt names letters by their capitals; the keysym a key's first level carries is the small
    // letter, which is what the keycode lookup finds.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    // Latin-1 printable characters share their code with their keysym.
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= 0xa0 && key <= 0xff))
        return quint32(key);
    // Function keys are consecutive on both sides: F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    for (const auto &[qtKey, keysym] : specialKeys) {
        if (qtKey == key)
            return keysym;
    }
    return std::nullopt;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<X11KeyChord> X11KeyChord::fromCombination(QKeyCombination combination)
{
    const int key = int(combination.key());
    // Refused before any lookup: no key at all, a key Qt could not name, or a modifier pressed by
    // itself.
    if (key == 0 || key == Qt::Key_unknown || isModifierKey(key))
        return std::nullopt;
    const Qt::KeyboardModifiers qtModifiers = combination.keyboardModifiers();
    const auto keysym = keysymOf(key, qtModifiers.testFlag(Qt::KeypadModifier));
    if (!keysym)
        return std::nullopt;

    // The keypad flag has done its work in choosing the keysym and sets no mask bit.
    // Ctrl+Shift+keypad 5 becomes keysym 0xffb5 with modifiers 0x0004 | 0x0001 = 0x0005.
    X11KeyChord chord;
    chord.keysym = *keysym;
    if (qtModifiers.testFlag(Qt::ShiftModifier))
        chord.modifiers |= Shift;
    if (qtModifiers.testFlag(Qt::ControlModifier))
        chord.modifiers |= Control;
    if (qtModifiers.testFlag(Qt::AltModifier))
        chord.modifiers |= Mod1;
    if (qtModifiers.testFlag(Qt::MetaModifier))
        chord.modifiers |= Mod4;
    return chord;
}

QList<quint16> X11KeyChord::lockVariants(quint16 modifiers, quint16 numLockMask)
{
    QList<quint16> variants { modifiers, quint16(modifiers | Lock) };
    // Without a separate Num Lock bit the two masks above are already complete, and more would
    // only repeat them. Otherwise there are four: modifiers 0x0005 with Num Lock on 0x0010 give
    // 0x0005, 0x0007, 0x0015 and 0x0017.
    if (numLockMask != 0 && numLockMask != Lock) {
        variants.append(quint16(modifiers | numLockMask));
        variants.append(quint16(modifiers | Lock | numLockMask));
    }
    return variants;
}

quint16 X11KeyChord::chordModifiers(quint16 state, quint16 numLockMask)
{
    // Bits above Mod5 are the pointer buttons held during the key press.
    constexpr quint16 keyboardBits = 0x00ff;
    // State 0x0115 with Num Lock on 0x0010 loses the button bit 0x0100 and then the lock bit,
    // leaving 0x0005. Other modifiers, such as Mod3 or Mod5, stay in and make the chord differ.
    return state & keyboardBits & ~quint16(Lock | numLockMask);
}

} // namespace Quorrel
