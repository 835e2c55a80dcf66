// The Completed list of a 20,000-note vault in the task list rows, offscreen: building the
// model and painting the first frame, scrolling page by page, and one publication that
// changes one note; then the process's peak memory. Each step is timed until the shown
// window has painted its next frame, row animations included.
//   tasklistbench [vault-folder]   (without a folder, 20,000 notes are generated in memory)
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextStream>

#include "app/appstate.h"
#include "app/listdigest.h"
#include "app/tasklistmodel.h"
#include "model/taskparser.h"
#include "syntheticvault.h"
#include "views/tasklist/taskrowdelegate.h"
#include "views/tasklist/taskrowsview.h"

using namespace Quorrel;

namespace {

TasksByFile loadVault(const QString &folder, const DateContext &context)
{
    TasksByFile tasks;
    if (folder.isEmpty())
        return tasks;
    QDirIterator it(folder, { QStringLiteral("*.md") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QUrl url = QUrl::fromLocalFile(path);
        QList<TaskItem> parsed
            = TaskParser::parse(QString::fromUtf8(file.readAll()), url, ParserSettings(), context);
        if (!parsed.isEmpty())
            tasks.insert(url, parsed);
    }
    return tasks;
}

TasksByFile generateVault(const DateContext &context)
{
    TasksByFile tasks;
    Bench::SyntheticVault generator(42);
    for (int i = 0; i < 20000; ++i) {
        const QUrl url = QUrl::fromLocalFile(
            QStringLiteral("/bench/vault/folder %1/Note %2.md").arg(i % 37).arg(i));
        QList<TaskItem> parsed
            = TaskParser::parse(generator.note(2048), url, ParserSettings(), context);
        if (!parsed.isEmpty())
            tasks.insert(url, parsed);
    }
    return tasks;
}

qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Counts the frames the rows view paints, so that each timed step is known to end on one.
class FrameCounter final : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until the window has laid out, animated and painted what changed (a
// delayed layout asks for its paint only once it ran); false when nothing was painted.
bool nextFrame(FrameCounter &counter)
{
    const int before = counter.frames;
    for (int pass = 0; pass < 8 && counter.frames == before; ++pass)
        QCoreApplication::processEvents();
    return counter.frames > before;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QTimeZone zone("Europe/Berlin");
    const DateContext context
        = DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(9, 0), zone), zone);

    TasksByFile tasks = loadVault(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(), context);
    if (tasks.isEmpty())
        tasks = generateVault(context);
    const TaskList completedList(TaskList::completed);

    TaskListModel model;
    TaskRowDelegate delegate([&context] { return context; });
    TaskRowsView view(&model, &delegate);
    view.resize(900, 800);
    FrameCounter counter;
    view.viewport()->installEventFilter(&counter);
    view.show();
    QCoreApplication::processEvents();
    int missed = 0;

    // Shown: the list computed, the rows built, the first frame painted.
    // The lists are gathered off the main thread; what the main thread does is timed.
    const ListDigest::Inputs inputs { context, std::nullopt, std::nullopt };
    ListDigest digest = ListDigest::build(tasks, inputs);
    QElapsedTimer timer;
    timer.start();
    QList<SharedTask> completed = digest.completed();
    model.setList(completedList, completed, {}, {});
    missed += nextFrame(counter) ? 0 : 1;
    const double shown = milliseconds(timer);
    out << "tasklistbench: " << tasks.size() << " notes, " << completed.size()
        << " completed tasks, " << model.rowCount() << " rows\n";
    out << "  model built and first frame painted: " << QString::number(shown, 'f', 1) << " ms\n";

    // Scrolling: one page per frame.
    std::vector<double> frames;
    QScrollBar *bar = view.verticalScrollBar();
    for (int page = 0; page < 60 && bar->value() < bar->maximum(); ++page) {
        timer.restart();
        bar->setValue(bar->value() + bar->pageStep());
        missed += nextFrame(counter) ? 0 : 1;
        frames.push_back(milliseconds(timer));
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty())
        out << "  scrolling one page: " << QString::number(frames[frames.size() / 2], 'f', 2)
            << " ms median, " << QString::number(frames.back(), 'f', 2) << " ms worst per frame ("
            << frames.size() << " frames)\n";

    // A publication that changes one note: one of its tasks is finished.
    std::vector<double> updates;
    const QList<QUrl> notes = tasks.keys().mid(0, 7);
    for (const QUrl &note : notes) {
        TasksByFile next = tasks;
        QList<TaskItem> &changed = next[note];
        changed.first().status = changed.first().status.isFinished() ? TaskStatus(TaskStatus::open)
                                                                     : TaskStatus(TaskStatus::done);
        digest = *digest.updated(next, { note }, {}, inputs);
        timer.restart();
        const std::optional<TaskItem> anchor = [&]() -> std::optional<TaskItem> {
            const QModelIndex top = view.indexAt(QPoint(1, 1));
            if (!top.isValid())
                return std::nullopt;
            return *model.row(top.row()).task;
        }();
        completed = digest.completed();
        model.setList(completedList, completed, {}, {});
        if (anchor) {
            const int row = model.matchingRow(*anchor);
            if (row >= 0)
                view.scrollTo(model.index(row), QAbstractItemView::PositionAtTop);
        }
        missed += nextFrame(counter) ? 0 : 1;
        updates.push_back(milliseconds(timer));
        tasks = next;
    }
    std::sort(updates.begin(), updates.end());
    out << "  publication changing one note, list updated and painted: "
        << QString::number(updates[updates.size() / 2], 'f', 2) << " ms median, "
        << QString::number(updates.back(), 'f', 2) << " ms worst\n";
    if (missed > 0)
        out << "  (" << missed << " timed steps painted no frame)\n";
    out << "  peak memory: " << QString::number(peakKilobytes() / 1024.0, 'f', 1) << " MB\n";
    return 0;
}
