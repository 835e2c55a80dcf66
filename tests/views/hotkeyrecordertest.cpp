/*
 * Tests HotkeyRecorder, the field in which a shortcut is typed, together with a HotkeyService
 * whose backend records what is grabbed. A typed chord goes from the field to the service, which
 * saves and grabs it, and a change made in the service shows in the field. Each test gets a new
 * service over an emptied store, so it starts from the default combination.
 */
#include <QApplication>
#include <QTemporaryDir>

#include "hotkeys/hotkeyservice.h"
#include "platform/files/settingsstore.h"
#include "testlib/recordinghotkeybackend.h"
#include "testlib/testmain.h"
#include "views/quickadd/hotkeyrecorder.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class HotkeyRecorderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_defaults;
    std::unique_ptr<HotkeyService> m_service;
    // Owned by the service, so it points to the backend of the current test only.
    Test::RecordingHotkeyBackend *m_backend = nullptr;

    const QString name = HotkeyService::quickAdd().name;

private Q_SLOTS:
    void init()
    {
        m_defaults = std::make_unique<SettingsStore>(m_dir.filePath(u"defaults.json"_s));
        // The folder is shared by all tests, so a chord saved by one would otherwise be found by
        // the next.
        m_defaults->clear();
        auto backend = std::make_unique<Test::RecordingHotkeyBackend>();
        // Taken before the backend is moved into the service, since the unique_ptr is empty
        // afterwards.
        m_backend = backend.get();
        m_service = std::make_unique<HotkeyService>(
            *m_defaults, std::move(backend), QList { HotkeyService::quickAdd() });
    }

    void showsTheCombinationInForce()
    {
        HotkeyRecorder recorder(*m_service, name);
        QCOMPARE(
            recorder.keySequence(), QKeySequence(HotkeyService::quickAdd().defaultCombination));
    }

    void recordsOneChordAndStopsThere()
    {
        HotkeyRecorder recorder(*m_service, name);
        recorder.show();
        recorder.setFocus();
        const QKeyCombination chord(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K);

        // A modifier on its own must not count as a chord or end the recording.
        QTest::keyPress(&recorder, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);

        QCOMPARE(m_service->combination(name), chord);
        // The list holds the new chord alone, so the default is no longer grabbed.
        QCOMPARE(m_backend->grabbed(), QList { chord });
        QCOMPARE(recorder.keySequence(), QKeySequence(chord));
        QCOMPARE(m_defaults->string(HotkeyService::defaultsKey(name)), u"Ctrl+Shift+K"_s);

        // A second chord typed right after does not make a two-chord shortcut.
        QTest::keyClick(&recorder, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(recorder.keySequence().count(), 1);
        QCOMPARE(m_service->combination(name).key(), Qt::Key_J);
    }

    void clearRemovesTheShortcut()
    {
        HotkeyRecorder recorder(*m_service, name);
        recorder.clear();
        // An empty combination means that there is no shortcut.
        QCOMPARE(m_service->combination(name), QKeyCombination());
        QVERIFY(m_backend->grabbed().isEmpty());
    }

    void followsAChangeMadeElsewhere()
    {
        HotkeyRecorder recorder(*m_service, name);
        recorder.clear();
        // Goes to the service and not through the field, which has to notice the change by itself.
        m_service->resetToDefault(name);
        QCOMPARE(
            recorder.keySequence(), QKeySequence(HotkeyService::quickAdd().defaultCombination));
        // Showing it is not a user's change: the default stays in force.
        QCOMPARE(m_backend->grabbed(), QList { HotkeyService::quickAdd().defaultCombination });
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::HotkeyRecorderTest)
#include "hotkeyrecordertest.moc"
