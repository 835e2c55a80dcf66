// The whole program as a user meets it: the real quorrel binary on a private Xvfb display and
// session bus, in a throw-away profile, over synthetic vaults. Prints each figure beside its goal.
//   appbench [--dates past,today] [--vaults <folder>] [--quorrel <binary>] [--cli <binary>]
//            [notes...]
// Sizes default to 20000 and 100000 notes; vaults are generated once and kept in --vaults.
#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "apprun.h"
#include "benchfailure.h"
#include "daemonprocess.h"
#include "milestone.h"
#include "processprobe.h"
#include "syntheticvault.h"

using namespace Qt::StringLiterals;
using namespace Quorrel::Bench;

namespace {

// Buffered, so the code flushes before each long step; otherwise a heading would appear only
// together with the figures it announces.
QTextStream out(stdout);

constexpr int startTimeoutMs = 300000;

// A vault of past dates keeps its meaning, so its folder is reused on any day. One dated around
// today goes stale overnight, so the day is part of its name, as in
// appbench-vault-20000-today-2025-03-01, and the next day generates another.
QString dayFolderName(SyntheticVault::Dates dates, int notes)
{
    if (dates == SyntheticVault::Dates::Past)
        return u"appbench-vault-%1-past"_s.arg(notes);
    return u"appbench-vault-%1-today-%2"_s.arg(notes).arg(
        QDate::currentDate().toString(Qt::ISODate));
}

// The task count is what the generator reported, not a recount of the files; measure() divides
// memory by it, so it must be above zero.
struct Vault {
    QString root;
    int tasks = 0;
};

// Generates the vault once; a finished one carries its task count in a file beside it.
Vault vaultFor(const QString &folder, SyntheticVault::Dates dates, int notes)
{
    Vault vault { folder + u'/' + dayFolderName(dates, notes) + u"/vault"_s, 0 };
    // The count is written only after the whole vault is, so the file doubles as the mark of a
    // finished vault. It lies beside the vault folder, where neither ripgrep nor the program reads
    // it as content.
    QFile done(QFileInfo(vault.root).absolutePath() + u"/tasks"_s);
    if (done.open(QIODevice::ReadOnly)) {
        vault.tasks = done.readAll().trimmed().toInt();
        // An empty or unreadable count parses as 0 and leads to a new vault, the same as a missing
        // file.
        if (vault.tasks > 0)
            return vault;
        done.close();
    }
    // Clears what an interrupted generation left behind, so no stale notes mix with the new ones.
    QDir(vault.root).removeRecursively();
    out << "generating " << vault.root << "\n";
    out.flush();
    SyntheticVault::Options options;
    options.notes = notes;
    options.dates = dates;
    vault.tasks = SyntheticVault::write(vault.root, options).taskLines;
    if (!done.open(QIODevice::WriteOnly) || done.write(QByteArray::number(vault.tasks)) <= 0)
        throw BenchFailure { u"cannot write "_s + done.fileName() };
    return vault;
}

// The fastest of three ripgrep runs over the vault, in milliseconds.
qint64 ripgrep(const QString &root)
{
    // Negative stands for no run yet, since 0 ms would be a possible result. Taking the fastest
    // run leaves out one that had to read the vault from disk or was held up by other work.
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        QProcess rg;
        rg.setStandardOutputFile(QProcess::nullDevice());
        const qint64 started = monotonicMs();
        // The pattern matches one character between square brackets, as in "- [ ]" or "- [x]", so
        // ripgrep has to read the notes for checkbox lines much as a task scan does.
        rg.start(u"rg"_s, { u"-c"_s, u"\\[.\\]"_s, root });
        if (!rg.waitForFinished(startTimeoutMs))
            throw BenchFailure { u"ripgrep did not finish"_s };
        const qint64 took = monotonicMs() - started;
        best = best < 0 ? took : std::min(best, took);
    }
    return best;
}

// One printed row. The number in goal decides the verdict and goalText is only shown beside it, so
// the two have to be changed together.
struct Figure {
    QString name;
    double value = 0;
    QString unit;
    // Below or equal passes; negative: no goal, printed for information.
    double goal = -1;
    QString goalText;
};

// What the command line can override, with the build's paths as defaults. The paths are macros, to
// which the _s suffix cannot be attached, hence QStringLiteral.
struct Options {
    QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);
    QString cli = QStringLiteral(QRL_CLI_BINARY);
    QString vaults = QStringLiteral(QRL_BENCH_VAULTS);
    QString busConfig = QStringLiteral(QRL_BUS_CONFIG);
    QList<SyntheticVault::Dates> dates { SyntheticVault::Dates::Past,
        SyntheticVault::Dates::AroundToday };
    // Stays empty until parse() has seen every argument; only then do the default sizes go in, so
    // sizes given by the user replace them instead of adding to them.
    QList<int> sizes;
};

// Replaces a note as an editor saving it does: a temporary file renamed over it.
void saveOutside(const QString &note, const QByteArray &bytes)
{
    // One folder above the note's own, so for folder-0/folder-0/folder-0/note-0.md it is
    // folder-0/folder-0/appbench-save.tmp. That is still inside the vault and so normally on the
    // same file system, which rename() needs.
    const QString temporary = QFileInfo(note).absolutePath() + u"/../appbench-save.tmp"_s;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw BenchFailure { u"cannot write "_s + temporary };
    // Closing writes out what QFile still buffers; renaming first could put a short or empty note
    // in place.
    file.close();
    // The C function replaces an existing target in one step, so a reader sees either the old note
    // or the new one. QFile::rename() would refuse, because the note exists.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(note).constData())
        != 0)
        throw BenchFailure { u"cannot rename over "_s + note };
}

struct SaveFigures {
    // Until the window shows it, in milliseconds.
    qint64 shown = 0;
    // The main thread's CPU time from the save until that paint, in milliseconds.
    double mainThread = 0;
};

// The bytes of a note of the vault, which the bench changes and puts back.
QByteArray contentsOf(const QString &note)
{
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        throw BenchFailure { u"cannot read "_s + note };
    return file.readAll();
}

// An outside save of one note, medians of three.
SaveFigures outsideSaves(AppRun &app, const QString &vaultRoot)
{
    const QString note = vaultRoot + u"/folder-0/folder-0/folder-0/note-0.md"_s;
    const QByteArray original = contentsOf(note);
    QList<qint64> took;
    QList<double> busy;
    for (int round = 0; round < 3; ++round) {
        // Due today, so it joins the list on show (Today) whatever the vault's dates.
        const QByteArray changed = original + "- [ ] Benchmark edit " + QByteArray::number(round)
            + " 📅 " + QDate::currentDate().toString(Qt::ISODate).toUtf8() + '\n';
        for (const QByteArray &bytes : { changed, original }) {
            // Milestones from here on belong to this save; searching from this index keeps an
            // earlier publication from being taken for the answer.
            const qsizetype seen = app.timeline().size();
            const qint64 from = monotonicMs();
            const qint64 ranBefore = ProcessProbe::mainThreadNs(app.pid());
            saveOutside(note, bytes);
            // First the publication that follows the save, then the paint that follows this
            // publication: a paint of older content in between does not count.
            const QList<Milestone> lines = app.waitFor(u"an outside save"_s, [&](const auto &l) {
                const auto publication = findMilestone(l, "publication", seen);
                return publication && findMilestone(l, "publication-painted", *publication);
            });
            const qint64 ran = ProcessProbe::mainThreadNs(app.pid()) - ranBefore;
            // Putting the original back goes through the same wait but is not counted. It makes
            // every round start from the same note, so the three values compare like with like.
            if (bytes == changed) {
                const auto publication = *findMilestone(lines, "publication", seen);
                took.append(
                    lines[*findMilestone(lines, "publication-painted", publication)].at - from);
                // Nanoseconds to milliseconds. The reading is taken once waitFor() has returned,
                // so it can include a little work done after the paint.
                busy.append(double(ran) / 1e6);
            }
            // Lets the work that trails a save end, or it would be charged to the next one.
            app.settle();
        }
    }
    std::sort(took.begin(), took.end());
    std::sort(busy.begin(), busy.end());
    // The middle of three sorted values: 80, 95 and 140 ms give 95, so one slow round does not
    // move the figure. Times and CPU are sorted apart and may come from different rounds.
    return { took[1], busy[1] };
}

// quorrel-cli's output of a run to its end.
QString runCli(const QString &cli, const QStringList &arguments, const QProcessEnvironment &env)
{
    // A command that does not start, runs too long or exits with an error ends the measurement,
    // with its error output in the message.
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(cli, arguments);
    if (!process.waitForFinished(AppRun::stepTimeoutMs) || process.exitCode() != 0)
        throw BenchFailure { u"quorrel-cli "_s + arguments.join(u' ') + u" failed: "_s
            + QString::fromLocal8Bit(process.readAllStandardError()) };
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A task completed through quorrel-cli: milliseconds from the command's start until the note's
// bytes on disk show it done, median of three. Each round saves a task of its own into a note
// from outside, finds its id, completes it; the note is put back at the end.
double cliCompletes(
    AppRun &app, const QProcessEnvironment &env, const QString &vaultRoot, const QString &cli)
{
    const QString note = vaultRoot + u"/folder-0/folder-0/folder-0/note-0.md"_s;
    const QByteArray original = contentsOf(note);
    QList<double> took;
    QByteArray text = original;
    for (int round = 0; round < 3; ++round) {
        const QString title = u"Benchmark cli task %1"_s.arg(round);
        const qsizetype seen = app.timeline().size();
        // The text grows from round to round. The new line is a task of its own only because the
        // text before it ends in a line break.
        text += "- [ ] " + title.toUtf8() + '\n';
        saveOutside(note, text);
        app.waitFor(u"the outside save before quorrel-cli"_s,
            [&](const auto &l) { return findMilestone(l, "publication", seen).has_value(); });
        // The task's id comes with its identity, recorded just after the publication.
        QString id;
        QElapsedTimer waited;
        waited.start();
        // Each pass is a complete quorrel-cli run, which paces the loop by itself. None of this is
        // timed; the clock starts once the id is known.
        while (id.isEmpty() && waited.elapsed() < AppRun::stepTimeoutMs) {
            for (const QString &line :
                runCli(cli, { u"tasks"_s, u"--search"_s, title }, env).split(u'\n')) {
                // The title is the last tab-separated column and the id the first. Including the
                // tab in the comparison means the whole title has to match, not just its end.
                if (line.endsWith(u'\t' + title))
                    id = line.section(u'\t', 0, 0);
            }
        }
        if (id.isEmpty())
            throw BenchFailure { u"quorrel-cli never found "_s + title };
        // The title carries the round's number, so a task completed in an earlier round cannot
        // match. Text that follows the title on its line does not matter either.
        const QByteArray done = "- [x] " + title.toUtf8();
        const qint64 from = monotonicMs();
        QProcess complete;
        complete.setProcessEnvironment(env);
        complete.setStandardOutputFile(QProcess::nullDevice());
        // Only started here, not waited for: the loop below watches the note while the command is
        // still running.
        complete.start(
            cli, { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + id, u"--yes"_s });
        for (;;) {
            // Opened anew on each pass, since a save by rename leaves an open file on the old
            // content.
            QFile written(note);
            if (written.open(QIODevice::ReadOnly) && written.readAll().contains(done))
                break;
            if (monotonicMs() - from > AppRun::stepTimeoutMs)
                throw BenchFailure { u"quorrel-cli never completed "_s + title };
            // Half a millisecond between looks keeps the error small against the figure without
            // taking a whole core from the programs being measured.
            QThread::usleep(500);
        }
        // Taken before waiting for the command to exit, so its own shutdown is not part of the
        // figure.
        took.append(double(monotonicMs() - from));
        if (!complete.waitForFinished(AppRun::stepTimeoutMs) || complete.exitCode() != 0)
            throw BenchFailure { u"quorrel-cli run CompleteTaskIntent failed"_s };
        // Read back because the completion changed the note; the next round must append to that
        // state, or its save would undo the completed task.
        text = contentsOf(note);
        app.settle();
    }
    saveOutside(note, original);
    app.settle();
    std::sort(took.begin(), took.end());
    return took[1];
}

// Builds the throw-away home that all starts of one measurement share, and the environment
// pointing there. DISPLAY is left to the callers, since each start gets an X server of its own.
QProcessEnvironment profileEnvironment(
    const QString &profile, const QString &vaultRoot, const QString &bus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these inherited, the program could open on the user's own desktop or join its session
    // instead of using the private display.
    for (const QString &key : { u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"SESSION_MANAGER"_s })
        env.remove(key);
    // Home and the XDG folders all move into the profile, so the user's own settings and caches
    // are neither read nor changed.
    env.insert(u"HOME"_s, profile + u"/home"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, profile + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, profile + u"/data"_s);
    env.insert(u"XDG_CACHE_HOME"_s, profile + u"/cache"_s);
    env.insert(u"XDG_STATE_HOME"_s, profile + u"/state"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus);
    // The folders have to exist before the two files below, because opening a QFile for writing
    // does not create its parent folders.
    for (const QString &folder : { u"home"_s, u"config/obsidian"_s,
             u"config/com.pellwick.quorrel"_s, u"data"_s, u"cache"_s, u"state"_s })
        QDir().mkpath(profile + u'/' + folder);
    // Lists the vault as the one open vault, and the settings file marks the first run as
    // complete. Both files are closed on return, before a program is started on the profile.
    QFile obsidian(profile + u"/config/obsidian/obsidian.json"_s);
    QFile defaults(profile + u"/config/com.pellwick.quorrel/defaults.json"_s);
    const QByteArray vaultPath = vaultRoot.toUtf8();
    if (!obsidian.open(QIODevice::WriteOnly)
        || obsidian.write("{\"vaults\":{\"bench\":{\"path\":\"" + vaultPath
               + "\",\"ts\":1712345678901,\"open\":true}}}")
            <= 0
        || !defaults.open(QIODevice::WriteOnly)
        || defaults.write("{\"qrl.firstRunComplete\":{\"bool\":true}}") <= 0)
        throw BenchFailure { u"cannot write the profile"_s };
    return env;
}

// Desktop search turned on in the profile's settings, as the settings window stores it.
void enableDesktopSearch(const QString &profile)
{
    // Read, extended and written back, so whatever settings the earlier starts stored stay as they
    // were. A missing or unreadable file counts as empty settings.
    QFile defaults(profile + u"/config/com.pellwick.quorrel/defaults.json"_s);
    QJsonObject settings;
    if (defaults.open(QIODevice::ReadOnly))
        settings = QJsonDocument::fromJson(defaults.readAll()).object();
    // The same QFile is opened again below for writing, which fails while it is still open.
    defaults.close();
    settings.insert(u"spotlightIndexingEnabled"_s, QJsonObject { { u"bool"_s, true } });
    if (!defaults.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || defaults.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) <= 0)
        throw BenchFailure { u"cannot write the profile's settings"_s };
}

// One more warm start with desktop search on: its steady memory, in bytes, once the index
// of every open task is built and the program is idle.
double steadyMemoryWithDesktopSearch(
    const Options &options, const QProcessEnvironment &profileEnv, const QString &profile)
{
    // Has to come before the start below, and after the earlier programs are gone, so that no
    // other process is using the profile.
    enableDesktopSearch(profile);
    const DaemonProcess xvfb(u"Xvfb"_s,
        { u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s, u"-screen"_s, u"0"_s,
            u"1280x800x24"_s });
    QProcessEnvironment env = profileEnv;
    // With -displayfd 1 Xvfb picks a free display and prints its number, so a line of "3" becomes
    // ":3".
    env.insert(u"DISPLAY"_s, u":"_s + xvfb.line());
    AppRun app(options.quorrel, env, profile + u"/timeline"_s);
    app.waitFor(
        u"first rows"_s, [](const auto &l) { return findMilestone(l, "first-rows").has_value(); },
        startTimeoutMs);
    app.settle();
    const double rss = ProcessProbe::memory(app.pid(), "VmRSS");
    app.quit(env);
    return rss;
}

// Measures one vault in a fixed order: ripgrep as the yardstick, a cold start, a warm start with
// the saves and inputs, then a start with desktop search. The order matters, because the starts
// share one profile and each finds what the one before left in it.
QList<Figure> measure(const Options &options, int notes, SyntheticVault::Dates dates)
{
    const Vault vault = vaultFor(options.vaults, dates, notes);
    const double tasks = vault.tasks;
    // Declared before the bus and the programs so that it is destroyed after them; the folder is
    // removed with it.
    QTemporaryDir profile(QDir::tempPath() + u"/appbench-XXXXXX"_s);
    if (!profile.isValid())
        throw BenchFailure { u"no temporary folder"_s };
    const DaemonProcess bus(u"dbus-daemon"_s,
        { u"--config-file="_s + options.busConfig, u"--nofork"_s, u"--print-address=1"_s });
    const QProcessEnvironment profileEnv
        = profileEnvironment(profile.path(), vault.root, bus.line());
    const QString timeline = profile.path() + u"/timeline"_s;

    QList<Figure> figures;
    // Besides giving the yardstick, this reads the vault, so its files are likely in the system's
    // file cache by the time the program starts. Cold below therefore means a fresh profile, not a
    // cold disk.
    const qint64 rg = ripgrep(vault.root);
    figures.append({ u"ripgrep rg -c over the vault"_s, double(rg), u"ms"_s, -1, {} });
    // Up to 20000 notes an outside save may take 100 ms until painted, a larger vault 200 ms. The
    // text and the number must stay in step.
    const QString sizeGoal = notes <= 20000 ? u"≤ 100 ms"_s : u"≤ 200 ms"_s;
    const double saveGoal = notes <= 20000 ? 100 : 200;

    double warmRss = 0;
    // Cold has to come first: it runs on the fresh profile and leaves behind the caches that make
    // the second start warm.
    for (const bool warm : { false, true }) {
        const QString start = warm ? u"warm"_s : u"cold"_s;
        // A display of its own: a key the last program quit on stays down on its server.
        const DaemonProcess xvfb(u"Xvfb"_s,
            { u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s, u"-screen"_s,
                u"0"_s, u"1280x800x24"_s });
        QProcessEnvironment env = profileEnv;
        env.insert(u"DISPLAY"_s, u":"_s + xvfb.line());
        AppRun app(options.quorrel, env, timeline);
        QList<Milestone> lines = app.waitFor(
            u"first rows"_s,
            [](const auto &l) { return findMilestone(l, "first-rows").has_value(); },
            startTimeoutMs);
        // The wait above is for the rows only, so this relies on the program recording its first
        // paint before them. The reference points into lines, which must stay unchanged while it
        // is used.
        const Milestone &painted = lines[*findMilestone(lines, "first-paint")];
        const qint64 paint = painted.at - app.started();
        const qint64 rows = lines[*findMilestone(lines, "first-rows")].at - app.started();
        figures.append(
            { start + u" start: window painted"_s, double(paint), u"ms"_s, 100, u"≤ 100 ms"_s });
        // Steadier than the wall time on a loaded machine: the program's own share of it.
        figures.append({ start + u" start: main-thread CPU until painted"_s,
            double(milestoneField(painted, "cpu")), u"ms"_s, -1, {} });
        // The goal scales with the machine: if ripgrep takes 400 ms, the first rows may take 1000
        // ms cold and 600 ms warm.
        const double ratio = warm ? 1.5 : 2.5;
        figures.append(
            { start + u" start: first rows (%1 × ripgrep)"_s.arg(double(rows) / rg, 0, 'f', 2),
                double(rows), u"ms"_s, ratio * rg,
                u"≤ %1 × ripgrep = %2 ms"_s.arg(ratio).arg(ratio * rg) });
        // The moment the quiet began, not the moment settle() was sure of it, so the seconds spent
        // watching do not inflate this figure.
        const qint64 settled = app.settle();
        figures.append({ start + u" start: busy until idle"_s, double(settled - app.started()),
            u"ms"_s, -1, {} });
        figures.append({ start + u" start: longest main-thread stall after rows"_s,
            double(longestStall(app.timeline())), u"ms"_s, 50, u"≤ 50 ms"_s });
        // Waiting here also keeps the cache write out of the idle CPU figure below.
        figures.append({ start + u" start: task cache saved after publication"_s,
            double(app.waitForCacheWrite(profile.path())), u"ms"_s, -1, {} });
        app.settle();
        figures.append({ start + u" start: idle CPU, after the cache write"_s, app.idleCpu(),
            u"%"_s, 1, u"< 1 %"_s });
        // Read before the saves and inputs, so that cold and warm are measured in the same state.
        const double rss = ProcessProbe::memory(app.pid(), "VmRSS");
        // The memory of the whole process is divided by the tasks: 128 MB over 200000 tasks is 671
        // B each and passes. With few tasks the fixed share of the program weighs more.
        figures.append({ start + u" start: memory steady (%1 MB)"_s.arg(rss / 1048576, 0, 'f', 0),
            rss / tasks, u"B/task"_s, 1024, u"≤ 1 KB per task"_s });
        if (warm) {
            // Kept for the comparison with desktop search on, after the loop.
            warmRss = rss;
            const SaveFigures save = outsideSaves(app, vault.root);
            figures.append({ u"outside save → painted (median of 3)"_s, double(save.shown), u"ms"_s,
                saveGoal, sizeGoal });
            figures.append({ u"outside save: main-thread CPU (median of 3)"_s, save.mainThread,
                u"ms"_s, 10, u"≤ 10 ms"_s });
            // The issue sets this one no goal: printed for information.
            figures.append({ u"quorrel-cli complete → bytes on disk (median of 3)"_s,
                cliCompletes(app, env, vault.root, options.cli), u"ms"_s, -1, {} });
            // Each goal: 50 ms from the input to the paint after it.
            const auto interaction = [&figures, &app](const QString &what, qint64 ms) {
                figures.append({ what + u" → painted"_s, double(ms), u"ms"_s, 50, u"≤ 50 ms"_s });
                figures.append(
                    { what + u": main-thread CPU"_s, app.inputCpuMs(), u"ms"_s, -1, {} });
            };
            // Opens the search, so that the next key lands in it; its own time is not a figure.
            app.keyToPaint(env, u"ctrl+f"_s);
            interaction(u"search keystroke on Today"_s, app.keyToPaint(env, u"e"_s));
            interaction(u"search erased on Today"_s, app.keyToPaint(env, u"BackSpace"_s));
            interaction(u"tag chip on Today"_s, app.clickChipToPaint(env));
            // The same chip clicked again, which takes its filter off and leaves the full list for
            // the switches below.
            interaction(u"tag chip cleared on Today"_s, app.clickChipToPaint(env));
            interaction(u"list switch Today → Inbox"_s, app.switchTo(env, u"inbox"_s));
            interaction(u"list switch Inbox → Today"_s, app.switchTo(env, u"today"_s));
            figures.append({ u"longest main-thread stall, whole warm run"_s,
                double(longestStall(app.timeline())), u"ms"_s, 50, u"≤ 50 ms"_s });
        }
        // The high-water mark is read last, so for the warm start it covers the saves and inputs
        // too.
        const double peak = ProcessProbe::memory(app.pid(), "VmHWM");
        figures.append({ start + u" start: memory peak (%1 MB)"_s.arg(peak / 1048576, 0, 'f', 0),
            peak / tasks, u"B/task"_s, -1, {} });
        const AppRun::Ending ending = app.quit(env);
        figures.append({ start + u": "_s + ending.how, ending.ms, u"ms"_s, -1, {} });
    }
    // Both earlier programs have quit by now, so the profile is free and its caches are warm. Only
    // the difference counts: 200 MB against 150 MB is 50 and passes.
    const double searchRss = steadyMemoryWithDesktopSearch(options, profileEnv, profile.path());
    figures.append({ u"desktop search on: warm memory steady more than off"_s,
        (searchRss - warmRss) / 1048576, u"MB"_s, 60, u"≤ 60 MB"_s });
    return figures;
}

void print(const QList<Figure> &figures)
{
    for (const Figure &figure : figures) {
        // Four blanks, as wide as PASS and MISS, keep rows without a goal aligned.
        QString verdict = u"    "_s;
        if (figure.goal >= 0)
            verdict = figure.value <= figure.goal ? u"PASS"_s : u"MISS"_s;
        // A QTextStream keeps its field width until it is changed, so it goes back to 0 before
        // text that must not be padded. Values under 10 get one decimal. The verdict uses the
        // unrounded value: 100.4 prints as 100 and still misses a goal of 100.
        out << "  " << verdict << "  " << qSetFieldWidth(52) << Qt::left << figure.name
            << qSetFieldWidth(0) << qSetFieldWidth(10) << Qt::right
            << QString::number(figure.value, 'f', figure.value < 10 ? 1 : 0) << qSetFieldWidth(0)
            << ' ' << figure.unit;
        if (figure.goal >= 0)
            out << "   goal " << figure.goalText;
        out << '\n';
    }
    out.flush();
}

// Returns nothing for an argument it does not understand, and main() then prints the usage.
std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // An option that comes last without its value fails its own branch, is no number either,
        // and so ends in the usage text.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == u"--quorrel"_s && hasValue) {
            options.quorrel = arguments[++i];
        } else if (argument == u"--cli"_s && hasValue) {
            options.cli = arguments[++i];
        } else if (argument == u"--vaults"_s && hasValue) {
            // The program and quorrel-cli know a vault by its absolute path.
            options.vaults = QDir(arguments[++i]).absolutePath();
        } else if (argument == u"--dates"_s && hasValue) {
            // Replaces the default pair; if the option is given twice, the last one counts.
            options.dates.clear();
            for (const QString &mode : arguments[++i].split(u',')) {
                if (mode == u"past"_s)
                    options.dates.append(SyntheticVault::Dates::Past);
                else if (mode == u"today"_s)
                    options.dates.append(SyntheticVault::Dates::AroundToday);
                else
                    return std::nullopt;
            }
        } else if (argument.toInt() > 0) {
            // Bare arguments must be positive whole numbers; 0 or a word falls through to the
            // usage text.
            options.sizes.append(argument.toInt());
        } else {
            return std::nullopt;
        }
    }
    if (options.sizes.isEmpty())
        options.sizes = { 20000, 100000 };
    return options;
}

} // namespace

// Exits with 2 for a wrong command line, 1 if a measurement could not be completed and 0
// otherwise. A missed goal shows only in the output, not in the exit code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        out << "usage: appbench [--dates past,today] [--vaults <folder>] [--quorrel <binary>] "
               "[--cli <binary>] [notes...]\n";
        return 2;
    }
    int failed = 0;
    for (const int notes : options->sizes) {
        for (const SyntheticVault::Dates dates : options->dates) {
            out << "== appbench: " << notes << " notes, dates "
                << (dates == SyntheticVault::Dates::Past ? "in the past" : "around today") << '\n';
            out.flush();
            // Caught for each combination, so one that fails still lets the remaining sizes and
            // dates run.
            try {
                print(measure(*options, notes, dates));
            } catch (const BenchFailure &failure) {
                out << "  FAILED: " << failure.what << '\n';
                ++failed;
            }
        }
    }
    out.flush();
    return failed ? 1 : 0;
}
