// Parses every note of a vault as the scan reads them, keeping all the tasks, and prints the
// throughput, the allocations per task and the bytes each kept task holds:
//   parsebench <vault-folder> [rounds=5]
// Every round builds all its tasks in memory that no earlier parse of the same note left warm,
// as a scan does; the first round's counts are printed, the times as min and median.
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "allocationcounter.h"
#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/taskparser.h"
#include "notefiles.h"

using namespace Quorrel;

namespace {

// A note decoded in advance, so that the rounds repeat the parsing alone and not the disk reads.
struct NoteText {
    QString path;
    QString text;
};

// Counts subtasks at every depth by recursion: a task with two childless subtasks gives 3.
int countTasks(const QList<TaskItem> &tasks)
{
    int count = 0;
    for (const TaskItem &task : tasks)
        count += 1 + countTasks(task.subtasks);
    return count;
}

// Adds to `*bytes` without resetting it, so the caller starts it at 0. The sum is of the files'
// raw bytes, not of the decoded UTF-16 text, and a note that cannot be opened is missing from both
// the sum and the list.
std::vector<NoteText> readNotes(const QString &folder, qint64 *bytes)
{
    std::vector<NoteText> notes;
    for (const QString &path : Bench::notePaths(folder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        *bytes += content.size();
        notes.push_back({ file.fileName(), QString::fromUtf8(content) });
    }
    return notes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.size() < 2 || !QFileInfo(args.at(1)).isDir()) {
        out << "usage: parsebench <vault-folder> [rounds=5]\n";
        return 2;
    }
    // Five rounds are the minimum: an argument of 3, or one that is no number and so reads as 0,
    // still gives 5.
    const int rounds = args.size() > 2 ? std::max(5, args.at(2).toInt()) : 5;
    qint64 bytes = 0;
    const std::vector<NoteText> notes = readNotes(args.at(1), &bytes);
    const double megabytes = double(bytes) / (1024.0 * 1024.0);
    const QTimeZone zone("Europe/Berlin");
    const DateContext context
        = DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(9, 0), zone), zone);

    // The second case switches on these options together, to set their cost beside that of the
    // defaults.
    ParserSettings everything;
    everything.allowAlternateBullets = true;
    everything.includeTodoTaggedLines = true;
    everything.globalFilterTag = QStringLiteral("work");
    const struct {
        const char *name;
        ParserSettings settings;
    } cases[] = { { "default settings", ParserSettings() },
        { "alternate bullets, #todo lines, filter #work", everything } };

    out << "parsebench: " << notes.size() << " notes, " << QString::number(megabytes, 'f', 1)
        << " MB\n";
    for (const auto &c : cases) {
        std::vector<double> seconds;
        int tasks = 0;
        std::uint64_t allocations = 0;
        qint64 keptBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            // Local to the round, so the tasks of one round are freed before the next begins. The
            // reserve comes before `before` is read and counting starts, which keeps this vector's
            // own buffer out of both the kept bytes and the allocations.
            std::vector<QList<TaskItem>> parsed;
            parsed.reserve(notes.size());
            const std::uint64_t before = Bench::AllocationCounter::bytesInUse();
            Bench::AllocationCounter::start();
            QElapsedTimer timer;
            timer.start();
            for (const NoteText &note : notes)
                parsed.push_back(TaskParser::parseNote(
                    note.text, NoteUrl::ofLocalPath(note.path), c.settings, context));
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
            Bench::AllocationCounter::stop();
            // Must run while `parsed` is still alive, since the growth in bytes in use is what the
            // kept tasks hold. Counting the tasks comes after the stop, outside the timed and
            // counted span.
            if (round == 0) {
                allocations = Bench::AllocationCounter::count();
                keptBytes = qint64(Bench::AllocationCounter::bytesInUse()) - qint64(before);
                for (const QList<TaskItem> &list : parsed)
                    tasks += countTasks(list);
            }
        }
        std::sort(seconds.begin(), seconds.end());
        // After the sort the middle element is the median: index 2 of 5 rounds, or the upper of
        // the two middle ones, index 3, of 6. The shortest time is first and gives the best
        // throughput.
        const double median = seconds[seconds.size() / 2];
        const double best = seconds.front();
        // A vault without tasks prints 0 per task instead of dividing by zero; with 4 tasks and 10
        // allocations the factor 0.25 gives 2.5.
        const double perTask = tasks > 0 ? 1.0 / tasks : 0;
        out << "  " << c.name << ": " << tasks << " tasks\n"
            << "    " << QString::number(megabytes / median, 'f', 1) << " MB/s median, "
            << QString::number(megabytes / best, 'f', 1) << " MB/s best of " << rounds
            << " rounds (" << QString::number(median * 1000.0, 'f', 1) << " ms per vault)\n"
            << "    " << QString::number(double(allocations) * perTask, 'f', 1)
            << " allocations and " << QString::number(double(keptBytes) * perTask, 'f', 0)
            << " kept bytes per task\n";
    }
    return 0;
}
