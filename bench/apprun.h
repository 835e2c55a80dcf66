#pragma once

#include <optional>

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "benchfailure.h"
#include "milestone.h"

namespace Quorrel::Bench {

// One started quorrel with its timeline, driven with xdotool on its display; killed if still
// running when dropped.
class AppRun final {
public:
    static constexpr int stepTimeoutMs = 30000;

    AppRun(const QString &program, const QProcessEnvironment &env, const QString &timeline);
    ~AppRun();
    AppRun(const AppRun &) = delete;
    AppRun &operator=(const AppRun &) = delete;

    qint64 started() const { return m_started; }
    qint64 pid() const { return m_app.processId(); }
    QList<Milestone> timeline() const { return readTimeline(m_timeline); }

    // Polls the timeline until `done` holds; fails when the program ends or time runs out.
    template <typename Done>
    QList<Milestone> waitFor(const QString &what, Done done, int timeoutMs = stepTimeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QList<Milestone> lines = timeline();
            if (done(lines))
                return lines;
            if (m_app.waitForFinished(5))
                throw BenchFailure { QStringLiteral("quorrel ended while waiting for ") + what };
            if (waited.elapsed() > timeoutMs)
                throw BenchFailure { QStringLiteral("timed out waiting for ") + what };
        }
    }

    // Waits until two whole seconds pass with under 5 % of a core each; returns when that began.
    qint64 settle();

    // Milliseconds from the last publication until the task cache the program keeps in
    // `profile` was written after it. The program writes it a while after the last change,
    // once: idle is measured after that write, which is work the change asked for.
    qint64 waitForCacheWrite(const QString &profile);

    // Percent of one core over ten seconds.
    double idleCpu();

    // Each of `keys` pressed and released in turn ("ctrl+f", "Return", "i"), typed into the
    // program's newest window: the list switcher is a window of its own above the main one.
    void key(const QProcessEnvironment &env, const QStringList &keys);

    // The program's visible windows, oldest first.
    QStringList windows(const QProcessEnvironment &env);

    // Milliseconds from the key to the paint after it, as the program saw them.
    qint64 keyToPaint(const QProcessEnvironment &env, const QString &keys);

    // The main thread's CPU time from the last timed input until the paint after it: on a
    // loaded machine, steadier than the wall time.
    double inputCpuMs() const { return m_inputCpuMs; }

    // Milliseconds from a click on the first tag chip to the paint after it.
    qint64 clickChipToPaint(const QProcessEnvironment &env);

    // How the program ended after Ctrl+Q, and the milliseconds that took.
    struct Ending {
        QString how;
        double ms = 0;
    };
    // Ctrl+Q until the process is gone; SIGTERM (and its time) if the key did not end it.
    Ending quit(const QProcessEnvironment &env);

    // The list switcher opened, the list's name typed (lower case, one key each), then
    // milliseconds from Return to the paint after it.
    qint64 switchTo(const QProcessEnvironment &env, const QString &name);

private:
    std::optional<qint64> lastPublication() const;

    // Milliseconds from the first `input` milestone after line `seen` to the paint after it,
    // or after the `then` milestone that follows it when one is given.
    qint64 inputToPaint(
        qsizetype seen, const QByteArray &input, const QString &what, const QByteArray &then = {});

    QString m_timeline;
    QProcess m_app;
    qint64 m_started = 0;
    double m_inputCpuMs = 0;
};

// A helper program run to its end; fails unless it exits with 0.
void runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);

} // namespace Quorrel::Bench
