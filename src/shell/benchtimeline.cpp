#include "shell/benchtimeline.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputEvent>
#include <QTimer>

#include <time.h>

#include "app/listnavigation.h"
#include "views/tasklist/tasklistview.h"
#include "views/tasklist/taskrowsview.h"
#include "views/window/mainwindow.h"

namespace Quorrel {

namespace {

// The stall probe's period: its lateness is how long the main thread was busy.
constexpr int tickMs = 10;
// Posted when a paint is seen, to be handled once the flush that painted has returned.
const QEvent::Type afterPaintEvent = QEvent::Type(QEvent::registerEventType());

// Ticks on time in a row after which the probe sleeps until the next event.
constexpr int quietTicksToSleep = 50;
// Lateness a tick may have and still count as on time.
constexpr qint64 quietLatenessMs = 2;

// The main thread's processor time since the process began, loading its libraries included:
// on a busy machine it tells the program's own work from waiting for a core.
qint64 mainThreadCpuMs()
{
    timespec used {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

} // namespace

qint64 BenchTimeline::now()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

std::unique_ptr<BenchTimeline> BenchTimeline::fromEnvironment(
    qint64 launched, MainWindow &window, const ListNavigation &navigation)
{
    const QString path = qEnvironmentVariable(environmentSwitch);
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<BenchTimeline>(path, launched, window, navigation);
}

BenchTimeline::BenchTimeline(
    const QString &path, qint64 launched, MainWindow &window, const ListNavigation &navigation)
    : m_file(path)
    , m_window(window)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning("Cannot write the timeline to %s", qPrintable(path));
    write(launched, "start");
    connect(&navigation, &ListNavigation::tasksByFileChanged, this, [this] {
        write(now(), "publication");
        m_publicationPending = true;
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
        [this] { write(now(), "quit longest-stall=" + QByteArray::number(m_longestStall)); });
    qApp->installEventFilter(this);
}

void BenchTimeline::write(qint64 at, const QByteArray &event)
{
    if (!m_file.isOpen())
        return;
    m_file.write(QByteArray::number(at) + ' ' + event + '\n');
    m_file.flush();
}

bool BenchTimeline::eventFilter(QObject *watched, QEvent *event)
{
    // Whatever the main thread does starts with an event: one that finds the probe asleep wakes
    // it first, so that its handler's length is measured.
    if (m_probe && !m_probe->isActive() && watched != m_probe)
        startProbe();
    switch (event->type()) {
    case QEvent::Paint:
        notePaint(watched);
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        noteInput(event);
        break;
    default:
        break;
    }
    return false;
}

void BenchTimeline::notePaint(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &m_window)
        return;
    const auto *rows = m_window.findChild<const QAbstractItemView *>(QStringLiteral("taskRows"));
    if (rows && widget == rows->viewport() && rows->model() && rows->model()->rowCount() > 0) {
        m_rowsShown = true;
        m_shownRows = rows->model()->rowCount();
    }
    if (m_afterPaintQueued)
        return;
    // Widgets paint one by one inside a single flush: the milestone is when it has returned,
    // ahead of whatever the paint queued (work that waits for the first frame).
    m_afterPaintQueued = true;
    QCoreApplication::postEvent(this, new QEvent(afterPaintEvent), Qt::HighEventPriority);
}

bool BenchTimeline::event(QEvent *event)
{
    if (event->type() != afterPaintEvent)
        return QObject::event(event);
    afterPaint();
    return true;
}

void BenchTimeline::afterPaint()
{
    m_afterPaintQueued = false;
    const qint64 at = now();
    if (!m_painted) {
        m_painted = true;
        write(at, "first-paint cpu=" + QByteArray::number(mainThreadCpuMs()));
    }
    if (m_rowsShown && !m_rowsPainted) {
        m_rowsPainted = true;
        write(at, "first-rows rows=" + QByteArray::number(m_shownRows));
        m_probe = new QTimer(this);
        m_probe->setTimerType(Qt::PreciseTimer);
        connect(m_probe, &QTimer::timeout, this, &BenchTimeline::tick);
        startProbe();
    }
    if (m_publicationPending) {
        m_publicationPending = false;
        write(at, "publication-painted");
    }
    if (m_inputPending) {
        m_inputPending = false;
        write(at, "input-painted");
    }
    // Where a driver clicks the first tag chip: chips are no windows of their own to find.
    const auto *chip = m_window.findChild<const QWidget *>(QStringLiteral("tagChip"));
    const QPoint chipAt
        = chip && chip->isVisible() ? chip->mapToGlobal(chip->rect().center()) : QPoint();
    if (chipAt != m_chipAt) {
        m_chipAt = chipAt;
        write(at,
            "tag-chip " + QByteArray::number(chipAt.x()) + ' ' + QByteArray::number(chipAt.y()));
    }
}

void BenchTimeline::noteInput(QEvent *event)
{
    // One key reaches the shortcut map and then each widget up the chain: log it once.
    // A click's press and release may share a timestamp: each is logged.
    const ulong timestamp = static_cast<QInputEvent *>(event)->timestamp();
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (timestamp == m_lastInputTimestamp && release == m_lastInputWasRelease)
        return;
    m_lastInputTimestamp = timestamp;
    m_lastInputWasRelease = release;
    // A button acts on the release; the press only paints it pressed.
    QByteArray what = release                       ? "input release"
        : event->type() == QEvent::MouseButtonPress ? "input mouse"
                                                    : "input key";
    if (what == "input key")
        what += ' ' + QByteArray::number(static_cast<QKeyEvent *>(event)->key());
    // Where it went tells a key that missed its field from a slow one.
    const QWidget *focus = QApplication::focusWidget();
    write(now(), what + " to=" + (focus ? focus->objectName().toUtf8() : QByteArray("none")));
    m_inputPending = true;
}

void BenchTimeline::startProbe()
{
    m_quietTicks = 0;
    m_sinceTick.start();
    m_probe->start(tickMs);
}

void BenchTimeline::tick()
{
    const qint64 stall = m_sinceTick.restart() - tickMs;
    m_quietTicks = stall <= quietLatenessMs ? m_quietTicks + 1 : 0;
    if (m_quietTicks >= quietTicksToSleep)
        m_probe->stop();
    if (stall > m_longestStall) {
        m_longestStall = stall;
        write(now(), "longest-stall " + QByteArray::number(stall));
    }
    if (stall > reportedStallMs)
        write(now(), "stall " + QByteArray::number(stall));
}

} // namespace Quorrel
