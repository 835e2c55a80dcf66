// Adds racing another editor that saves a note in place and stalls between the truncation and
// the write of the rest: every outside save must survive whole, and each add must either be in
// the note on top of it or be refused with a toast.
//
// The default run is short enough for CI: in-place saves stalled 0.3 s, 0.6 s and 1.0 s, with
// and without an earlier read of the note by this process. For a longer run set
// QRL_TORTURE_SECONDS (for example QRL_TORTURE_SECONDS=60): longRun() then races adds, ticks,
// edits and moves to another note against saves with random stalls up to 2 s for that many
// seconds. A change the note does not show must have been refused with a toast, and a moved
// task left in both notes must have been said to be.
#include <chrono>
#include <random>
#include <thread>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "testlib/appharness.h"
#include "testlib/stalledinplacesave.h"
#include "testlib/testmain.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::StalledInPlaceSave;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

const QString note = u"Shared.md"_s;
constexpr int bodyLines = 40;

// The outside editor's k-th save: its own head line, then a body every later version keeps.
QByteArray outsideVersion(int k)
{
    QByteArray text = "# outside " + QByteArray::number(k) + '\n';
    for (int line = 0; line < bodyLines; ++line)
        text += "- [ ] body task " + QByteArray::number(line) + '\n';
    return text;
}

QByteArray addedLine(int k)
{
    return "- [ ] added " + QByteArray::number(k) + '\n';
}

const QString other = u"Other.md"_s;

enum class Change { Add, Tick, Edit, Move };

// How many lines of `text` are body line `line` as the outside editor writes it; a moved
// block may end the target without a line break.
qsizetype copiesOf(int line, const QByteArray &text)
{
    return text.split('\n').count(QByteArray("- [ ] body task " + QByteArray::number(line)));
}

// Empty when `text` holds the outside save `k` whole, with the add `k` after it or not at all
// as `refused` says.
QString problemWith(const QByteArray &text, int k, bool refused)
{
    const QByteArray save = outsideVersion(k);
    if (!text.startsWith(save))
        return u"outside save %1 lost or torn: the note reads \"%2\""_s.arg(k).arg(
            QString::fromUtf8(text.left(80)));
    const QByteArray rest = text.mid(save.size());
    if (refused && !rest.isEmpty())
        return u"add %1 refused but the note holds \"%2\""_s.arg(k).arg(QString::fromUtf8(rest));
    if (!refused && rest != addedLine(k))
        return u"add %1 reported done but the note ends \"%2\""_s.arg(k).arg(
            QString::fromUtf8(rest));
    return {};
}

// Empty when `text` is the outside save `k` with the change to body line `line` done, or
// untouched when `refused`.
QString problemWithChange(const QByteArray &text, int k, Change change, int line, bool refused)
{
    if (change == Change::Add)
        return problemWith(text, k, refused);
    const QByteArray save = outsideVersion(k);
    if (refused) {
        return text == save ? QString()
                            : u"change of save %1 refused but the note reads \"%2\""_s.arg(k).arg(
                                QString::fromUtf8(text.left(120)));
    }
    QList<QByteArray> expected = save.split('\n');
    QList<QByteArray> actual = text.split('\n');
    const qsizetype at = 1 + line;
    if (change == Change::Move) {
        expected.removeAt(at);
    } else if (actual.size() == expected.size()) {
        const QByteArray want = change == Change::Tick
            ? QByteArray("- [x] body task " + QByteArray::number(line))
            : QByteArray("- [ ] edited");
        if (!actual[at].startsWith(want))
            return u"change %1 reported done but line %2 reads \"%3\""_s.arg(k).arg(at).arg(
                QString::fromUtf8(actual[at]));
        actual[at] = expected[at];
    }
    if (actual != expected) {
        qsizetype first = 0;
        while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
            ++first;
        return u"outside save %1 lost or torn around a reported change %2: line %3 reads \"%4\", "
               u"expected \"%5\""_s.arg(k)
                   .arg(int(change))
                   .arg(at)
                   .arg(QString::fromUtf8(actual.value(at, "<end>")))
                   .arg(QString::fromUtf8(expected.value(at, "<end>")));
    }
    return {};
}

struct Fixture {
    Fixture()
        : folder(
            { { note, outsideVersion(0) }, { other, QByteArray("# other\n- [ ] its own task\n") } })
    {
        harness.startWith({ harness.vaultFor(folder) });
    }
    QUrl url() const { return QUrl::fromLocalFile(folder.path(note)); }

    // One outside save stalled `stall`, with an add started `addAfter` into the stall; the
    // problem found, if any.
    QString race(int k, std::chrono::milliseconds stall, std::chrono::milliseconds addAfter)
    {
        AppState &state = *harness.state;
        state.edits().dismissError();
        StalledInPlaceSave save(folder.path(note), outsideVersion(k), stall);
        std::this_thread::sleep_for(addAfter);
        state.edits().appendTask(u"added %1"_s.arg(k), url());
        if (!state.waitUntilIdleForTesting())
            return u"the add %1 never finished"_s.arg(k);
        save.finish();
        return problemWith(folder.read(note), k, state.edits().lastError().has_value());
    }

    // The same race with a tick, an edit or a move of body line `line` (the task as the app
    // last showed it, before the outside save began) in place of the add.
    QString raceChange(int k, Change change, int line, std::chrono::milliseconds stall,
        std::chrono::milliseconds addAfter)
    {
        if (change == Change::Add)
            return race(k, stall, addAfter);
        AppState &state = *harness.state;
        state.edits().dismissError();
        std::optional<TaskItem> task;
        // The index may not have caught up with the previous race's note yet.
        const auto indexed = [&] {
            for (const TaskItem &item : state.navigation().tasksByFile().value(url())) {
                if (item.text == u"body task %1"_s.arg(line))
                    task = item;
            }
            return task.has_value();
        };
        if (!QTest::qWaitFor(indexed, 10000))
            return u"body line %1 not indexed before save %2"_s.arg(line).arg(k);
        const qsizetype copiesBefore = copiesOf(line, folder.read(other));
        StalledInPlaceSave save(folder.path(note), outsideVersion(k), stall);
        std::this_thread::sleep_for(addAfter);
        if (change == Change::Tick)
            state.edits().toggleCompletion(*task);
        else if (change == Change::Edit)
            state.edits().performEdit(
                url(), state.edits().setTextTransform(*task, u"edited %1"_s.arg(k)));
        else
            state.edits().moveTask(url().toString(QUrl::FullyEncoded), task->lineIndex,
                QUrl::fromLocalFile(folder.path(other)));
        if (!state.waitUntilIdleForTesting())
            return u"the change %1 never finished"_s.arg(k);
        save.finish();
        const std::optional<QString> error = state.edits().lastError();
        QString problem = problemWithChange(folder.read(note), k, change, line, error.has_value());
        if (change == Change::Move && problem.isEmpty()) {
            const qsizetype added = copiesOf(line, folder.read(other)) - copiesBefore;
            const bool saidBoth = error && error->contains(u"both"_s);
            if (added != (error && !saidBoth ? 0 : 1))
                problem = u"move %1 of line %2 left %3 new copies in the target; the toast: %4; "
                          u"the target ends \"%5\""_s.arg(k)
                              .arg(line)
                              .arg(added)
                              .arg(error.value_or(u"none"_s))
                              .arg(QString::fromUtf8(folder.read(other).right(200)));
        }
        // Let the index catch up with the finished save before the next race picks a task.
        state.waitUntilIdleForTesting();
        return problem;
    }

    TempVault folder;
    AppHarness harness;
};

} // namespace

class StalledSaveTortureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outsideSaveSurvivesTheAdd_data()
    {
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("readBefore");
        for (const int stallMs : { 300, 600, 1000 }) {
            const QByteArray stall = QByteArray::number(stallMs / 1000.0, 'f', 1);
            QTest::addRow("stalled %s s, note unknown", stall.constData()) << stallMs << false;
            QTest::addRow("stalled %s s, note read before", stall.constData()) << stallMs << true;
        }
    }
    void outsideSaveSurvivesTheAdd()
    {
        QFETCH(int, stallMs);
        QFETCH(bool, readBefore);
        Fixture fixture;
        const auto stall = std::chrono::milliseconds(stallMs);
        // The add starts at once, while the note is still empty, and late in the stall.
        const std::chrono::milliseconds starts[] = { std::chrono::milliseconds(0), stall / 2 };
        int k = 0;
        for (const std::chrono::milliseconds addAfter : starts) {
            if (readBefore)
                fixture.harness.noteFiles.readStable(fixture.folder.path(note));
            else
                fixture.harness.noteVersions.clear();
            const QString problem = fixture.race(++k, stall, addAfter);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void longRun()
    {
        const int seconds = qEnvironmentVariableIntValue("QRL_TORTURE_SECONDS");
        if (seconds <= 0)
            QSKIP("set QRL_TORTURE_SECONDS to race adds against stalled saves for longer");
        Fixture fixture;
        std::mt19937 random(36);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        QStringList problems;
        int k = 0;
        int refused = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (random() % 2 == 0)
                fixture.harness.noteVersions.clear();
            const auto stall = std::chrono::milliseconds(random() % 2001);
            const auto addAfter = std::chrono::milliseconds(random() % (stall.count() + 1));
            const auto change = static_cast<Change>(random() % 4);
            const int line = int(random() % bodyLines);
            const QString problem = fixture.raceChange(++k, change, line, stall, addAfter);
            if (!problem.isEmpty())
                problems.append(problem);
            refused += fixture.harness.state->edits().lastError().has_value() ? 1 : 0;
        }
        qInfo("%d races, %d changes refused", k, refused);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::StalledSaveTortureTest)
#include "stalledsavetorturetest.moc"
