/*
 * Drives the whole application object over a temporary state and settings: its windows, sheets,
 * menu commands and first start. Each test gets a fresh harness from init(), builds an app with
 * makeApp() or shownApp(), and then acts through keys, clicks, menu actions or the state's own
 * flags. The checks look both at the widgets and at the state behind them, since each has to
 * follow the other. Tests that need tasks call startWith() before they build the app, because the
 * app is built on the state current at that moment.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "platform/files/settingsstore.h"
#include "setup/onboardingview.h"
#include "setup/permissionrequestview.h"
#include "shell/firstpaintwaiter.h"
#include "shell/menucommands.h"
#include "shell/quorrelapp.h"
#include "shell/sheethost.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/detail/taskdetailwindowview.h"
#include "views/sidebar/listswitcheroverlay.h"
#include "views/tasklist/tasklistview.h"
#include "views/window/mainwindow.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString firstRunKey = OnboardingView::firstRunCompleteKey.toString();

// Counts hidden top-level windows as well as visible ones, so a second window that was created and
// never shown is still noticed.
int topLevelsNamed(const QString &objectName)
{
    int count = 0;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        count += window->objectName() == objectName ? 1 : 0;
    return count;
}

// Menu shortcuts work only in an active window, so tests that press keys call this first and stop
// if the desktop does not grant the activation.
bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class QuorrelAppTest : public QObject {
    Q_OBJECT

private:
    // Owns what m_defaults and m_state point to. init() sets all three together, and the pointers
    // are void once cleanup() has dropped the harness. The apps are locals of the test functions,
    // so they are gone before that.
    std::unique_ptr<Test::AppHarness> m_harness;
    SettingsStore *m_defaults = nullptr;
    AppState *m_state = nullptr;
    Test::RecordingUrlOpener m_urls;

    std::unique_ptr<QuorrelApp> makeApp()
    {
        return std::make_unique<QuorrelApp>(*m_state, *m_defaults, m_urls);
    }

    // An app past its first run, shown, over a state that was never started.
    std::unique_ptr<QuorrelApp> shownApp()
    {
        m_defaults->setBoolean(firstRunKey, true);
        auto app = makeApp();
        app->show();
        return app;
    }

    // Starts the state over that one vault and waits for its first scan.
    void startWith(const Test::TempVault &folder)
    {
        // The state made by init() is dropped before another is started. m_state then has to be
        // pointed at the new one, and an app built earlier would be left with the old.
        m_harness->state.reset();
        m_state = &m_harness->startWith({ m_harness->vaultFor(folder) });
    }

    QAction *action(const QuorrelApp &app, MenuCommands::Command command)
    {
        return app.commands()->action(command);
    }

private Q_SLOTS:
    void initTestCase() { QuorrelApp::describeApplication(); }

    void init()
    {
        m_harness = std::make_unique<Test::AppHarness>();
        m_defaults = &m_harness->defaults;
        m_state = &m_harness->make();
        m_urls = Test::RecordingUrlOpener();
    }

    void cleanup() { m_harness.reset(); }

    void mainWindow()
    {
        auto app = makeApp();
        QCOMPARE(app->mainWindow()->windowTitle(), u"Quorrel"_s);
        QCOMPARE(app->mainWindow()->size(), QSize(1100, 720));
    }

    // The main window's first frame waits for neither the list nor the details drawer: both
    // are built right after it, while the tasks load.
    void theWindowsHiddenPartsFollowItsFirstFrame()
    {
        m_defaults->setBoolean(firstRunKey, true);
        auto app = makeApp();
        MainWindow *window = app->mainWindow();
        // Searched by type before the window is shown, so neither part may exist yet, not even
        // hidden.
        QVERIFY(!window->findChild<TaskListView *>());
        QVERIFY(!window->findChild<TaskDetailWindowView *>());
        app->show();
        // No event has been processed since show(), so no frame can have been drawn and the list
        // must still be missing.
        QVERIFY(!window->taskList());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->taskList() && window->drawer());
        // The state was never started, so there are no tasks to show: both parts are built but
        // stay hidden.
        QVERIFY(!window->taskList()->isVisible());
        QVERIFY(!window->drawer()->isVisible());
        QCOMPARE(window->findChildren<TaskListView *>().size(), 1);
    }

    // What the first frame shows is built before it, not after: the menus, the sidebar, and
    // the rows loading where the list will be; the menus' overflow button stays out of sight.
    void theFirstFrameShowsTheMenusTheSidebarAndTheRowsLoading()
    {
        m_defaults->setBoolean(firstRunKey, true);
        auto app = makeApp();
        MainWindow *window = app->mainWindow();
        QStringList menus;
        QStringList shown;
        // Created before show() so that it catches the first frame. The lambda only records what
        // is visible at that moment, and the comparisons follow in the test function, because a
        // failing check inside a lambda would return from the lambda alone.
        const FirstPaintWaiter firstFrame(window, [&] {
            for (const QAction *menu : window->menuBar()->actions()) {
                if (menu->isVisible())
                    menus.append(menu->text());
            }
            for (const QString &name : { u"sidebar"_s, u"sidebarLists"_s, u"skeletonList"_s,
                     u"qt_menubar_ext_button"_s }) {
                // A widget that does not exist and one that is hidden both count as not shown. The
                // menu bar's overflow button may be either.
                const auto *widget = window->findChild<const QWidget *>(name);
                if (widget && widget->isVisible())
                    shown.append(name);
            }
        });
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(firstFrame.hasRun());
        QCOMPARE(menus,
            (QStringList { u"&File"_s, u"&Edit"_s, u"&Navigate"_s, u"&Window"_s, u"&Help"_s }));
        QCOMPARE(shown, (QStringList { u"sidebar"_s, u"sidebarLists"_s, u"skeletonList"_s }));
    }

    void onboardingShownUntilTheFirstRunIsComplete_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");

        // An invalid QVariant stands for a setting that was never written.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << true;
        QTest::newRow("true") << QVariant(true) << false;
        // The word "yes" is no boolean and is not read as one, so the onboarding still appears.
        QTest::newRow("not a flag") << QVariant(u"yes"_s) << true;
    }

    void onboardingShownUntilTheFirstRunIsComplete()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        // Stored before the app is built, as on a real start, where the setting is already there.
        m_defaults->setValue(firstRunKey, stored);

        auto app = makeApp();
        app->show();

        QDialog *sheet = app->sheets()->currentSheet();
        QCOMPARE(sheet != nullptr, shown);
        if (shown) {
            QCOMPARE(sheet->objectName(), u"onboardingSheet"_s);
            QVERIFY(sheet->isVisible());
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            // Window-modal and parented to the main window, the sheet blocks that window and no
            // unrelated one.
            QCOMPARE(sheet->parentWidget(), app->mainWindow());
            QVERIFY(sheet->findChild<OnboardingView *>());
            // The desktop titles the sheet's window after its content.
            QCOMPARE(sheet->windowTitle(), u"Welcome to Quorrel"_s);
        }
    }

    // The number picks the branch of the switch in the test: 0 clicks through the steps, 1 presses
    // Escape and anything else closes the window.
    void anyDismissalCompletesTheFirstRun_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Open the app") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window closed") << 2;
    }

    void anyDismissalCompletesTheFirstRun()
    {
        QFETCH(int, how);
        auto app = makeApp();
        app->show();
        // A QPointer turns null when the dialog is deleted, which is how the test sees that the
        // sheet is really gone.
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);

        switch (how) {
        // The button is looked up anew for each of the six clicks, so it does not matter if a step
        // replaces it.
        case 0:
            // Through every step to the last button.
            for (int step = 0; step < 6; ++step)
                QTest::mouseClick(
                    sheet->findChild<QPushButton *>(u"primaryButton"_s), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        default:
            sheet->close();
        }

        // The setting and currentSheet() must be right at once, while the dialog itself may be
        // deleted later from the event loop, hence the waiting check after them.
        QCOMPARE(m_defaults->boolean(firstRunKey), std::optional<bool>(true));
        QVERIFY(!app->sheets()->currentSheet());
        QTRY_VERIFY(!sheet);

        // Later launches show no onboarding.
        app.reset();
        // A second app over the same settings stands for the next launch. The first is destroyed
        // beforehand, so the two never exist side by side.
        auto later = makeApp();
        later->show();
        QVERIFY(!later->sheets()->currentSheet());
    }

    void onboardingEndsWhenTheFlagIsStoredElsewhere()
    {
        auto app = makeApp();
        app->show();
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);

        // Written straight to the settings, past the sheet. The app must notice the change by
        // itself and take the sheet down.
        m_defaults->setBoolean(firstRunKey, true);

        QVERIFY(!app->sheets()->currentSheet());
        QTRY_VERIFY(!sheet);
    }

    void focusCommandsTickTheState()
    {
        auto app = shownApp();
        QVERIFY(activate(app->mainWindow()));

        QTest::keyClick(app->mainWindow(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(app->mainWindow(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(app->mainWindow(), Qt::Key_F, Qt::ControlModifier);

        // These are counters and not flags, so a repeated request still shows: two presses of
        // Ctrl+N give 2, one of Ctrl+F gives 1.
        QCOMPARE(m_state->requestComposerFocusTick(), 2);
        QCOMPARE(m_state->requestSearchFocusTick(), 1);
    }

    void undoAndRedoFollowTheEdits()
    {
        using Command = MenuCommands::Command;
        Test::TempVault folder({ { u"Errands.md"_s, u"- [ ] Milk\n"_s } });
        startWith(folder);
        auto app = shownApp();
        // Reads both actions together as (undo, redo), so a check also catches the one that should
        // not have changed.
        const auto enabled = [&] {
            return std::pair { action(*app, Command::Undo)->isEnabled(),
                action(*app, Command::Redo)->isEnabled() };
        };
        QCOMPARE(enabled(), std::pair(false, false));

        // The edit may still be under way when the call returns, so the test waits for the state
        // to be idle before it reads the file or the actions.
        m_state->edits().appendTask(u"Bread"_s, QUrl::fromLocalFile(folder.path(u"Errands.md"_s)));
        QVERIFY(m_state->waitUntilIdleForTesting());
        QCOMPARE(folder.readText(u"Errands.md"_s), u"- [ ] Milk\n- [ ] Bread\n"_s);
        QCOMPARE(enabled(), std::pair(true, false));

        // Undo removes the added line and swaps the pair from (true, false) to (false, true). Redo
        // puts the line back and swaps it again.
        action(*app, Command::Undo)->trigger();
        QVERIFY(m_state->waitUntilIdleForTesting());
        QCOMPARE(folder.readText(u"Errands.md"_s), u"- [ ] Milk\n"_s);
        QCOMPARE(enabled(), std::pair(false, true));

        action(*app, Command::Redo)->trigger();
        QVERIFY(m_state->waitUntilIdleForTesting());
        QCOMPARE(folder.readText(u"Errands.md"_s), u"- [ ] Milk\n- [ ] Bread\n"_s);
        QCOMPARE(enabled(), std::pair(true, false));
    }

    void focusCommandsReachTheListScreen()
    {
        // A started vault is needed here: over a state that was never started, the list and its
        // fields would stay hidden and could not take the focus.
        Test::TempVault folder({ { u"Errands.md"_s, u"- [ ] Milk\n"_s } });
        startWith(folder);
        auto app = shownApp();
        m_state->navigation().selectList(u"smart.inbox"_s);
        QVERIFY(activate(app->mainWindow()));
        auto *composer = app->mainWindow()->findChild<QLineEdit *>(u"composerField"_s);
        auto *search = app->mainWindow()->findChild<QLineEdit *>(u"searchField"_s);
        QVERIFY(composer && search);

        // Search comes first and the composer second, so each key has to move the focus, and a
        // field that had it from the start cannot pass by chance.
        QTest::keyClick(app->mainWindow(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClick(app->mainWindow(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(composer->hasFocus());
    }

    void navigateCommandsFollowTheHistory()
    {
        using Command = MenuCommands::Command;
        auto app = shownApp();
        QVERIFY(activate(app->mainWindow()));
        const auto enabled = [&] {
            return std::pair { action(*app, Command::GoBack)->isEnabled(),
                action(*app, Command::GoForward)->isEnabled() };
        };
        QCOMPARE(enabled(), std::pair(false, false));
        // The first list chosen has nothing before it, so Back stays disabled. Choosing the second
        // makes the first one reachable.
        m_state->navigation().selectList(u"smart.today"_s);
        QCOMPARE(enabled(), std::pair(false, false));
        m_state->navigation().selectList(u"smart.inbox"_s);
        QCOMPARE(enabled(), std::pair(true, false));

        // Going back from inbox to today leaves today with nothing behind it and inbox ahead, so
        // the pair turns to (false, true).
        QTest::keyClick(app->mainWindow(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(m_state->navigation().activeListId(), u"smart.today"_s);
        QCOMPARE(enabled(), std::pair(false, true));

        QTest::keyClick(app->mainWindow(), Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(m_state->navigation().activeListId(), u"smart.inbox"_s);
        QCOMPARE(enabled(), std::pair(true, false));
        // Both lists appear once, in the order they were selected: stepping back and forward adds
        // no duplicates.
        QCOMPARE(m_state->navigation().recentListIds(),
            QStringList({ u"smart.today"_s, u"smart.inbox"_s }));
    }

    void listSwitcherSheetFollowsItsFlag()
    {
        auto app = shownApp();
        QVERIFY(activate(app->mainWindow()));

        // The shortcut has to raise the flag in the state, and the sheet has to follow within the
        // same call, with no event loop in between.
        QTest::keyClick(app->mainWindow(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(m_state->showListSwitcher());
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->objectName(), u"listSwitcherSheet"_s);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->findChild<ListSwitcherOverlay *>());

        // Closed by the window: the flag follows.
        sheet->close();
        QVERIFY(!m_state->showListSwitcher());
        QTRY_VERIFY(!sheet);

        // Turned off by its content (a list was chosen): the sheet follows.
        m_state->setShowListSwitcher(true);
        sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);
        // Only the flag is lowered here. The sheet must go without being closed by hand, the
        // opposite direction to the case above.
        m_state->setShowListSwitcher(false);
        QVERIFY(!app->sheets()->currentSheet());
        QTRY_VERIFY(!sheet);
    }

    void permissionSheetFollowsItsFlag()
    {
        auto app = shownApp();
        // Set on the session and not through a menu command: the app watches the flag and opens
        // the sheet when it goes up.
        m_state->session().setShowPermissionSheet(true);
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->objectName(), u"permissionSheet"_s);
        QVERIFY(sheet->findChild<PermissionRequestView *>());
        QCOMPARE(sheet->windowTitle(), u"Permissions Required"_s);

        QTest::mouseClick(sheet->findChild<QPushButton *>(u"skipButton"_s), Qt::LeftButton);

        // Skipping lowers the flag as well. Were it to stay up, setting it again would be no
        // change that could reopen the sheet.
        QVERIFY(!m_state->session().showPermissionSheet());
        QTRY_VERIFY(!sheet);
    }

    void sheetsComeOneAfterAnother()
    {
        auto app = makeApp();
        // Raised before the window is shown, while the first run is still open. The onboarding
        // must come first all the same.
        m_state->session().setShowPermissionSheet(true);
        app->show();
        QCOMPARE(app->sheets()->currentSheet()->objectName(), u"onboardingSheet"_s);

        // The flag going up while another sheet is shown waits its turn.
        m_state->setShowListSwitcher(true);
        QCOMPARE(app->sheets()->currentSheet()->objectName(), u"onboardingSheet"_s);

        // Each close brings up the next sheet at once: onboarding, then permissions, then the list
        // switcher, whose flag went up last. Only the sheet in front is closed, so each flag must
        // be lowered by its own sheet.
        app->sheets()->currentSheet()->close();
        QCOMPARE(app->sheets()->currentSheet()->objectName(), u"permissionSheet"_s);
        app->sheets()->currentSheet()->close();
        QCOMPARE(app->sheets()->currentSheet()->objectName(), u"listSwitcherSheet"_s);
        app->sheets()->currentSheet()->close();
        QVERIFY(!app->sheets()->currentSheet());
        QVERIFY(!m_state->session().showPermissionSheet());
        QVERIFY(!m_state->showListSwitcher());
    }

    void eachWindowOpensOnce()
    {
        auto app = makeApp();
        QVERIFY(!app->taskDetailWindow());

        // The details window does not exist until it is first asked for.
        app->openWindow(QuorrelApp::taskDetailWindowId);
        QWidget *details = app->taskDetailWindow();
        QVERIFY(details);
        details->close();
        app->openWindow(QuorrelApp::taskDetailWindowId);

        // Closing only hides the window. Opening it again brings back the same object and does not
        // build a second.
        QCOMPARE(app->taskDetailWindow(), details);
        QVERIFY(details->isVisible());
        QCOMPARE(topLevelsNamed(u"taskDetailWindow"_s), 1);
        QCOMPARE(details->windowTitle(), u"Task Details"_s);
        QCOMPARE(details->size(), QSize(420, 600));
        QCOMPARE(details->minimumSize(), QSize(360, 480));

        app->openSettings();
        QDialog *settings = app->settingsWindow();
        app->openSettings();
        QCOMPARE(app->settingsWindow(), settings);
        QCOMPARE(topLevelsNamed(u"settingsWindow"_s), 1);
        QVERIFY(settings->isVisible());

        // An identifier that belongs to no window must be ignored and must not fall back to
        // opening another main window.
        app->openWindow(u"nowhere");
        QCOMPARE(topLevelsNamed(u"mainWindow"_s), 1);
    }

    void mainWindowCommandReopensTheClosedWindow()
    {
        auto app = shownApp();
        app->mainWindow()->close();
        app->openWindow(QuorrelApp::taskDetailWindowId);
        QVERIFY(activate(app->taskDetailWindow()));

        // Pressed in the details window, the only one still open. The command has to work from
        // there, or a closed main window could not be brought back by key.
        QTest::keyClick(app->taskDetailWindow(), Qt::Key_0, Qt::ControlModifier);

        QVERIFY(app->mainWindow()->isVisible());
        QCOMPARE(topLevelsNamed(u"mainWindow"_s), 1);
    }

    void mainWindowAsksForTheDetailsWindow()
    {
        auto app = makeApp();
        // The test emits the window's signal itself, so this checks the app's connection and not
        // the control that would send it.
        Q_EMIT app->mainWindow()->openWindowRequested(u"taskDetail"_s);
        QVERIFY(app->taskDetailWindow());
        QVERIFY(app->taskDetailWindow()->isVisible());
    }

    void helpOpensTheSupportPage()
    {
        auto app = makeApp();
        action(*app, MenuCommands::Command::Help)->trigger();
        // The recording opener stands in for the desktop, so no browser starts, and the URL can be
        // compared with the one the app advertises.
        QCOMPARE(m_urls.opened(), QList<QUrl> { QuorrelApp::helpUrl() });
        QCOMPARE(QuorrelApp::helpUrl().scheme(), u"https"_s);
        QCOMPARE(m_state->edits().lastError(), std::nullopt);
        // With no browser the toast says so.
        m_urls.setAccepts(false);
        action(*app, MenuCommands::Command::Help)->trigger();
        QCOMPARE(m_state->edits().lastError(),
            std::optional(u"Couldn't open the help: nothing on this desktop opens web links."_s));
    }

    void updatesComeFromTheSystem()
    {
        auto app = shownApp();
        action(*app, MenuCommands::Command::CheckForUpdates)->trigger();

        // Found right after trigger() returned, so the message must be open without blocking the
        // command in an event loop of its own.
        auto *box = app->mainWindow()->findChild<QMessageBox *>(u"updatesMessage"_s);
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(box->informativeText().contains(u"package manager"_s));
        box->close();
    }

    void quickAddCommandAsksForThePanel()
    {
        auto app = shownApp();
        QVERIFY(activate(app->mainWindow()));
        QSignalSpy requested(app.get(), &QuorrelApp::quickAddRequested);

        QTest::keyClick(
            app->mainWindow(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

        // Exactly one signal: a shortcut registered twice would give two signals or, being
        // ambiguous, none.
        QCOMPARE(requested.size(), 1);
    }

    void focusedTextFieldKeepsItsOwnUndo()
    {
        Test::TempVault folder({ { u"Errands.md"_s, u"- [ ] Milk\n"_s } });
        startWith(folder);
        auto app = shownApp();
        m_state->navigation().selectList(u"smart.inbox"_s);
        // Makes a vault edit first so that the menu's Undo is enabled. A disabled action would
        // stay silent anyway, and the check on the text field would prove nothing.
        m_state->edits().appendTask(u"Bread"_s, QUrl::fromLocalFile(folder.path(u"Errands.md"_s)));
        QVERIFY(m_state->waitUntilIdleForTesting());
        QVERIFY(activate(app->mainWindow()));
        QAction *undo = action(*app, MenuCommands::Command::Undo);
        QVERIFY(undo->isEnabled());
        QSignalSpy undone(undo, &QAction::triggered);

        auto *composer = app->mainWindow()->findChild<QLineEdit *>(u"composerField"_s);
        composer->setFocus();
        QTest::keyClicks(composer, u"milk"_s);
        // A focused line edit claims Ctrl+Z for itself before the menu's shortcut can have it, so
        // the typing is undone and the vault edit is left alone.
        QTest::keyClick(composer, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 0);
        // Checks only that something was undone, since how many typed letters one step takes back
        // is up to the line edit.
        QVERIFY(composer->text() != u"milk"_s);

        // With the focus gone from the field, the same key now has to reach the menu's action.
        composer->clearFocus();
        QTest::keyClick(app->mainWindow(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::QuorrelAppTest)
#include "quorrelapptest.moc"
