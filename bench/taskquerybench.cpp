// Times the scripts' task queries against a ready application state:
//   taskquerybench <vault-folder> [runs=9]
// The application selects the vault and finishes its first scan and reconcile pass; then,
// with "today" 1 January 2025 (the synthetic vault's dates span 2024 and 2025):
// 1. the first query after the scan (every line's identity looked up for the first time);
// 2. a query of three conditions and a sort (open, priority at least medium, a tag holding
//    "work"; by due date): goal <= 100 ms median at 150,000 tasks;
// 3. "due today": the due-today action's selection and entities, and the same as a property
//    query (due between the start and the end of today): goal <= 50 ms median at 150,000 tasks.
// The goals grow in proportion above 150,000 tasks (five times as long at 750,000); each line
// says PASS or MISS against the goal for the vault's own count.
// 4. for reference: the same with a title condition and two sorts, answering some 4,000
//    tasks; the text search and the suggestions.
#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "app/appstate.h"
#include "app/intentcontext.h"
#include "app/notificationscheduler.h"
#include "app/vaultsession.h"
#include "identity/taskidentitystore.h"
#include "intents/actions/smartlistreader.h"
#include "intents/entities/taskentityquery.h"
#include "intents/environment/appstateintentbridge.h"
#include "intents/environment/intentenvironment.h"
#include "model/systemclock.h"
#include "platform/desktop/nullbadgesink.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "scratchservices.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

class FixedClock final : public Clock {
public:
    QDateTime now() const override
    {
        return QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::systemTimeZone());
    }
    QTimeZone zone() const override { return QTimeZone::systemTimeZone(); }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The median of `runs` timed calls of `work`, which answers how many entities it found.
struct Timing {
    double median = 0;
    QString text;
};

template <typename F> Timing timing(int runs, const F &work)
{
    QList<double> times;
    qsizetype found = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        found = work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return { median(times),
        QString::number(median(times), 'f', 1) + u" ms median of "_s + QString::number(runs)
            + u" ("_s + QString::number(found) + u" found)"_s };
}

template <typename F> QString timed(int runs, const F &work)
{
    return timing(runs, work).text;
}

// The goals hold at 150,000 tasks and grow with the vault: five times as long at 750,000.
constexpr double goalTasks = 150000;

// "PASS"/"MISS" and the goal for this many tasks beside the timing.
QString judged(const Timing &timing, double goalAt150k, qsizetype tasks)
{
    const double goal = goalAt150k * std::max(1.0, double(tasks) / goalTasks);
    return (timing.median <= goal ? u"PASS  "_s : u"MISS  "_s) + timing.text + u" (goal <= "_s
        + QString::number(goal, 'f', 0) + u" ms: "_s + QString::number(goalAt150k, 'f', 0)
        + u" at 150k tasks, in proportion above)"_s;
}

using Services = Bench::ScratchServices;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        out << "usage: taskquerybench <vault-folder> [runs=9]\n";
        return 2;
    }
    const QString folder = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? args.at(2).toInt() : 9;

    QTemporaryDir scratch;
    Services services(scratch.path());
    AppState state(services.services(scratch.path()));
    const Vault vault { u"bench-queries"_s, QFileInfo(folder).fileName(),
        QUrl::fromLocalFile(folder), true, false };

    QElapsedTimer timer;
    timer.start();
    {
        QEventLoop loop;
        QObject::connect(&state.session().initialScan(), &IntentContext::initialScanDidComplete,
            &loop, &QEventLoop::quit);
        QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
        state.session().selectVault(vault);
        loop.exec();
    }
    state.waitUntilIdleForTesting();
    out << "first scan and reconcile: " << timer.elapsed() << " ms\n";

    FixedClock clock;
    AppStateIntentBridge bridge(state, {});
    IntentEnvironment environment(
        bridge, services.access, clock, services.noteFiles, services.noteWrites);
    TaskEntityQuery query(environment, services.identityStore);

    TaskEntityQuery::Request three;
    three.comparators = { TaskQueryComparator::isCompletedEquals(false),
        TaskQueryComparator::priorityAtLeast(TaskPriorityAppEnum::medium),
        TaskQueryComparator::tagsContain(u"work"_s) };
    three.sorts = { { u"dueDate"_s, true } };
    timer.restart();
    const qsizetype all = query.loadEntities().size();
    out << "first query, all " << all << " entities: " << timer.elapsed() << " ms\n";
    out << "all entities again:    " << timed(runs, [&] { return query.loadEntities().size(); })
        << "\n";

    out << "three conditions, sort: "
        << judged(timing(runs, [&] { return query.entities(three).size(); }), 100, all) << "\n";

    TaskEntityQuery::Request titled = three;
    titled.comparators.last() = TaskQueryComparator::titleContains(u"re"_s);
    titled.sorts = { { u"priorityLevel"_s, false }, { u"title"_s, true } };
    out << "with a title, two sorts: " << timed(runs, [&] { return query.entities(titled).size(); })
        << " (a large answer: each task answered costs its note's path)\n";

    const DateContext now = clock.context();
    const auto dueTodayAction = [&] {
        const SmartListReader::Snapshot snapshot = SmartListReader::loadSnapshot(environment);
        return SmartListReader::entities(
            SmartListReader::dueTodayTasks(snapshot, now), snapshot, services.identityStore)
            .size();
    };
    out << "due today (action):    " << judged(timing(runs, dueTodayAction), 50, all) << "\n";
    TaskEntityQuery::Request dueToday;
    dueToday.comparators = { TaskQueryComparator::dueBetween(
        now.startOfDay(now.today()), now.startOfDay(now.today().addDays(1)).addMSecs(-1)) };
    out << "due today (query):     "
        << judged(timing(runs, [&] { return query.entities(dueToday).size(); }), 50, all) << "\n";
    // As a script sends it: the day's bounds as JSON times without an offset.
    const QDate day = now.today();
    const auto sent = TaskQueryComparator::fromJson(
        QJsonObject { { u"property"_s, u"dueDate"_s }, { u"comparison"_s, u"isBetween"_s },
            { u"value"_s,
                QJsonArray { QDateTime(day, QTime(0, 0)).toString(Qt::ISODateWithMs),
                    QDateTime(day, QTime(23, 59, 59, 999)).toString(Qt::ISODateWithMs) } } });
    TaskEntityQuery::Request dueTodaySent;
    dueTodaySent.comparators = { *sent };
    out << "due today (sent as JSON): "
        << judged(timing(runs, [&] { return query.entities(dueTodaySent).size(); }), 50, all)
        << "\n";
    out << "text search \"review\":  "
        << timed(runs, [&] { return query.entitiesMatching(u"review"_s).size(); }) << "\n";
    out << "suggestions:           "
        << timed(runs, [&] { return query.suggestedEntities().size(); }) << "\n";
    out.flush();

    state.session().stopIndexing();
    services.identityStore.deactivate();
    return 0;
}
