#pragma once
// One phrase that starts an action: fixed text, the application's name, fixed text; and the
// values the phrase itself names, or the parameters it leaves to be asked for, so that no
// phrase clears or flips anything by leaving a value unset. Plain value; any thread.

#include <QString>
#include <QStringList>

#include "intents/runtime/intentvalue.h"
#include "model/datecontext.h"

namespace Quorrel {

struct DesktopActionPhrase {
    QString before;
    QString after;
    // Values the phrase names ("… high priority", "Unflag …").
    IntentValues presets;
    // The phrase names "today" as the due date.
    bool dueToday = false;
    // Optional parameters asked for before the run instead of being left unset.
    QStringList asks;

    QString text(QStringView applicationName) const { return before + applicationName + after; }
    // The presets, "today" reckoned from `now`.
    IntentValues values(const DateContext &now) const;

    bool operator==(const DesktopActionPhrase &) const = default;
};

} // namespace Quorrel
