// The identity store's own costs at a large vault, each beside its goal:
//   identitystorebench <vault-folder> [store-records=150000] [runs=5]
// The vault's tasks are reconciled into a store, whose records are then copied under other
// notes up to `store-records` and written as a store file. Printed: the load (activation
// until the records are in), the save, the records' heap per record, and the identity of
// every task looked up for the first time after a reconcile and then again.
#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QUuid>

#include <malloc.h>

#include "identity/taskidentitystore.h"
#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/systemclock.h"
#include "model/taskparser.h"
#include "notefiles.h"
#include "platform/threads/workqueues.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

const DateContext &context()
{
    static const DateContext value = DateContext::at(
        QDateTime(QDate(2024, 5, 3), QTime(9, 0), QTimeZone::utc()), QTimeZone::utc());
    return value;
}

// Every note of the vault parsed, by file.
QHash<QUrl, ParseOutcome> parseVault(const QString &root, QList<TaskItem> &flat)
{
    QHash<QUrl, ParseOutcome> outcomes;
    for (const QString &path : Bench::notePaths(root)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QUrl url = QUrl::fromLocalFile(path);
        const QList<TaskItem> tasks = TaskParser::parse(
            QString::fromUtf8(file.readAll()), url, ParserSettings {}, context());
        flattenTasks(tasks, flat);
        outcomes.insert(url, ParseOutcome::parsed(tasks));
    }
    return outcomes;
}

std::unique_ptr<TaskIdentityStore> makeStore(
    const Clock &clock, const QString &directory, const QString &launchID, WorkQueues &queues)
{
    TaskIdentityStore::Options options;
    options.encodeHelpers = &queues.utility();
    options.launchID = launchID;
    options.directory = directory;
    options.startDelayed = [](std::chrono::milliseconds, std::function<void()>) {};
    return std::make_unique<TaskIdentityStore>(clock, std::move(options));
}

Vault vaultAt(const QString &id, const QString &root)
{
    Vault vault;
    vault.id = id;
    vault.name = id;
    vault.path = QUrl::fromLocalFile(root);
    return vault;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The store's records copied under other notes with new ids up to `wanted`, as a larger
// vault would have them.
QList<IdentityRecord> grownRecords(const QList<IdentityRecord> &base, qsizetype wanted)
{
    QList<IdentityRecord> records;
    records.reserve(wanted);
    for (qsizetype copy = 0; records.size() < wanted && !base.isEmpty(); ++copy) {
        const QString folder = u"Copy %1/"_s.arg(copy);
        QHash<QString, QString> paths;
        for (const IdentityRecord &record : base) {
            if (records.size() >= wanted)
                break;
            IdentityRecord grown = record;
            grown.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            auto path = paths.constFind(record.relativePath);
            if (path == paths.cend())
                path = paths.insert(record.relativePath, folder + record.relativePath);
            grown.relativePath = *path;
            records.append(std::move(grown));
        }
    }
    return records;
}

QString figure(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    WorkQueues queues;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        out << "usage: identitystorebench <vault-folder> [store-records=150000] [runs=5]\n";
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    const qsizetype wanted = args.size() > 2 ? args.at(2).toLongLong() : 150000;
    const int runs = std::max(1, args.size() > 3 ? args.at(3).toInt() : 5);

    QList<TaskItem> flat;
    const QHash<QUrl, ParseOutcome> outcomes = parseVault(root, flat);

    // Lookups: the first one of each task right after the reconcile that gave it its id, as
    // the lists ask once a scan is in, then the same again.
    const SystemClock clock;
    auto reconciled = makeStore(clock, QString(), u"BENCH"_s, queues);
    reconciled->activate(vaultAt(u"bench"_s, root));
    reconciled->reconcileAll(outcomes);
    qsizetype found = 0;
    QElapsedTimer timer;
    timer.start();
    for (const TaskItem &task : std::as_const(flat))
        found += reconciled->identity(task).has_value() ? 1 : 0;
    const double firstUs = msSince(timer) * 1e3 / double(std::max<qsizetype>(flat.size(), 1));
    timer.restart();
    for (const TaskItem &task : std::as_const(flat))
        found += reconciled->identity(task).has_value() ? 1 : 0;
    const double againUs = msSince(timer) * 1e3 / double(std::max<qsizetype>(flat.size(), 1));

    QTemporaryDir folder;
    const QString id = u"bench-file"_s;
    const QString filePath = folder.filePath(id + u".identity.json"_s);
    {
        const IdentitySnapshot snapshot { IdentitySnapshot::currentVersion,
            QDateTime::currentDateTimeUtc(), u"BENCH"_s,
            grownRecords(reconciled->lock().state().records.records(), wanted) };
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(snapshot.toJson()) < 0) {
            out << "cannot write " << filePath << "\n";
            return 1;
        }
    }
    reconciled->deactivate();
    reconciled.reset();

    // Each run a fresh store: its load reads the file and indexes the records, its save
    // sorts, encodes and writes them.
    QList<double> loads;
    QList<double> saves;
    qsizetype count = 0;
    qint64 bytesPerRecord = 0;
    for (int run = 0; run < runs; ++run) {
        auto store = makeStore(clock, folder.path(), u"BENCH2"_s, queues);
        const size_t heapBefore = heapInUse();
        timer.restart();
        store->activate(vaultAt(id, folder.path()));
        count = store->lock().state().records.size();
        loads.append(msSince(timer));
        if (run == 0)
            bytesPerRecord = qint64(heapInUse() - heapBefore) / std::max<qsizetype>(count, 1);
        store->scheduleFlush();
        timer.restart();
        store->flushNow();
        saves.append(msSince(timer));
        store->deactivate();
    }
    std::sort(loads.begin(), loads.end());
    std::sort(saves.begin(), saves.end());
    const auto median = [](const QList<double> &sorted) { return sorted.at(sorted.size() / 2); };

    out << "identitystorebench: " << count << " records (" << QFileInfo(filePath).size() / 1048576
        << " MB), " << flat.size() << " tasks looked up (" << found / 2 << " found), " << runs
        << " runs\n";
    out << "  load (activation until the records are in): min " << figure(loads.first(), 1)
        << " ms, median " << figure(median(loads), 1) << " ms   goal <= 400 ms\n";
    out << "  save (sort, encode, write):                 min " << figure(saves.first(), 1)
        << " ms, median " << figure(median(saves), 1) << " ms   goal <= 400 ms\n";
    out << "  heap per record after the load:             " << bytesPerRecord
        << " bytes   goal <= 300 bytes\n";
    out << "  first identity() lookup per task:           " << figure(firstUs, 2)
        << " us   goal <= 1 us\n";
    out << "  repeated identity() lookup per task:        " << figure(againUs, 2)
        << " us   (reference)\n";
    return 0;
}
