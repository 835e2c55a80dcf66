/*
 * Maps an intent to its id string and emits it on the calling thread; donate() returns none
 * whatever the signal's receivers do.
 */
#include "shell/busintentdonor.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

QString BusIntentDonor::intentId(Intent intent)
{
    switch (intent) {
    case Intent::CompleteTask:
        return u"CompleteTaskIntent"_s;
    case Intent::CreateTask:
        return u"CreateTaskIntent"_s;
    }
    return {};
}

std::optional<QString> BusIntentDonor::donate(Intent intent)
{
    Q_EMIT donated(intentId(intent));
    return std::nullopt;
}

} // namespace Quorrel
