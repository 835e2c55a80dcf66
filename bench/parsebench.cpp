// Parses a generated 1 MB note over and over and prints the throughput:
//   parsebench [vault-folder]   (the folder is not used: the note is generated)
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QUrl>

#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/taskparser.h"
#include "syntheticvault.h"

using namespace Quorrel;

namespace {

int countTasks(const QList<TaskItem> &tasks)
{
    int count = 0;
    for (const TaskItem &task : tasks)
        count += 1 + countTasks(task.subtasks);
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    int generatedTasks = 0;
    const QString note = Bench::SyntheticVault(7).note(1024 * 1024, &generatedTasks);
    const double megabytes = double(note.toUtf8().size()) / (1024.0 * 1024.0);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/bench/Synthetic note.md"));
    const QTimeZone zone("Europe/Berlin");
    const DateContext context
        = DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(9, 0), zone), zone);

    ParserSettings everything;
    everything.allowAlternateBullets = true;
    everything.includeTodoTaggedLines = true;
    everything.globalFilterTag = QStringLiteral("work");
    const struct {
        const char *name;
        ParserSettings settings;
    } cases[] = { { "default settings", ParserSettings() },
        { "alternate bullets, #todo lines, filter #work", everything } };

    out << "parsebench: one note of " << QString::number(megabytes, 'f', 2) << " MB, "
        << generatedTasks << " task lines generated\n";
    for (const auto &c : cases) {
        const int tasks = countTasks(TaskParser::parse(note, url, c.settings, context));
        // Per-round times, so that the median and the best round show through the noise of
        // a busy machine.
        std::vector<double> seconds;
        QElapsedTimer total;
        total.start();
        while (seconds.size() < 5 || total.elapsed() < 2000) {
            QElapsedTimer round;
            round.start();
            const QList<TaskItem> parsed = TaskParser::parse(note, url, c.settings, context);
            seconds.push_back(double(round.nsecsElapsed()) / 1e9);
            if (parsed.isEmpty() && tasks > 0)
                return 1;
        }
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[seconds.size() / 2];
        const double best = seconds.front();
        out << "  " << c.name << ": " << QString::number(megabytes / median, 'f', 1)
            << " MB/s median, " << QString::number(megabytes / best, 'f', 1) << " MB/s best ("
            << QString::number(median * 1000.0, 'f', 2) << " ms per parse, " << seconds.size()
            << " rounds, " << tasks << " tasks)\n";
    }
    return 0;
}
