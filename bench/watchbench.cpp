// Times how long a note written by another program takes to reach a publication of the indexer
// (watcher latency 0.5 s, parse, hop to the main thread), then changes 1,000 and 10,000 notes
// in one burst and times the mapping until it settles, checking it against a fresh scan. It
// never writes into the folder it is given: it generates a vault of the same size in a scratch
// folder and writes there.
//   watchbench [vault-folder] [notes=20000]
// Goals: one write published within 1 s; after a burst, the last write published within 1 s
// and the settled mapping equal to a fresh scan.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "model/systemclock.h"
#include "platform/threads/workqueues.h"
#include "syntheticvault.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

// Runs the event loop until `done` holds or `timeoutMs` passed; false on timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool holdsTask(const TasksByFile &tasks, const QUrl &file, const QString &title)
{
    const QList<TaskItem> found = tasks.value(file);
    return std::any_of(found.cbegin(), found.cend(),
        [&title](const TaskItem &task) { return task.text == title; });
}

void appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write('\n' + line.toUtf8());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The ways other programs save a note, taken in turn: appending, an editor's save by a
// temporary file renamed over the note, and truncating then writing in two steps (which an
// early read would see empty).
void changeNote(const QString &path, const QByteArray &old, int round, int k)
{
    const QByteArray line = "- [ ] watchbench burst " + QByteArray::number(round) + ' '
        + QByteArray::number(k) + " 📅 2024-06-0" + QByteArray::number(1 + k % 9);
    switch (k % 4) {
    case 0:
    case 1:
        appendLine(path, QString::fromUtf8(line));
        break;
    case 2: {
        const QString temporary = path + u".watchbench~"_s;
        writeAll(temporary, old + '\n' + line + '\n');
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
        break;
    }
    default: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            break;
        file.write(line + '\n');
        file.flush();
        file.write(old);
    }
    }
}

// The notes whose task lists differ between two mappings, by path, at most `limit` of them.
QStringList differingNotes(const TasksByFile &a, const TasksByFile &b, int limit)
{
    QStringList differing;
    QSet<QUrl> files;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        files.insert(it.key());
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        files.insert(it.key());
    for (const QUrl &file : std::as_const(files)) {
        if (a.value(file) != b.value(file))
            differing.append(file.toLocalFile());
    }
    differing.sort();
    return differing.mid(0, limit);
}

struct Figures {
    QList<double> ms;
    void add(double value) { ms.append(value); }
    QString text() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.isEmpty())
            return u"no samples"_s;
        return u"min %1 ms, median %2 ms, max %3 ms (%4 samples)"_s.arg(sorted.first(), 0, 'f', 1)
            .arg(sorted.at(sorted.size() / 2), 0, 'f', 1)
            .arg(sorted.last(), 0, 'f', 1)
            .arg(sorted.size());
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    const int notes = args.size() > 2 ? std::max(10, args.at(2).toInt()) : 20000;

    QTemporaryDir scratch;
    const QString root = scratch.filePath(u"vault"_s);
    Bench::SyntheticVault::Options options;
    options.notes = notes;
    Bench::SyntheticVault::write(root, options);
    QStringList files;
    QDirIterator it(root, { u"*.md"_s }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();

    Vault vault;
    vault.id = u"watchbench"_s;
    vault.name = u"watchbench"_s;
    vault.path = QUrl::fromLocalFile(root);
    WorkQueues queues;
    VaultIndexer::Options indexerOptions;
    indexerOptions.traceFilePath = scratch.filePath(u"trace.log"_s);
    const SystemClock systemClock;
    indexerOptions.queues = &queues;
    VaultIndexer indexer(vault, ParserSettings(), systemClock, indexerOptions);
    TasksByFile latest;
    int publications = 0;
    // When the mapping last changed and when anything was last published, on `clock`.
    QElapsedTimer clock;
    clock.start();
    qint64 changedAtNs = 0;
    qint64 publishedAtNs = 0;
    QObject::connect(
        &indexer, &VaultIndexer::tasksByFileChanged, &app, [&](const TasksByFile &tasks) {
            publishedAtNs = clock.nsecsElapsed();
            if (tasks != latest)
                changedAtNs = publishedAtNs;
            latest = tasks;
            ++publications;
        });
    indexer.start();
    if (!spinUntil([&publications] { return publications > 0; }, 120000)) {
        out << "the first scan did not finish\n";
        return 1;
    }

    // One change after a quiet spell: delivered at once. A spell is quiet once a whole latency
    // has passed since the last delivery, and a write's own trailing events (the close after the
    // modification) make one more delivery half a second later.
    Figures single;
    for (int i = 0; i < 12; ++i) {
        pause(1200);
        const QString path = files.at((i * 7919) % files.size());
        const QString title = u"watchbench single %1"_s.arg(i);
        QElapsedTimer timer;
        timer.start();
        appendLine(path, u"- [ ] "_s + title);
        if (spinUntil([&] { return holdsTask(latest, QUrl::fromLocalFile(path), title); }, 10000))
            single.add(double(timer.nsecsElapsed()) / 1e6);
    }

    // A second change right behind the first: it waits for the rest of the latency.
    Figures burst;
    for (int i = 0; i < 6; ++i) {
        pause(1200);
        const QString first = files.at((i * 104729) % files.size());
        const QString second = files.at((i * 104729 + 1) % files.size());
        appendLine(first, u"- [ ] watchbench lead %1"_s.arg(i));
        pause(100);
        const QString title = u"watchbench burst %1"_s.arg(i);
        QElapsedTimer timer;
        timer.start();
        appendLine(second, u"- [ ] "_s + title);
        if (spinUntil([&] { return holdsTask(latest, QUrl::fromLocalFile(second), title); }, 10000))
            burst.add(double(timer.nsecsElapsed()) / 1e6);
    }

    // Bursts: many notes changed at once, as a sync or a checkout does. The mapping has settled
    // once nothing was published for a few seconds and the indexer's queue is empty; its time is
    // that of the last publication that changed it.
    QStringList burstLines;
    bool allEqual = true;
    for (const int size : { 1000, 10000 }) {
        const int count = std::min<int>(size, files.size());
        const int round = size;
        QStringList chosen;
        QList<QByteArray> old;
        for (int k = 0; k < count; ++k) {
            chosen.append(files.at(qsizetype(k) * files.size() / count));
            old.append(readAll(chosen.last()));
        }
        pause(1500);
        const int publishedBefore = publications;
        const qint64 firstWriteNs = clock.nsecsElapsed();
        for (int k = 0; k < count; ++k)
            changeNote(chosen.at(k), old.at(k), round, k);
        const qint64 lastWriteNs = clock.nsecsElapsed();
        constexpr qint64 quietNs = 3'000'000'000;
        const bool settled = spinUntil(
            [&] {
                if (publications == publishedBefore
                    || clock.nsecsElapsed() - publishedAtNs < quietNs)
                    return false;
                indexer.waitUntilIdleForTesting();
                QCoreApplication::processEvents();
                return clock.nsecsElapsed() - publishedAtNs >= quietNs;
            },
            300000);
        const double writesMs = double(lastWriteNs - firstWriteNs) / 1e6;
        const double settledMs = double(changedAtNs - firstWriteNs) / 1e6;
        const double afterLastMs = double(changedAtNs - lastWriteNs) / 1e6;

        // A fresh scan of the same folder, by an indexer of its own.
        VaultIndexer::Options freshOptions = indexerOptions;
        freshOptions.traceFilePath = scratch.filePath(u"fresh-trace.log"_s);
        VaultIndexer fresh(vault, ParserSettings(), systemClock, freshOptions);
        bool scanned = false;
        QObject::connect(&fresh, &VaultIndexer::tasksByFileChanged, &app,
            [&scanned](const TasksByFile &) { scanned = true; });
        fresh.start();
        const bool freshDone = spinUntil([&scanned] { return scanned; }, 120000);
        fresh.stop();
        const bool equal = settled && freshDone && latest == fresh.tasksByFile();
        allEqual = allEqual && equal;

        QString line = u"burst %1 notes  writes %2 ms; first write to settled mapping %3 ms, "
                       "last write to it %4 ms (%5 publications)"_s.arg(count, 5)
                           .arg(writesMs, 0, 'f', 1)
                           .arg(settledMs, 0, 'f', 1)
                           .arg(afterLastMs, 0, 'f', 1)
                           .arg(publications - publishedBefore);
        if (!settled)
            line += u"\n  !!! the mapping did not settle within 300 s"_s;
        else if (!freshDone)
            line += u"\n  !!! the fresh scan did not finish"_s;
        else if (equal)
            line += u"; mapping equals a fresh scan (%1 notes with tasks)"_s.arg(latest.size());
        else {
            line += u"\n  !!! MISMATCH: the settled mapping (%1 notes) differs from a fresh scan "
                    "(%2 notes), e.g. at:"_s.arg(latest.size())
                        .arg(fresh.tasksByFile().size());
            for (const QString &path : differingNotes(latest, fresh.tasksByFile(), 5))
                line += u"\n  !!!   "_s + path;
        }
        burstLines.append(line);
    }
    indexer.stop();

    out << "vault            generated, " << notes << " notes (" << files.size()
        << " files) in a scratch folder; the folder argument is not written to\n";
    out << "after quiet      " << single.text() << "\n";
    out << "second in burst  " << burst.text() << "\n";
    out << "goal             external write to publication within 1000 ms\n";
    for (const QString &line : std::as_const(burstLines))
        out << line << "\n";
    out << "goal             after a burst, the last write published within 1000 ms and the "
           "settled mapping equal to a fresh scan\n";
    if (!allEqual) {
        out << "!!! watchbench: a settled mapping differs from a fresh scan\n";
        return 1;
    }
    return 0;
}
