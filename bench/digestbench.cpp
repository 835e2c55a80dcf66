// Times the digest of a cached vault's lists, as a warm start gathers it after the task cache is
// in: on the calling thread alone and helped by the user-initiated pool, alternated:
//   digestbench <vault-folder> [runs=5]
// The cache is the one the program saved for the vault, read from XDG_DATA_HOME, with the
// vault's id "bench" (as appbench's runs name it). Printed per run and as min/median: the wall
// time and the process's processor time of each digest.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <sys/resource.h>

#include "app/listdigest.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/workqueues.h"
#include "vault/cache/taskcache.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[])
{
    AllocatorTuning::applyForBulkLoads();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.size() < 2 || !QFileInfo(args.at(1)).isDir()) {
        out << "usage: digestbench <vault-folder> [runs=5]\n";
        return 2;
    }
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    Vault vault;
    vault.id = u"bench"_s;
    vault.name = QFileInfo(args.at(1)).fileName();
    vault.path = QUrl::fromLocalFile(QFileInfo(args.at(1)).absoluteFilePath());
    WorkQueues queues;
    const TasksByFile tasks = TaskCache::load(vault, &queues.userInitiated());
    if (tasks.isEmpty()) {
        out << "no task cache for " << args.at(1) << '\n';
        return 1;
    }
    const ListDigest::Inputs inputs { DateContext::system(), std::nullopt, vault.path };
    QList<double> figures[4];
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    for (int run = 0; run < runs; ++run) {
        for (const bool helped : { false, true }) {
            const double cpuBefore = processCpuMs();
            QElapsedTimer timer;
            timer.start();
            {
                const ListDigest digest
                    = ListDigest::build(tasks, inputs, helped ? &queues.userInitiated() : nullptr);
                const double wallMs = double(timer.nsecsElapsed()) / 1e6;
                const double cpuMs = processCpuMs() - cpuBefore;
                figures[helped ? 2 : 0].append(wallMs);
                figures[helped ? 3 : 1].append(cpuMs);
                out << (helped ? "helped" : "alone ") << "  wall " << wallMs << " ms  cpu " << cpuMs
                    << " ms  today " << digest.todayCount() << "  lists " << digest.lists().size()
                    << '\n';
            }
        }
    }
    const char *names[] = { "alone wall", "alone cpu", "helped wall", "helped cpu" };
    for (int i = 0; i < 4; ++i) {
        std::sort(figures[i].begin(), figures[i].end());
        out << names[i] << "  min " << figures[i].first() << ", median "
            << figures[i].at(figures[i].size() / 2) << " ms\n";
    }
    return 0;
}
