// Times the first scan of a vault against ripgrep reading the same tree, then the load of the
// task cache written by that scan, as interleaved pairs so that both sides of each ratio see the
// same machine: scan, rg, load, then the next pair. Each scan and each load runs in a process
// of its own, so that the peak memory printed is that phase's alone.
//   scanbench <vault-folder> [pairs=5]
// Goals: scan <= 2 x rg, cache load <= 0.4 x scan, <= 500 bytes per task at the peak of each.
#include <algorithm>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>
#include <sys/resource.h>

#include "model/systemclock.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/workqueues.h"
#include "vault/cache/taskcache.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

// CPU time of every thread so far: on a busy machine it varies much less than the time taken.
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The heap the process holds now: with the heap before a scan or a load, what its tasks
// themselves take, against which the phase's peak shows its passing needs.
long heapKilobytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

Vault benchVault(const QString &folder)
{
    Vault vault;
    vault.id = u"bench"_s;
    vault.name = QFileInfo(folder).fileName();
    vault.path = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath());
    return vault;
}

int countTasks(const QList<TaskItem> &tasks)
{
    int count = 0;
    for (const TaskItem &task : tasks)
        count += 1 + countTasks(task.subtasks);
    return count;
}

int countTasks(const TasksByFile &tasksByFile)
{
    int count = 0;
    for (const QList<TaskItem> &tasks : tasksByFile)
        count += countTasks(tasks);
    return count;
}

// Child: one full scan through the indexer, as the program starts it, then the cache save.
int runScan(const QString &folder, const QString &workFolder)
{
    const Vault vault = benchVault(folder);
    WorkQueues queues;
    VaultIndexer::Options options;
    options.traceFilePath = workFolder + u"/trace.log"_s;
    const SystemClock clock;
    options.queues = &queues;
    VaultIndexer indexer(vault, ParserSettings(), clock, options);
    const long before = peakKilobytes();
    const long heapBefore = heapKilobytes();
    QEventLoop loop;
    QObject::connect(&indexer, &VaultIndexer::tasksByFileChanged, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    const double cpuBefore = cpuMs();
    timer.start();
    indexer.start();
    loop.exec();
    const qint64 scanNs = timer.nsecsElapsed();
    const double scanCpu = cpuMs() - cpuBefore;
    const long scanPeak = peakKilobytes();
    const long held = heapKilobytes() - heapBefore;
    indexer.stop();

    timer.restart();
    TaskCacheSaveLine saves;
    TaskCache::save(indexer.tasksByFile(), vault, clock, saves);
    const qint64 saveNs = timer.nsecsElapsed();
    const qint64 cacheBytes = QFileInfo(TaskCache::cacheFileURL(vault)->toLocalFile()).size();
    std::printf(
        "scan_ms %.1f\nscan_cpu_ms %.1f\npeak_kb %ld\nbase_kb %ld\nheld_kb %ld\nfiles %lld\ntasks "
        "%d\nsave_ms %.1f\ncache_bytes %lld\n",
        double(scanNs) / 1e6, scanCpu, scanPeak, before, held,
        qlonglong(indexer.tasksByFile().size()), countTasks(indexer.tasksByFile()),
        double(saveNs) / 1e6, qlonglong(cacheBytes));
    return 0;
}

// Child: one load of the cache the scan wrote.
int runLoad(const QString &folder)
{
    const Vault vault = benchVault(folder);
    WorkQueues queues;
    const long before = peakKilobytes();
    const long heapBefore = heapKilobytes();
    QElapsedTimer timer;
    timer.start();
    const TasksByFile loaded = TaskCache::load(vault, &queues.userInitiated());
    const qint64 loadNs = timer.nsecsElapsed();
    std::printf("load_ms %.1f\npeak_kb %ld\nbase_kb %ld\nheld_kb %ld\nfiles %lld\ntasks %d\n",
        double(loadNs) / 1e6, peakKilobytes(), before, heapKilobytes() - heapBefore,
        qlonglong(loaded.size()), countTasks(loaded));
    return 0;
}

QHash<QString, double> runChild(const QString &mode, const QString &folder, const QString &work)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { mode, folder, work });
    child.waitForFinished(-1);
    QHash<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

// ripgrep writes its counts to /dev/null itself: a pipe would time our reading of them too.
double ripgrepMs(const QString &folder)
{
    QProcess rg;
    rg.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    rg.start(u"rg"_s, { u"-c"_s, u"\\[.\\]"_s, folder });
    if (!rg.waitForFinished(-1) || rg.exitStatus() != QProcess::NormalExit)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double minimum(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
}

double perTask(const QHash<QString, double> &figures, double kilobytes)
{
    const double tasks = figures.value(u"tasks"_s);
    return tasks > 0 ? kilobytes * 1024.0 / tasks : 0;
}

// Bytes per task above what the process held before the phase began, at its peak.
double bytesPerTask(const QHash<QString, double> &figures)
{
    return perTask(figures, figures.value(u"peak_kb"_s) - figures.value(u"base_kb"_s));
}

// Bytes per task of the heap the phase's tasks still hold once it is over.
double heldPerTask(const QHash<QString, double> &figures)
{
    return perTask(figures, figures.value(u"held_kb"_s));
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

} // namespace

int main(int argc, char *argv[])
{
    // The same allocator settings as the application, whose scan this measures.
    Quorrel::AllocatorTuning::applyForBulkLoads();
    // Children keep the cache and the trace in the parent's scratch folder, never the user's.
    if (argc == 4 && (qstrcmp(argv[1], "--scan") == 0 || qstrcmp(argv[1], "--load") == 0))
        qputenv("XDG_DATA_HOME", QByteArray(argv[3]) + "/data");
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == u"--scan")
        return runScan(args.at(2), args.at(3));
    if (args.size() == 4 && args.at(1) == u"--load")
        return runLoad(args.at(2));

    QTextStream out(stdout);
    if (args.size() < 2 || !QFileInfo(args.at(1)).isDir()) {
        out << "usage: scanbench <vault-folder> [pairs=5]\n";
        return 2;
    }
    const QString folder = QFileInfo(args.at(1)).absoluteFilePath();
    const int pairs = args.size() > 2 ? std::max(5, args.at(2).toInt()) : 5;
    QTemporaryDir work;

    // Warms the page cache, so that both sides read from memory.
    if (ripgrepMs(folder) < 0) {
        out << "ripgrep (rg) is needed for the comparison\n";
        return 1;
    }
    QList<double> scans, scanCpus, rgs, loads, scanRatios, loadRatios, scanBytes, loadBytes,
        scanHeld, loadHeld;
    QHash<QString, double> scan, load;
    const QString loadBefore = loadAverage();
    for (int pair = 0; pair < pairs; ++pair) {
        scan = runChild(u"--scan"_s, folder, work.path());
        const double rg = ripgrepMs(folder);
        load = runChild(u"--load"_s, folder, work.path());
        const double scanMs = scan.value(u"scan_ms"_s);
        const double loadMs = load.value(u"load_ms"_s);
        scans.append(scanMs);
        scanCpus.append(scan.value(u"scan_cpu_ms"_s));
        rgs.append(rg);
        loads.append(loadMs);
        scanRatios.append(scanMs / rg);
        loadRatios.append(loadMs / scanMs);
        scanBytes.append(bytesPerTask(scan));
        loadBytes.append(bytesPerTask(load));
        scanHeld.append(heldPerTask(scan));
        loadHeld.append(heldPerTask(load));
    }
    const auto minAndMedian = [&out](const QList<double> &values, int precision) {
        out.setRealNumberPrecision(precision);
        out << "min " << minimum(values) << ", median " << median(values);
    };
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out << "vault            " << folder << "\n";
    out << "notes with tasks " << qint64(scan.value(u"files"_s)) << ", tasks "
        << qint64(scan.value(u"tasks"_s)) << " (cache load: " << qint64(load.value(u"tasks"_s))
        << ")\n";
    out << "machine          " << std::thread::hardware_concurrency() << " threads, load "
        << loadBefore << " -> " << loadAverage() << "; " << pairs << " pairs\n";
    out << "full scan ms     ";
    minAndMedian(scans, 1);
    out << "\nscan CPU ms      ";
    minAndMedian(scanCpus, 1);
    out << "\nrg -c '\\[.\\]' ms  ";
    minAndMedian(rgs, 1);
    out << "\ncache load ms    ";
    minAndMedian(loads, 1);
    out << "\nscan / rg        ";
    minAndMedian(scanRatios, 2);
    out << "   (goal <= 2)\nload / scan      ";
    minAndMedian(loadRatios, 2);
    out << "   (goal <= 0.4)\nbytes per task   scan ";
    minAndMedian(scanBytes, 0);
    out << "; load ";
    minAndMedian(loadBytes, 0);
    out << "   (goal <= 500 at each peak)\n                 the tasks' own heap after the scan ";
    minAndMedian(scanHeld, 0);
    out << "; after the load ";
    minAndMedian(loadHeld, 0);
    out << "\n";
    out.setRealNumberPrecision(1);
    out << "cache file       " << scan.value(u"cache_bytes"_s) / (1024.0 * 1024.0)
        << " MB, saved in " << scan.value(u"save_ms"_s) << " ms\n";
    return 0;
}
