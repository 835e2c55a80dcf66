// The desktop-search index of a whole vault: every note parsed and reconciled, then the open
// tasks synced into a fresh index file at once (as when the setting is turned on or a vault
// is selected), one note's change synced alone, and a search. Prints the times and the heap
// desktop search costs: the index itself, and the identity store's lookups a sync that asks
// the store for each task's id builds:
//   desktopsearchbench <vault-folder>
#include <algorithm>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include "identity/parseoutcome.h"
#include "identity/taskidentitystore.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "model/datecontext.h"
#include "model/systemclock.h"
#include "model/taskparser.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "threadcputime.h"

using namespace Quorrel;
using Quorrel::Bench::threadCpuMs;

namespace {

// Wall time and this thread's processor time: on a busy machine the second is the steadier.
struct Stopwatch {
    QElapsedTimer timer;
    double cpuStart = 0;

    void restart()
    {
        cpuStart = threadCpuMs();
        timer.start();
    }
    QString elapsed() const
    {
        return QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 1)
            + QStringLiteral(" ms (cpu ") + QString::number(threadCpuMs() - cpuStart, 'f', 1)
            + QStringLiteral(" ms)");
    }
};

// What malloc has handed out, the large blocks it maps apart included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The process's resident anonymous memory once malloc gave back the pages it can, as the
// program's trim after bulk work does: room mapped but never touched costs nothing there,
// and freed holes the heap cannot give back do.
size_t residentAfterTrim()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toULongLong() * 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: desktopsearchbench <vault-folder>\n";
        return 2;
    }
    const QString root = QFileInfo(QString::fromLocal8Bit(argv[1])).canonicalFilePath();
    const QUrl rootURL = QUrl::fromLocalFile(root);
    const DateContext context = DateContext::at(
        QDateTime(QDate(2024, 5, 3), QTime(9, 0), QTimeZone::utc()), QTimeZone::utc());

    TasksByFile tasksByFile;
    QDirIterator it(root, { QStringLiteral("*.md") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.mid(root.size()).contains(QStringLiteral("/.")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QUrl url = QUrl::fromLocalFile(path);
        const QList<TaskItem> tasks
            = TaskParser::parse(QString::fromUtf8(file.readAll()), url, ParserSettings {}, context);
        if (!tasks.isEmpty())
            tasksByFile.insert(url, tasks);
    }

    TaskIdentityStore::Options options;
    options.directory = QString();
    options.startDelayed = [](std::chrono::milliseconds, std::function<void()>) {};
    const SystemClock clock;
    TaskIdentityStore store(clock, std::move(options));
    store.activate({ QStringLiteral("bench"), QStringLiteral("bench"), rootURL });
    QHash<QUrl, ParseOutcome> outcomes;
    for (auto note = tasksByFile.cbegin(); note != tasksByFile.cend(); ++note)
        outcomes.insert(note.key(), ParseOutcome::parsed(note.value()));
    // As the program's pass hands them to the sync.
    TaskIdentityStore::LineIDsByFile lineIDs;
    store.reconcileAll(outcomes, &lineIDs);

    QTemporaryDir dir;
    const QString indexFolder = dir.filePath(QStringLiteral("Search"));
    const QString indexPath
        = FileEntityIndex::filePath(indexFolder, TaskDesktopSearchIndex::entityType.toString());
    FileEntityIndex index(indexFolder);
    TaskDesktopSearchIndex desktopSearch(index);

    const size_t heapBefore = heapInUse();
    const size_t residentBefore = residentAfterTrim();
    // The program's pass hands over ids of its own, packed, and drops them after the sync:
    // each id the index keeps was unpacked for it.
    TaskIdentityStore::LineIDsByFile passIDs = lineIDs;
    Stopwatch timer;

    // As when a vault is selected with the setting on: cleared, then synced from the pass.
    timer.restart();
    desktopSearch.clearDesktopSearchIndex();
    desktopSearch.syncDesktopSearchIndex(tasksByFile, {}, rootURL, store, passIDs);
    const QString fullSync = timer.elapsed();
    passIDs.clear();
    const double residentWith = double(residentAfterTrim()) - double(residentBefore);
    const auto megabytes = [](double bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    const double heapWith = double(heapInUse() - heapBefore);
    // What a clear gives back is the index's own; the rest is the store's.
    const size_t heapSynced = heapInUse();
    desktopSearch.clearDesktopSearchIndex();
    const double heapIndex = double(heapSynced - heapInUse());

    // As when the setting is turned on: every task's id asked of the store.
    timer.restart();
    desktopSearch.clearDesktopSearchIndex();
    desktopSearch.syncDesktopSearchIndex(tasksByFile, {}, rootURL, store, {});
    const QString askedSync = timer.elapsed();
    const double heapAsked = double(heapInUse() - heapBefore);

    timer.restart();
    int open = 0;
    for (const QList<TaskItem> &tasks : std::as_const(tasksByFile))
        open += int(TaskDesktopSearchIndex::desktopSearchEntities(tasks, rootURL, store).size());
    const QString conversion = timer.elapsed();

    desktopSearch.syncDesktopSearchIndex(tasksByFile, {}, rootURL, store, lineIDs);
    // The program's heap trimmer runs once a publication's pass is done: the first change
    // after a full sync then does not pay for sorting what the sync freed.
    malloc_trim(0);

    // Notes with open tasks, each synced alone: their records are indexed again. The first
    // after the full sync is timed apart, the rest give the median and the worst.
    QList<QUrl> notes;
    const QHash<QUrl, QStringList> indexedIDs = desktopSearch.indexedIDsByFile();
    for (auto note = indexedIDs.cbegin(); note != indexedIDs.cend() && notes.size() < 51; ++note) {
        if (!note->isEmpty())
            notes.append(note.key());
    }
    QList<double> noteTimes;
    qint64 noteBytes = 0;
    qsizetype noteRecords = 0;
    QString firstNoteSync;
    for (const QUrl &note : std::as_const(notes)) {
        const qint64 fileBefore = QFileInfo(indexPath).size();
        timer.restart();
        desktopSearch.syncDesktopSearchIndex(
            { { note, tasksByFile.value(note) } }, {}, rootURL, store, lineIDs);
        if (firstNoteSync.isEmpty()) {
            firstNoteSync = timer.elapsed();
            continue;
        }
        noteTimes.append(double(timer.timer.nsecsElapsed()) / 1e6);
        noteBytes += QFileInfo(indexPath).size() - fileBefore;
        noteRecords += indexedIDs.value(note).size();
    }
    std::sort(noteTimes.begin(), noteTimes.end());

    const QString type = TaskDesktopSearchIndex::entityType.toString();
    timer.restart();
    index.deleteEntities(type, { QStringLiteral("no such id") });
    const QString smallChange = timer.elapsed();

    timer.restart();
    const qsizetype found = index.search(type, { QStringLiteral("a") }, 20).size();
    const QString search = timer.elapsed();

    timer.restart();
    FileEntityIndex reloaded(indexFolder);
    reloaded.records(type, {});
    const QString load = timer.elapsed();

    out << tasksByFile.size() << " notes with tasks, " << open << " open tasks with ids\n"
        << "entities made alone:      " << conversion << "\n"
        << "full sync (goal <= 1 s):  " << fullSync << ", file "
        << QFileInfo(indexPath).size() / 1024 << " KiB\n"
        << "memory with desktop search on (goal <= 60 MB): " << megabytes(heapWith)
        << " MB = " << QString::number(heapWith / open, 'f', 0) << " B per open task; the index "
        << megabytes(heapIndex) << " MB, the rest the sync's leftovers; resident "
        << megabytes(residentWith) << " MB more\n"
        << "full sync asking the store each task's id (the setting turned on): " << askedSync
        << ", " << megabytes(heapAsked) << " MB with the store's lookups\n"
        << "one note's sync (goal <= 10 ms): first " << firstNoteSync << "; then median "
        << QString::number(noteTimes.value(noteTimes.size() / 2), 'f', 2) << " ms, worst "
        << QString::number(noteTimes.isEmpty() ? 0 : noteTimes.last(), 'f', 2) << " ms of "
        << noteTimes.size() << " notes (" << noteRecords << " records, file grew by " << noteBytes
        << " bytes)\n"
        << "smallest change alone:    " << smallChange << "\n"
        << "search 'a' (" << found << " shown):     " << search << "\n"
        << "index file read at launch: " << load << "\n";
    return 0;
}
