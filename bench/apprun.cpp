/*
 * Runs one instance of the program, sends it input through xdotool and works out times from the
 * milestones in its timeline file. The constructor removes the old timeline and starts the
 * program. The input methods note how long the timeline is before they act and look only past that
 * point for the answering paint. Other figures come from the process's CPU ticks, sampled while
 * waiting for it to exit, so an early end is reported at once. The caller ends with quit(); the
 * destructor kills what is still running.
 */
#include "apprun.h"

#include <optional>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <unistd.h>

#include "processprobe.h"

using namespace Qt::StringLiterals;

namespace Quorrel::Bench {

namespace {

constexpr int settleTimeoutMs = 600000;
constexpr int quitKeyTimeoutMs = 10000;
// The program writes its task cache ten seconds after the last change; this allows for a slow
// write of a large vault on a busy machine.
constexpr int cacheWriteTimeoutMs = 120000;
// Long enough for a fine reading: at 100 ticks a second, one tick in this window is 0.1 %.
constexpr int idleWindowMs = 10000;

} // namespace

AppRun::AppRun(const QString &program, const QProcessEnvironment &env, const QString &timeline)
    : m_timeline(timeline)
{
    // Several starts use the same path; milestones left by the last one would be taken for this
    // one's.
    QFile::remove(timeline);
    QProcessEnvironment withTimeline = env;
    withTimeline.insert(u"QRL_BENCH_TIMELINE"_s, timeline);
    m_app.setProcessEnvironment(withTimeline);
    // Its log would bury the figures.
    m_app.setStandardOutputFile(QProcess::nullDevice());
    m_app.setStandardErrorFile(QProcess::nullDevice());
    // Taken before the launch, so the times measured from it include loading the program.
    m_started = monotonicMs();
    m_app.start(program, {});
    if (!m_app.waitForStarted(stepTimeoutMs))
        throw BenchFailure { u"quorrel did not start"_s };
}

// Reached with the program still running when a measurement threw. Waiting after the kill lets the
// process go before its display and profile do.
AppRun::~AppRun()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.kill();
        m_app.waitForFinished(5000);
    }
}

qint64 AppRun::settle()
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::optional<qint64> quietSince;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < settleTimeoutMs) {
        const qint64 from = monotonicMs();
        const qint64 before = ProcessProbe::cpuTicks(pid());
        // Serves as the one-second sampling pause and notices an exit at the same time.
        if (m_app.waitForFinished(1000))
            throw BenchFailure { u"quorrel ended while settling"_s };
        // The share of one core in this second: 3 ticks at 100 a second over 1000 ms are 0.03,
        // which is quiet, while 6 ticks are 0.06, which is busy.
        const double share = double(ProcessProbe::cpuTicks(pid()) - before) / ticksPerSecond
            * 1000.0 / double(monotonicMs() - from);
        // A pause between the scan and the reconcile is not the end: two quiet seconds are.
        if (share >= 0.05)
            quietSince.reset();
        else if (!quietSince)
            quietSince = from;
        else
            return *quietSince;
    }
    throw BenchFailure { u"quorrel stayed busy"_s };
}

// The result comes from the file's own modification time, so neither the polling step nor a write
// that happened before this call distorts it.
qint64 AppRun::waitForCacheWrite(const QString &profile)
{
    const std::optional<qint64> published = lastPublication();
    if (!published)
        throw BenchFailure { u"no publication in the timeline"_s };
    // The file's time is wall-clock time; the timeline's is monotonic.
    const qint64 wallOffset = QDateTime::currentMSecsSinceEpoch() - monotonicMs();
    const qint64 deadline = *published + cacheWriteTimeoutMs;
    for (;;) {
        QDirIterator files(
            profile, { u"*.tasks.json"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // Moves the file's time onto the timeline's clock. With the wall clock at 1000500 and
            // the monotonic one at 500 the offset is 1000000, and a file time of 1012300 becomes
            // 12300.
            const qint64 written
                = files.nextFileInfo().lastModified().toMSecsSinceEpoch() - wallOffset;
            // A cache left by an earlier start is older than this publication and is passed over.
            if (written >= *published)
                return written - *published;
        }
        if (m_app.waitForFinished(100))
            throw BenchFailure { u"quorrel ended while writing its task cache"_s };
        if (monotonicMs() > deadline)
            throw BenchFailure { u"the task cache was not written after the last publication"_s };
    }
}

double AppRun::idleCpu()
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 from = monotonicMs();
    const qint64 before = ProcessProbe::cpuTicks(pid());
    if (m_app.waitForFinished(idleWindowMs))
        throw BenchFailure { u"quorrel ended while idle"_s };
    // Percent of one core: 20 ticks at 100 a second are 200 ms, which over 10000 ms is 2 %.
    return double(ProcessProbe::cpuTicks(pid()) - before) / ticksPerSecond * 1000.0 * 100.0
        / double(monotonicMs() - from);
}

void AppRun::key(const QProcessEnvironment &env, const QStringList &keys)
{
    const QStringList shown = windows(env);
    if (shown.isEmpty())
        throw BenchFailure { u"no window shown"_s };
    // Sets the focus directly, which needs no window manager, and sends the keys in the same call.
    // They go to the last window listed.
    runToEnd(u"xdotool"_s,
        QStringList { u"windowfocus"_s, u"--sync"_s, shown.last(), u"key"_s, u"--clearmodifiers"_s }
            + keys,
        env);
}

// The dot matches any window name. The exit code is not checked, because finding no window is a
// valid answer: an empty list.
QStringList AppRun::windows(const QProcessEnvironment &env)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(u"xdotool"_s, u"search --onlyvisible --pid %1 ."_s.arg(pid()).split(u' '));
    search.waitForFinished(stepTimeoutMs);
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

qint64 AppRun::keyToPaint(const QProcessEnvironment &env, const QString &keys)
{
    const qsizetype seen = timeline().size();
    const qint64 ranBefore = ProcessProbe::mainThreadNs(pid());
    key(env, { keys });
    const qint64 took = inputToPaint(seen, "input key", keys);
    // Kept for inputCpuMs() until the next timed input overwrites it.
    m_inputCpuMs = double(ProcessProbe::mainThreadNs(pid()) - ranBefore) / 1e6;
    return took;
}

qint64 AppRun::clickChipToPaint(const QProcessEnvironment &env)
{
    const QList<Milestone> before = timeline();
    std::optional<QByteArray> place;
    for (const Milestone &line : before) {
        // The last such line wins, as it tells the chip's latest place; mid(9) cuts the prefix, so
        // "tag-chip 120 45" leaves "120 45".
        if (line.event.startsWith("tag-chip "))
            place = line.event.mid(9);
    }
    const QList<QByteArray> xy = place ? place->split(' ') : QList<QByteArray>();
    // A place of "0 0" counts as no chip at all.
    if (xy.size() != 2 || (xy[0] == "0" && xy[1] == "0"))
        throw BenchFailure { u"no tag chip shown"_s };
    const qint64 ranBefore = ProcessProbe::mainThreadNs(pid());
    runToEnd(u"xdotool"_s,
        { u"mousemove"_s, u"--sync"_s, QString::fromLatin1(xy[0]), QString::fromLatin1(xy[1]),
            u"click"_s, u"1"_s },
        env);
    // The chip acts on the release: the paint right after the press shows it pressed.
    const qint64 took
        = inputToPaint(before.size(), "input mouse", u"a click on a chip"_s, "input release");
    m_inputCpuMs = double(ProcessProbe::mainThreadNs(pid()) - ranBefore) / 1e6;
    return took;
}

AppRun::Ending AppRun::quit(const QProcessEnvironment &env)
{
    qint64 from = monotonicMs();
    try {
        key(env, { u"ctrl+q"_s });
    } catch (const BenchFailure &) {
        // The program quits on the key press, so the release may find its window gone.
        if (m_app.state() != QProcess::NotRunning && !m_app.waitForFinished(quitKeyTimeoutMs))
            throw;
    }
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    if (m_app.state() == QProcess::NotRunning || m_app.waitForFinished(quitKeyTimeoutMs))
        return { u"Ctrl+Q until the process is gone"_s, double(monotonicMs() - from) };
    // The program's own quit line tells a key it never saw from a quit that hangs.
    const QString took = findMilestone(timeline(), "quit") ? u"Ctrl+Q quit but hung; SIGTERM"_s
                                                           : u"Ctrl+Q ignored; SIGTERM"_s;
    // The clock restarts, so the time spent waiting for Ctrl+Q is not counted as part of the
    // SIGTERM figure.
    from = monotonicMs();
    m_app.terminate();
    if (!m_app.waitForFinished(stepTimeoutMs))
        throw BenchFailure { u"quorrel did not quit"_s };
    return { took + u" until gone"_s, double(monotonicMs() - from) };
}

qint64 AppRun::switchTo(const QProcessEnvironment &env, const QString &name)
{
    // The switcher's own paints are not the main window's: only Return is timed.
    const qsizetype before = windows(env).size();
    key(env, { u"ctrl+p"_s });
    // One more window than before means the switcher is up; letters sent earlier would go to the
    // main window.
    waitFor(u"the list switcher"_s, [&](const auto &) { return windows(env).size() > before; });
    QStringList letters;
    for (const QChar letter : name)
        letters.append(QString(letter));
    // Each letter is its own xdotool key name, so this works for plain names such as "inbox" but
    // not for ones with spaces.
    key(env, letters);
    return keyToPaint(env, u"Return"_s);
}

std::optional<qint64> AppRun::lastPublication() const
{
    const QList<Milestone> lines = timeline();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->event == "publication")
            return line->at;
    }
    return std::nullopt;
}

qint64 AppRun::inputToPaint(
    qsizetype seen, const QByteArray &input, const QString &what, const QByteArray &then)
{
    // Finds the input, then the optional second event after it, then the first paint after that. A
    // missing step gives nothing, and the wait goes on.
    const auto painted = [&](const QList<Milestone> &l) -> std::optional<qsizetype> {
        const std::optional<qsizetype> at = findMilestone(l, input, seen);
        const std::optional<qsizetype> acted
            = at && !then.isEmpty() ? findMilestone(l, then, *at) : at;
        return acted ? findMilestone(l, "input-painted", *acted) : std::nullopt;
    };
    const QList<Milestone> lines = waitFor(
        u"the paint after "_s + what, [&](const auto &l) { return painted(l).has_value(); });
    // Timed from the input itself, even when a second event had to follow: for a click that is the
    // press, not the release. Both lookups succeed, since the wait ended on the same search.
    return lines[*painted(lines)].at - lines[*findMilestone(lines, input, seen)].at;
}

void runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(AppRun::stepTimeoutMs) || process.exitCode() != 0)
        throw BenchFailure { program + u' ' + arguments.join(u' ') + u" failed: "_s
            + QString::fromLocal8Bit(process.readAllStandardError()) };
}

} // namespace Quorrel::Bench
