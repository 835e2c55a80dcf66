#include "shell/firstpaintwaiter.h"

#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace Quorrel {

FirstPaintWaiter::FirstPaintWaiter(QWidget *window, std::function<void()> task, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_task(std::move(task))
{
    if (!m_window) {
        runSoon();
        return;
    }
    // The window's children paint as well as the window itself; any of them counts.
    qApp->installEventFilter(this);
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    connect(m_fallback, &QTimer::timeout, this, &FirstPaintWaiter::run);
    m_fallback->start(longestWaitMs);
}

FirstPaintWaiter::~FirstPaintWaiter() = default;

void FirstPaintWaiter::runAfterNextFrame(QWidget *window, std::function<void()> task)
{
    auto waiter = std::make_shared<QPointer<FirstPaintWaiter>>();
    *waiter = new FirstPaintWaiter(
        window,
        [task = std::move(task), waiter] {
            task();
            if (*waiter)
                (*waiter)->deleteLater();
        },
        qApp);
}

bool FirstPaintWaiter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() && m_window
        && static_cast<QWidget *>(watched)->window() == m_window)
        runSoon();
    return false;
}

void FirstPaintWaiter::runSoon()
{
    if (m_queued)
        return;
    m_queued = true;
    qApp->removeEventFilter(this);
    // Widgets paint one by one inside a single flush: the frame is on the screen once the
    // event that painted them has returned.
    QTimer::singleShot(0, this, &FirstPaintWaiter::run);
}

void FirstPaintWaiter::run()
{
    qApp->removeEventFilter(this);
    if (m_fallback)
        m_fallback->stop();
    if (!m_task)
        return;
    const std::function<void()> task = std::move(m_task);
    m_task = nullptr;
    task();
}

} // namespace Quorrel
