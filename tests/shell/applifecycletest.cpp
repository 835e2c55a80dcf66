/*
 * Checks how an AppLifecycle steers the running application: when closing windows ends it, when
 * the tray icon and the quick-add panel come up, and what still reaches the disk on quitting.
 * Before each test a new harness, hotkey service and installed life cycle are built, and
 * afterwards they are taken down in the opposite order; tests that need other services swap in a
 * life cycle of their own. Shortcuts arrive through a recording backend and tray clicks as emitted
 * signals, so neither needs the desktop. The quit tests run the real event loop and post the quit
 * into it by timer. The vault folder is shared by all tests, so its note keeps what earlier ones
 * wrote.
 */
#include <future>

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>

#include <signal.h>

#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "platform/logging/log.h"
#include "platform/threads/serialqueue.h"
#include "shell/applifecycle.h"
#include "shell/trayicon.h"
#include "testlib/appharness.h"
#include "testlib/recordinghotkeybackend.h"
#include "testlib/testmain.h"
#include "vault/writing/notewritequeue.h"
#include "views/quickadd/quickaddform.h"
#include "views/quickadd/quickaddpanel.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::RecordingHotkeyBackend;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

const QKeyCombination quickAddChord = HotkeyService::quickAdd().defaultCombination;

// Gives null for a name the menu doesn't have, and callers trigger the result directly, so a
// renamed action crashes the test.
QAction *menuAction(TrayIcon *tray, const QString &name)
{
    return tray->menu()->findChild<QAction *>(name);
}

// Holds the note write queue as a slow disk would, until opened.
class WriteQueueGate final {
public:
    // Puts a task on the queue that blocks until open(), so writes queued afterwards wait behind
    // it. The task holds its own copy of the shared future and doesn't depend on the gate object.
    explicit WriteQueueGate(NoteWriteQueue &writes)
    {
        writes.queue().async([opened = m_opened] { opened.wait(); });
    }
    // A failed check returns from the test early; the queue is released even then.
    ~WriteQueueGate() { open(); }
    void open()
    {
        // Setting a promise twice throws, and the destructor calls open() again after a test has
        // done so, hence the flag.
        if (!m_isOpen)
            m_open.set_value();
        m_isOpen = true;
    }

private:
    std::promise<void> m_open;
    // Initialised from m_open, so it has to stay declared after it.
    std::shared_future<void> m_opened = m_open.get_future().share();
    bool m_isOpen = false;
};

} // namespace

class AppLifecycleTest : public QObject {
    Q_OBJECT

    TempVault m_folder { { u"Work.md"_s, u"- [ ] report\n" } };
    std::unique_ptr<AppHarness> m_harness;
    std::unique_ptr<HotkeyService> m_hotkeys;
    // Borrowed: the hotkey service owns the backend, so this is valid only as long as m_hotkeys
    // holds the same service.
    RecordingHotkeyBackend *m_backend = nullptr;
    // Holds plain pointers to the harness's parts and the hotkey service, so it has to be
    // destroyed before them.
    std::unique_ptr<AppLifecycle> m_delegate;
    int m_mainWindowShown = 0;

    // A life cycle's services over the harness's state, stores and the recorded hotkeys.
    AppLifecycle::Services harnessServices() const
    {
        // Leaves the main window callback, the tray question and the quit timeout at their
        // defaults; a test sets those it cares about before building its life cycle.
        AppLifecycle::Services services;
        services.appState = m_harness->state.get();
        services.hotkeys = m_hotkeys.get();
        services.notifications = &m_harness->notifications;
        services.identityStore = &m_harness->identityStore;
        services.noteWrites = &m_harness->noteWrites;
        return services;
    }

private Q_SLOTS:
    // Runs before each test and each data row. Five seconds leave ample room for the write that
    // quitFinishesQueuedWrites() holds up for about 100 ms.
    void init() { startWith(std::chrono::seconds(5)); }

    // Although it stands among the test slots, Qt Test doesn't run it as a test, because it takes
    // an argument.
    void startWith(std::chrono::milliseconds quitWriteTimeout)
    {
        // A test may call this again after init(), so the previous set is taken down first, users
        // before the things they use.
        m_delegate.reset();
        m_hotkeys.reset();
        m_harness.reset();
        m_harness = std::make_unique<AppHarness>();
        AppState &state = m_harness->startWith({ m_harness->vaultFor(m_folder) });
        auto backend = std::make_unique<RecordingHotkeyBackend>();
        // The pointer is taken before the move below, which leaves the local one null.
        m_backend = backend.get();
        m_hotkeys = std::make_unique<HotkeyService>(
            m_harness->defaults, std::move(backend), QList { HotkeyService::quickAdd() });
        m_mainWindowShown = 0;
        AppLifecycle::Services services;
        services.appState = &state;
        services.hotkeys = m_hotkeys.get();
        services.notifications = &m_harness->notifications;
        services.identityStore = &m_harness->identityStore;
        services.noteWrites = &m_harness->noteWrites;
        services.showMainWindow = [this] { ++m_mainWindowShown; };
        services.trayAvailable = [] { return true; };
        services.quitWriteTimeout = quitWriteTimeout;
        m_delegate = std::make_unique<AppLifecycle>(services);
        m_delegate->install();
    }

    void cleanup()
    {
        m_delegate.reset();
        m_hotkeys.reset();
        m_harness.reset();
    }

    // The life cycle from init() is told that a tray is available, so closing the last window must
    // not end the process.
    void keepsRunningWithoutWindows() { QVERIFY(!QApplication::quitOnLastWindowClosed()); }

    // Without a tray, a process whose windows are all closed could be reached by nothing the
    // user sees: it ends with its last window, unless it runs in the background for the bus.
    void quitsWithTheLastWindowOnlyWithoutATray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("quits");
        // Of the four combinations only the one with neither tray nor background run quits with
        // its last window.
        QTest::newRow("tray") << true << false << false;
        QTest::newRow("tray, background") << true << true << false;
        QTest::newRow("no tray") << false << false << true;
        QTest::newRow("no tray, background") << false << true << false;
    }

    void quitsWithTheLastWindowOnlyWithoutATray()
    {
        QFETCH(bool, tray);
        QFETCH(bool, background);
        QFETCH(bool, quits);
        // The life cycle from init() goes first, so that two are never installed over the same
        // state.
        m_delegate.reset();
        AppLifecycle::Services services = harnessServices();
        services.background = background;
        services.trayAvailable = [tray] { return tray; };
        m_delegate = std::make_unique<AppLifecycle>(services);
        m_delegate->install();
        QCOMPARE(QApplication::quitOnLastWindowClosed(), quits);
    }

    // Asking the desktop for a tray and putting the icon up wait for the launch window's first
    // frame; the tray's quick-add form waits for the first click on the icon.
    void theTrayFollowsTheFirstFrameAndItsFormTheFirstClick()
    {
        m_delegate.reset();
        QWidget window;
        window.resize(200, 100);
        int trayQuestions = 0;
        AppLifecycle::Services services = harnessServices();
        services.trayAvailable = [&trayQuestions] {
            ++trayQuestions;
            return true;
        };
        // With a first window set, install() must neither ask about the tray nor create the icon;
        // the two checks after it hold that down before the window is shown.
        services.firstWindow = &window;
        m_delegate = std::make_unique<AppLifecycle>(services);
        m_delegate->install();
        QVERIFY(!m_delegate->trayIcon());
        QCOMPARE(trayQuestions, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Polled, since the icon comes up from the event loop some time after the window is
        // exposed. The count of 1 shows that the desktop was asked just once.
        QTRY_VERIFY(m_delegate->trayIcon());
        QCOMPARE(trayQuestions, 1);
        QVERIFY(!QApplication::quitOnLastWindowClosed());

        TrayIcon *tray = m_delegate->trayIcon();
        QVERIFY(!tray->popup()->findChild<QuickAddForm *>());
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(tray->popup()->findChildren<QuickAddForm *>().size(), 1);
        // The second click closes the popup and the third opens it again. One form at the end
        // means that the first click built it and later ones reuse it.
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QTest::qWait(300); // past the guard against reopening on the closing click
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(tray->popup()->findChildren<QuickAddForm *>().size(), 1);
    }

    void hotkeyShowsOneAndTheSamePanel()
    {
        // The panel isn't made until the shortcut is first used, and the shortcut acts on release.
        QVERIFY(!m_delegate->quickAddPanel());
        m_backend->release(quickAddChord);
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->quickAddPanel(), 30000);
        QuickAddPanel *panel = m_delegate->quickAddPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->windowTitle(), u"Quick Add"_s);
        QVERIFY(panel->findChild<QuickAddForm *>());
        // The row leading to the main window belongs to the form in the tray popup, not to this
        // panel.
        QVERIFY(!panel->findChild<QWidget *>(u"quickAddShowMainWindow"_s));
        // Serves as a mark: a panel or form built anew would come up with an empty field.
        panel->findChild<QLineEdit *>(u"quickAddField"_s)->setText(u"half typed"_s);

        // The menu command, the tray and the shortcut again all reach the same panel.
        panel->hide();
        m_delegate->showQuickAddPanel();
        menuAction(m_delegate->trayIcon(), u"trayQuickAdd"_s)->trigger();
        // The panel is already showing by now, and the shortcut must leave it open, unlike a tray
        // click, which toggles its popup.
        m_backend->release(quickAddChord);
        QCoreApplication::processEvents();
        QCOMPARE(m_delegate->quickAddPanel(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChild<QLineEdit *>(u"quickAddField"_s)->text(), u"half typed"_s);
    }

    void recordedCombinationReplacesTheDefault()
    {
        const QKeyCombination other(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space);
        m_hotkeys->setCombination(HotkeyService::quickAdd().name, other);
        m_backend->release(quickAddChord);
        // Gives a reaction to the old combination the chance to arrive; without it the check for a
        // missing panel could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!m_delegate->quickAddPanel());
        m_backend->release(other);
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->quickAddPanel(), 30000);
    }

    void trayOffersTheMainWindowQuickAddAndQuit()
    {
        TrayIcon *tray = m_delegate->trayIcon();
        QVERIFY(tray);
        QStringList texts;
        const QList<QAction *> actions = tray->menu()->actions();
        for (const QAction *action : actions) {
            if (!action->isSeparator())
                texts.append(action->text());
        }
        // Compares the order as well as the texts, with separators left out.
        QCOMPARE(texts, (QStringList { u"Show Main Window"_s, u"Quick Add…"_s, u"Quit"_s }));
        menuAction(tray, u"trayShowMainWindow"_s)->trigger();
        QCOMPARE(m_mainWindowShown, 1);
    }

    void trayClickTogglesThePopupForm()
    {
        TrayIcon *tray = m_delegate->trayIcon();
        QFrame *popup = tray->popup();
        QVERIFY(!popup->isVisible());
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(popup->isVisible());
        auto *form = popup->findChild<QuickAddForm *>();
        QVERIFY(form);
        auto *row = form->findChild<QWidget *>(u"quickAddShowMainWindow"_s);
        QVERIFY(row);
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!popup->isVisible());

        // The popup's own row brings the main window and closes the popup.
        QTest::qWait(300); // past the guard against reopening on the closing click
        Q_EMIT tray->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(popup->isVisible());
        // Raises the form's signal instead of clicking the row, so what is tested is the link from
        // form to popup and main window.
        Q_EMIT form->showMainWindowRequested();
        QVERIFY(!popup->isVisible());
        QCOMPARE(m_mainWindowShown, 1);
    }

    void reopenShowsTheMainWindow()
    {
        m_delegate->reopen();
        QCOMPARE(m_mainWindowShown, 1);
    }

    // The quit command and the signals a logout or a service manager sends all end the event
    // loop; an edit still queued behind a slow write reaches the note first.
    void quitFinishesQueuedWrites_data()
    {
        QTest::addColumn<int>("signalNumber");
        // Zero stands for the quit command, as no signal has that number.
        QTest::newRow("quit command") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void quitFinishesQueuedWrites()
    {
        QFETCH(int, signalNumber);
        AppState &state = *m_harness->state;
        const QUrl note = QUrl::fromLocalFile(m_folder.path(u"Work.md"_s));
        // Each row appends to the same note, so the second row already starts with a "late" line.
        // Comparing with the text read here keeps the rows independent.
        const QString before = m_folder.readText(u"Work.md"_s);
        // Shared with the timer below, so the gate still exists when that fires, even if the test
        // function has returned.
        auto gate = std::make_shared<WriteQueueGate>(m_harness->noteWrites);
        state.edits().performEdit(
            note, [](const QString &text) -> QString { return text + u"- [ ] late\n"_s; });
        // Posted into the loop because quit() has no effect before exec() runs. A raised signal
        // would by default end the test process, so getting past exec() also shows that it was
        // handled.
        QTimer::singleShot(0, qApp, [signalNumber] {
            if (signalNumber == 0)
                QCoreApplication::quit();
            else
                ::raise(signalNumber);
        });
        // The slow write ends only once the quit has begun.
        QTimer::singleShot(100, qApp, [gate] { gate->open(); });
        // The quit starts at about 0 ms with the edit still blocked, and the gate opens at 100 ms
        // from a timer on this same thread. Events must therefore go on being handled while the
        // quit waits, or the gate would stay shut.
        QCoreApplication::exec();
        QCOMPARE(m_folder.readText(u"Work.md"_s), before + u"- [ ] late\n"_s);
        QVERIFY(m_harness->noteWrites.pendingNotes().isEmpty());
    }

    void quitNamesTheNotesOfWritesItGaveUpOn()
    {
        // The gate stays closed until after exec(), so the write can't finish within these 200 ms
        // and the quit has to give up on it.
        startWith(std::chrono::milliseconds(200));
        const QString path = m_folder.path(u"Work.md"_s);
        WriteQueueGate gate(m_harness->noteWrites);
        m_harness->state->edits().performEdit(QUrl::fromLocalFile(path),
            [](const QString &text) -> QString { return text + u"- [ ] x\n"_s; });
        Log::Capture capture;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        const QList<Log::Line> lines = capture.lines();
        // Any error line with the note's full path will do; the wording around it is left open.
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [&path](const Log::Line &line) {
            return line.level == Log::Level::Error && line.text.contains(path);
        }));
        // The abandoned edit is still queued. It is let through and waited for here, so that it
        // doesn't land in the shared folder during a later test.
        gate.open();
        m_harness->noteWrites.queue().drain();
    }

    // Last: it runs the application's event loop to its end.
    void quitSavesTheIdentityStore()
    {
        const QString store
            = *m_harness->identityStore.storePath(m_harness->state->session().selectedVault()->id);
        // Removed first, so a file found afterwards must have been written during this quit.
        QFile::remove(store);
        m_harness->identityStore.scheduleFlush();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(QFile::exists(store));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::AppLifecycleTest)
#include "applifecycletest.moc"
