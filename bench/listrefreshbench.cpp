// The shown task list and the sidebar over a neglected vault, offscreen: 20,000 notes whose
// dates all lie in the past, so that Today holds tens of thousands of overdue rows. Each step
// is timed on the main thread until the window has painted its next frame:
//   listrefreshbench [vault-folder]   (without a folder, 20,000 notes are generated in memory)
// 1. The warm start's scan publication: the same notes read again after the cached ones are
//    shown; beside the time, how many rows the list reported changed (goal: none).
// 2. A search keystroke, a tag chip and a list switch on Today. Goal <= 50 ms each.
//    Also the first switch from Today to Inbox after a publication, which builds Inbox's rows.
// 3. A publication changing one note, as the watcher publishes it. Goal <= 10 ms of main
//    thread.
// 4. The folder tree of 10,000 folders. Goal <= 20 ms.
#include <algorithm>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "app/appstate.h"
#include "app/foldernode.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/sidebarmodel.h"
#include "app/tasklistmodel.h"
#include "app/vaultsession.h"
#include "model/taskparser.h"
#include "platform/desktop/urlopener.h"
#include "scratchservices.h"
#include "syntheticvault.h"
#include "threadcputime.h"
#include "views/tasklist/tasklistview.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

class NoUrls final : public UrlOpener {
public:
    bool openUrl(const QUrl &) override { return false; }
};

// The notes' texts by URL, read from the folder or generated.
QList<std::pair<QUrl, QString>> noteTexts(const QString &folder)
{
    QList<std::pair<QUrl, QString>> notes;
    if (!folder.isEmpty()) {
        QDirIterator it(folder, { u"*.md"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                notes.append({ QUrl::fromLocalFile(path), QString::fromUtf8(file.readAll()) });
        }
        return notes;
    }
    Bench::SyntheticVault generator(42);
    for (int i = 0; i < 20000; ++i) {
        notes.append(
            { QUrl::fromLocalFile(u"/bench/vault/folder %1/Note %2.md"_s.arg(i % 37).arg(i)),
                generator.note(2048) });
    }
    return notes;
}

TasksByFile parsed(const QList<std::pair<QUrl, QString>> &notes, const DateContext &context)
{
    TasksByFile tasks;
    for (const auto &[url, text] : notes) {
        QList<TaskItem> read = TaskParser::parse(text, url, ParserSettings(), context);
        if (!read.isEmpty())
            tasks.insert(url, read);
    }
    return tasks;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until nothing is left to do: the lists shown, laid out and painted.
void settle()
{
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::processEvents();
}

// The figure beside its goal, and whether it meets it.
QString figure(double ms, double goal)
{
    return QString::number(ms, 'f', 1) + u" ms (goal <= "_s + QString::number(goal, 'f', 0)
        + (ms <= goal ? u" ms, PASS)"_s : u" ms, MISS)"_s);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir scratch;
    Bench::ScratchServices services(scratch.path());
    const DateContext context = DateContext::system();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QList<std::pair<QUrl, QString>> notes = noteTexts(folder);
    const Vault vault { u"bench-lists"_s, u"Bench"_s,
        QUrl::fromLocalFile(folder.isEmpty() ? u"/bench/vault"_s : folder), true, false };

    AppState state(services.services(scratch.path()));
    NoUrls urls;
    TaskListView view(state, urls);
    view.resize(900, 800);
    view.show();
    SidebarModel sidebar(state.navigation(), state.session(), services.defaults);
    settle();
    auto *model = view.findChild<TaskListModel *>();
    if (!model) {
        out << "listrefreshbench: no task list model found\n";
        return 1;
    }

    // The cached tasks shown, then the scan's reading of the same notes.
    const TasksByFile cached = parsed(notes, context);
    state.session().applyIndexerUpdate(cached, vault);
    state.waitUntilIdleForTesting();
    settle();
    out << "listrefreshbench: " << cached.size() << " notes, Today " << model->rowCount()
        << " rows\n";
    const TasksByFile scanned = parsed(notes, context);
    qsizetype changedRows = 0;
    const QMetaObject::Connection counting
        = QObject::connect(model, &QAbstractItemModel::dataChanged,
            [&changedRows](const QModelIndex &from, const QModelIndex &to) {
                changedRows += to.row() - from.row() + 1;
            });
    // Its lists are gathered off the main thread; the time runs until they are painted.
    bool shown = false;
    const QMetaObject::Connection showing = QObject::connect(
        &state.navigation(), &ListNavigation::listsChanged, [&shown] { shown = true; });
    QElapsedTimer timer;
    timer.start();
    state.session().applyIndexerUpdate(scanned, vault);
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    out << "  warm start, the scan's publication shown: " << QString::number(msSince(timer), 'f', 1)
        << " ms, " << changedRows << " rows reported changed (goal: 0)\n";
    QObject::disconnect(counting);
    QObject::disconnect(showing);
    state.waitUntilIdleForTesting();

    const auto step = [&](const char *what, const std::function<void()> &change,
                          const std::function<void()> &undo, double goal) {
        // Beside the wall time, the main thread's own processor time, which a busy machine
        // disturbs less; and the way back (the filter cleared, the list left), which the user
        // waits for too.
        QList<double> times;
        QList<double> cpu;
        QList<double> back;
        for (int run = 0; run < 5; ++run) {
            timer.restart();
            const double cpuBefore = Bench::threadCpuMs();
            change();
            settle();
            times.append(msSince(timer));
            cpu.append(Bench::threadCpuMs() - cpuBefore);
            const double backBefore = Bench::threadCpuMs();
            undo();
            settle();
            back.append(Bench::threadCpuMs() - backBefore);
        }
        for (QList<double> *figures : { &times, &cpu, &back })
            std::sort(figures->begin(), figures->end());
        out << "  " << what << ": " << figure(times.at(times.size() / 2), goal) << " median, "
            << QString::number(times.last(), 'f', 1) << " ms worst; main-thread CPU "
            << QString::number(cpu.at(cpu.size() / 2), 'f', 1) << " ms median, back "
            << QString::number(back.at(back.size() / 2), 'f', 1) << " ms\n";
    };
    step(
        "search keystroke on Today", [&] { state.navigation().setSearchQuery(u"e"_s); },
        [&] { state.navigation().setSearchQuery(QString()); }, 50);
    step(
        "tag chip on Today", [&] { state.navigation().setTagFilter(u"work"_s); },
        [&] { state.navigation().setTagFilter(std::nullopt); }, 50);
    step(
        "list switch Inbox to Today",
        [&] { state.navigation().selectList(ListNavigation::todayListId.toString()); },
        [&] { state.navigation().selectList(u"smart.inbox"_s); }, 50);
    state.navigation().selectList(ListNavigation::todayListId.toString());
    settle();

    // One note changed: its first task finished or reopened, published as the watcher does,
    // right after the publication before, with the note it read again. The goal is the main
    // thread's time; the wall time until the lists are gathered again is printed beside it.
    QList<double> publications;
    QList<double> publicationCpu;
    TasksByFile tasks = scanned;
    quint64 serial = 2;
    state.session().applyIndexerUpdate(tasks, vault, serial);
    state.waitUntilIdleForTesting();
    settle();
    const QList<QUrl> changing = tasks.keys().mid(0, 7);
    // The note's first task finished or reopened.
    const auto flipped = [](TasksByFile next, const QUrl &note) {
        QList<TaskItem> &changed = next[note];
        changed.first().status = changed.first().status.isFinished() ? TaskStatus(TaskStatus::open)
                                                                     : TaskStatus(TaskStatus::done);
        return next;
    };
    for (const QUrl &note : changing) {
        const TasksByFile next = flipped(tasks, note);
        timer.restart();
        const double cpuBefore = Bench::threadCpuMs();
        state.session().applyIndexerUpdate(next, vault, ++serial, { note });
        state.waitUntilIdleForTesting();
        settle();
        publications.append(msSince(timer));
        publicationCpu.append(Bench::threadCpuMs() - cpuBefore);
        tasks = next;
    }
    std::sort(publications.begin(), publications.end());
    std::sort(publicationCpu.begin(), publicationCpu.end());
    out << "  publication changing one note: main-thread CPU "
        << figure(publicationCpu.at(publicationCpu.size() / 2), 10) << " median; until idle "
        << QString::number(publications.at(publications.size() / 2), 'f', 1) << " ms median\n";

    // The first switch from Today to Inbox after a publication builds Inbox's rows anew: a
    // switch back and forth with none in between shows the rows kept, as the step above does.
    QList<double> switches;
    QList<double> switchCpu;
    for (const QUrl &note : changing.mid(0, 5)) {
        const TasksByFile next = flipped(tasks, note);
        state.session().applyIndexerUpdate(next, vault, ++serial, { note });
        state.waitUntilIdleForTesting();
        settle();
        tasks = next;
        timer.restart();
        const double cpuBefore = Bench::threadCpuMs();
        state.navigation().selectList(u"smart.inbox"_s);
        settle();
        switches.append(msSince(timer));
        switchCpu.append(Bench::threadCpuMs() - cpuBefore);
        state.navigation().selectList(ListNavigation::todayListId.toString());
        settle();
    }
    std::sort(switches.begin(), switches.end());
    std::sort(switchCpu.begin(), switchCpu.end());
    out << "  first list switch Today to Inbox after a publication: "
        << figure(switches.at(switches.size() / 2), 50) << " median; main-thread CPU "
        << QString::number(switchCpu.at(switchCpu.size() / 2), 'f', 1) << " ms median\n";

    // 10,000 folders, two notes each, three levels deep.
    QList<TaskList> lists;
    for (int i = 0; i < 10000; ++i) {
        for (int note = 0; note < 2; ++note) {
            lists.append(TaskList::makeFile(
                QUrl::fromLocalFile(
                    u"/bench/vault/Area %1/Project %2/Part %3/Note %4.md"_s.arg(i / 1000)
                        .arg(i / 100 % 10)
                        .arg(i % 100)
                        .arg(note)),
                u"Note %1"_s.arg(note)));
        }
    }
    QList<double> trees;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        const FolderNode root
            = ListQueries::folderTree(lists, QUrl::fromLocalFile(u"/bench/vault"_s));
        trees.append(msSince(timer));
        if (root.listCount() != lists.size())
            out << "  (the folder tree lost lists)\n";
    }
    std::sort(trees.begin(), trees.end());
    out << "  folder tree of 10,000 folders: " << figure(trees.at(trees.size() / 2), 20)
        << " median\n";
    return 0;
}
