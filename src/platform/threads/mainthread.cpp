/*
 * Hands work to the event loop of the application's thread: queued for a post, queued and waited
 * for in a run.
 */
#include "platform/threads/mainthread.h"

#include <QCoreApplication>
#include <QThread>

namespace Quorrel {

bool MainThread::isCurrent()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainThread::post(std::function<void()> work)
{
    post(QCoreApplication::instance(), std::move(work));
}

void MainThread::post(const QObject *context, std::function<void()> work)
{
    // Where assertions are compiled out, work without a context is dropped.
    Q_ASSERT_X(context, "MainThread::post", "no application object or context");
    if (!context)
        return;
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context), std::move(work), Qt::QueuedConnection);
}

void MainThread::run(const std::function<void()> &work)
{
    // A blocking queued call to the caller's own thread would deadlock.
    if (isCurrent()) {
        work();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT_X(app, "MainThread::run", "no application object");
    if (!app)
        return;
    // The reference stays valid, as this call returns only after the work ran.
    QMetaObject::invokeMethod(
        app, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

} // namespace Quorrel
