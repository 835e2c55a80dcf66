#pragma once
// The animations of a list's task rows: each row's look (closed, selected, hovered) easing
// between states, and rows sliding to new places, fading in when inserted and out when removed,
// all driven by one frame timer that runs only while something moves. Main thread.

#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRect>
#include <QTimer>

#include "model/taskitem.h"
#include "model/taskref.h"
#include "views/style/spring.h"

namespace Quorrel {

class TaskRowAnimator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskRowAnimator)

public:
    // How far a row has turned closed, selected and hovered: 0 not at all, 1 fully.
    struct Look {
        qreal closed = 0;
        qreal selected = 0;
        qreal hovered = 0;
        friend bool operator==(const Look &, const Look &) = default;
    };
    // A task row across publications: its line and its text, so a task that another took
    // the line of (a reorder) does not inherit that task's look.
    struct RowKey {
        TaskRef ref;
        QString text;
        static RowKey of(const TaskItem &task)
        {
            return { { task.sourceFile, task.lineIndex }, task.text };
        }
        friend bool operator==(const RowKey &, const RowKey &) = default;
        friend size_t qHash(const RowKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.ref, key.text);
        }
    };
    // Where a row is drawn relative to its place in the list, and how opaque.
    struct Placement {
        qreal offset = 0;
        qreal opacity = 1;
        friend bool operator==(const Placement &, const Placement &) = default;
    };
    // A removed row's last picture, fading where it was.
    struct Ghost {
        QPixmap pixmap;
        QRect rect;
        qreal opacity = 1;
    };

    static constexpr qreal closedSeconds = 0.18;
    static constexpr qreal selectedSeconds = 0.15;
    static constexpr qreal hoveredSeconds = 0.12;
    static constexpr Spring listSpring { 0.2, 0.85 };

    explicit TaskRowAnimator(QObject *parent = nullptr);

    // Each task row reports the look it should have as it is painted (`rect` in viewport
    // coordinates); a change from the look it was last painted with eases towards the new one.
    // Returns the look to paint now.
    Look look(const RowKey &key, const Look &target, const QRect &rect);
    // The look a row was last given, if it was painted since it was last forgotten.
    std::optional<Look> lookOf(const RowKey &key) const;
    // Around a paint of the whole viewport: rows not painted in it are no longer shown and
    // are forgotten, so a row scrolled back in later does not replay a change made meanwhile.
    void beginSweep();
    void endSweep();

    // A row drawn `fromOffset` pixels away from its place springs back onto it; a row that
    // was already sliding keeps its speed.
    void slide(const QPersistentModelIndex &row, qreal fromOffset);
    // A new row fades in over its place.
    void appear(const QPersistentModelIndex &row);
    // A removed row's picture fades out at `rect`.
    void fadeOut(const QPixmap &pixmap, const QRect &rect);
    // The placement of every sliding or appearing row, by its current model row.
    QHash<int, Placement> placements() const;
    QList<Ghost> ghosts() const;

    // Drops every animation, leaving rows as they are (the list was replaced).
    void clear();

    bool isAnimating() const;
    // Whether the frame timer runs; it stops as soon as nothing animates.
    bool isTicking() const { return m_timer.isActive(); }
    // The clock frames are timed by, in nanoseconds from any fixed point (tests hold it still
    // and step with advance()).
    void setClock(std::function<qint64()> nanoseconds);
    // Moves every animation on by `seconds` (the frame timer does this at the display rate).
    void advance(qreal seconds);

Q_SIGNALS:
    // After each step: the area of rows whose look changed, and whether rows moved or faded.
    void advanced(const QRect &lookArea, bool rowsMoved);

private:
    struct Fade {
        qreal from = 0;
        qreal to = 0;
        qreal elapsed = 0;
        qreal duration = 0;
        qreal value() const;
        bool isRunning() const { return elapsed < duration; }
        void retarget(qreal current, qreal target, qreal seconds);
        void advance(qreal seconds) { elapsed = qMin(duration, elapsed + seconds); }
    };
    struct LookTrack {
        Look target;
        Fade closed;
        Fade selected;
        Fade hovered;
        QRect rect;
        bool painted = true;
        bool isRunning() const
        {
            return closed.isRunning() || selected.isRunning() || hovered.isRunning();
        }
        Look current() const { return { closed.value(), selected.value(), hovered.value() }; }
    };
    struct Slide {
        QPersistentModelIndex row;
        Spring::State offset;
        // 1 while a new row is still hidden, springing to 0.
        Spring::State hidden;
    };
    struct GhostTrack {
        QPixmap pixmap;
        QRect rect;
        // -1 while the picture is fully shown, springing to 0.
        Spring::State shown;
    };

    Slide *slideOf(const QPersistentModelIndex &row);
    void ensureTicking();
    void tick();

    QHash<RowKey, LookTrack> m_looks;
    QList<Slide> m_slides;
    QList<GhostTrack> m_ghosts;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    qint64 m_lastTick = 0;
};

} // namespace Quorrel
