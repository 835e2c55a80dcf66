/*
 * Copies the presets and, for a phrase that says today, adds a dueDate at midnight of the current
 * day in the context's zone.
 */
#include "intents/shortcuts/desktopactionphrase.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

IntentValues DesktopActionPhrase::values(const DateContext &now) const
{
    IntentValues result = presets;
    if (dueToday) {
        const QDate today = now.now.toTimeZone(now.zone).date();
        result.insert(u"dueDate"_s, IntentValue::dateTime(QDateTime(today, QTime(0, 0), now.zone)));
    }
    return result;
}

} // namespace Quorrel
