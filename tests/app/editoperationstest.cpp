// The edit operations: completing (recurring tasks too) and setting a status with their
// donations, the detail editor's transforms, appending and the two captures, reordering, and
// moving a task between notes with each of its failures.
#include <semaphore>

#include <QLoggingCategory>
#include <QSignalSpy>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "model/capturesyntax.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;
using Intent = Quorrel::IntentDonor::Intent;

namespace Quorrel {

namespace {

// A vault in a temporary folder with a running state over it. Tests write through state() and read
// the result back from the folder itself, so what they compare is what reached the disk and not
// what the program believes it wrote.
struct Fixture {
    explicit Fixture(std::initializer_list<TempVault::Note> notes)
        : folder(notes)
    {
        harness.startWith({ harness.vaultFor(folder) });
    }
    AppState &state() { return *harness.state; }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(folder.path(name)); }
    QString text(const QString &name) const { return folder.readText(name); }
    TaskItem task(const QString &name, int line) const
    {
        // A std::function and not a plain lambda, because the search calls itself by name to go
        // down into subtasks. It is depth first and compares line indexes, which count from 0 in
        // the note, so an indented task is found under its parent.
        const std::function<const TaskItem *(const QList<TaskItem> &)> find
            = [&](const QList<TaskItem> &tasks) -> const TaskItem * {
            for (const TaskItem &task : tasks) {
                if (task.lineIndex == line)
                    return &task;
                if (const TaskItem *found = find(task.subtasks))
                    return found;
            }
            return nullptr;
        };
        const TaskItem *found = find(harness.state->navigation().tasksByFile().value(url(name)));
        if (!found)
            qFatal("no task on that line");
        // The task is handed out by value: a test can hold on to it as it was shown at that moment
        // and use it after the note has changed, which is how a stale edit is set up.
        return *found;
    }
    // Waits for the state first and then drains the work queues, so the checks after it also see
    // work handed to them, not just the finished write. The result is the state's own answer, and
    // tests verify it before they look at the note.
    bool idle()
    {
        const bool done = harness.state->waitUntilIdleForTesting();
        harness.workQueues.drain();
        return done;
    }

    // Declared before the harness on purpose: members are destroyed in reverse order, so the
    // harness and its queues are gone before the folder they work in.
    TempVault folder;
    AppHarness harness;
};

} // namespace

class EditOperationsTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object. A test that checks log texts opens a second capture of its
    // own at the point from which it wants to count.
    Log::Capture m_quiet;

private Q_SLOTS:
    // The harness clock stands on 2024-05-03. Toggling marks the line done with that date and puts
    // the next occurrence right below it, due one day after the old due date: 05-03 becomes 05-04.
    void completingARecurringTaskAndUndoingIt()
    {
        // The note has no final newline, and the expected text has none either: inserting a line
        // in the middle must leave the end of the note as it was.
        const QByteArray original = "- [ ] water 🔁 every day 📅 2024-05-03\n- [ ] other";
        Fixture fixture({ { u"Tasks.md"_s, original } });
        AppState &state = fixture.state();

        state.edits().toggleCompletion(fixture.task(u"Tasks.md"_s, 0));
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(u"Tasks.md"_s),
            u"- [x] water 🔁 every day 📅 2024-05-03 ✅ 2024-05-03\n"
            "- [ ] water 🔁 every day 📅 2024-05-04\n- [ ] other"_s);
        QCOMPARE(fixture.harness.donor.donated(), QList<Intent>({ Intent::CompleteTask }));
        // Two lines changed, yet it is one step, so a single undo takes back both the done mark
        // and the added occurrence.
        QCOMPARE(state.edits().undoStack().size(), 1);

        // Makes the saved note one second older, given in nanoseconds. The undo below still goes
        // through with the changed time, because the text is still the one the edit left.
        fixture.folder.shiftMtimeNs(u"Tasks.md"_s, -1'000'000'000);
        state.edits().undo();
        QVERIFY(fixture.idle());
        // Compares raw bytes, so the emoji and the missing final newline have to come back
        // exactly.
        QCOMPARE(fixture.folder.read(u"Tasks.md"_s), original);
    }

    // Rows pair a starting line with the action and the line it must become. A donation is
    // expected where the task ends up closed, as done or as cancelled, and none where it is
    // reopened or moved to in progress.
    void statusAndDonations_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<TaskStatus>>("status"); // none: toggle
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("donates");

        const std::optional<TaskStatus> toggle;
        QTest::newRow("toggle an open task")
            << u"- [ ] a"_s << toggle << u"- [x] a ✅ 2024-05-03"_s << true;
        // Reopening also drops the completion date, even one from another day: 2024-05-01 is gone
        // and not replaced by today's.
        QTest::newRow("toggle a done task reopens it")
            << u"- [x] a ✅ 2024-05-01"_s << toggle << u"- [ ] a"_s << false;
        // Setting the status is not the same as toggling. Here the recurring line is just marked
        // done, while toggleCompletion would also add a line due on 2024-05-04.
        QTest::newRow("done on a recurring task: no next occurrence")
            << u"- [ ] a 🔁 every day 📅 2024-05-03"_s << std::optional(TaskStatus(TaskStatus::done))
            << u"- [x] a 🔁 every day 📅 2024-05-03 ✅ 2024-05-03"_s << true;
        // Cancelling writes the same dated mark as completing; the status character in the
        // brackets is what tells the two apart.
        QTest::newRow("cancelled donates")
            << u"- [ ] a"_s << std::optional(TaskStatus(TaskStatus::cancelled))
            << u"- [-] a ✅ 2024-05-03"_s << true;
        QTest::newRow("in progress does not")
            << u"- [ ] a"_s << std::optional(TaskStatus(TaskStatus::inProgress)) << u"- [/] a"_s
            << false;
    }

    void statusAndDonations()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<TaskStatus>, status);
        QFETCH(QString, expected);
        QFETCH(bool, donates);
        Fixture fixture({ { u"Tasks.md"_s, line + u'\n' } });
        const TaskItem task = fixture.task(u"Tasks.md"_s, 0);

        // An empty optional selects the toggle and a filled one the explicit status, so one test
        // body covers both entry points of the edit operations.
        if (status)
            fixture.state().edits().setStatus(task, *status);
        else
            fixture.state().edits().toggleCompletion(task);
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(u"Tasks.md"_s), expected + u'\n');
        QCOMPARE(fixture.harness.donor.donated(),
            donates ? QList<Intent>({ Intent::CompleteTask }) : QList<Intent>());
    }

    // Expected notes after one transform on "- [ ] a ⏫" with the description line "  note". Except
    // in the two rows that remove or replace them, the priority mark and the description must
    // survive untouched.
    void detailTransforms_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("expected");

        QTest::newRow("due") << u"due"_s << u"- [ ] a ⏫ 📅 2024-06-01\n  note\n"_s;
        QTest::newRow("scheduled") << u"scheduled"_s << u"- [ ] a ⏫ ⏳ 2024-06-01\n  note\n"_s;
        QTest::newRow("start") << u"start"_s << u"- [ ] a ⏫ 🛫 2024-06-01\n  note\n"_s;
        // Passing no priority removes the mark together with the space before it, so the line ends
        // right after the title.
        QTest::newRow("priority removed") << u"priority"_s << u"- [ ] a\n  note\n"_s;
        QTest::newRow("title, line breaks become spaces")
            << u"title"_s << u"- [ ] new title ⏫\n  note\n"_s;
        // The new description replaces the old lines instead of adding to them. Its lines are
        // indented with a tab, whatever the old indent was, and " second " loses its outer spaces.
        QTest::newRow("notes") << u"notes"_s << u"- [ ] a ⏫\n\tfirst\n\tsecond\n"_s;
    }

    void detailTransforms()
    {
        QFETCH(QString, which);
        QFETCH(QString, expected);
        Fixture fixture({ { u"Tasks.md"_s, u"- [ ] a ⏫\n  note\n"_s } });
        AppState &state = fixture.state();
        const TaskItem task = fixture.task(u"Tasks.md"_s, 0);
        // Midnight UTC on 1 June; the note gets the date alone, 2024-06-01, without a time.
        const QDateTime june(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc());
        // The setters used below only build a function from note text to note text. Nothing is
        // written until performEdit runs it against the note.
        EditPipeline::Transform transform;
        if (which == u"due")
            transform = state.edits().setDueTransform(task, june);
        else if (which == u"scheduled")
            transform = state.edits().setScheduledTransform(task, june);
        else if (which == u"start")
            transform = state.edits().setStartTransform(task, june);
        else if (which == u"priority")
            transform = state.edits().setPriorityTransform(task, std::nullopt);
        else if (which == u"title")
            transform = state.edits().setTextTransform(task, u"new\ntitle"_s);
        else
            transform = state.edits().setDescriptionTransform(task, { u"first"_s, u" second "_s });

        // The edit goes to the note the task names as its source, the same path the detail
        // editor's changes share with the other edits, including error reporting through
        // lastError.
        state.edits().performEdit(task.sourceFile, transform);
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(u"Tasks.md"_s), expected);
        QVERIFY(!state.edits().lastError());
    }

    void editsOfLinesHoldingALoneCarriageReturn_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("expected");

        // A CR inside a line of an LF note is part of that line: the task is shown, so each
        // edit must reach it, and the line it leaves must read back as the same task.
        const QString status = u"- [\r] a\n- [ ] b\n"_s;
        // The CR stands where the status character belongs. Completing puts an x in its place and
        // adds the date like for an open task.
        QTest::newRow("CR status, toggled")
            << status << u"toggle"_s << u"- [x] a ✅ 2024-05-03\n- [ ] b\n"_s;
        // The second toggle writes a plain space, not the CR the note began with: reopening sets
        // the open status and does not recall the earlier character.
        QTest::newRow("CR status, toggled twice")
            << status << u"toggle,toggle"_s << u"- [ ] a\n- [ ] b\n"_s;
        // A change of title or priority leaves the odd status character alone; just a change of
        // status replaces it.
        QTest::newRow("CR status, retitled") << status << u"title"_s << u"- [\r] new\n- [ ] b\n"_s;
        QTest::newRow("CR status, priority")
            << status << u"priority"_s << u"- [\r] a ⏫\n- [ ] b\n"_s;
        QTest::newRow("CR status, priority, toggled")
            << status << u"priority,toggle"_s << u"- [x] a ⏫ ✅ 2024-05-03\n- [ ] b\n"_s;
        // Two CRs stand before the LF. Toggling there and back must return both of them, so the
        // done mark must neither swallow them nor end up leaving a trace.
        const QString title = u"- [ ] a\r\r\n- [ ] b\n"_s;
        QTest::newRow("CRs ending the title, toggled twice")
            << title << u"toggle,toggle"_s << u"- [ ] a\r\r\n- [ ] b\n"_s;
        // The new title takes the place of "a" and the first CR, while the CR next to the LF
        // stays. The priority mark then goes before that CR, giving "new ⏫" followed by CR LF.
        QTest::newRow("CRs ending the title, retitled, priority")
            << title << u"title,priority"_s << u"- [ ] new ⏫\r\n- [ ] b\n"_s;
        // Setting the same priority a second time changes nothing: one mark stands before both
        // CRs. A parser that missed the first mark would have added another.
        QTest::newRow("CRs ending the title, priority twice")
            << title << u"priority,priority"_s << u"- [ ] a ⏫\r\r\n- [ ] b\n"_s;
        // With the CR in the middle, "a", CR and "b" form one title. Were the line cut at the CR,
        // the done date would land inside the title or the "b" would be lost.
        const QString inside = u"- [ ] a\rb\n"_s;
        QTest::newRow("CR inside the title, toggled twice")
            << inside << u"toggle,toggle"_s << inside;
    }

    void editsOfLinesHoldingALoneCarriageReturn()
    {
        QFETCH(QString, note);
        QFETCH(QString, which);
        QFETCH(QString, expected);
        Fixture fixture({ { u"Tasks.md"_s, note } });
        AppState &state = fixture.state();

        // The edits run one after the other, and the task is fetched anew for each. The previous
        // edit has changed the line, and a task remembered from before it would no longer match
        // what the note holds.
        for (const QString &edit : which.split(u',')) {
            const TaskItem task = fixture.task(u"Tasks.md"_s, 0);
            if (edit == u"toggle")
                state.edits().toggleCompletion(task);
            else if (edit == u"title")
                state.edits().performEdit(
                    task.sourceFile, state.edits().setTextTransform(task, u"new"_s));
            else
                state.edits().performEdit(
                    task.sourceFile, state.edits().setPriorityTransform(task, Priority::high));
            // Must come before the next fetch, since the task is read from the published
            // navigation and not from the note.
            QVERIFY(fixture.idle());
            QCOMPARE(state.edits().lastError(), std::nullopt);
        }
        QCOMPARE(fixture.text(u"Tasks.md"_s), expected);
    }

    // A task is one line, so breaks in the typed text must not reach the note. The note also lacks
    // its final newline, which has to be added before the new task or both would share a line.
    void appendKeepsOneLine()
    {
        Fixture fixture({ { u"Tasks.md"_s, u"- [ ] a"_s } });
        fixture.state().edits().appendTask(u"first\nsecond\r\nthird"_s, fixture.url(u"Tasks.md"_s));
        QVERIFY(fixture.idle());
        const QStringList lines = fixture.text(u"Tasks.md"_s).split(u'\n');
        // Two task lines and the empty piece after the last newline. A break that slipped through
        // would make it four or more.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), u"- [ ] a"_s);
        // The text is checked in two parts because the space left by the CR LF pair is not fixed
        // here: "third" must be on the same line, however far from "second".
        QVERIFY(lines.at(1).startsWith(u"- [ ] first second"_s));
        QVERIFY(lines.at(1).contains(u"third"_s));
        QCOMPARE(lines.at(2), QString());
        QCOMPARE(fixture.harness.donor.donated(), QList<Intent>({ Intent::CreateTask }));
    }

    // The vault has no note for the day, so adding creates 2024-05-03.md from the harness clock's
    // date.
    void quickAddCreatesTodaysDailyNote()
    {
        Fixture fixture({ { u"Other.md"_s, u"- [ ] a\n"_s } });
        const QString typed = u"  Pay rent !high 📅 fri  "_s;

        // The typed shorthand is resolved first, against the same clock. 2024-05-03 is itself a
        // Friday, and "fri" means the next one, 2024-05-10. "!high" becomes the priority mark and
        // the outer spaces go.
        fixture.state().edits().quickAdd(
            CaptureSyntax::applyCaptureSyntax(typed, fixture.harness.clock.context()));
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(u"2024-05-03.md"_s), u"- [ ] Pay rent ⏫ 📅 2024-05-10\n"_s);
        // The created note is published without a restart: Other.md and the daily note are both
        // listed.
        QCOMPARE(fixture.state().navigation().tasksByFile().size(), 2);
    }

    // Without a vault neither capture has a place to write. Both return without an error for the
    // user; quickAdd leaves one log line and addToInbox leaves none in that category.
    void quickAddWithoutAVault()
    {
        AppHarness harness;
        AppState &state = harness.make();
        Log::Capture capture;
        state.edits().quickAdd(u"x"_s);
        state.edits().addToInbox(u"x"_s);
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(capture.texts(u"AppState.Editing"),
            QStringList({ u"quickAdd called with no active vault"_s }));
        QVERIFY(!state.edits().lastError());
    }

    // No value means that Inbox.md does not exist, which is different from an existing note of
    // zero length. In the "empty" row the task must start the note, with no blank line before it.
    void inbox_data()
    {
        QTest::addColumn<std::optional<QString>>("existing");
        QTest::addColumn<QString>("expected");

        QTest::newRow("missing: created") << std::optional<QString>() << u"- [ ] x\n"_s;
        QTest::newRow("no final newline: one is added")
            << std::optional(u"- [ ] old"_s) << u"- [ ] old\n- [ ] x\n"_s;
        QTest::newRow("empty") << std::optional(QString()) << u"- [ ] x\n"_s;
    }

    void inbox()
    {
        QFETCH(std::optional<QString>, existing);
        QFETCH(QString, expected);
        Fixture fixture({ { u"Other.md"_s, u"- [ ] a\n"_s } });
        // Written after the state has started, so the capture has to go by the note on disk and
        // not by what was indexed at the start.
        if (existing)
            fixture.folder.write(u"Inbox.md"_s, *existing);
        fixture.state().edits().addToInbox(u"x"_s);
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(u"Inbox.md"_s), expected);
    }

    // Checks that the choice between creating and appending is made when the queued work runs, not
    // when addToInbox is called. A choice made at the call would create the inbox over the text
    // saved in between.
    void inboxThatAppearsMeanwhileIsKept()
    {
        Fixture fixture({ { u"Other.md"_s, u"- [ ] a\n"_s } });
        // Starts at 0, so the job queued next blocks the note write queue until release().
        // Everything queued in between waits behind it, which gives the test a fixed moment to
        // change the disk. The release has to come before idle(), which would otherwise wait for a
        // queue that cannot move.
        std::binary_semaphore hold { 0 };
        fixture.harness.noteWrites.queue().async([&hold] { hold.acquire(); });

        fixture.state().edits().addToInbox(u"x"_s);
        fixture.folder.write(u"Inbox.md"_s, u"- [ ] typed elsewhere\n"_s);
        hold.release();
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(u"Inbox.md"_s), u"- [ ] typed elsewhere\n- [ ] x\n"_s);
    }

    // Moving b from 1 to 0 takes its nested b1 along, so the block of two lines ends up before a.
    // The undo puts the whole block back.
    void reorderIsUndoable()
    {
        Fixture fixture({ { u"Tasks.md"_s, u"- [ ] a\n- [ ] b\n  - [ ] b1\n- [ ] c\n"_s } });
        AppState &state = fixture.state();

        state.edits().reorder(fixture.url(u"Tasks.md"_s), 1, 0);
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(u"Tasks.md"_s), u"- [ ] b\n  - [ ] b1\n- [ ] a\n- [ ] c\n"_s);

        fixture.folder.shiftMtimeNs(u"Tasks.md"_s, -1'000'000'000);
        state.edits().undo();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(u"Tasks.md"_s), u"- [ ] a\n- [ ] b\n  - [ ] b1\n- [ ] c\n"_s);
    }

    void moveBetweenNotes()
    {
        Fixture fixture(
            { { u"A.md"_s, u"- [ ] keep\n  - [ ] parent\n    - [ ] child\n    note\n"_s },
                { u"B.md"_s, u"- [ ] there"_s } });
        AppState &state = fixture.state();

        // The source is given as the text of an encoded URL and the target as a QUrl. The number
        // is the line of the task in the source note.
        state.edits().moveTask(
            fixture.url(u"A.md"_s).toString(QUrl::FullyEncoded), 1, fixture.url(u"B.md"_s));
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(u"A.md"_s), u"- [ ] keep\n"_s);
        // B.md had no final newline. One is put between the old text and the moved block, and the
        // note again ends without one.
        QCOMPARE(fixture.text(u"B.md"_s), u"- [ ] there\n- [ ] parent\n  - [ ] child\n  note"_s);
        // A successful move adds no undo step, unlike the reorder within one note.
        QVERIFY(state.edits().undoStack().isEmpty());
        QVERIFY(!state.edits().lastError());
        // The count covers top-level tasks: "there" and the moved parent. The child is still
        // listed beneath the parent.
        QCOMPARE(state.navigation().tasksByFile().value(fixture.url(u"B.md"_s)).size(), 2);
    }

    // The source and target columns hold what A.md and B.md must contain afterwards. In the
    // "changed" row the source column is also what is written to A.md before the move.
    void moveFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("toast");

        const QString a = u"- [ ] keep\n- [ ] move me\n"_s;
        const QString b = u"- [ ] there\n"_s;
        // The copy goes into the target before the task leaves the source. If the source then
        // cannot be written, the copy has to be taken out again, so B.md ends as it began.
        QTest::newRow("source cannot be written: target restored")
            << u"source read-only"_s << a << b << true;
        QTest::newRow("target cannot be written") << u"target read-only"_s << a << b << true;
        QTest::newRow("task line changed")
            << u"changed"_s << u"- [ ] keep\n- [ ] moved!\n"_s << b << true;
        QTest::newRow("source deleted") << u"deleted"_s << a << b << true;
        // The last two rows are refused without a message: the source text does not lead to a note
        // of this vault, and both notes stay as they are.
        QTest::newRow("a source outside the vault is refused") << u"outside"_s << a << b << false;
        QTest::newRow("a source that is no URL") << u"no url"_s << a << b << false;
    }

    void moveFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, toast);
        Fixture fixture(
            { { u"A.md"_s, u"- [ ] keep\n- [ ] move me\n"_s }, { u"B.md"_s, u"- [ ] there\n"_s } });
        // A second folder with the same note name and text that the harness does not know. Only
        // its path tells it apart from the vault's A.md.
        TempVault elsewhere({ { u"A.md"_s, u"- [ ] keep\n- [ ] move me\n"_s } });
        AppState &state = fixture.state();
        QString sourceText = fixture.url(u"A.md"_s).toString(QUrl::FullyEncoded);
        if (kind == u"source read-only")
            fixture.folder.setMode(u"A.md"_s, 0444);
        else if (kind == u"target read-only")
            fixture.folder.setMode(u"B.md"_s, 0444);
        else if (kind == u"changed")
            fixture.folder.write(u"A.md"_s, source);
        else if (kind == u"deleted")
            fixture.folder.remove(u"A.md"_s);
        else if (kind == u"outside")
            sourceText
                = QUrl::fromLocalFile(elsewhere.path(u"A.md"_s)).toString(QUrl::FullyEncoded);
        else if (kind == u"no url")
            sourceText = u"::not a url"_s;

        state.edits().moveTask(sourceText, 1, fixture.url(u"B.md"_s));
        QVERIFY(fixture.idle());

        // A deleted note has no text to read back, so this row is checked through the target and
        // the message.
        if (kind != u"deleted")
            QCOMPARE(fixture.text(u"A.md"_s), source);
        QCOMPARE(fixture.text(u"B.md"_s), target);
        QCOMPARE(elsewhere.readText(u"A.md"_s), u"- [ ] keep\n- [ ] move me\n"_s);
        if (toast)
            QVERIFY2(state.edits().lastError()
                    && state.edits().lastError()->startsWith(u"Couldn't move \u201C"_s),
                qPrintable(state.edits().lastError().value_or(u"(none)"_s)));
        else
            QCOMPARE(state.edits().lastError(), std::nullopt);
    }

    // Here the target is written and the source write then fails. The rows vary what happens to
    // B.md before the copy can be taken back, and the message must tell whether the task now
    // stands in one note or in both.
    void failedMoveTakesItsCopyBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sourceAfter");
        QTest::addColumn<QString>("targetAfter");
        QTest::addColumn<QString>("toast");

        const QString a = u"- [ ] keep\n- [ ] move me\n"_s;
        const QString b = u"- [ ] there\n"_s;
        const QString typedInA = u"- [ ] keep\n- [ ] move me\n- [ ] typed in A\n"_s;
        const QString typedInB = u"- [ ] there\n- [ ] typed in B\n"_s;
        const QString once = u"Couldn't move \u201Cmove me\u201D to B.md."_s;
        const QString inBoth
            = u"Couldn't move \u201Cmove me\u201D to B.md: it is now in both A.md and B.md."_s;
        // The source write is overtaken by an outside save of both notes; the copy goes, the
        // outside change of the target stays.
        QTest::newRow("target changed before the rollback reads it")
            << u"both saved"_s << b << typedInA << typedInB << once;
        // The source is read-only; the target changes just as the rollback replaces it.
        QTest::newRow("target changed during the rollback's write")
            << u"rollback overtaken once"_s << b << a << typedInB << once;
        // The rollback gives up after three overtaken writes. They are swaps 2, 3 and 4 of B.md,
        // and the outside text carries the swap count minus one, so the text left behind ends in
        // 3. The copy is still there, and the message says so.
        QTest::newRow("target changed at every rollback write")
            << u"rollback overtaken always"_s << b << a
            << u"- [ ] there\n- [ ] move me\n- [ ] typed in B 3\n"_s << inBoth;
        // The copy is appended below an identical line. Taking out the first match would leave
        // "there" above "move me"; the expected order shows that the lower one goes.
        QTest::newRow("the target held the same task already: the added one goes")
            << u"source read-only"_s << u"- [ ] move me\n- [ ] there\n"_s << a
            << u"- [ ] move me\n- [ ] there\n"_s << once;
        // With the copy already gone there is nothing to take back. The outside text stays, and
        // the message must not claim that the task is in both notes.
        QTest::newRow("the copy was taken out of the target outside")
            << u"copy removed"_s << b << typedInA << typedInB << once;
    }

    void failedMoveTakesItsCopyBack()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, sourceAfter);
        QFETCH(QString, targetAfter);
        QFETCH(QString, toast);
        Fixture fixture({ { u"A.md"_s, u"- [ ] keep\n- [ ] move me\n"_s }, { u"B.md"_s, target } });
        AppState &state = fixture.state();
        const QString a = fixture.folder.path(u"A.md"_s);
        const QString b = fixture.folder.path(u"B.md"_s);
        // Saves within one clock tick get one mtime; each outside save is told apart by its own.
        qint64 outsideSaves = 0;
        const auto saveOutside
            = [&fixture, &outsideSaves](const QString &name, const QString &text) {
                  fixture.folder.write(name, text);
                  // The time is set 5 seconds ahead plus one millisecond for each save so far:
                  // 5.001 s for the first and 5.002 s for the second.
                  fixture.folder.shiftMtimeNs(name, 5'000'000'000 + ++outsideSaves * 1'000'000);
              };
        // Counts the swaps of B.md. The first is the move putting its copy in; from the second on
        // they belong to the rollback.
        int targetSwaps = 0;
        // Runs just before a finished write is swapped into place, which is the last moment at
        // which another program's save can overtake it. The path tells which note is about to be
        // replaced.
        const auto hook = [&](const QString &path) {
            // Fires at each swap of A.md, so a repeated attempt at the source write would be
            // overtaken as well and the move has to fail.
            if (path == a && how == u"both saved"_s) {
                saveOutside(u"A.md"_s, sourceAfter);
                saveOutside(u"B.md"_s, u"- [ ] there\n- [ ] move me\n- [ ] typed in B\n"_s);
            } else if (path == a && how == u"copy removed"_s) {
                saveOutside(u"A.md"_s, sourceAfter);
                saveOutside(u"B.md"_s, targetAfter);
            } else if (path == b && ++targetSwaps >= 2) {
                // Overtakes the first rollback write alone. The next attempt reads the outside
                // text, takes "move me" out of it and keeps "typed in B".
                if (how == u"rollback overtaken once"_s && targetSwaps == 2)
                    saveOutside(u"B.md"_s, u"- [ ] there\n- [ ] move me\n- [ ] typed in B\n"_s);
                if (how == u"rollback overtaken always"_s)
                    saveOutside(u"B.md"_s,
                        u"- [ ] there\n- [ ] move me\n- [ ] typed in B %1\n"_s.arg(
                            targetSwaps - 1));
            }
        };
        // In these rows the source write fails for lack of permission; in the others the hook
        // makes it fail.
        if (how.startsWith(u"rollback"_s) || how == u"source read-only"_s)
            fixture.folder.setMode(u"A.md"_s, 0444);
        // Set on the write queue itself, so the hook does not change under a running write. It
        // refers to locals of this test, which is why it is taken out again the same way after
        // idle() and before they go.
        fixture.harness.noteWrites.queue().sync(
            [&fixture, &hook] { fixture.harness.noteFiles.setBeforeSwapHookForTesting(hook); });

        state.edits().moveTask(
            fixture.url(u"A.md"_s).toString(QUrl::FullyEncoded), 1, fixture.url(u"B.md"_s));
        QVERIFY(fixture.idle());
        fixture.harness.noteWrites.queue().sync(
            [&fixture] { fixture.harness.noteFiles.setBeforeSwapHookForTesting({}); });

        // Neither an outside change nor the task is lost, and a copy left behind is told.
        QCOMPARE(fixture.text(u"A.md"_s), sourceAfter);
        QCOMPARE(fixture.text(u"B.md"_s), targetAfter);
        QCOMPARE(state.edits().lastError(), toast);
        // The outside saves may be indexed after the edit work is idle, so the list is polled for
        // up to ten seconds. The tasks are all unindented, so the count of open boxes in the text
        // equals the length of the list: 2 for the typed text, 3 where the copy stayed.
        QTRY_COMPARE_WITH_TIMEOUT(
            state.navigation().tasksByFile().value(fixture.url(u"B.md"_s)).size(),
            targetAfter.count(u"- [ ]"_s), 10000);
    }

    // The edit holds the task as it was with its recurrence, while the note has changed since.
    // Losing the recurrence alone still counts as the same task; a changed due date or status does
    // not.
    void toggleAfterTheRecurrenceWasRemoved_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<std::optional<QString>>("error");

        // The line on disk decides what completing means: without a recurrence there, no next
        // occurrence is added.
        QTest::newRow("only the recurrence removed: marked done")
            << u"- [ ] water 📅 2024-05-03\n"_s << u"- [x] water 📅 2024-05-03 ✅ 2024-05-03\n"_s
            << std::optional<QString>();
        // Deleting the rule by hand leaves two spaces. The line is still recognised, and it is
        // written back with one.
        QTest::newRow("removed by hand, a space left over")
            << u"- [ ] water  📅 2024-05-03\n"_s << u"- [x] water 📅 2024-05-03 ✅ 2024-05-03\n"_s
            << std::optional<QString>();
        QTest::newRow("the due date changed too: another task now")
            << u"- [ ] water 📅 2024-05-09\n"_s << u"- [ ] water 📅 2024-05-09\n"_s
            << std::optional(u"Couldn't find that task in Tasks.md anymore."_s);
        QTest::newRow("completed elsewhere meanwhile")
            << u"- [x] water 📅 2024-05-03\n"_s << u"- [x] water 📅 2024-05-03\n"_s
            << std::optional(u"Couldn't find that task in Tasks.md anymore."_s);
    }

    void toggleAfterTheRecurrenceWasRemoved()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, expected);
        QFETCH(std::optional<QString>, error);
        Fixture fixture({ { u"Tasks.md"_s, u"- [ ] water 🔁 every day 📅 2024-05-03\n"_s } });
        const TaskItem task = fixture.task(u"Tasks.md"_s, 0);
        fixture.folder.write(u"Tasks.md"_s, onDisk);
        // Moves the time 5 seconds ahead so that the outside save cannot be taken for the indexed
        // version.
        fixture.folder.shiftMtimeNs(u"Tasks.md"_s, 5'000'000'000);

        fixture.state().edits().toggleCompletion(task);
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(u"Tasks.md"_s), expected);
        QCOMPARE(fixture.state().edits().lastError(), error);
    }

    // A donation that fails must not disturb the edit it belongs to: the failure appears in the
    // log and nowhere else in this test.
    void failedDonationIsLoggedAtDebug()
    {
        // Filter rules apply to the whole process, so they are reset at the end. The rule needs
        // the full category name, while the capture is asked with the short one.
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.Intents.Shortcuts.debug=true"_s);
        Fixture fixture({ { u"Tasks.md"_s, u"- [ ] a\n"_s } });
        fixture.harness.donor.failWith(u"not allowed"_s);
        Log::Capture capture;
        fixture.state().edits().appendTask(u"b"_s, fixture.url(u"Tasks.md"_s));
        QVERIFY(fixture.idle());
        QCOMPARE(capture.texts(u"Intents.Shortcuts"),
            QStringList({ u"Intent donation (capture) failed: not allowed"_s }));
        QLoggingCategory::setFilterRules(QString());
    }
};

} // namespace Quorrel

// The .moc include after it is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
QRL_TEST_MAIN(Quorrel::EditOperationsTest)
#include "editoperationstest.moc"
