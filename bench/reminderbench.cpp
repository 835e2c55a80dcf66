// The due-date reminders of a vault with 6,000 due tasks, kept by the desktop centre (its file
// in a scratch folder, no bus): the main thread's share of the first rescheduling pass, of a
// pass over an unchanged task map and of one changing one task, beside the background
// planning, each the median of five rounds that start over. Goal: <= 5 ms of main thread per pass.
//   reminderbench <vault-folder (unused)> [tasks=6000]
#include <algorithm>
#include <array>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include "app/notificationscheduler.h"
#include "model/datetimetextformatter.h"
#include "model/systemclock.h"
#include "model/taskparser.h"
#include "platform/notifications/desktopnotificationcenter.h"
#include "threadcputime.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Bench::threadCpuMs;

namespace {

double msOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The desktop centre with permission granted, timing every call the scheduler makes on it.
class TimedCenter final : public LocalNotificationCenter {
public:
    explicit TimedCenter(DesktopNotificationCenter &center)
        : m_center(center)
    {
    }
    // Adds up over all calls on this object until main sets it back to 0 before a pass.
    double ms = 0;

    void requestAuthorization(AuthorizationCompletion completion) override
    {
        // Answers before returning, so a pass never waits for a permission dialog.
        completion(true, QString());
    }
    AuthorizationStatus authorizationStatus() const override
    {
        return AuthorizationStatus::Authorized;
    }
    QList<NotificationRequest> pendingRequests() override
    {
        return timed([&] { return m_center.pendingRequests(); });
    }
    bool add(const NotificationRequest &request, QString *error) override
    {
        return timed([&] { return m_center.add(request, error); });
    }
    void removePendingRequests(const QStringList &identifiers) override
    {
        // timed() keeps the result in a variable, which can't be void, so this call returns a
        // dummy 0.
        timed([&] {
            m_center.removePendingRequests(identifiers);
            return 0;
        });
    }
    QList<std::pair<QString, QString>> apply(NotificationBatch batch) override
    {
        return timed([&] { return m_center.apply(std::move(batch)); });
    }

private:
    // Runs one call and adds its wall time to ms. Work the centre puts off to the event loop falls
    // outside this and shows only in the main thread's figure.
    template <typename F> std::invoke_result_t<F> timed(F work)
    {
        QElapsedTimer timer;
        timer.start();
        auto result = work();
        ms += msOf(timer);
        return result;
    }
    DesktopNotificationCenter &m_center;
};

// Builds the task map by parsing generated note text; no file is written or read. A count of 25
// gives notes of 10, 10 and 5 tasks. changedTask is the index whose title differs, and -1 matches
// none.
TasksByFile dueTasks(const DateContext &context, int count, int changedTask)
{
    TasksByFile tasks;
    constexpr int perNote = 10;
    for (int note = 0; note * perNote < count; ++note) {
        QString text;
        for (int line = 0; line < perNote && note * perNote + line < count; ++line) {
            const int index = note * perNote + line;
            // Due dates run from tomorrow to 60 days ahead and then repeat: index 0 gives +1, 59
            // gives +60, 60 gives +1 again. No task is due today or earlier, and main relies on
            // every one having a pending request.
            const QDate due = context.today().addDays(1 + index % 60);
            text += u"- [ ] task %1%2 📅 %3\n"_s.arg(index)
                        .arg(index == changedTask ? u" (edited)"_s : QString())
                        .arg(due.toString(Qt::ISODate));
        }
        // A hundred notes share a folder, so note 250 lies in folder 2. The note number keeps each
        // key unique.
        const QUrl url
            = QUrl::fromLocalFile(u"/vault/folder %1/note %2.md"_s.arg(note / 100).arg(note));
        tasks.insert(url, TaskParser::parse(text, url, ParserSettings(), context));
    }
    return tasks;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 6000;
    const SystemClock clock;
    const TasksByFile tasks = dueTasks(clock.context(), count, -1);
    // Differs from the first map in one title only, task 3000 of the default 6000.
    const TasksByFile edited = dueTasks(clock.context(), count, count / 2);
    // The order matters: each pass is planned against what the one before left in the centre.
    // Swapping two entries changes what their names mean. The maps are held by reference, so they
    // must outlive this array.
    const struct {
        const char *name;
        const TasksByFile &tasks;
    } passes[] = { { "first pass", tasks }, { "unchanged", tasks }, { "one task edited", edited },
        { "unchanged again", edited } };
    constexpr int passCount = int(std::size(passes));
    // On a busy machine one run says little: each round starts over with an empty centre.
    constexpr int rounds = 5;
    // The outer index is the pass, and each list gets one value per round.
    std::array<QList<double>, passCount> mainMs;
    std::array<QList<double>, passCount> centreMs;
    std::array<QList<double>, passCount> appliedMs;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        // Declared before the centre so that it is destroyed after it: the folder still exists for
        // as long as the centre may use its file.
        QTemporaryDir scratch;
        DesktopNotificationCenter desktop(
            QDBusConnection(u"none"_s), scratch.filePath(u"pending-requests.json"_s));
        TimedCenter center(desktop);
        NotificationScheduler scheduler(
            center, clock, QLocale(), NotificationScheduler::Planning::Background);
        // wait() below counts only signals that arrive after it is called, so the pass has to
        // finish from the event loop and not within reschedule().
        QSignalSpy done(&scheduler, &NotificationScheduler::rescheduled);
        for (int index = 0; index < passCount; ++index) {
            center.ms = 0;
            const quint64 formatters = DateTimeTextFormatter::instancesMade();
            QElapsedTimer wall;
            wall.start();
            // Counts this thread alone; the background planning shows in the wall time instead.
            const double cpuStart = threadCpuMs();
            scheduler.reschedule(passes[index].tasks);
            if (!done.wait(60'000)) {
                out << "!!! the pass never finished\n";
                return 1;
            }
            // Taken before the events below are processed, so that a file write still waiting
            // there counts for the main thread but not as time until applied.
            appliedMs[index].append(msOf(wall));
            // The centre's file is written from a zero timer after the batch.
            QCoreApplication::processEvents();
            mainMs[index].append(threadCpuMs() - cpuStart);
            centreMs[index].append(center.ms);
            const quint64 made = DateTimeTextFormatter::instancesMade() - formatters;
            // Each pass must make exactly one formatter and leave one request per task. The centre
            // is asked directly, not through the timing wrapper. A failure lets the other passes
            // run on but makes the exit code 1.
            if (made != 1 || desktop.pendingRequests().size() != count) {
                out << "!!! " << passes[index].name << ": " << made << " formatters, "
                    << desktop.pendingRequests().size() << " pending\n";
                ok = false;
            }
        }
    }
    // Takes the list by value, so the measured values stay in the order of the rounds.
    const auto sorted = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values;
    };
    const auto ms = [](double value) { return QString::number(value, 'f', 2); };
    out << count << " due tasks, " << rounds
        << " rounds; main thread's CPU per pass, goal <= 5 ms\n";
    for (int index = 0; index < passCount; ++index) {
        const QList<double> main = sorted(mainMs[index]);
        // With five rounds this is index 2: 4.0, 4.5, 4.8, 6.0 and 9.0 give 4.8, a PASS in spite
        // of the slow rounds.
        const double median = main.at(main.size() / 2);
        // MISS is only printed and leaves the exit code alone. The field width applies to
        // everything written after it, so it goes back to 0 right after the name.
        out << "  " << (median <= 5 ? "PASS" : "MISS") << "  " << qSetFieldWidth(16) << Qt::left
            << passes[index].name << qSetFieldWidth(0) << " main thread " << ms(median)
            << " ms median (best " << ms(main.first()) << ", worst " << ms(main.last())
            << "); in the centre " << ms(sorted(centreMs[index]).at(rounds / 2))
            << " ms; until applied " << ms(sorted(appliedMs[index]).at(rounds / 2)) << " ms\n";
    }
    out.flush();
    return ok ? 0 : 1;
}
