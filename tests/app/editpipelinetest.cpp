// The edit pipeline: writes, the unchanged edit, conflicts, the error sentences and the toast's
// clearing, undo and redo with their limit and their guard against later changes, and many
// edits of one note at once.
#include <semaphore>

#include <QSignalSpy>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "platform/threads/serialqueue.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// A vault with one note and the state over it, indexed.
struct Fixture {
    explicit Fixture(const QString &text)
        : folder({ { u"Tasks.md"_s, text } })
    {
        harness.startWith({ harness.vaultFor(folder) });
    }
    AppState &state() { return *harness.state; }
    QUrl note() const { return QUrl::fromLocalFile(folder.path(u"Tasks.md"_s)); }
    QString text() const { return folder.readText(u"Tasks.md"_s); }
    // Looks at top-level tasks alone, without going into subtasks, so the line asked for must hold
    // an unindented task. Otherwise qFatal ends the process.
    TaskItem task(int line) const
    {
        for (const TaskItem &task : harness.state->navigation().tasksByFile().value(note())) {
            if (task.lineIndex == line)
                return task;
        }
        qFatal("no task on that line");
    }
    bool idle() { return harness.state->waitUntilIdleForTesting(); }
    // Writes behind the program's back and moves the time so that the change is seen.
    void changeOnDisk(const QString &text) const
    {
        folder.write(u"Tasks.md"_s, text);
        folder.shiftMtimeNs(u"Tasks.md"_s, 5'000'000'000);
    }

    TempVault folder;
    AppHarness harness;
};

// A transform maps the whole text of the note to its new text. The suffix is captured by value
// because the transform runs later, on the write queue, when the caller's string may be gone.
EditPipeline::Transform appending(const QString &suffix)
{
    return [suffix](const QString &text) -> QString { return text + suffix; };
}

} // namespace

class EditPipelineTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    // Follows one step between the two stacks: an undo moves it to redo, a redo moves it back.
    // After each move the text, both flags and, for the first two, the published task list are
    // checked.
    void editUndoRedo()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        QSignalSpy canUndo(&state.edits(), &EditPipeline::canUndoChanged);

        state.edits().performEdit(fixture.note(), appending(u"- [ ] b\n"_s));
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n"_s);
        QVERIFY(state.edits().canUndo());
        QVERIFY(!state.edits().canRedo());
        QCOMPARE(canUndo.count(), 1);
        // Re-parsed: the new task is published.
        QCOMPARE(state.navigation().tasksByFile().value(fixture.note()).size(), 2);

        state.edits().undo();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] a\n"_s);
        QVERIFY(!state.edits().canUndo());
        QVERIFY(state.edits().canRedo());
        QCOMPARE(state.navigation().tasksByFile().value(fixture.note()).size(), 1);

        state.edits().redo();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n"_s);
        QVERIFY(state.edits().canUndo());
        QVERIFY(!state.edits().canRedo());

        // A new edit after an undo empties redo.
        state.edits().undo();
        QVERIFY(fixture.idle());
        state.edits().performEdit(fixture.note(), appending(u"- [ ] c\n"_s));
        QVERIFY(fixture.idle());
        QVERIFY(!state.edits().canRedo());
        QVERIFY(state.edits().redoStack().isEmpty());
        QVERIFY(!state.edits().lastError());
    }

    void unchangedEditWritesNothing()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        const qint64 mtime = fixture.folder.mtimeNs(u"Tasks.md"_s);
        // The write goes to a new file that is swapped into place, so a save would give the note
        // another inode even if its text and time came out the same.
        const quint64 inode = fixture.folder.inode(u"Tasks.md"_s);
        QSignalSpy published(&state.navigation(), &ListNavigation::tasksByFileChanged);

        state.edits().performEdit(fixture.note(), [](const QString &text) { return text; });
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.folder.mtimeNs(u"Tasks.md"_s), mtime);
        QCOMPARE(fixture.folder.inode(u"Tasks.md"_s), inode);
        QVERIFY(state.edits().undoStack().isEmpty());
        QVERIFY(!state.edits().canUndo());
        QCOMPARE(published.count(), 0);
        QVERIFY(!state.edits().lastError());
    }

    void undoKeepsTheLastFifty()
    {
        // Braces, not parentheses: Fixture fixture(QString()) would be read as the declaration of
        // a function.
        Fixture fixture { QString() };
        AppState &state = fixture.state();
        for (int i = 0; i < 51; ++i) {
            state.edits().performEdit(fixture.note(), appending(u"%1\n"_s.arg(i)));
            QVERIFY(fixture.idle());
            // A note saved a moment ago is read only once it has settled; an older time
            // spares the test that wait.
            fixture.folder.shiftMtimeNs(u"Tasks.md"_s, -1'000'000'000);
        }
        QCOMPARE(state.edits().undoStack().size(), 50);

        for (int i = 0; i < 50; ++i) {
            state.edits().undo();
            QVERIFY(fixture.idle());
            fixture.folder.shiftMtimeNs(u"Tasks.md"_s, -1'000'000'000);
        }
        QVERIFY(!state.edits().canUndo());
        QCOMPARE(state.edits().redoStack().size(), 50);
        // The oldest edit was dropped: its line stays.
        QCOMPARE(fixture.text(), u"0\n"_s);
        // An undo with an empty stack does nothing: redo stays at 50 and gains no empty step.
        state.edits().undo();
        QCOMPARE(state.edits().redoStack().size(), 50);
    }

    // The sentences are compared as beginnings, so a row can leave its end open, as the one for
    // invalid UTF-8 does after the colon.
    void errorSentences_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sentence");

        QTest::newRow("missing note")
            << u"missing"_s << u"Couldn't save Tasks.md: No such file or directory"_s;
        QTest::newRow("note replaced by a folder")
            << u"folder"_s << u"Couldn't save Tasks.md: Is a directory"_s;
        QTest::newRow("invalid UTF-8") << u"encoding"_s << u"Couldn't save Tasks.md: "_s;
        QTest::newRow("read-only note")
            << u"read-only"_s << u"Couldn't save Tasks.md: Permission denied"_s;
        QTest::newRow("line gone")
            << u"line gone"_s << u"Couldn't find that task in Tasks.md anymore."_s;
        QTest::newRow("line no longer a task")
            << u"not a task"_s << u"That line in Tasks.md is no longer a task."_s;
        QTest::newRow("heading") << u"heading"_s
                                 << u"Couldn't find the Work section in Tasks.md."_s;
        QTest::newRow("a transform that throws") << u"throws"_s << u"Edit failed in Tasks.md."_s;
        QTest::newRow("changed twice")
            << u"conflicts"_s << u"Couldn't save changes to Tasks.md. Try again."_s;
    }

    void errorSentences()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sentence);
        Fixture fixture(u"- [ ] a\n- [ ] b\n"_s);
        AppState &state = fixture.state();
        const TaskItem second = fixture.task(1);
        EditPipeline::Transform transform = state.edits().toggleCompletionTransform(second);
        if (kind == u"missing") {
            fixture.folder.remove(u"Tasks.md"_s);
        } else if (kind == u"folder") {
            fixture.folder.remove(u"Tasks.md"_s);
            fixture.folder.makeFolder(u"Tasks.md"_s);
        } else if (kind == u"encoding") {
            fixture.folder.write(u"Tasks.md"_s, QByteArray("- [ ] a\n- [ ] \xff\n"));
        } else if (kind == u"read-only") {
            fixture.folder.setMode(u"Tasks.md"_s, 0444);
        } else if (kind == u"line gone") {
            fixture.changeOnDisk(u"- [ ] a\n"_s);
        } else if (kind == u"not a task") {
            fixture.changeOnDisk(u"- [ ] a\n[ ] b\n"_s);
        } else if (kind == u"heading") {
            // A WriteError made from a heading names the missing section in the sentence. The
            // plain exception in the next branch carries nothing the user could act on, so it gets
            // the general sentence without its "boom".
            transform = [](const QString &) -> QString { throw TaskWriter::WriteError(u"Work"_s); };
        } else if (kind == u"throws") {
            transform = [](const QString &) -> QString { throw std::runtime_error("boom"); };
        } else if (kind == u"conflicts") {
            // Every application of the change is overtaken by another program's save.
            transform = [&fixture](const QString &text) -> QString {
                // The transform itself saves the note while it is being applied, so the text it
                // was given is out of date by the time its result is to be written. A repeated
                // attempt meets the same.
                fixture.changeOnDisk(text + u"- [ ] outside\n"_s);
                return text + u"- [ ] ours\n"_s;
            };
        }
        // Taken after the note has been spoiled, so it is what the failed edit must leave behind.
        // It stays empty where there is no file to read, and that skips the later comparison, as
        // does the conflict row, whose transform changes the note on purpose.
        const QByteArray before = fixture.folder.exists(u"Tasks.md"_s)
                && !QFileInfo(fixture.folder.path(u"Tasks.md"_s)).isDir()
            ? fixture.folder.read(u"Tasks.md"_s)
            : QByteArray();
        Log::Capture capture;

        state.edits().performEdit(fixture.note(), transform);
        QVERIFY(fixture.idle());

        QVERIFY(state.edits().lastError());
        QVERIFY2(state.edits().lastError()->startsWith(sentence),
            qPrintable(*state.edits().lastError()));
        QVERIFY(state.edits().undoStack().isEmpty());
        if (kind != u"conflicts" && !before.isEmpty())
            QCOMPARE(fixture.folder.read(u"Tasks.md"_s), before);
        // A failed edit logs one line, with the full path of the note, while the sentence for the
        // user has just its file name.
        const QStringList logged = capture.texts(u"AppState.Editing");
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().startsWith(u"Edit failed for "_s + fixture.note().toLocalFile()));
    }

    void conflictIsResolvedOnce()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        // Shared, so that copies of the transform see one flag. exchange(true) returns the old
        // value: false on the first application, which makes the outside save, and true on the
        // second, which gets the new text and appends to it.
        auto overtaken = std::make_shared<std::atomic<bool>>(false);
        state.edits().performEdit(
            fixture.note(), [&fixture, overtaken](const QString &text) -> QString {
                if (!overtaken->exchange(true))
                    fixture.changeOnDisk(u"- [ ] outside\n"_s + text);
                return text + u"- [ ] ours\n"_s;
            });
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] outside\n- [ ] a\n- [ ] ours\n"_s);
        QVERIFY(!state.edits().lastError());

        // Undo restores what this write replaced: the outside change survives.
        state.edits().undo();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] outside\n- [ ] a\n"_s);
    }

    // An undo may replace the note only while it still holds the text the step left there. Here a
    // line was typed elsewhere, so the undo is refused, and the step stays on the stack with
    // canUndo still true.
    void undoNeverOverwritesLaterChanges()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        state.edits().performEdit(fixture.note(), appending(u"- [ ] b\n"_s));
        QVERIFY(fixture.idle());
        const QList<EditPipeline::EditSnapshot> undoBefore = state.edits().undoStack();
        fixture.changeOnDisk(u"- [ ] a\n- [ ] b\n- [ ] typed elsewhere\n"_s);

        state.edits().undo();
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n- [ ] typed elsewhere\n"_s);
        QCOMPARE(state.edits().lastError(), u"Couldn't undo Tasks.md."_s);
        QCOMPARE(state.edits().undoStack(), undoBefore);
        QVERIFY(state.edits().redoStack().isEmpty());
        QVERIFY(state.edits().canUndo());
        QVERIFY(!state.edits().canRedo());
    }

    // Two undos are asked for before the first has failed. Both are refused, and their steps must
    // return in the old order, with the "c" step on top, or a later undo would start from the
    // wrong text.
    void failedUndosKeepTheirOrder()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        state.edits().performEdit(fixture.note(), appending(u"- [ ] b\n"_s));
        QVERIFY(fixture.idle());
        state.edits().performEdit(fixture.note(), appending(u"- [ ] c\n"_s));
        QVERIFY(fixture.idle());
        const QList<EditPipeline::EditSnapshot> undoBefore = state.edits().undoStack();
        const QString ours = fixture.text();
        fixture.changeOnDisk(ours + u"- [ ] typed elsewhere\n"_s);

        state.edits().undo();
        state.edits().undo();
        QVERIFY(fixture.idle());
        QCOMPARE(state.edits().undoStack(), undoBefore);
        QVERIFY(state.edits().redoStack().isEmpty());

        // Once the outside change is taken back, the newest step undoes again.
        fixture.changeOnDisk(ours);
        // Clears the sentence of the refused undos, so that the last check speaks for the new undo
        // alone.
        state.edits().dismissError();
        state.edits().undo();
        QVERIFY(fixture.idle());
        QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n"_s);
        QCOMPARE(state.edits().lastError(), std::nullopt);
    }

    // Time moves by hand here. "first" is shown at 0 ms and "second" at 2000. At 4500 the clearing
    // of "first" is due and must not touch "second", which is still there at 5999 and goes at
    // 6000.
    void toastClearsAfterFourSeconds()
    {
        AppHarness harness;
        AppState &state = harness.make();
        state.edits().showError(u"first"_s);
        harness.clock.advance(2000);
        QCOMPARE(harness.scheduler.runDue(), 0);

        state.edits().showError(u"second"_s);
        QCOMPARE(state.edits().lastError(), u"second"_s);
        // The first clearing falls due and leaves the second error alone.
        harness.clock.advance(2500);
        QCOMPARE(harness.scheduler.runDue(), 1);
        QCOMPARE(state.edits().lastError(), u"second"_s);
        harness.clock.advance(1499);
        harness.scheduler.runDue();
        QCOMPARE(state.edits().lastError(), u"second"_s);
        harness.clock.advance(1);
        QCOMPARE(harness.scheduler.runDue(), 1);
        QCOMPARE(state.edits().lastError(), std::nullopt);

        state.edits().showError(u"third"_s);
        state.edits().dismissError();
        QCOMPARE(state.edits().lastError(), std::nullopt);
    }

    // The edits are queued without waiting in between, so they may be run together. None may be
    // lost or change places, and the undo at the end takes back "task 199" alone.
    void manyEditsOfOneNoteAllLand()
    {
        constexpr int edits = 200;
        Fixture fixture { QString() };
        AppState &state = fixture.state();
        for (int i = 0; i < edits; ++i)
            state.edits().appendTask(u"task %1"_s.arg(i), fixture.note());
        QVERIFY(fixture.idle());

        QStringList expected;
        for (int i = 0; i < edits; ++i)
            expected.append(u"- [ ] task %1"_s.arg(i));
        QCOMPARE(fixture.text(), expected.join(u'\n') + u'\n');
        QVERIFY(!state.edits().lastError());
        QCOMPARE(state.edits().undoStack().size(), 50);

        // However the edits were run together, each is its own undo step.
        state.edits().undo();
        QVERIFY(fixture.idle());
        expected.removeLast();
        QCOMPARE(fixture.text(), expected.join(u'\n') + u'\n');
    }

    void editsQueuedTogetherRunOnOneRead()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        int swaps = 0;
        // Has to come before the queue is blocked below: sync() waits for its turn, and behind a
        // job that waits for hold it would not return.
        fixture.harness.noteWrites.queue().sync([&fixture, &swaps] {
            fixture.harness.noteFiles.setBeforeSwapHookForTesting(
                [&swaps](const QString &) { ++swaps; });
        });
        // Keeps the queue busy until the four edits are lined up behind it. Without it the first
        // could be written before the second is queued, and the count of swaps would depend on
        // timing.
        std::binary_semaphore hold { 0 };
        fixture.harness.noteWrites.queue().async([&hold] { hold.acquire(); });

        state.edits().performEdit(fixture.note(), appending(u"- [ ] b\n"_s));
        // Fails on purpose in the middle of the batch. Its error must be shown, yet the edits
        // before and after it still have to be saved.
        state.edits().performEdit(fixture.note(), [](const QString &) -> QString {
            throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, 7);
        });
        state.edits().performEdit(fixture.note(), [](const QString &text) { return text; });
        state.edits().performEdit(fixture.note(), appending(u"- [ ] c\n"_s));
        hold.release();
        QVERIFY(fixture.idle());
        fixture.harness.noteWrites.queue().sync(
            [&fixture] { fixture.harness.noteFiles.setBeforeSwapHookForTesting({}); });

        // The failed edit is left out; the one after it gets the text before it.
        QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n- [ ] c\n"_s);
        QCOMPARE(swaps, 1);
        QCOMPARE(state.edits().lastError(), u"Couldn't find that task in Tasks.md anymore."_s);
        // Oldest step first, with the text before and after it. The first step's result was not
        // written by itself, since there was one swap, yet it is kept as the start of the second.
        // The failed and the unchanged edit leave no step.
        const QList<EditPipeline::EditSnapshot> steps {
            { fixture.note(), u"- [ ] a\n"_s, u"- [ ] a\n- [ ] b\n"_s },
            { fixture.note(), u"- [ ] a\n- [ ] b\n"_s, u"- [ ] a\n- [ ] b\n- [ ] c\n"_s },
        };
        QCOMPARE(state.edits().undoStack(), steps);
    }

    // Each caller hears its own edit's outcome, also when its edit ran in one batch with
    // others, and only once the write is done.
    void eachEditTellsItsOwnOutcome()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        std::binary_semaphore hold { 0 };
        fixture.harness.noteWrites.queue().async([&hold] { hold.acquire(); });
        QList<std::pair<QString, std::optional<QString>>> heard;
        // Makes a callback that knows which edit it belongs to. The name is captured by value
        // because the argument ends with the call, while the callback runs later.
        const auto listener = [&heard, &fixture](const QString &name) {
            return [&heard, &fixture, name](const std::optional<QString> &error) {
                heard.append({ name, error });
                // Told after the write: the note holds every edit that landed.
                QCOMPARE(fixture.text(), u"- [ ] a\n- [ ] b\n"_s);
            };
        };
        state.edits().performEdit(fixture.note(), appending(u"- [ ] b\n"_s), listener(u"first"_s));
        // Has no listener, so its failure must not be told to one of the others. The next failing
        // edit uses a different error, which makes a mix-up visible.
        state.edits().performEdit(fixture.note(), [](const QString &) -> QString {
            throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, 7);
        });
        state.edits().performEdit(
            fixture.note(),
            [](const QString &) -> QString {
                throw TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, 0);
            },
            listener(u"third"_s));
        state.edits().performEdit(
            fixture.note(), [](const QString &text) { return text; }, listener(u"fourth"_s));
        hold.release();
        QVERIFY(fixture.idle());
        // The callbacks come in the order of the edits. An edit that changed nothing reports no
        // error, just like one that was written.
        const QList<std::pair<QString, std::optional<QString>>> expected {
            { u"first"_s, std::nullopt },
            { u"third"_s, u"That line in Tasks.md is no longer a task."_s },
            { u"fourth"_s, std::nullopt },
        };
        QCOMPARE(heard, expected);
    }

    // An append to an existing note is different work from the inbox capture, which may create the
    // note. Run in order, "early" finds no Inbox.md and fails, then "late" creates it. The other
    // way round, "early" would have been added below "late" and there would be no error.
    void editNeverRunsAheadOfNoteWorkQueuedBeforeIt()
    {
        Fixture fixture(u"- [ ] a\n"_s);
        AppState &state = fixture.state();
        const QUrl inbox = QUrl::fromLocalFile(fixture.folder.path(u"Inbox.md"_s));
        std::binary_semaphore hold { 0 };
        fixture.harness.noteWrites.queue().async([&hold] { hold.acquire(); });

        // The first append fails (no Inbox.md yet); the second follows the creation.
        state.edits().appendTask(u"early"_s, inbox);
        state.edits().addToInbox(u"late"_s);
        hold.release();
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.folder.readText(u"Inbox.md"_s), u"- [ ] late\n"_s);
        QVERIFY(state.edits().lastError()
            && state.edits().lastError()->startsWith(u"Couldn't save Inbox.md"_s));
    }

    // The line number is where the task was indexed, and another program has changed the note
    // since. The edit may follow the task to a new line if its line is unchanged and stands in the
    // note once.
    void editFindsTheTaskAnotherProgramMoved_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");

        // Marks the rows in which the edit must be refused, leaving the note as the other program
        // saved it.
        const QString failed;
        QTest::newRow("line inserted above")
            << u"- [ ] a\n- [ ] b\n"_s << 1 << u"- [ ] new\n- [ ] a\n- [ ] b\n"_s
            << u"- [ ] new\n- [ ] a\n- [x] b ✅ 2024-05-03\n"_s;
        QTest::newRow("line removed above")
            << u"- [ ] a\n- [ ] b\n- [ ] c\n"_s << 2 << u"- [ ] b\n- [ ] c\n"_s
            << u"- [ ] b\n- [x] c ✅ 2024-05-03\n"_s;
        QTest::newRow("recurring completion inserted a line")
            << u"- [ ] r 🔁 every day 📅 2024-05-03\n- [ ] b\n"_s << 1
            << u"- [x] r 🔁 every day 📅 2024-05-03 ✅ 2024-05-03\n"
               "- [ ] r 🔁 every day 📅 2024-05-04\n- [ ] b\n"_s
            << u"- [x] r 🔁 every day 📅 2024-05-03 ✅ 2024-05-03\n"
               "- [ ] r 🔁 every day 📅 2024-05-04\n- [x] b ✅ 2024-05-03\n"_s;
        QTest::newRow("the line is there twice")
            << u"- [ ] a\n- [ ] b\n"_s << 1 << u"- [ ] b\n- [ ] a\n- [ ] b\n"_s << failed;
        QTest::newRow("the task's text changed")
            << u"- [ ] a\n"_s << 0 << u"- [ ] a!\n"_s << failed;
        QTest::newRow("its status changed")
            << u"- [ ] a\n- [ ] b\n"_s << 1 << u"- [ ] new\n- [ ] a\n- [/] b\n"_s << failed;
        // The box and the title are the same, but the indent counts as part of the line, so this
        // is no match.
        QTest::newRow("its indent changed")
            << u"- [ ] a\n- [ ] b\n"_s << 1 << u"- [ ] new\n- [ ] a\n  - [ ] b\n"_s << failed;
    }

    void editFindsTheTaskAnotherProgramMoved()
    {
        QFETCH(QString, before);
        QFETCH(int, line);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        Fixture fixture(before);
        AppState &state = fixture.state();
        const TaskItem task = fixture.task(line);
        fixture.changeOnDisk(after);

        state.edits().toggleCompletion(task);
        QVERIFY(fixture.idle());

        if (expected.isEmpty()) {
            QCOMPARE(fixture.text(), after);
            QCOMPARE(state.edits().lastError(), u"Couldn't find that task in Tasks.md anymore."_s);
        } else {
            QCOMPARE(fixture.text(), expected);
            QCOMPARE(state.edits().lastError(), std::nullopt);
        }
    }

    // After the app's own edit a task shown before it must not be searched for on other lines, as
    // it is after an outside change. The second toggle is refused, and the note keeps the result
    // of the first.
    void staleEditNeverFollowsTheAppsOwnEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("settleBetween");
        QTest::addColumn<QString>("expected");

        // Without dates the next instance's line equals the completed task's line.
        const QString recurring = u"- [ ] r 🔁 every day\n"_s;
        // The new occurrence reads exactly like the line that was clicked, one line further down.
        // A search by text would find it and complete it as well, so that a double click would
        // finish two occurrences.
        const QString completed = u"- [x] r 🔁 every day ✅ 2024-05-03\n- [ ] r 🔁 every day\n"_s;
        QTest::newRow("recurring task clicked twice") << recurring << 0 << 0 << true << completed;
        QTest::newRow("clicked twice in one burst") << recurring << 0 << 0 << false << completed;
        QTest::newRow("task below a recurring completion")
            << u"- [ ] r 🔁 every day 📅 2024-05-03\n- [ ] b\n"_s << 0 << 1 << true
            << u"- [x] r 🔁 every day 📅 2024-05-03 ✅ 2024-05-03\n"
               "- [ ] r 🔁 every day 📅 2024-05-04\n- [ ] b\n"_s;
    }

    void staleEditNeverFollowsTheAppsOwnEdit()
    {
        QFETCH(QString, before);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, settleBetween);
        QFETCH(QString, expected);
        Fixture fixture(before);
        AppState &state = fixture.state();
        // Both tasks are taken before the first edit, so the second one is stale by the time it is
        // used. Fetched later, it would carry the new line.
        const TaskItem firstTask = fixture.task(first);
        const TaskItem secondTask = fixture.task(second);

        state.edits().toggleCompletion(firstTask);
        // Waiting lets the first completion be saved and published before the second toggle.
        // Without it the two may run in one batch, and the outcome must be the same.
        if (settleBetween)
            QVERIFY(fixture.idle());
        state.edits().toggleCompletion(secondTask);
        QVERIFY(fixture.idle());

        QCOMPARE(fixture.text(), expected);
        QCOMPARE(state.edits().lastError(), u"Couldn't find that task in Tasks.md anymore."_s);
    }
};

} // namespace Quorrel

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QRL_TEST_MAIN(Quorrel::EditPipelineTest)
#include "editpipelinetest.moc"
