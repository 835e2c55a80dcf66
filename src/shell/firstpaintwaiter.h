#pragma once
// Runs one task once a window has put its first frame on the screen, so that start-up work
// that can wait does not keep the window blank. Main thread.

#include <functional>

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace Quorrel {

class FirstPaintWaiter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstPaintWaiter)

public:
    // A window that is not painted within this many milliseconds (minimised, on another
    // workspace, no compositor frame) does not hold the task back any longer.
    static constexpr int longestWaitMs = 1000;

    // `window` null: nothing is to be shown first, and the task runs from the event loop at once.
    FirstPaintWaiter(QWidget *window, std::function<void()> task, QObject *parent = nullptr);
    ~FirstPaintWaiter() override;

    bool hasRun() const { return !m_task; }

    // The same for a window that may have painted before: `task` runs after its next frame, and
    // the waiter goes once it ran.
    static void runAfterNextFrame(QWidget *window, std::function<void()> task);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSoon();
    void run();

    QPointer<QWidget> m_window;
    std::function<void()> m_task;
    QTimer *m_fallback = nullptr;
    bool m_queued = false;
};

} // namespace Quorrel
