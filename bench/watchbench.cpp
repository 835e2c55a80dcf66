// Times how long a note written by another program takes to reach a publication of the indexer
// (watcher latency 0.5 s, parse, hop to the main thread). It never writes into the folder it is
// given: it generates a vault of the same size in a scratch folder and writes there.
//   watchbench [vault-folder] [notes=20000]
// Goal: within 1 s.
#include <algorithm>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "syntheticvault.h"
#include "vault/vaultindexer.h"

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
    VaultIndexer::Options indexerOptions;
    indexerOptions.traceFilePath = scratch.filePath(u"trace.log"_s);
    VaultIndexer indexer(vault, ParserSettings(), indexerOptions);
    TasksByFile latest;
    int publications = 0;
    QObject::connect(&indexer, &VaultIndexer::tasksByFileChanged, &app,
        [&latest, &publications](const TasksByFile &tasks) {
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
    indexer.stop();

    out << "vault            generated, " << notes << " notes (" << files.size()
        << " files) in a scratch folder; the folder argument is not written to\n";
    out << "after quiet      " << single.text() << "\n";
    out << "second in burst  " << burst.text() << "\n";
    out << "goal             external write to publication within 1000 ms\n";
    return 0;
}
