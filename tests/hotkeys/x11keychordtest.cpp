/*
 * Checks three static functions of X11KeyChord against tables of literal values: turning a Qt key
 * combination into an X keysym with modifier bits, listing the modifier masks that cover the lock
 * keys, and stripping an event's state down to the chord's own bits. Each slot ending in _data
 * declares columns and rows, and Qt Test then runs the slot of the same name once per row. The
 * tests open no display and share no state.
 */
#include "hotkeys/x11keychord.h"
#include "testlib/testmain.h"

namespace Quorrel {

using Chord = std::optional<X11KeyChord>;

class X11KeyChordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapsCombinations_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<Chord>("expected");

        using M = X11KeyChord::Modifier;
        // Returns Chord rather than X11KeyChord because a streamed value must have the very type
        // its column was declared with.
        const auto chord = [](quint32 keysym, quint16 modifiers) {
            return Chord(X11KeyChord { keysym, modifiers });
        };
        // Key_T is 0x54, the code of the capital; the expected 0x74 is the small letter. Control,
        // Mod1 and Mod4 are 0x04, 0x08 and 0x40, together the 0x4c used in the tests below.
        QTest::newRow("quick-add default: letters grab their small keysym")
            << QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_T)
            << chord(0x74, M::Control | M::Mod1 | M::Mod4);
        QTest::newRow("shift is its own bit")
            << QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_A)
            << chord(0x61, M::Shift | M::Control);
        QTest::newRow("digit") << QKeyCombination(Qt::MetaModifier, Qt::Key_5)
                               << chord(0x35, M::Mod4);
        // The keypad flag picks another keysym and leaves no modifier bit: 5 is 0x35 in the row
        // above, 0xffb0 + 5 here.
        QTest::newRow("keypad digit") << QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier,
            Qt::Key_5) << chord(0xffb5, M::Control);
        QTest::newRow("keypad minus")
            << QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus) << chord(0xffad, 0);
        QTest::newRow("keypad flag on a key without its own keypad keysym")
            << QKeyCombination(Qt::KeypadModifier, Qt::Key_Home) << chord(0xff50, 0);
        QTest::newRow("space") << QKeyCombination(Qt::AltModifier, Qt::Key_Space)
                               << chord(0x20, M::Mod1);
        QTest::newRow("punctuation")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_BracketLeft) << chord(0x5b, M::Control);
        QTest::newRow("Latin-1 letter")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_Adiaeresis) << chord(0xc4, M::Control);
        QTest::newRow("F1") << QKeyCombination(Qt::ControlModifier, Qt::Key_F1)
                            << chord(0xffbe, M::Control);
        // The F keys follow one another, so F12 is 0xffbe + 11 = 0xffc9. A chord without modifiers
        // is still a valid result.
        QTest::newRow("F12") << QKeyCombination(Qt::NoModifier, Qt::Key_F12) << chord(0xffc9, 0);
        QTest::newRow("escape") << QKeyCombination(Qt::ControlModifier, Qt::Key_Escape)
                                << chord(0xff1b, M::Control);
        QTest::newRow("return") << QKeyCombination(Qt::ControlModifier, Qt::Key_Return)
                                << chord(0xff0d, M::Control);
        // Qt reports Shift+Tab as a key of its own; here it must come out as plain Tab with the
        // Shift bit kept.
        QTest::newRow("backtab is shift+tab")
            << QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab) << chord(0xff09, M::Shift);
        QTest::newRow("arrow") << QKeyCombination(Qt::MetaModifier, Qt::Key_Left)
                               << chord(0xff51, M::Mod4);
        QTest::newRow("delete") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
            Qt::Key_Delete) << chord(0xffff, M::Control | M::Mod1);
        // From here on an empty optional is expected: a combination that cannot be expressed is
        // refused, not mapped to some nearby keysym.
        QTest::newRow("modifier key alone")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_Control) << Chord();
        QTest::newRow("caps lock alone") << QKeyCombination(Qt::Key_CapsLock) << Chord();
        QTest::newRow("unknown key")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_unknown) << Chord();
        // A default QKeyCombination holds Key_unknown, so this differs from the row above only in
        // having no modifier.
        QTest::newRow("no key") << QKeyCombination() << Chord();
        QTest::newRow("key with no keysym here")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_Kanji) << Chord();
    }

    void mapsCombinations()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(Chord, expected);
        QCOMPARE(X11KeyChord::fromCombination(combination), expected);
    }

    // An X key grab matches the modifier state exactly, so a chord grabbed with its plain mask
    // alone would go dead while Caps Lock or Num Lock is on. With Num Lock on 0x10 the masks are
    // 0x4c, 0x4e, 0x5c and 0x5e.
    void coversEveryLockCombination_data()
    {
        QTest::addColumn<quint16>("numLockMask");
        QTest::addColumn<QList<quint16>>("expected");

        constexpr quint16 base = 0x4c; // Control | Mod1 | Mod4
        QTest::newRow("num lock on mod2")
            << quint16(0x10) << QList<quint16> { base, base | 0x02, base | 0x10, base | 0x12 };
        QTest::newRow("num lock on mod3")
            << quint16(0x20) << QList<quint16> { base, base | 0x02, base | 0x20, base | 0x22 };
        // With no Num Lock bit the last two variants would equal the first two, so only two are
        // expected, without duplicates.
        QTest::newRow("no num lock key") << quint16(0) << QList<quint16> { base, base | 0x02 };
    }

    void coversEveryLockCombination()
    {
        QFETCH(quint16, numLockMask);
        QFETCH(QList<quint16>, expected);
        // Comparing lists fixes the order of the variants as well as their number.
        QCOMPARE(X11KeyChord::lockVariants(0x4c, numLockMask), expected);
    }

    void chordModifiersIgnoreLocksAndButtons_data()
    {
        QTest::addColumn<quint16>("state");
        QTest::addColumn<quint16>("numLockMask");
        QTest::addColumn<quint16>("expected");

        QTest::newRow("plain") << quint16(0x4c) << quint16(0x10) << quint16(0x4c);
        // 0x5e is 0x4c with Caps Lock (0x02) and Num Lock (0x10) added; both must go.
        QTest::newRow("caps and num lock") << quint16(0x5e) << quint16(0x10) << quint16(0x4c);
        // Num Lock sits on 0x20 here, so 0x10 is an ordinary modifier. Dropping it would make a
        // different chord look like this one.
        QTest::newRow("num lock elsewhere keeps mod2")
            << quint16(0x5c) << quint16(0x20) << quint16(0x5c);
        // 0x100 is the left button's bit in an X event state, above the eight modifier bits.
        QTest::newRow("left button held") << quint16(0x14c) << quint16(0x10) << quint16(0x4c);
    }

    void chordModifiersIgnoreLocksAndButtons()
    {
        QFETCH(quint16, state);
        QFETCH(quint16, numLockMask);
        QFETCH(quint16, expected);
        QCOMPARE(X11KeyChord::chordModifiers(state, numLockMask), expected);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::X11KeyChordTest)
#include "x11keychordtest.moc"
