#pragma once
// An IntentFixture with a catalogue, a runner on its own pool, a scripted host and a write
// coordinator, for tests that run actions end to end. Use from the main thread.

#include <QDateTime>
#include <QThreadPool>
#include <QTimeZone>

#include "intentfixture.h"
#include "intents/environment/intentwritecoordinator.h"
#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentrunner.h"
#include "intents/runtime/intentservices.h"
#include "scriptedintenthost.h"

namespace Quorrel::Test {

struct IntentRunnerFixture : IntentFixture {
    IntentWriteCoordinator writer { context, store };
    IntentServices services { &context, &store, &writer };
    IntentCatalogue catalogue;
    QThreadPool pool;
    IntentRunner runner { catalogue, pool };
    ScriptedIntentHost host;

    // The text of a successful answer or of the failure.
    static QString answer(const IntentOutcome &outcome)
    {
        return outcome.status == IntentOutcome::Status::succeeded ? outcome.result.dialog
                                                                  : outcome.errorText;
    }
};

inline QDateTime utc(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

} // namespace Quorrel::Test
