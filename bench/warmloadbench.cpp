// Times a warm start's work off the main thread until its first rows can be built: the task
// cache's load and the digest of its lists, as the session gathers them on the user-initiated
// pool. Each load runs in a process of its own, so that its memory is as fresh as at a start:
//   warmloadbench <vault-folder> [runs=7]
// The vault is scanned once into a scratch folder, whose cache every run then reads. Printed per
// run and as min/median: the load, the digest after it, both together, the processor time of
// all threads and the page faults. The goal they serve, warm first rows <= 1.5 x ripgrep, is
// appbench's.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include "app/cachedlists.h"
#include "childrun.h"
#include "model/systemclock.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/workqueues.h"
#include "vault/cache/taskcache.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Bench::benchVault;
using Quorrel::Bench::runChild;

namespace {

double processCpuMs(const rusage &usage)
{
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Child: the scan, as the program's first start runs it, and the cache it saves.
int runScan(const QString &folder)
{
    const Vault vault = benchVault(folder);
    SystemClock clock;
    WorkQueues queues;
    VaultIndexer::Options options;
    options.queues = &queues;
    VaultIndexer indexer(vault, ParserSettings {}, clock, options);
    QEventLoop loop;
    QObject::connect(&indexer, &VaultIndexer::tasksByFileChanged, &loop, &QEventLoop::quit);
    indexer.start();
    loop.exec();
    TaskCacheSaveLine saves;
    TaskCache::save(indexer.tasksByFile(), vault, clock, saves);
    return 0;
}

// Child: one load of that cache and the digest of its lists, as a warm start gathers them.
int runLoad(const QString &folder)
{
    const Vault vault = benchVault(folder);
    WorkQueues queues;
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    const ListDigest::Inputs inputs { DateContext::system(), std::nullopt, vault.path };
    qint64 loadedNs = 0;
    const CachedLists lists = CachedLists::load(
        [&](const Vault &from, const CachedLists::NotesRead &notesRead) {
            TasksByFile tasks = TaskCache::load(from, &queues.userInitiated(), notesRead);
            loadedNs = timer.nsecsElapsed();
            return tasks;
        },
        vault, inputs, TaskList::today, [&queues] { return &queues.userInitiated(); });
    const qint64 totalNs = timer.nsecsElapsed();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::printf("load_ms %.1f\ndigest_ms %.1f\ntotal_ms %.1f\ncpu_ms %.1f\nfaults %ld\n"
                "notes %lld\ntoday %d\n",
        double(loadedNs) / 1e6, double(totalNs - loadedNs) / 1e6, double(totalNs) / 1e6,
        processCpuMs(after) - processCpuMs(before), after.ru_minflt - before.ru_minflt,
        qlonglong(lists.tasks.size()), lists.digest ? lists.digest->todayCount() : -1);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The same allocator settings as the application, whose start this measures.
    AllocatorTuning::applyForBulkLoads();
    // Children keep the cache in the parent's scratch folder, never the user's.
    if (argc == 4 && (qstrcmp(argv[1], "--scan") == 0 || qstrcmp(argv[1], "--load") == 0))
        qputenv("XDG_DATA_HOME", QByteArray(argv[3]) + "/data");
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == u"--scan")
        return runScan(args.at(2));
    if (args.size() == 4 && args.at(1) == u"--load")
        return runLoad(args.at(2));

    QTextStream out(stdout);
    if (args.size() < 2 || !QFileInfo(args.at(1)).isDir()) {
        out << "usage: warmloadbench <vault-folder> [runs=7]\n";
        return 2;
    }
    const QString folder = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 7;
    QTemporaryDir work;
    runChild(u"--scan"_s, folder, work.path());
    const QStringList keys
        = { u"load_ms"_s, u"digest_ms"_s, u"total_ms"_s, u"cpu_ms"_s, u"faults"_s };
    QHash<QString, QList<double>> figures;
    QHash<QString, double> last;
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    for (int run = 0; run < runs; ++run) {
        last = runChild(u"--load"_s, folder, work.path());
        for (const QString &key : keys) {
            figures[key].append(last.value(key));
            out << key << ' ' << last.value(key) << "  ";
        }
        out << '\n';
    }
    out << "notes " << qint64(last.value(u"notes"_s)) << ", Today "
        << qint64(last.value(u"today"_s)) << " tasks; " << runs << " runs\n";
    for (const QString &key : keys) {
        QList<double> values = figures.value(key);
        std::sort(values.begin(), values.end());
        out << key << "  min " << values.first() << ", median " << values.at(values.size() / 2)
            << '\n';
    }
    return 0;
}
