/*
 * Runs two kinds of animation off one timer: timed fades for how a row looks, and springs for rows
 * that slide or appear and for pictures of removed rows. Painting drives the first kind: look()
 * compares the wanted look with the stored one, starts a fade where they differ and hands back
 * what to draw now. advance() steps everything, prunes what has settled and emits advanced(),
 * after which look(), placements() and ghosts() give the next frame's values. endSweep() forgets
 * each look not painted since beginSweep(), so the pair has to enclose a whole repaint.
 */
#include "views/tasklist/taskrowanimator.h"

#include <algorithm>

#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>

#include "views/style/motion.h"

namespace Quorrel {

namespace {

// Offsets are in pixels, fades in opacity.
constexpr qreal offsetTolerance = 0.5;
constexpr qreal fadeTolerance = 0.002;
// Rows painted while scrolling are only forgotten by the next whole repaint; past this many,
// the settled ones go at once.
constexpr qsizetype lookLimit = 4096;
// A stalled frame moves animations on by no more than this, so they finish rather than jump.
constexpr qreal longestStep = 1.0 / 15;

} // namespace

qreal TaskRowAnimator::Fade::value() const
{
    // A fade that was never started has elapsed and duration both 0, so it counts as finished and
    // the division below never meets a zero duration. Half way from 0 to 1 the cubic ease-out
    // already gives 1 - 0.5 * 0.5 * 0.5 = 0.875.
    if (!isRunning())
        return to;
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    return from + (to - from) * easeOut.valueForProgress(elapsed / duration);
}

void TaskRowAnimator::Fade::retarget(qreal current, qreal target, qreal seconds)
{
    // Starting from the value on screen lets a fade turn round midway without a jump; it then
    // takes the full duration again.
    from = current;
    to = target;
    elapsed = 0;
    duration = seconds;
}

TaskRowAnimator::TaskRowAnimator(QObject *parent)
    : QObject(parent)
    , m_timer(this)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    // Whole milliseconds: 60 Hz gives 17, 144 Hz gives 7. The floor of 1 keeps a very high rate
    // from rounding to a zero interval.
    m_timer.setInterval(qMax(1, qRound(1000 / rate)));
    connect(&m_timer, &QTimer::timeout, this, &TaskRowAnimator::tick);
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.nsecsElapsed(); };
}

void TaskRowAnimator::setClock(std::function<qint64()> nanoseconds)
{
    m_clock = std::move(nanoseconds);
    // Readings of two clocks can't be compared, so the last tick is taken again from the new one.
    m_lastTick = m_clock();
}

TaskRowAnimator::Look TaskRowAnimator::look(
    const RowKey &key, const Look &target, const QRect &rect)
{
    auto found = m_looks.find(key);
    if (found == m_looks.end()) {
        if (m_looks.size() >= lookLimit)
            m_looks.removeIf([](const auto &entry) { return !entry.value().isRunning(); });
        LookTrack track;
        track.target = target;
        track.closed.to = target.closed;
        track.selected.to = target.selected;
        track.hovered.to = target.hovered;
        track.rect = rect;
        // A row seen for the first time takes its target outright, having nothing to ease from.
        m_looks.insert(key, track);
        return target;
    }
    LookTrack &track = *found;
    track.rect = rect;
    track.painted = true;
    if (track.target == target)
        return track.current();
    if (!Motion::animationsEnabled()) {
        track = LookTrack { target, { 0, target.closed, 0, 0 }, { 0, target.selected, 0, 0 },
            { 0, target.hovered, 0, 0 }, rect, true };
        return target;
    }
    // Read before any fade is retargeted and returned below, so the paint that notices a change
    // still shows the old look. Only the parts that changed restart: a hover fade under way runs
    // on when the row is closed.
    const Look now = track.current();
    if (target.closed != track.target.closed)
        track.closed.retarget(now.closed, target.closed, closedSeconds);
    if (target.selected != track.target.selected)
        track.selected.retarget(now.selected, target.selected, selectedSeconds);
    if (target.hovered != track.target.hovered)
        track.hovered.retarget(now.hovered, target.hovered, hoveredSeconds);
    track.target = target;
    ensureTicking();
    return now;
}

std::optional<TaskRowAnimator::Look> TaskRowAnimator::lookOf(const RowKey &key) const
{
    const auto found = m_looks.constFind(key);
    if (found == m_looks.cend())
        return std::nullopt;
    return found->current();
}

void TaskRowAnimator::beginSweep()
{
    for (LookTrack &track : m_looks)
        track.painted = false;
}

void TaskRowAnimator::endSweep()
{
    m_looks.removeIf([](const auto &entry) { return !entry.value().painted; });
}

TaskRowAnimator::Slide *TaskRowAnimator::slideOf(const QPersistentModelIndex &row)
{
    for (Slide &slide : m_slides)
        if (slide.row == row)
            return &slide;
    return nullptr;
}

void TaskRowAnimator::slide(const QPersistentModelIndex &row, qreal fromOffset)
{
    if (!row.isValid() || !Motion::animationsEnabled())
        return;
    if (Slide *existing = slideOf(row)) {
        // Only the displacement is replaced, and even a tiny one is taken, since the row is
        // already moving.
        existing->offset.displacement = fromOffset;
    } else {
        if (qAbs(fromOffset) < offsetTolerance)
            return;
        m_slides.append({ row, { fromOffset, 0 }, {} });
    }
    ensureTicking();
}

void TaskRowAnimator::appear(const QPersistentModelIndex &row)
{
    if (!row.isValid() || !Motion::animationsEnabled())
        return;
    if (Slide *existing = slideOf(row))
        existing->hidden = { 1, 0 };
    else
        m_slides.append({ row, {}, { 1, 0 } });
    ensureTicking();
}

void TaskRowAnimator::fadeOut(const QPixmap &pixmap, const QRect &rect)
{
    if (pixmap.isNull() || !Motion::animationsEnabled())
        return;
    m_ghosts.append({ pixmap, rect, { -1, 0 } });
    ensureTicking();
}

QHash<int, TaskRowAnimator::Placement> TaskRowAnimator::placements() const
{
    QHash<int, Placement> out;
    for (const Slide &slide : m_slides) {
        // A row removed from the model stays in the list until the next advance(). The clamp holds
        // a spring that overshoots: hidden at -0.02 would otherwise give an opacity of 1.02.
        if (slide.row.isValid())
            out.insert(slide.row.row(),
                { slide.offset.displacement, qBound<qreal>(0, 1 - slide.hidden.displacement, 1) });
    }
    return out;
}

QList<TaskRowAnimator::Ghost> TaskRowAnimator::ghosts() const
{
    QList<Ghost> out;
    out.reserve(m_ghosts.size());
    for (const GhostTrack &ghost : m_ghosts)
        out.append({ ghost.pixmap, ghost.rect, qBound<qreal>(0, -ghost.shown.displacement, 1) });
    return out;
}

void TaskRowAnimator::clear()
{
    m_looks.clear();
    m_slides.clear();
    m_ghosts.clear();
    m_timer.stop();
}

bool TaskRowAnimator::isAnimating() const
{
    if (!m_slides.isEmpty() || !m_ghosts.isEmpty())
        return true;
    return std::any_of(
        m_looks.cbegin(), m_looks.cend(), [](const LookTrack &track) { return track.isRunning(); });
}

void TaskRowAnimator::ensureTicking()
{
    if (m_timer.isActive())
        return;
    // Without this the first step would count the time the timer stood idle.
    m_lastTick = m_clock();
    m_timer.start();
}

void TaskRowAnimator::tick()
{
    const qint64 now = m_clock();
    const qreal seconds = qreal(now - m_lastTick) / 1e9;
    m_lastTick = now;
    // A stall of 200 ms moves animations on by about 67 ms; a clock that runs backwards moves them
    // by nothing.
    advance(qBound<qreal>(0, seconds, longestStep));
}

void TaskRowAnimator::advance(qreal seconds)
{
    QRect lookArea;
    for (LookTrack &track : m_looks) {
        if (!track.isRunning())
            continue;
        track.closed.advance(seconds);
        track.selected.advance(seconds);
        track.hovered.advance(seconds);
        lookArea |= track.rect;
    }
    // Taken before the settled ones are pruned, so the step that ends a slide or ghost still
    // reports movement and its last position gets repainted.
    const bool rowsMoved = !m_slides.isEmpty() || !m_ghosts.isEmpty();
    for (Slide &slide : m_slides) {
        slide.offset = listSpring.step(slide.offset, seconds);
        slide.hidden = listSpring.step(slide.hidden, seconds);
    }
    m_slides.removeIf([](const Slide &slide) {
        return !slide.row.isValid()
            || (Spring::isSettled(slide.offset, offsetTolerance)
                && Spring::isSettled(slide.hidden, fadeTolerance));
    });
    for (GhostTrack &ghost : m_ghosts)
        ghost.shown = listSpring.step(ghost.shown, seconds);
    m_ghosts.removeIf(
        [](const GhostTrack &ghost) { return Spring::isSettled(ghost.shown, fadeTolerance); });
    if (!isAnimating())
        m_timer.stop();
    Q_EMIT advanced(lookArea, rowsMoved);
}

} // namespace Quorrel
