// Runs on a private Xvfb display (see tests/run-in-session.sh); xdotool types the keys.
#include <QProcess>
#include <QSignalSpy>

#include "hotkeys/x11hotkeybackend.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QKeyCombination quickAddChord(
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_T);

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

class X11HotkeyBackendSession : public QObject {
    Q_OBJECT

    std::unique_ptr<X11HotkeyBackend> m_backend;

private Q_SLOTS:
    void init()
    {
        m_backend = X11HotkeyBackend::connectToDisplay();
        QVERIFY(m_backend);
        QVERIFY(m_backend->grab(quickAddChord));
    }

    void cleanup() { m_backend.reset(); }

    void chordFiresOnceOnRelease_data()
    {
        QTest::addColumn<QString>("lockKey");
        QTest::newRow("no lock") << QString();
        QTest::newRow("caps lock on") << u"Caps_Lock"_s;
        QTest::newRow("num lock on") << u"Num_Lock"_s;
    }

    void chordFiresOnceOnRelease()
    {
        QFETCH(QString, lockKey);
        QSignalSpy released(m_backend.get(), &HotkeyBackend::released);
        if (!lockKey.isEmpty())
            QVERIFY(xdotool({ u"key"_s, lockKey }));

        QVERIFY(xdotool({ u"keydown"_s, u"ctrl+alt+super+t"_s }));
        // Nothing yet: the handler runs when the chord is let go.
        QCoreApplication::processEvents();
        QCOMPARE(released.size(), 0);
        QVERIFY(xdotool({ u"keyup"_s, u"ctrl+alt+super+t"_s }));

        QVERIFY(released.wait(30000));
        QCOMPARE(released.first().first().value<QKeyCombination>(), quickAddChord);
        if (!lockKey.isEmpty())
            QVERIFY(xdotool({ u"key"_s, lockKey }));
    }

    void heldChordFiresOnce()
    {
        QSignalSpy released(m_backend.get(), &HotkeyBackend::released);
        // Held past the server's repeat delay (660 ms on Xvfb), so the key repeats meanwhile.
        QVERIFY(xdotool(
            { u"keydown"_s, u"ctrl+alt+super+t"_s, u"sleep"_s, u"1.5"_s, u"keyup"_s, u"t"_s }));
        QVERIFY(released.wait(30000));
        QVERIFY(xdotool({ u"keyup"_s, u"ctrl+alt+super"_s }));
        // A second, plain chord proves the first release was the last event of the hold.
        QVERIFY(xdotool({ u"key"_s, u"ctrl+alt+super+t"_s }));
        QTRY_COMPARE_WITH_TIMEOUT(released.size(), 2, 30000);
        QCOMPARE(released.size(), 2);
    }

    void otherChordsAndUngrabbedChordsDoNothing()
    {
        QSignalSpy released(m_backend.get(), &HotkeyBackend::released);
        QVERIFY(xdotool({ u"key"_s, u"ctrl+alt+t"_s }));
        m_backend->ungrab(quickAddChord);
        QVERIFY(xdotool({ u"key"_s, u"ctrl+alt+super+t"_s }));
        // A fresh grab afterwards fires: the events above are all read by now.
        QVERIFY(m_backend->grab(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y)));
        QVERIFY(xdotool({ u"key"_s, u"ctrl+alt+y"_s }));
        QVERIFY(released.wait(30000));
        QCOMPARE(released.size(), 1);
        QCOMPARE(released.first().first().value<QKeyCombination>().key(), Qt::Key_Y);
    }

    void chordHeldByAnotherProgramIsRefused()
    {
        auto other = X11HotkeyBackend::connectToDisplay();
        QVERIFY(other);
        QVERIFY(!other->grab(quickAddChord));
        // The refusal left nothing behind: once we let go, the other program gets it.
        m_backend.reset();
        QVERIFY(other->grab(quickAddChord));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::X11HotkeyBackendSession)
#include "x11hotkeybackendsession.moc"
