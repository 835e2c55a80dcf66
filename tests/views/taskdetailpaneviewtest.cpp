/*
 * Drives the task detail window with simulated keys, clicks and focus changes, and compares the
 * note's text afterwards. A test builds a Screen, selects a task by its line, acts on widgets
 * found by object name, and calls settle() before it reads the note, since an edit may still be
 * under way when the key or click returns. Much of it concerns drafts: when text typed into the
 * title or notes field is written, which task receives it, and when it is held back because the
 * note changed meanwhile.
 */
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "vault/obsidian/obsidianlink.h"
#include "views/detail/taskdetailpaneview.h"
#include "views/detail/taskdetailwindowview.h"
#include "views/placeholders/emptystateview.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// The "Task Details" window's content over a started state with one note, "todo.md".
struct Screen {
    explicit Screen(const QString &note)
        : folder({ { u"todo.md"_s, note } })
    {
        // The folder already holds the note here, because the initializer list filled it before
        // the harness starts a state on it. The view comes last, as it needs both the state and
        // the URL opener.
        state = &harness.startWith({ harness.vaultFor(folder) });
        view = std::make_unique<TaskDetailWindowView>(*state, urls);
        view->resize(420, 600);
        view->show();
        view->activateWindow();
    }
    // Selects the root task on `line` of the note.
    void select(int line)
    {
        // Lines count from 0. A line without a root task leaves the selection as it was, with no
        // failure here.
        for (const QList<TaskItem> &tasks : state->navigation().tasksByFile()) {
            for (const TaskItem &task : tasks) {
                if (task.lineIndex == line)
                    state->setSelectedTaskRef(TaskRef { task.sourceFile, line });
            }
        }
    }
    QString note() const { return folder.readText(u"todo.md"_s); }
    // Another program's save, dated later than anything the app wrote.
    void changeOnDisk(const QString &text) const
    {
        folder.write(u"todo.md"_s, text);
        // The shift is 5 seconds in nanoseconds. It follows the write because writing gives the
        // file a new time of its own.
        folder.shiftMtimeNs(u"todo.md"_s, 5'000'000'000);
    }
    bool settle() { return state->waitUntilIdleForTesting(); }
    template <typename T> T *child(const QString &name) const
    {
        // Looked up afresh on each call, since the pane goes away when nothing is selected and a
        // kept pointer could outlive its widget. A missing child gives a warning and null.
        T *found = view->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    QPlainTextEdit *title() const { return child<QPlainTextEdit>(u"titleField"_s); }
    QPlainTextEdit *notes() const { return child<QPlainTextEdit>(u"notesEditor"_s); }
    void retype(QPlainTextEdit *field, const QString &text)
    {
        // Selecting everything makes the first key replace the old text. The text goes in as key
        // presses, so the field sees it as a user's edit, and it stays an uncommitted draft
        // because focus remains in the field.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Members are destroyed in reverse order, so the view goes first, while the opener, the
    // harness and the folder it works over still exist.
    TempVault folder;
    AppHarness harness;
    AppState *state = nullptr;
    Test::RecordingUrlOpener urls;
    std::unique_ptr<TaskDetailWindowView> view;
};

} // namespace

class TaskDetailPaneViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheSelection()
    {
        Screen screen(u"- [ ] Alpha\n- [ ] Beta\n"_s);
        EmptyStateView *empty = screen.view->emptyState();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->title(), u"No task selected"_s);
        QCOMPARE(empty->message(), u"Click any task in the main window to see it here."_s);
        QCOMPARE(empty->systemImage(), u"checkmark.bubble"_s);
        // No pane exists before the first selection, so the title and notes fields cannot be
        // looked up yet.
        QVERIFY(!screen.view->pane());

        screen.select(1);
        QVERIFY(screen.view->pane());
        QVERIFY(screen.view->pane()->isVisible());
        QCOMPARE(screen.title()->toPlainText(), u"Beta"_s);
        // Moves straight from one task to another, without an empty selection between them.
        screen.select(0);
        QCOMPARE(screen.title()->toPlainText(), u"Alpha"_s);

        screen.state->setSelectedTaskRef(std::nullopt);
        QVERIFY(empty->isVisible());
        QVERIFY(!screen.view->pane());
    }

    // Both keys must write the title. Escape must also close the pane, which clears the selection
    // and brings the empty state back.
    void writesTheTitle_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    }
    void writesTheTitle()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        Screen screen(u"- [ ] Old title 📅 2024-05-10\n"_s);
        screen.select(0);
        // The pane exists only while a task is selected, so the spy has to be attached after
        // select().
        QSignalSpy closed(screen.view->pane(), &TaskDetailPaneView::closed);
        // The padding must not reach the note, and the due date, which is not part of the title
        // field, must stay on the line.
        screen.retype(screen.title(), u"  New title  "_s);
        QTest::keyClick(screen.title(), Qt::Key(key));
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), u"- [ ] New title 📅 2024-05-10\n"_s);
        QCOMPARE(closed.size(), closes ? 1 : 0);
        QCOMPARE(screen.state->selectedTaskRef().has_value(), !closes);
        QCOMPARE(screen.view->emptyState()->isVisible(), closes);
    }

    // A wrapped title shows every line: the field's height follows the laid-out text after a
    // reload and after the pane changes width, never leaving part of it behind a scroll bar.
    void titleFieldFitsItsLines()
    {
        Screen screen(u"- [ ] Write the summary of the planning meeting\n"
                      u"- [ ] Other\n"_s);
        screen.select(0);
        QPlainTextEdit *title = screen.title();
        // One block with at least two laid-out lines proves that the text wraps instead of
        // containing a line break. A scroll bar maximum of 0 means that no line is hidden.
        const auto fits = [title] {
            return title->document()->blockCount() == 1
                && title->document()->firstBlock().layout()->lineCount() >= 2
                && title->verticalScrollBar()->maximum() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fits(), 10000);
        // Completes "Other", the second task, so the note reloads while the selected task's own
        // title stays the same.
        screen.state->edits().toggleCompletion(
            screen.state->navigation().tasksByFile().begin()->at(1));
        QVERIFY(screen.settle());
        QTRY_VERIFY_WITH_TIMEOUT(fits(), 10000);
        // Narrowing from 420 to 340 leaves less room for each line, so the height has to be worked
        // out again.
        screen.view->resize(340, 600);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), 10000);
    }

    // A blank title must not wipe the task's text, and one that equals the old title once trimmed
    // is no change.
    void keepsBlankAndUnchangedTitles_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("blank") << u"   "_s;
        QTest::newRow("unchanged, padded") << u" Same \t"_s;
    }
    void keepsBlankAndUnchangedTitles()
    {
        QFETCH(QString, typed);
        Screen screen(u"- [ ] Same\n"_s);
        screen.select(0);
        screen.retype(screen.title(), typed);
        QTest::keyClick(screen.title(), Qt::Key_Return);
        // Return and then loss of focus are both occasions to commit, and neither may write here.
        screen.title()->clearFocus();
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), u"- [ ] Same\n"_s);
    }

    // An empty "typed" means that the editor only gets focus and loses it again. That must leave
    // notes indented with four spaces as they are, while newly typed notes are written with a tab.
    void commitsNotesOnFocusLoss_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString bare = u"- [ ] Task\n- [ ] Next\n"_s;
        const QString withNotes = u"- [ ] Task\n    first\n    second\n- [ ] Next\n"_s;
        QTest::newRow("untouched, no notes") << bare << QString() << bare;
        QTest::newRow("untouched, notes") << withNotes << QString() << withNotes;
        QTest::newRow("typed") << bare << u"a note"_s << u"- [ ] Task\n\ta note\n- [ ] Next\n"_s;
    }
    void commitsNotesOnFocusLoss()
    {
        QFETCH(QString, note);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Screen screen(note);
        screen.select(0);
        QPlainTextEdit *notes = screen.notes();
        notes->setFocus();
        if (!typed.isEmpty())
            screen.retype(notes, typed);
        QVERIFY(screen.settle());
        // Typing alone writes nothing: after settling with focus still in the editor, the note is
        // unchanged.
        QCOMPARE(screen.note(), note);
        notes->clearFocus();
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), expected);
    }

    // The character between the brackets picks the chip. "~" belongs to none of them, so no chip
    // may be checked.
    void highlightsTheCurrentStatus_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("checked");
        QTest::newRow("open") << u"- [ ] Task\n"_s << u"statusChip_open"_s;
        QTest::newRow("doing") << u"- [/] Task\n"_s << u"statusChip_inProgress"_s;
        QTest::newRow("custom") << u"- [~] Task\n"_s << QString();
    }
    // The footer's button opens the task's link; where nothing opens it, the toast says so.
    void openInObsidianSaysWhenNothingOpensIt()
    {
        Screen screen(u"- [ ] a\n"_s);
        screen.select(0);
        auto *open = screen.child<QPushButton>(u"openInObsidianButton"_s);
        QVERIFY(open);
        QTRY_VERIFY(open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(screen.urls.opened().size(), 1);
        QCOMPARE(screen.state->edits().lastError(), std::nullopt);
        // The opener records a request even when it refuses it, so the count still rises from 1 to
        // 2. The error text is what tells the two clicks apart.
        screen.urls.setAccepts(false);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(screen.urls.opened().size(), 2);
        QCOMPARE(
            screen.state->edits().lastError(), std::optional(ObsidianLink::notOpenedMessage()));
    }

    void highlightsTheCurrentStatus()
    {
        QFETCH(QString, note);
        QFETCH(QString, checked);
        Screen screen(note);
        screen.select(0);
        QStringList highlighted;
        const auto chips = screen.child<QWidget>(u"statusChips"_s)->findChildren<QPushButton *>();
        // The count guards the "custom" row, which expects no checked chip and would also pass if
        // no chips were found.
        QCOMPARE(chips.size(), 8);
        for (const QPushButton *chip : chips) {
            if (chip->isChecked())
                highlighted.append(chip->objectName());
        }
        QCOMPARE(highlighted, checked.isEmpty() ? QStringList() : QStringList { checked });
    }

    // A field cannot show a carriage return (nor a no-break space) of the note as it is: the
    // text it shows differs from the line's, which must not count as a draft. Only what the
    // user changed is written, whether the task is left for another or retitled.
    void fieldsWriteOnlyWhatWasTyped_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        // The last CR and the LF end the line, while the CR before them belongs to the task's
        // text. Retitling therefore turns "a\r\r\n" into "new\r\n", whereas a priority marker goes
        // in before both CRs and keeps them.
        const QString ending = u"- [ ] a\r\r\n- [ ] b\n"_s;
        QTest::newRow("CRs ending the title, chip")
            << ending << u"chip"_s << u"- [ ] a ⏫\r\r\n- [ ] b\n"_s;
        QTest::newRow("CRs ending the title, fields visited") << ending << u"visit"_s << ending;
        QTest::newRow("CRs ending the title, retitled")
            << ending << u"title"_s << u"- [ ] new\r\n- [ ] b\n"_s;
        const QString inside = u"- [ ] a\rb\n- [ ] b\n"_s;
        QTest::newRow("CR inside the title, chip")
            << inside << u"chip"_s << u"- [ ] a\rb ⏫\n- [ ] b\n"_s;
        QTest::newRow("CR inside the title, fields visited") << inside << u"visit"_s << inside;
        // Here the CR is the status character itself, and it must survive both a priority change
        // and a new title.
        const QString status = u"- [\r] a\n- [ ] b\n"_s;
        QTest::newRow("CR status, chip") << status << u"chip"_s << u"- [\r] a ⏫\n- [ ] b\n"_s;
        QTest::newRow("CR status, retitled") << status << u"title"_s << u"- [\r] new\n- [ ] b\n"_s;
        // Four CRLF lines with the notes indented by two spaces: visiting the fields must change
        // neither the line ends nor the indent.
        const QString described = u"- [ ] a\r\n  first\r\n  second\r\n- [ ] b\r\n"_s;
        QTest::newRow("CRLF description, fields visited") << described << u"visit"_s << described;
        // The escape takes exactly four digits, so the text is "a", a no-break space and "b".
        const QString space = u"- [ ] a\u00A0b\n- [ ] b\n"_s;
        QTest::newRow("no-break space, chip")
            << space << u"chip"_s << u"- [ ] a\u00A0b ⏫\n- [ ] b\n"_s;
    }
    void fieldsWriteOnlyWhatWasTyped()
    {
        QFETCH(QString, note);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        Screen screen(note);
        // Focus moves only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(screen.view.get()));
        screen.select(0);
        if (action == u"title") {
            screen.retype(screen.title(), u"new"_s);
            QTest::keyClick(screen.title(), Qt::Key_Return);
        } else if (action == u"chip") {
            QTest::mouseClick(screen.child<QPushButton>(u"priorityChip_high"_s), Qt::LeftButton);
        } else {
            // Into each field and out again, typing nothing.
            QTest::mouseClick(screen.title()->viewport(), Qt::LeftButton);
            // Moving from title to notes and back makes both fields gain and lose focus, which
            // would commit a draft if one were wrongly seen.
            QTest::mouseClick(screen.notes()->viewport(), Qt::LeftButton);
            QTest::mouseClick(screen.title()->viewport(), Qt::LeftButton);
        }
        QVERIFY(screen.settle());
        // The number of line feeds less one is the index of the last line: 2 - 1 = 1 for the
        // two-line notes, 4 - 1 = 3 for the CRLF one. Task "b" is there, so this leaves "a" and
        // gives its fields a last chance to write.
        screen.select(note.count(u'\n') - 1);
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), expected);
        QCOMPARE(screen.state->edits().lastError(), std::nullopt);
    }

    void keepsATypedTitleAcrossAnotherEdit()
    {
        Screen screen(u"- [ ] Old\n"_s);
        screen.select(0);
        screen.retype(screen.title(), u"Typed"_s);
        // The title is still an uncommitted draft when the chip is clicked, so two changes to the
        // same line come close together.
        QTest::mouseClick(screen.child<QPushButton>(u"priorityChip_high"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(screen.note(), u"- [ ] Typed ⏫\n"_s, 30000);
        QVERIFY(screen.settle());
        // Compared again once idle, because the first match could be followed by a later write
        // that undoes one of the changes.
        QCOMPARE(screen.note(), u"- [ ] Typed ⏫\n"_s);
        QCOMPARE(screen.title()->toPlainText(), u"Typed"_s);
    }

    // The click takes the focus from the title, which commits it: the chip's change is made
    // on the retitled line, and both land.
    void chipClickedWhileRetitlingKeepsBothChanges_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("priority chip") << u"priorityChip_high"_s << u"- [ ] New title ⏫\n"_s;
        QTest::newRow("status chip") << u"statusChip_inProgress"_s << u"- [/] New title\n"_s;
        QTest::newRow("star") << u"starButton"_s << u"- [ ] New title 🔺\n"_s;
    }
    void chipClickedWhileRetitlingKeepsBothChanges()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        Screen screen(u"- [ ] Old\n"_s);
        // Focus moves only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(screen.view.get()));
        screen.select(0);
        screen.retype(screen.title(), u"New title"_s);
        QTest::mouseClick(screen.child<QAbstractButton>(button), Qt::LeftButton);
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), expected);
        QCOMPARE(screen.state->edits().lastError(), std::nullopt);
        // Two undo steps are expected, and the first one's text has the new title without the
        // chip's change. That shows the title was committed before the chip acted, not merged with
        // it.
        const QList<EditPipeline::EditSnapshot> &steps = screen.state->edits().undoStack();
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps.first().written, u"- [ ] New title\n"_s);
    }

    // Another program puts a line above the task being edited: the selection's line now holds
    // the task above it, which must stay as it is; what was typed goes to its own task.
    void draftGoesToItsOwnTaskAfterAnOutsideInsert_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("expected");
        const QString one = u"Inserted\n"_s;
        QTest::newRow("title") << u"titleField"_s << one
                               << u"Inserted\n- [ ] Alpha\n- [ ] Typed for Beta\n"_s;
        QTest::newRow("notes") << u"notesEditor"_s << one
                               << u"Inserted\n- [ ] Alpha\n- [ ] Beta\n\tTyped for Beta\n"_s;
        // The selection's line then holds no task, and the editor goes.
        QTest::newRow("title, selection on no task")
            << u"titleField"_s << one + one
            << u"Inserted\nInserted\n- [ ] Alpha\n- [ ] Typed for Beta\n"_s;
    }
    void draftGoesToItsOwnTaskAfterAnOutsideInsert()
    {
        QFETCH(QString, field);
        QFETCH(QString, inserted);
        QFETCH(QString, expected);
        Screen screen(u"- [ ] Alpha\n- [ ] Beta\n"_s);
        screen.select(1);
        screen.retype(screen.child<QPlainTextEdit>(field), u"Typed for Beta"_s);
        screen.changeOnDisk(inserted + u"- [ ] Alpha\n- [ ] Beta\n"_s);
        // Waits until the reload has reached the pane, seen either by its closing or by its
        // showing Alpha. Reading the note earlier could find the draft not yet written.
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen.view->pane() || screen.view->pane()->task().text == u"Alpha"_s, 30000);
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), expected);
        QCOMPARE(screen.state->edits().lastError(), std::nullopt);
        // Where the pane stays open it must show Alpha's own title and empty notes, with nothing
        // left of the text typed for Beta.
        if (screen.view->pane()) {
            QCOMPARE(screen.title()->toPlainText(), u"Alpha"_s);
            QCOMPARE(screen.notes()->toPlainText(), QString());
        }
    }

    // A title being typed while another program changes its task is never written by the
    // reload; committed later, it is written only when the title it started from is still the
    // one in the note.
    void draftOutlivesAnOutsideChangeOfItsTask_data()
    {
        QTest::addColumn<QString>("outside");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("error");
        // The added tag makes the title differ from the one the draft started from, so Return must
        // write nothing and report an error. In the other row only the date moves to the 21st, so
        // the new title is written beside the new date.
        const QString tagged = u"- [ ] Buy blood oranges #fruit 📅 2026-12-20\n"_s;
        QTest::newRow("title changed") << tagged << tagged << u"That task changed in todo.md."_s;
        QTest::newRow("date changed") << u"- [ ] Buy blood oranges 📅 2026-12-21\n"_s
                                      << u"- [ ] Buy navel oranges 📅 2026-12-21\n"_s << QString();
    }
    void draftOutlivesAnOutsideChangeOfItsTask()
    {
        QFETCH(QString, outside);
        QFETCH(QString, committed);
        QFETCH(QString, error);
        Screen screen(u"- [ ] Buy blood oranges 📅 2026-12-20\n"_s);
        screen.select(0);
        const QString before = screen.view->pane()->task().rawText;
        screen.retype(screen.title(), u"Buy navel oranges"_s);
        screen.changeOnDisk(outside);
        QTRY_VERIFY_WITH_TIMEOUT(screen.view->pane()->task().rawText != before, 30000);
        QVERIFY(screen.settle());
        // The reload must leave the outside text alone: the draft is still only in the field.
        QCOMPARE(screen.note(), outside);
        QCOMPARE(screen.title()->toPlainText(), u"Buy navel oranges"_s);

        QTest::keyClick(screen.title(), Qt::Key_Return);
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), committed);
        // No error compares as an empty string, which lets one column serve both rows.
        QCOMPARE(screen.state->edits().lastError().value_or(QString()), error);
        // Even after a refused commit the typed text stays in the field, so the user does not lose
        // it.
        QCOMPARE(screen.title()->toPlainText(), u"Buy navel oranges"_s);
    }

    // A click sets the highest priority in place of another one, and removes it when it is already
    // set, along with the space before the marker.
    void starTogglesHighest_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << u"- [ ] Task\n"_s << u"- [ ] Task 🔺\n"_s;
        QTest::newRow("low") << u"- [ ] Task 🔽\n"_s << u"- [ ] Task 🔺\n"_s;
        QTest::newRow("highest") << u"- [ ] Task 🔺\n"_s << u"- [ ] Task\n"_s;
    }
    void starTogglesHighest()
    {
        QFETCH(QString, note);
        QFETCH(QString, expected);
        Screen screen(note);
        screen.select(0);
        QTest::mouseClick(screen.child<QToolButton>(u"starButton"_s), Qt::LeftButton);
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), expected);
    }

    void dueTomorrowIsTheNextCalendarDay()
    {
        Screen screen(u"- [ ] Task\n"_s);
        // 23:30 before the clocks go forward: the next day has 23 hours.
        const QTimeZone berlin("Europe/Berlin");
        screen.harness.clock.setZone(berlin);
        // Adding 24 hours to this moment would land on 00:30 on 1 April, since the clocks skip an
        // hour on 31 March. The expected date of 31 March therefore needs a step by calendar day.
        screen.harness.clock.setNow(QDateTime(QDate(2024, 3, 30), QTime(23, 30), berlin));
        screen.select(0);
        auto *menu = screen.child<QMenu>(u"addDateMenu"_s);
        // The action is found by its text and triggered without opening the menu. If no text
        // matches, nothing is written and the note comparison below fails.
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Due 📅 tomorrow"_s)
                action->trigger();
        }
        QVERIFY(screen.settle());
        QCOMPARE(screen.note(), u"- [ ] Task 📅 2024-03-31\n"_s);
        // Uses findChild() directly because the button is expected to be gone, and the child()
        // helper would log a warning for that.
        QVERIFY(!screen.view->findChild<QToolButton *>(u"addDateButton"_s));
        QVERIFY(screen.child<QWidget>(u"startRow"_s));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::TaskDetailPaneViewTest)
#include "taskdetailpaneviewtest.moc"
