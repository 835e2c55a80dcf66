// Reconciles every task of a vault with an empty identity store, then again after 1% of the
// task lines were edited (in memory: the vault is only read), and prints the times:
//   reconcilebench <vault-folder> [percent-changed=1]
// The edits cycle through a reworded title, a new due date and a replaced text, so the
// second pass exercises the similarity, metadata and new-id paths as well as plain matches.
// Then: one note's edit reconciled alone. The identity lookups and the store file are
// measured by identitystorebench.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include <time.h>

#include "identity/taskidentitystore.h"
#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/systemclock.h"
#include "model/taskline.h"
#include "model/taskparser.h"
#include "model/text.h"
#include "notefiles.h"

using namespace Quorrel;

namespace {

struct Note {
    QUrl url;
    QString text;
    QList<TaskItem> tasks;
};

const DateContext &context()
{
    static const DateContext value = DateContext::at(
        QDateTime(QDate(2024, 5, 3), QTime(9, 0), QTimeZone::utc()), QTimeZone::utc());
    return value;
}

QList<Note> readVault(const QString &root)
{
    const QStringList paths = Bench::notePaths(root);
    QList<Note> notes;
    notes.reserve(paths.size());
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        notes.append({ QUrl::fromLocalFile(path), QString::fromUtf8(file.readAll()), {} });
    }
    return notes;
}

int countTasks(const QList<TaskItem> &tasks)
{
    int count = 0;
    for (const TaskItem &task : tasks)
        count += 1 + countTasks(task.subtasks);
    return count;
}

// Edits every `step`-th task line of the vault; returns the indexes of the notes changed.
QList<qsizetype> editTaskLines(QList<Note> &notes, int step, int &edited)
{
    QList<qsizetype> changed;
    int seen = 0;
    for (qsizetype n = 0; n < notes.size(); ++n) {
        QStringList lines = Text::splitLines(notes[n].text);
        bool touched = false;
        for (QString &line : lines) {
            if (!TaskLine::parse(line, context()))
                continue;
            if (seen++ % step != 0)
                continue;
            const bool crlf = line.endsWith(u'\r');
            if (crlf)
                line.chop(1);
            switch (edited % 3) {
            case 0: // reworded: matched by similarity
                line += QStringLiteral(" and follow up");
                break;
            case 1: // metadata only: matched by the identity digest
                line += QStringLiteral(" 📅 2025-01-15");
                break;
            default: { // a different task: a new id, and the old one missed
                const qsizetype close = line.indexOf(u']');
                line = line.left(close + 1) + QStringLiteral(" Completely different task ")
                    + QString::number(edited);
            }
            }
            if (crlf)
                line += u'\r';
            ++edited;
            touched = true;
        }
        if (touched) {
            notes[n].text = Text::joinLines(lines);
            changed.append(n);
        }
    }
    return changed;
}

QHash<QUrl, ParseOutcome> outcomesOf(const QList<Note> &notes, const QList<qsizetype> &which)
{
    QHash<QUrl, ParseOutcome> outcomes;
    outcomes.reserve(which.size());
    for (const qsizetype n : which)
        outcomes.insert(notes.at(n).url, ParseOutcome::parsed(notes.at(n).tasks));
    return outcomes;
}

std::unique_ptr<TaskIdentityStore> makeStore(const QString &root, const Clock &clock)
{
    TaskIdentityStore::Options options;
    options.launchID = QStringLiteral("BENCH");
    // No store file: nothing is loaded or saved, so only the reconcile is measured.
    options.directory = QString();
    options.startDelayed = [](std::chrono::milliseconds, std::function<void()>) {};
    auto store = std::make_unique<TaskIdentityStore>(clock, std::move(options));
    Vault vault;
    vault.id = QStringLiteral("bench");
    vault.name = QStringLiteral("bench");
    vault.path = QUrl::fromLocalFile(root);
    store->activate(vault);
    return store;
}

// Wall time and this thread's processor time: on a busy machine the second is the steadier.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Timing measure(const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpuBefore = threadCpuMs();
    timer.start();
    work();
    return { double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore };
}

QString text(const Timing &timing)
{
    return QString::number(timing.wallMs, 'f', 1) + QStringLiteral(" ms (cpu ")
        + QString::number(timing.cpuMs, 'f', 1) + QStringLiteral(" ms)");
}

QString summary(TaskIdentityStore &store)
{
    int live = 0;
    int fuzzy = 0;
    const TaskIdentityStore::State state = store.lock().state();
    for (const TaskIdentityStore::Record &record : state.records.records()) {
        live += record.isLive() ? 1 : 0;
        fuzzy += record.provenance == IdentityProvenance::fuzzy ? 1 : 0;
    }
    return QStringLiteral("%1 records, %2 live, %3 missing, %4 fuzzy")
        .arg(state.records.size())
        .arg(live)
        .arg(state.records.size() - live)
        .arg(fuzzy);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        out << "usage: reconcilebench <vault-folder> [percent-changed=1]\n";
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    const double percent = args.size() > 2 ? args.at(2).toDouble() : 1.0;
    const int step = std::max(1, int(100.0 / std::max(percent, 0.01)));

    QList<Note> notes;
    const Timing read = measure([&] { notes = readVault(root); });
    int tasks = 0;
    const Timing parse = measure([&] {
        for (Note &note : notes) {
            note.tasks = TaskParser::parse(note.text, note.url, ParserSettings {}, context());
            tasks += countTasks(note.tasks);
        }
    });
    out << "reconcilebench: " << notes.size() << " notes, " << tasks << " task lines (read in "
        << text(read) << ", parsed in " << text(parse) << ")\n";

    QList<qsizetype> all(notes.size());
    std::iota(all.begin(), all.end(), 0);

    // Store A: every note from scratch, then every note again with the edits.
    const SystemClock clock;
    auto full = makeStore(root, clock);
    const QHash<QUrl, ParseOutcome> initial = outcomesOf(notes, all);
    const Timing scratch = measure([&] { full->reconcileAll(initial); });
    out << "  from scratch, all notes:        " << text(scratch) << "  " << summary(*full) << "\n";
    const Timing steady = measure([&] { full->reconcileAll(initial); });
    out << "  again, nothing changed:         " << text(steady) << "\n";

    // Store B starts from the same scratch pass and then sees only the changed notes, as it
    // does after an indexer publication.
    auto incremental = makeStore(root, clock);
    incremental->reconcileAll(initial);

    int edited = 0;
    const QList<qsizetype> changed = editTaskLines(notes, step, edited);
    for (const qsizetype n : changed)
        notes[n].tasks
            = TaskParser::parse(notes[n].text, notes[n].url, ParserSettings {}, context());
    out << "  edited " << edited << " task lines (" << QString::number(percent, 'g', 3) << "%) in "
        << changed.size() << " notes\n";

    const QHash<QUrl, ParseOutcome> afterEdits = outcomesOf(notes, all);
    const Timing editedFull = measure([&] { full->reconcileAll(afterEdits); });
    out << "  after the edits, all notes:     " << text(editedFull) << "  " << summary(*full)
        << "\n";

    const QHash<QUrl, ParseOutcome> changedOnly = outcomesOf(notes, changed);
    const Timing editedChanged = measure([&] { incremental->reconcileAll(changedOnly); });
    out << "  after the edits, changed notes: " << text(editedChanged) << "  "
        << summary(*incremental) << "\n";

    // One note edited, as after a save in the editor: notes across the vault in turn, each with
    // its first task line reworded (found again by similarity) and reconciled alone.
    QList<double> singleWall;
    QList<double> singleCpu;
    const qsizetype stride = std::max<qsizetype>(1, notes.size() / 25);
    for (qsizetype n = 0; n < notes.size() && singleWall.size() < 25; n += stride) {
        QList<Note> one { notes.at(n) };
        int oneEdited = 0;
        if (editTaskLines(one, std::numeric_limits<int>::max(), oneEdited).isEmpty())
            continue;
        one[0].tasks = TaskParser::parse(one[0].text, one[0].url, ParserSettings {}, context());
        const QHash<QUrl, ParseOutcome> outcome = outcomesOf(one, { 0 });
        const Timing single = measure([&] { incremental->reconcileAll(outcome); });
        singleWall.append(single.wallMs);
        singleCpu.append(single.cpuMs);
    }
    if (!singleWall.isEmpty()) {
        std::sort(singleWall.begin(), singleWall.end());
        std::sort(singleCpu.begin(), singleCpu.end());
        const qsizetype middle = singleWall.size() / 2;
        out << "  one note's edit alone:          median "
            << QString::number(singleWall.at(middle), 'f', 3) << " ms (cpu "
            << QString::number(singleCpu.at(middle), 'f', 3) << " ms), max "
            << QString::number(singleWall.last(), 'f', 3) << " ms over " << singleWall.size()
            << " notes; goal <= 1 ms\n";
    }

    full->deactivate();
    incremental->deactivate();
    return 0;
}
