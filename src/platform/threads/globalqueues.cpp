#include "platform/threads/globalqueues.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

QThreadPool *makePool(const QString &name)
{
    auto *pool = new QThreadPool;
    pool->setObjectName(name);
    return pool;
}

} // namespace

QThreadPool &GlobalQueues::userInitiated()
{
    static QThreadPool *pool = makePool(u"com.pellwick.quorrel.global.userInitiated"_s);
    return *pool;
}

QThreadPool &GlobalQueues::utility()
{
    static QThreadPool *pool = makePool(u"com.pellwick.quorrel.global.utility"_s);
    return *pool;
}

void GlobalQueues::asyncUserInitiated(std::function<void()> work)
{
    userInitiated().start(std::move(work));
}

void GlobalQueues::asyncUtility(std::function<void()> work)
{
    utility().start(std::move(work));
}

void GlobalQueues::drain()
{
    // Work on one pool may submit to the other, so wait until both are quiet at once.
    do {
        userInitiated().waitForDone();
        utility().waitForDone();
    } while (userInitiated().activeThreadCount() > 0 || utility().activeThreadCount() > 0);
}

} // namespace Quorrel
