#pragma once
// Milestones of a run for the whole-app benchmark, appended to the file named by
// QRL_BENCH_TIMELINE: first paint, first task rows, publications, input and the paint after each,
// main-thread stalls, where the first tag chip is. Absent unless that variable is set. Main thread
// only. The stall probe sleeps while the program is idle, so that it does not add to the idle CPU
// it helps to measure; the next event wakes it.

#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPoint>

class QTimer;

namespace Quorrel {

class ListNavigation;
class MainWindow;

class BenchTimeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BenchTimeline)

public:
    static constexpr const char *environmentSwitch = "QRL_BENCH_TIMELINE";
    // Stalls longer than this are listed one by one; the longest is listed whatever its length.
    static constexpr qint64 reportedStallMs = 50;

    // CLOCK_MONOTONIC in milliseconds, the clock a driver reads with the same call.
    static qint64 now();
    // Null unless the switch names a file. `launched` is now() read first thing in main().
    static std::unique_ptr<BenchTimeline> fromEnvironment(
        qint64 launched, MainWindow &window, const ListNavigation &navigation);

    BenchTimeline(
        const QString &path, qint64 launched, MainWindow &window, const ListNavigation &navigation);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void write(qint64 at, const QByteArray &event);
    void notePaint(QObject *watched);
    void afterPaint();
    void noteInput(QEvent *event);
    void startProbe();
    void tick();

    QFile m_file;
    MainWindow &m_window;
    int m_shownRows = 0;
    bool m_painted = false;
    bool m_rowsShown = false;
    bool m_rowsPainted = false;
    bool m_afterPaintQueued = false;
    bool m_publicationPending = false;
    bool m_inputPending = false;
    ulong m_lastInputTimestamp = 0;
    bool m_lastInputWasRelease = false;
    QTimer *m_probe = nullptr;
    QElapsedTimer m_sinceTick;
    int m_quietTicks = 0;
    qint64 m_longestStall = 0;
    // The first tag chip's centre on the screen as last written; null while none shows.
    QPoint m_chipAt;
};

} // namespace Quorrel
