/*
 * Drives the quick-add form with keys, clicks and menu actions, and checks what it submits, what
 * reaches the daily note and what it shows on failure. makeForm() builds a temporary vault, starts
 * an application state and attaches a form to that state's edits and session; cleanup() takes them
 * apart in reverse. A submission is announced at once but written later, so tests read the signal
 * directly and wait for the draft, the file or the error. The expected dates rest on the harness
 * treating 2024-05-03 as today.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/quickadd/quickaddform.h"
#include "views/window/mainwindow.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// A separator has no text of its own, so it is listed as a dash; comparing the lists then checks
// its position too.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions)
        texts.append(action->isSeparator() ? u"—"_s : action->text());
    return texts;
}

// Chooses a menu entry by its exact text without opening the menu. aboutToShow is emitted by hand
// because the due menu's entries depend on the current choice, and Clear could otherwise be
// absent.
void trigger(QToolButton *button, const QString &text)
{
    Q_EMIT button->menu()->aboutToShow();
    const QList<QAction *> actions = button->menu()->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    // QFAIL records the failure and leaves this helper only; the calling test carries on to its
    // next line.
    QFAIL(qPrintable(u"No menu item "_s + text));
}

} // namespace

class QuickAddFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempVault> m_folder;
    // The form works on the state held by the harness, and the state works on the folder. Keep
    // this declaration order, so that implicit destruction also runs from the form back to the
    // folder.
    std::unique_ptr<AppHarness> m_harness;
    std::unique_ptr<QuickAddForm> m_form;

    // Ends the whole run when the child is absent instead of returning null, so the accessors
    // below can be dereferenced without a check. A child that may rightly be absent has to be
    // looked up with findChild().
    template <typename T> T *child(const QString &name) const
    {
        T *found = m_form->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    QLineEdit *field() const { return child<QLineEdit>(u"quickAddField"_s); }
    QToolButton *dueButton() const { return child<QToolButton>(u"quickAddDue"_s); }
    QToolButton *priorityButton() const { return child<QToolButton>(u"quickAddPriority"_s); }
    QPushButton *addButton() const { return child<QPushButton>(u"quickAddAdd"_s); }
    QLabel *status() const { return child<QLabel>(u"quickAddStatus"_s); }

    // Replaces the folder, the harness and the form, and leaves the form shown. Without a vault
    // the folder is still created but not handed to the state, so the form has nowhere to write.
    void makeForm(bool withVault, bool showsShowMainWindow = false)
    {
        m_folder = std::make_unique<TempVault>(
            std::initializer_list<TempVault::Note> { { u"Work.md"_s, u"- [ ] report\n" } });
        m_harness = std::make_unique<AppHarness>();
        AppState &state = m_harness->startWith(
            withVault ? QList { m_harness->vaultFor(*m_folder, u"Home"_s) } : QList<Vault>());
        m_form
            = std::make_unique<QuickAddForm>(state.edits(), state.session(), showsShowMainWindow);
        m_form->show();
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failure. The
    // form goes first because it uses the state's edits and session, and the folder last because
    // the state uses its files.
    void cleanup()
    {
        m_form.reset();
        m_harness.reset();
        m_folder.reset();
    }

    void headerNamesTheVault()
    {
        makeForm(true);
        QCOMPARE(child<QLabel>(u"quickAddVault"_s)->text(), u"Home · today"_s);
        QVERIFY(child<QLabel>(u"quickAddVault"_s)->isVisible());
        QCOMPARE(field()->placeholderText(), u"Add a task…"_s);
        // focusWidget() is null while no window of the application is active, which some platforms
        // leave so in a test run. That is accepted; focus on another widget is not.
        QVERIFY(field()->hasFocus() || QApplication::focusWidget() == nullptr);
    }

    void submitsTheLineWithTheMenusAndResets()
    {
        makeForm(true);
        QSignalSpy submitted(m_form.get(), &QuickAddForm::submitted);
        // The button follows the draft: disabled while the field is empty, enabled once text is
        // typed.
        QVERIFY(!addButton()->isEnabled());
        QTest::keyClicks(field(), u"Buy milk"_s);
        QVERIFY(addButton()->isEnabled());
        trigger(priorityButton(), u"⏫ High"_s);
        trigger(dueButton(), u"Tomorrow"_s);
        QCOMPARE(priorityButton()->text(), u"⏫"_s);
        // The button shows the date in the locale's form, so the expected text is built with the
        // same locale. The submitted line uses the ISO form whatever the locale.
        QCOMPARE(dueButton()->text(), u"📅 "_s + QLocale().toString(QDate(2024, 5, 4), u"MMM d"_s));

        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        // The signal carries the composed line: the draft, then the priority, then the due date,
        // with tomorrow counted from 2024-05-03.
        QCOMPARE(submitted.first().first().toString(), u"Buy milk ⏫ 📅 2024-05-04"_s);
        // The line stays until it is in the note; Return meanwhile does not add it twice.
        QCOMPARE(m_form->draft(), u"Buy milk"_s);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);

        // The draft clears only when the write has finished, so this wait also marks the end of
        // the capture. The menus' choices must be gone by the same moment.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->draft(), QString(), 30000);
        QCOMPARE(m_form->due(), std::nullopt);
        QCOMPARE(m_form->priority(), std::nullopt);
        QCOMPARE(dueButton()->text(), u"Due date"_s);
        QCOMPARE(priorityButton()->text(), u"Priority"_s);
        QVERIFY(!addButton()->isEnabled());

        // A second Return after finds the field empty: one line only.
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
    }

    void lineLandsInTodaysDailyNoteCreatedWhenMissing()
    {
        makeForm(true);
        const std::optional<QUrl> note = m_harness->state->navigation().todayDailyNoteURL();
        QVERIFY(note);
        // Shows that the note does not exist beforehand, so the file found later was created by
        // the capture.
        QVERIFY(!QFile::exists(note->toLocalFile()));
        QTest::keyClicks(field(), u"Buy milk"_s);
        trigger(priorityButton(), u"⏫ High"_s);
        trigger(dueButton(), u"Tomorrow"_s);
        QTest::mouseClick(addButton(), Qt::LeftButton);

        // Two waits, because read() needs the file and the file may exist before the line is in
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(note->toLocalFile()), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_folder->read(note->fileName()).contains(u"- [ ] Buy milk ⏫ 📅 2024-05-04"_s.toUtf8()),
            true, 30000);
    }

    void failedCaptureShowsHereOnlyWhileTheMainWindowIsHidden_data()
    {
        QTest::addColumn<bool>("mainWindowShown");
        QTest::newRow("main window hidden") << false;
        QTest::newRow("main window shown") << true;
    }

    // A daily note that cannot be written (read-only here) fails the capture: the typed line
    // and the menus' choices stay for another try.
    void failedCaptureShowsHereOnlyWhileTheMainWindowIsHidden()
    {
        QFETCH(bool, mainWindowShown);
        makeForm(true);
        Test::RecordingUrlOpener urls;
        // The window is built in both cases and only its showing differs, so the result depends on
        // visibility and not on the window's existence.
        MainWindow window(*m_harness->state, m_harness->defaults, urls);
        if (mainWindowShown)
            window.show();
        // An error before any capture of this form is not this form's.
        m_harness->state->edits().showError(u"Couldn't save Work.md."_s);
        QVERIFY(!status()->isVisible());
        // Cleared so that the later wait for lastError() can be met only by the capture's own
        // failure.
        m_harness->state->edits().dismissError();
        const std::optional<QUrl> note = m_harness->state->navigation().todayDailyNoteURL();
        QVERIFY(note);
        // The vault helper takes paths relative to its root, while the navigation gives an
        // absolute one.
        const QString daily = QDir(m_folder->root()).relativeFilePath(note->toLocalFile());
        m_folder->write(daily, QByteArray("# Today\n"));
        // The mode is changed only after the content is written, since the note has to exist and
        // then refuse the capture.
        m_folder->setMode(daily, 0444);

        QTest::keyClicks(field(), u"Buy milk"_s);
        trigger(priorityButton(), u"⏫ High"_s);
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_harness->state->edits().lastError().has_value(), 30000);
        // The error may appear while work is still going on. Waiting for idle makes sure the file
        // and the form are read in their final state.
        QVERIFY(m_harness->state->waitUntilIdleForTesting());

        QCOMPARE(m_folder->read(daily), QByteArray("# Today\n"));
        QCOMPARE(m_form->draft(), u"Buy milk"_s);
        QCOMPARE(m_form->priority(), Priority(Priority::high));
        QVERIFY(addButton()->isEnabled());
        // The form reports the failure only when no main window is visible to report it.
        QCOMPARE(status()->isVisible(), !mainWindowShown);
        if (!mainWindowShown) {
            QCOMPARE(status()->text(), *m_harness->state->edits().lastError());
            // Only the beginning is fixed here; the text after the file name is left open.
            QVERIFY(status()->text().startsWith(u"Couldn't save "_s + note->fileName()));
            // It leaves with the toast's message.
            m_harness->state->edits().dismissError();
            QVERIFY(!status()->isVisible());
        }
    }

    // An error after this form's capture was written belongs to something else.
    void laterErrorIsNotTheCapturesOwn()
    {
        makeForm(true);
        QTest::keyClicks(field(), u"Buy milk"_s);
        QTest::keyClick(field(), Qt::Key_Return);
        // The empty draft shows that the capture is finished, so the error raised next can no
        // longer be taken for its result.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->draft(), QString(), 30000);
        m_harness->state->edits().showError(u"Couldn't save Work.md."_s);
        QVERIFY(!status()->isVisible());
    }

    void typedShortcutWinsOverTheMenu()
    {
        makeForm(true);
        QSignalSpy submitted(m_form.get(), &QuickAddForm::submitted);
        // The typed !high becomes the same signifier as the menu's High, so it appears once. The
        // typed date gives 2024-05-03, and the menu's next week, 2024-05-10, is dropped.
        field()->setText(u"Call Bo !high 📅 today"_s);
        trigger(priorityButton(), u"⏫ High"_s);
        trigger(dueButton(), u"Next week"_s);
        QTest::mouseClick(addButton(), Qt::LeftButton);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toString(), u"Call Bo ⏫ 📅 2024-05-03"_s);
    }

    void spacesOnlyAddNothingAndStay()
    {
        makeForm(true);
        QSignalSpy submitted(m_form.get(), &QuickAddForm::submitted);
        field()->setText(u"  \t "_s);
        QVERIFY(!addButton()->isEnabled());
        // Return reaches the form even while the button is disabled, so the form has to refuse a
        // blank draft itself. The spaces and the tab stay in the field exactly as typed.
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(m_form->draft(), u"  \t "_s);
    }

    void noVaultKeepsTheDraftAndSaysWhy()
    {
        makeForm(false);
        QSignalSpy submitted(m_form.get(), &QuickAddForm::submitted);
        QVERIFY(!child<QLabel>(u"quickAddVault"_s)->isVisible());
        QTest::keyClicks(field(), u"Buy milk"_s);
        trigger(priorityButton(), u"🔽 Low"_s);
        // With no vault even a draft with text leaves the button disabled.
        QVERIFY(!addButton()->isEnabled());

        // Return is the way to learn the reason: it submits nothing, keeps the draft and the
        // priority, and brings up the status text.
        QTest::keyClick(field(), Qt::Key_Return);

        QCOMPARE(submitted.size(), 0);
        QCOMPARE(m_form->draft(), u"Buy milk"_s);
        QCOMPARE(m_form->priority(), std::optional<Priority>(Priority::low));
        QVERIFY(status()->isVisible());
        QCOMPARE(status()->text(), u"No vault selected"_s);
    }

    void menusOfferTheirEntriesInOrder()
    {
        makeForm(true);
        Q_EMIT dueButton()->menu()->aboutToShow();
        QCOMPARE(actionTexts(dueButton()->menu()),
            (QStringList { u"Today"_s, u"Tomorrow"_s, u"Next week"_s }));
        trigger(dueButton(), u"Today"_s);
        QCOMPARE(m_form->due(), std::optional(QDate(2024, 5, 3)));
        // The entries are renewed when the menu is about to show, so Clear and its separator
        // appear only now that a date is chosen.
        Q_EMIT dueButton()->menu()->aboutToShow();
        QCOMPARE(actionTexts(dueButton()->menu()),
            (QStringList { u"Today"_s, u"Tomorrow"_s, u"Next week"_s, u"—"_s, u"Clear"_s }));
        trigger(dueButton(), u"Clear"_s);
        QCOMPARE(m_form->due(), std::nullopt);

        // Read without announcing a showing: this menu's entries are the same whatever is chosen,
        // and None does the work that Clear does in the due menu.
        QCOMPARE(actionTexts(priorityButton()->menu()),
            (QStringList { u"None"_s, u"🔺 Highest"_s, u"⏫ High"_s, u"🔼 Medium"_s, u"🔽 Low"_s,
                u"⏬ Lowest"_s }));
        trigger(priorityButton(), u"🔺 Highest"_s);
        trigger(priorityButton(), u"None"_s);
        QCOMPARE(m_form->priority(), std::nullopt);
    }

    void showMainWindowRowOnlyInTheTrayPopup_data()
    {
        QTest::addColumn<bool>("showsShowMainWindow");
        QTest::newRow("hotkey panel") << false;
        QTest::newRow("tray popup") << true;
    }

    void showMainWindowRowOnlyInTheTrayPopup()
    {
        QFETCH(bool, showsShowMainWindow);
        makeForm(true, showsShowMainWindow);
        // Looked up directly, because child() would end the run in the case where the row is
        // rightly absent.
        auto *row = m_form->findChild<QToolButton *>(u"quickAddShowMainWindow"_s);
        QCOMPARE(row != nullptr, showsShowMainWindow);
        QSignalSpy requested(m_form.get(), &QuickAddForm::showMainWindowRequested);
        // Shortcuts answer only in the active window.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(field(), Qt::Key_0, Qt::ControlModifier);
        if (row)
            QTest::mouseClick(row, Qt::LeftButton);
        // One request comes from Ctrl+0 and one from the click. Without the row the shortcut must
        // do nothing either.
        QCOMPARE(requested.size(), showsShowMainWindow ? 2 : 0);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::QuickAddFormTest)
#include "quickaddformtest.moc"
