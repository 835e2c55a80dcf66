#include "platform/threads/workqueues.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

WorkQueues::WorkQueues()
{
    m_userInitiated.setObjectName(u"com.pellwick.quorrel.global.userInitiated"_s);
    m_utility.setObjectName(u"com.pellwick.quorrel.global.utility"_s);
}

WorkQueues::~WorkQueues()
{
    // Work on one pool may submit to the other: neither may go while the other still runs.
    drain();
}

void WorkQueues::asyncUserInitiated(std::function<void()> work)
{
    m_userInitiated.start(std::move(work));
}

void WorkQueues::asyncUtility(std::function<void()> work)
{
    m_utility.start(std::move(work));
}

void WorkQueues::drain()
{
    // Work on one pool may submit to the other, so wait until both are quiet at once.
    do {
        m_userInitiated.waitForDone();
        m_utility.waitForDone();
    } while (m_userInitiated.activeThreadCount() > 0 || m_utility.activeThreadCount() > 0);
}

} // namespace Quorrel
