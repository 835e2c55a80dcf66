/*
 * Checks how a named shortcut, its stored choice, the grabbed key combination and the handler stay
 * in step, with a recording backend in place of the desktop. A test builds a service over an
 * emptied settings store, changes the combination by name or releases one on the backend, then
 * compares what is grabbed, stored or run. The service owns the backend while the fixture keeps a
 * plain pointer to it, so the service has to be alive whenever a test uses that pointer.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include "hotkeys/hotkeyservice.h"
#include "platform/files/settingsstore.h"
#include "testlib/recordinghotkeybackend.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Written out rather than taken from quickAdd(), so that a changed default fails a test.
const QKeyCombination defaultChord(
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_T);
const QKeyCombination otherChord(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space);

} // namespace

class HotkeyServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Services receive this store by reference, so it must outlive them. They are locals of the
    // tests, and init replaces the store only between tests.
    std::unique_ptr<SettingsStore> m_defaults;
    // Borrowed from the service that makeService built last; it dangles once that service is gone.
    Test::RecordingHotkeyBackend *m_backend = nullptr;

    std::unique_ptr<HotkeyService> makeService(bool global = true)
    {
        // The plain pointer is taken before the move, which leaves the unique_ptr null. Passing
        // false for global plays a session without global shortcuts.
        auto backend = std::make_unique<Test::RecordingHotkeyBackend>(global);
        m_backend = backend.get();
        return std::make_unique<HotkeyService>(
            *m_defaults, std::move(backend), QList { HotkeyService::quickAdd() });
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init before each test. The folder and file name stay the same throughout,
        // so clear() drops what an earlier test stored.
        m_defaults = std::make_unique<SettingsStore>(m_dir.filePath(u"defaults.json"_s));
        m_defaults->clear();
    }

    void quickAddDefaultsToControlAltMetaT()
    {
        auto service = makeService();
        QCOMPARE(HotkeyService::quickAdd().name, u"quickAdd"_s);
        QCOMPARE(service->combination(u"quickAdd"_s), defaultChord);
        // Building the service is enough to grab the combination; no other call comes before this.
        QCOMPARE(m_backend->grabbed(), QList { defaultChord });
        QVERIFY(service->isActive(u"quickAdd"_s));
        QVERIFY(service->unavailableHint().isEmpty());
    }

    void releaseRunsTheHandlerOfTheName()
    {
        auto service = makeService();
        QObject context;
        int runs = 0;
        service->onKeyUp(u"quickAdd"_s, &context, [&runs] { ++runs; });
        m_backend->release(defaultChord);
        m_backend->release(defaultChord);
        QCOMPARE(runs, 2);
    }

    void handlerFollowsARecordedCombination()
    {
        auto service = makeService();
        QObject context;
        int runs = 0;
        service->onKeyUp(u"quickAdd"_s, &context, [&runs] { ++runs; });
        QSignalSpy changed(service.get(), &HotkeyService::combinationChanged);

        // The handler was registered under the name, not the keys, so it moves to the new
        // combination without a second onKeyUp.
        service->setCombination(u"quickAdd"_s, otherChord);

        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_backend->grabbed(), QList { otherChord });
        m_backend->release(defaultChord);
        // The old combination must be let go: its release leaves the count at 0, and only the new
        // one raises it to 1.
        QCOMPARE(runs, 0);
        m_backend->release(otherChord);
        QCOMPARE(runs, 1);
    }

    void choiceIsStoredAndReadBackByTheNextRun()
    {
        // This service is a temporary that ends with the statement, so only the store carries the
        // choice over. m_backend is usable again after the next makeService.
        makeService()->setCombination(u"quickAdd"_s, otherChord);
        QCOMPARE(
            m_defaults->string(HotkeyService::defaultsKey(u"quickAdd"_s)), u"Ctrl+Shift+Space"_s);

        auto next = makeService();
        QCOMPARE(next->combination(u"quickAdd"_s), otherChord);
        QCOMPARE(m_backend->grabbed(), QList { otherChord });
    }

    void clearedShortcutGrabsNothingUntilReset()
    {
        auto service = makeService();
        service->setCombination(u"quickAdd"_s, QKeyCombination());
        QCOMPARE(service->combination(u"quickAdd"_s), QKeyCombination());
        QVERIFY(m_backend->grabbed().isEmpty());
        QVERIFY(!service->isActive(u"quickAdd"_s));
        // Clearing is itself a stored choice, so the key stays in the store. Resetting removes the
        // key, and the default applies again.
        QVERIFY(m_defaults->contains(HotkeyService::defaultsKey(u"quickAdd"_s)));

        service->resetToDefault(u"quickAdd"_s);
        QCOMPARE(m_backend->grabbed(), QList { defaultChord });
        QVERIFY(!m_defaults->contains(HotkeyService::defaultsKey(u"quickAdd"_s)));
    }

    void unreadableStoredTextGrabsNothing()
    {
        // Stored before the service is built, because the constructor reads it. Text that names no
        // key gives an empty combination, not the default.
        m_defaults->setString(HotkeyService::defaultsKey(u"quickAdd"_s), u"Ctrl+Nonsense"_s);
        auto service = makeService();
        QCOMPARE(service->combination(u"quickAdd"_s), QKeyCombination());
        QVERIFY(m_backend->grabbed().isEmpty());
    }

    void takenCombinationIsInactive()
    {
        // Built by hand instead of through makeService, since the combination has to be marked as
        // taken before the constructor tries to grab it.
        auto backend = std::make_unique<Test::RecordingHotkeyBackend>();
        backend->markTaken(defaultChord);
        HotkeyService service(*m_defaults, std::move(backend), { HotkeyService::quickAdd() });
        QVERIFY(!service.isActive(u"quickAdd"_s));
        // A free combination recorded later works.
        service.setCombination(u"quickAdd"_s, otherChord);
        QVERIFY(service.isActive(u"quickAdd"_s));
    }

    void handlerDoesNotOutliveItsContext()
    {
        auto service = makeService();
        int runs = 0;
        {
            // The inner scope destroys the context while the service and its grab live on, so the
            // release below finds no handler to run.
            QObject context;
            service->onKeyUp(u"quickAdd"_s, &context, [&runs] { ++runs; });
        }
        m_backend->release(defaultChord);
        QCOMPARE(runs, 0);
    }

    void sessionWithoutGlobalShortcutsExplainsTheCommand()
    {
        auto service = makeService(false);
        QVERIFY(!service->isActive(u"quickAdd"_s));
        QVERIFY(service->unavailableHint().contains(u"quorrel --quick-add"_s));
        // The choice is still kept for a later session that has them.
        service->setCombination(u"quickAdd"_s, otherChord);
        QCOMPARE(service->combination(u"quickAdd"_s), otherChord);
    }

    void unknownNameIsIgnored()
    {
        auto service = makeService();
        // Only quickAdd was given to the service; any other name is neither kept in memory nor
        // written to the store.
        service->setCombination(u"other"_s, otherChord);
        QCOMPARE(service->combination(u"other"_s), QKeyCombination());
        QVERIFY(!m_defaults->contains(HotkeyService::defaultsKey(u"other"_s)));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::HotkeyServiceTest)
#include "hotkeyservicetest.moc"
