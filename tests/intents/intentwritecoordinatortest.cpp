/*
 * Checks how a change to a note's text gets to disk through the write coordinator: what it does
 * when nothing changed, when the note cannot be read, when another writer gets in first and when
 * the task's line is no longer the expected one. The fixture's hook plays the other writer just
 * before a write attempt. Results and errors both come back as strings, so a test can compare
 * either in one line and then look at the file, the attempts and the notes reparsed.
 */
#include "intentfixture.h"
#include "intents/environment/intentwritecoordinator.h"
#include "intents/runtime/taskintenterror.h"
#include "model/taskwriter.h"
#include "offmainthread.h"
#include "platform/threads/serialqueue.h"
#include "testlib/testmain.h"
#include "vault/writing/notewritequeue.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;

namespace Quorrel {

namespace {

using Outcome = IntentWriteCoordinator::Outcome;

// The base is built before the members here, so the context and the store exist when the
// coordinator takes them.
struct Fixture : Test::IntentFixture {
    IntentWriteCoordinator coordinator { context, store };
    // The attempt numbers the hook has seen. It stays empty until changeBeforeAttempts() has been
    // called, even if writes happen.
    QList<int> attempts;

    // Selects "v1", the same id that vaultContext() gives by default, so the writes below are for
    // the selected vault.
    Fixture() { select(); }

    QUrl url(const QString &note) const { return QUrl::fromLocalFile(disk.path(note)); }

    // Before each listed attempt, another writer replaces the note with the next text.
    void changeBeforeAttempts(const QString &note, const QStringList &texts)
    {
        // Attempts count from 1, so attempt 1 takes the text at index 0. Attempts past the end of
        // the list are recorded but left alone, which lets the write succeed.
        coordinator.setBeforeWriteHookForTesting([this, note, texts](const QString &, int attempt) {
            attempts.append(attempt);
            if (attempt <= texts.size()) {
                disk.write(note, texts.at(attempt - 1));
                // Moves the file's time by one second for attempt 1, two for attempt 2 and so on.
                // Texts such as "- [ ] x" and "- [ ] y" have the same size, and quick writes could
                // share a time stamp, so the change might otherwise go unseen.
                disk.shiftMtimeNs(note, qint64(attempt) * 1'000'000'000);
            }
        });
    }

    // Runs off the main thread; the error's text, or "changed" / "noChange".
    QString writeFile(const QString &note, const IntentWriteCoordinator::Transform &transform)
    {
        return run([&] { return coordinator.writeFile(url(note), vaultContext(), transform); });
    }
    QString writeLine(const TaskLocation &location, bool confirmed,
        const IntentWriteCoordinator::LineMutation &mutation)
    {
        return run([&] {
            return coordinator.writeTaskLine(location, vaultContext(), confirmed, mutation);
        });
    }
    // The error is caught inside the lambda, on the thread where it is thrown. Only
    // TaskIntentError is caught: the coordinator is expected to have turned any other error into
    // one.
    QString run(const std::function<Outcome()> &work)
    {
        return offMainThread([&]() -> QString {
            try {
                return work() == Outcome::changed ? u"changed"_s : u"noChange"_s;
            } catch (const TaskIntentError &error) {
                return error.text();
            }
        });
    }
};

// Adds a line each time it is applied, unlike completeLine(), so it suits the tests without a
// conflicting writer.
QString appendLine(const QString &text)
{
    return TaskWriter::addTask(text, u"Call Sam"_s, std::nullopt).text;
}

// The fixed date makes the written line predictable: "- [ ] one" becomes "- [x] one ✅ 2024-05-03".
// A line that is already done keeps its own date, which one of the conflict rows relies on.
QString completeLine(const QString &text, int lineIndex)
{
    return TaskWriter::setStatus(text, lineIndex, TaskStatus(TaskStatus::done),
        DateContext::at(
            QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()), QTimeZone::utc()));
}

// Stands before errors from files and from the text change. The actions' own errors, such as a
// missing file or task, come without it.
const QString failed = u"Quorrel could not save the change: "_s;

} // namespace

class IntentWriteCoordinatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesOnTheNoteWriteQueue()
    {
        Fixture f;
        f.disk.write(u"a.md"_s, u"- [ ] one\n"_s);
        bool onQueue = false;
        // The hook runs where the write is made, so asking here tells whether that is the queue
        // shared by note writes.
        f.coordinator.setBeforeWriteHookForTesting(
            [&](const QString &, int) { onQueue = f.noteWrites.queue().isCurrent(); });
        QCOMPARE(f.writeFile(u"a.md"_s, appendLine), u"changed"_s);
        QVERIFY(onQueue);
    }

    void noChangeWritesNothing()
    {
        Fixture f;
        f.disk.write(u"a.md"_s, u"- [ ] one\n"_s);
        // A fixed, old time stamp would give away a rewrite even if the bytes were the same. The
        // empty list makes the hook record attempts without changing anything, and none are
        // expected: unchanged text ends the work before the write.
        f.disk.setMtimeNs(u"a.md"_s, 1'700'000'000'000'000'000);
        f.changeBeforeAttempts(u"a.md"_s, {});
        QCOMPARE(f.writeFile(u"a.md"_s, [](const QString &text) { return text; }), u"noChange"_s);
        QCOMPARE(f.disk.mtimeNs(u"a.md"_s), 1'700'000'000'000'000'000);
        QVERIFY(f.attempts.isEmpty());
        QVERIFY(f.app.reparsed.isEmpty());
    }

    // The same word spelt with one code point for é on disk and with e plus a combining accent in
    // the new text. The two count as equal, so the file keeps its spelling; the last comparison is
    // by code units and would notice a rewrite.
    void aCanonicallyEqualTextIsNoChange()
    {
        Fixture f;
        f.disk.write(u"a.md"_s, u"- [ ] Caf\u00e9\n"_s);
        QCOMPARE(f.writeFile(u"a.md"_s, [](const QString &) { return u"- [ ] Cafe\u0301\n"_s; }),
            u"noChange"_s);
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- [ ] Caf\u00e9\n"_s);
    }

    void changedWritesReconcilesAndReindexes()
    {
        Fixture f;
        f.track(u"a.md"_s, u"- [ ] one\n"_s);
        QCOMPARE(f.writeFile(u"a.md"_s, appendLine), u"changed"_s);
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- [ ] one\n- [ ] Call Sam\n"_s);
        // Comparing the whole list also shows that the note was reparsed once, not twice.
        QCOMPARE(f.app.reparsed, QList<QUrl> { f.url(u"a.md"_s) });
        // The new line got its identity from the reconcile after the write.
        const QMap<int, QString> ids = f.store.reconcile(f.url(u"a.md"_s),
            ParseOutcome::parsed(TaskParser::parse(f.disk.readText(u"a.md"_s), f.url(u"a.md"_s),
                ParserSettings(), f.clock.context())));
        QCOMPARE(ids.size(), 2);
    }

    void readFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QByteArray()
                                 << u"The file “a.md” is no longer in your vault."_s;
        // The byte E9 opens a three-byte sequence in UTF-8 but a line break follows it, so the
        // text cannot be decoded.
        QTest::newRow("invalid UTF-8")
            << QByteArray("- [ ] caf\xe9\n")
            << failed + FileError { FileError::Kind::InvalidEncoding, 0, {} }.description();
    }

    void readFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Fixture f;
        if (!bytes.isEmpty())
            f.disk.write(u"a.md"_s, bytes);
        QCOMPARE(f.writeFile(u"a.md"_s, appendLine), error);
        // The undecodable bytes must survive as they were; decoding them loosely and writing the
        // text back would lose them.
        if (!bytes.isEmpty())
            QCOMPARE(f.disk.read(u"a.md"_s), bytes);
        QVERIFY(f.app.reparsed.isEmpty());
    }

    void conflicts_data()
    {
        QTest::addColumn<QStringList>("outside"); // what another writer puts before attempts
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("attempts");

        // Attempt 1 meets the newer text, so the change is worked out again from it. Attempt 2 has
        // no outside text left and writes, keeping the other writer's second line.
        QTest::newRow("once: applied to the newer text")
            << QStringList { u"- [ ] one\n- [ ] two\n"_s } << u"changed"_s
            << u"- [x] one ✅ 2024-05-03\n- [ ] two\n"_s << 2;
        // After the conflict the change is applied again and finds the task already done, so there
        // is nothing to write. The hook is not reached a second time and the date stays at 2 May.
        QTest::newRow("newer text already has the change")
            << QStringList { u"- [x] one ✅ 2024-05-02\n"_s } << u"noChange"_s
            << u"- [x] one ✅ 2024-05-02\n"_s << 1;
        // Each of three attempts loses to another text. The coordinator then gives up and leaves
        // the last one, "z", in place.
        QTest::newRow("three times: nothing of ours")
            << QStringList { u"- [ ] x\n"_s, u"- [ ] y\n"_s, u"- [ ] z\n"_s }
            << failed + u"The file kept changing while saving. No change was made."_s
            << u"- [ ] z\n"_s << 3;
    }

    void conflicts()
    {
        QFETCH(QStringList, outside);
        QFETCH(QString, result);
        QFETCH(QString, content);
        QFETCH(int, attempts);
        Fixture f;
        f.disk.write(u"a.md"_s, u"- [ ] one\n"_s);
        f.changeBeforeAttempts(u"a.md"_s, outside);
        QCOMPARE(f.writeFile(u"a.md"_s, [](const QString &text) { return completeLine(text, 0); }),
            result);
        QCOMPARE(f.disk.readText(u"a.md"_s), content);
        QCOMPARE(f.attempts.size(), attempts);
    }

    // The first three rows are the text writer's own errors and get the prefix with a short
    // description. An action error is already worded for the user and passes as it is; a standard
    // exception adds its message to the prefix.
    void transformErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("lineNotFound") << 0 << failed + u"lineNotFound(12)"_s;
        QTest::newRow("notATaskLine") << 1 << failed + u"notATaskLine(4)"_s;
        QTest::newRow("headingNotFound") << 2 << failed + u"headingNotFound(\"Later\")"_s;
        QTest::newRow("an action error passes unchanged")
            << 3 << TaskIntentError::taskNotFound().text();
        QTest::newRow("another error") << 4 << failed + u"out of range"_s;
    }

    void transformErrors()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        Fixture f;
        f.disk.write(u"a.md"_s, u"- [ ] one\n"_s);
        QCOMPARE(f.writeFile(u"a.md"_s,
                     [kind](const QString &) -> QString {
                         switch (kind) {
                         case 0:
                             throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, 12);
                         case 1:
                             throw TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, 4);
                         case 2:
                             throw TaskWriter::WriteError(u"Later"_s);
                         case 3:
                             throw TaskIntentError::taskNotFound();
                         default:
                             throw std::out_of_range("out of range");
                         }
                     }),
            error);
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- [ ] one\n"_s);
    }

    void taskLine()
    {
        Fixture f;
        const QMap<int, QString> ids
            = f.track(u"a.md"_s, u"# List\n- [ ] Buy   milk #home\n- [ ] two\n"_s);
        const TaskLocation location = *f.locate(ids.value(1));

        // Extra white space inside the line still verifies.
        f.disk.write(u"a.md"_s, u"# List\n- [ ]  Buy milk\t #home\n- [ ] two\n"_s);
        QCOMPARE(f.writeLine(location, false, completeLine), u"changed"_s);
        QCOMPARE(f.disk.readText(u"a.md"_s),
            u"# List\n- [x] Buy milk\t #home ✅ 2024-05-03\n- [ ] two\n"_s);
        QCOMPARE(f.app.reparsed, QList<QUrl> { location.fileURL });
    }

    void drift_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QStringList>("outside");
        QTest::addColumn<QString>("found");

        const QString original = u"# List\n- [ ] Buy milk\n- [ ] two\n"_s;
        QTest::newRow("line changed") << u"# List\n- [ ] Buy oat milk\n- [ ] two\n"_s
                                      << QStringList() << u"- [ ] Buy oat milk"_s;
        QTest::newRow("line removed")
            << u"# List"_s << QStringList() << u"<line 1 no longer exists>"_s;
        QTest::newRow("a trailing line break leaves an empty last line")
            << u"# List\n"_s << QStringList() << QString();
        QTest::newRow("moved by a conflicting writer")
            << original << QStringList { u"# List\n\n- [ ] Buy milk\n- [ ] two\n"_s } << QString();
    }

    void drift()
    {
        QFETCH(QString, onDisk);
        QFETCH(QStringList, outside);
        QFETCH(QString, found);
        Fixture f;
        const QMap<int, QString> ids = f.track(u"a.md"_s, u"# List\n- [ ] Buy milk\n- [ ] two\n"_s);
        const TaskLocation location = *f.locate(ids.value(1));
        f.disk.write(u"a.md"_s, onDisk);
        f.changeBeforeAttempts(u"a.md"_s, outside);
        const QString after = outside.isEmpty() ? onDisk : outside.last();
        QCOMPARE(f.writeLine(location, false, completeLine),
            TaskIntentError::taskDrifted(location.verificationDigest, found).text());
        QCOMPARE(f.disk.readText(u"a.md"_s), after);
        // Drift seen on the first read ends before any attempt, giving 0. The moved row gets as
        // far as one attempt before its retry fails.
        QCOMPARE(f.attempts.size(), outside.size());
    }

    // The file does not exist, so the kind of error shows the order of the checks: asking for
    // confirmation comes before reading. The other order would report the missing file in both
    // calls.
    void unconfirmedFuzzyLocationTouchesNothing()
    {
        Fixture f;
        TaskLocation location;
        location.fileURL = f.url(u"gone.md"_s);
        location.lineIndex = 3;
        location.provenance = IdentityProvenance::fuzzy;
        QCOMPARE(f.writeLine(location, false, completeLine),
            TaskIntentError::taskNeedsConfirmation(QString()).text());
        // Confirmed, the same location is read (and found missing).
        QCOMPARE(f.writeLine(location, true, completeLine),
            TaskIntentError::fileNotFound(u"gone.md"_s).text());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::IntentWriteCoordinatorTest)
#include "intentwritecoordinatortest.moc"
