// Times the application state's main-thread work for the vault's publications and its edits:
//   appstatebench <vault-folder> [runs=9] [burst=200]
// 1. The first scan (for reference), then how long the main thread is blocked by a publication
//    of the whole vault and by one changing one note: applyIndexerUpdate (change detection,
//    lists, badge), the longest main-thread event until the lists are shown, and the reads of
//    the sidebar (smart list counts, folder tree) and of the Completed list. Goals: whole vault
//    <= 50 ms median, one note <= 5 ms.
// 2. On a note of 1,000 lines in a vault of its own: toggleCompletion to the re-parsed
//    publication, beside its floor (stable read, fsync'd write, parse). Goal <= 20 ms median.
// 3. A burst of edits of that note fired at once: the time until all have landed. Goal: 200 in
//    <= 2 s.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/notificationscheduler.h"
#include "app/vaultsession.h"
#include "identity/taskidentitystore.h"
#include "model/systemclock.h"
#include "model/taskparser.h"
#include "platform/desktop/nullbadgesink.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "scratchservices.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

Vault vaultAt(const QString &folder, const QString &id)
{
    return { id, QFileInfo(folder).fileName(),
        QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()), true, false };
}

using Services = Bench::ScratchServices;

// Times every event the main thread delivers: the longest is how long it was blocked.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, msSince(timer));
        return handled;
    }

    double longestEventMs = 0;
};

bool waitFor(ListNavigation *sender, void (ListNavigation::*signal)(), int timeoutMs = 60000)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    QObject::connect(sender, signal, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}

int countTasks(const TasksByFile &tasksByFile)
{
    int count = 0;
    const std::function<void(const QList<TaskItem> &)> add = [&](const QList<TaskItem> &tasks) {
        for (const TaskItem &task : tasks) {
            ++count;
            add(task.subtasks);
        }
    };
    for (const QList<TaskItem> &tasks : tasksByFile)
        add(tasks);
    return count;
}

void benchPublications(const QString &folder, int runs, QTextStream &out)
{
    QTemporaryDir scratch;
    Services services(scratch.path());
    const Vault vault = vaultAt(folder, u"bench-publications"_s);
    VaultIndexer::Options options;
    options.queues = &services.workQueues;
    VaultIndexer indexer(vault, ParserSettings(), services.clock, options);
    QEventLoop loop;
    QObject::connect(&indexer, &VaultIndexer::tasksByFileChanged, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    indexer.start();
    loop.exec();
    const double scanMs = msSince(timer);
    indexer.stop();
    const TasksByFile full = indexer.tasksByFile();

    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    struct Publication {
        double blockedMs;
        double shownMs;
    };
    // The main thread's share of one publication, and when its lists were shown.
    const auto publish = [&](AppState &state, const TasksByFile &tasks) {
        int shown = 0;
        const QMetaObject::Connection connection = QObject::connect(
            &state.navigation(), &ListNavigation::listsChanged, [&shown] { ++shown; });
        app->longestEventMs = 0;
        timer.restart();
        state.session().applyIndexerUpdate(tasks, vault);
        const double callMs = msSince(timer);
        while (shown == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double shownMs = msSince(timer);
        QObject::disconnect(connection);
        QElapsedTimer reads;
        reads.start();
        state.navigation().todayCount();
        state.navigation().inboxCount();
        state.navigation().folderTree();
        state.navigation().selectList(u"smart.completed"_s);
        state.navigation().sharedTasksForActiveList();
        state.navigation().selectList(ListNavigation::todayListId.toString());
        return Publication { std::max(callMs, app->longestEventMs) + msSince(reads), shownMs };
    };

    QList<double> wholeVault;
    QList<double> wholeVaultShown;
    QList<double> oneNote;
    QList<double> oneNoteShown;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from nothing shown, as after selecting the vault.
        AppState state(services.services(scratch.path()));
        const Publication whole = publish(state, full);
        wholeVault.append(whole.blockedMs);
        wholeVaultShown.append(whole.shownMs);
        state.waitUntilIdleForTesting();

        // One note re-parsed, as the indexer publishes it: the other notes' lists shared.
        TasksByFile next = state.navigation().tasksByFile();
        const QUrl note = next.keys().at(run % next.size());
        QList<TaskItem> tasks = next.value(note);
        tasks.detach();
        tasks.first().text += u" edited"_s;
        next.insert(note, tasks);
        const Publication one = publish(state, next);
        oneNote.append(one.blockedMs);
        oneNoteShown.append(one.shownMs);
        state.waitUntilIdleForTesting();
    }
    out << "vault            " << full.size() << " notes with tasks, " << countTasks(full)
        << " tasks\n";
    out << "first scan       " << scanMs << " ms\n";
    out << "publish vault    main thread blocked " << median(wholeVault) << " ms median of " << runs
        << " (goal <= 50); lists shown after " << median(wholeVaultShown) << " ms\n";
    out << "publish one note main thread blocked " << median(oneNote) << " ms median of " << runs
        << " (goal <= 5); lists shown after " << median(oneNoteShown) << " ms\n";
    out.flush();
}

QString thousandLineNote()
{
    QString text;
    for (int line = 0; line < 1000; ++line) {
        if (line % 4 == 3)
            text += u"  a description line of the task above\n"_s;
        else
            text += u"- [ ] task number %1 #tag 📅 2024-05-%2\n"_s.arg(line).arg(1 + line % 28);
    }
    return text;
}

void benchEdits(int runs, int burst, QTextStream &out)
{
    QTemporaryDir scratch;
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(u".obsidian"_s);
    const QString notePath = folder.filePath(u"Tasks.md"_s);
    Services services(scratch.path());
    const SafeFileWriter &files = services.noteFiles;
    files.write(thousandLineNote(), notePath, std::nullopt);
    const QUrl note = QUrl::fromLocalFile(notePath);

    const Vault vault = vaultAt(folder.path(), u"bench-edits"_s);
    services.access.saveVaultBookmark(vault.path, vault.id);
    AppState state(services.services(scratch.path()));
    state.session().selectVault(vault);
    waitFor(&state.navigation(), &ListNavigation::tasksByFileChanged);
    state.waitUntilIdleForTesting();

    // The floor: what every edit must do at least.
    QList<double> floors;
    QList<double> toggles;
    for (int run = 0; run < runs; ++run) {
        // A note saved moments ago is read only once it settled; space the runs beyond that.
        QThread::msleep(600);
        QCoreApplication::processEvents();
        state.waitUntilIdleForTesting();

        QElapsedTimer timer;
        timer.start();
        const std::optional<SafeFileWriter::StableText> read = files.readStable(notePath);
        files.write(read->text, notePath, read->mtime);
        TaskParser::parse(read->text, note, ParserSettings(), state.navigation().dateContext());
        floors.append(msSince(timer));
        // The watcher reports that write too: let its publication pass before timing.
        QEventLoop settle;
        QTimer::singleShot(700, &settle, &QEventLoop::quit);
        settle.exec();
        state.waitUntilIdleForTesting();

        const QList<TaskItem> tasks = state.navigation().tasksByFile().value(note);
        const TaskItem task = tasks.at((run * 7) % tasks.size());
        timer.restart();
        state.edits().toggleCompletion(task);
        if (!waitFor(&state.navigation(), &ListNavigation::tasksByFileChanged))
            out << "toggle " << run << " published nothing\n";
        toggles.append(msSince(timer));
        if (state.edits().lastError())
            out << "toggle failed: " << *state.edits().lastError() << '\n';
    }
    out << "toggle floor     " << median(floors) << " ms (read, fsync'd write, parse)\n";
    out << "toggle->publish  " << median(toggles) << " ms median of " << runs << " (goal <= 20)\n";
    out.flush();

    state.waitUntilIdleForTesting();
    QThread::msleep(600);
    const QString before = files.readStable(notePath)->text;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < burst; ++i)
        state.edits().appendTask(u"burst %1"_s.arg(i), note);
    state.waitUntilIdleForTesting(std::chrono::minutes(10));
    const double burstMs = msSince(timer);
    const QString after = files.readStable(notePath)->text;
    const qsizetype landed = after.count(u"- [ ] burst "_s) - before.count(u"- [ ] burst "_s);
    out << "burst            " << landed << " of " << burst << " edits landed in " << burstMs
        << " ms (goal 200 in <= 2000)\n";
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: appstatebench <vault-folder> [runs=9] [burst=200]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const int burst = argc > 3 ? std::max(0, std::atoi(argv[3])) : 200;
    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    benchPublications(folder, runs, out);
    benchEdits(runs, burst, out);
    return 0;
}
