#pragma once
// The values of actions as they travel over the session bus: a parameter's value read from
// what a caller sent (texts in the forms quorrel-cli takes, or native bus types), the JSON
// descriptions of the actions and shortcuts, and the check that refuses control characters
// in anything a caller sends. Stateless; any thread.

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include "intents/runtime/intentdescriptor.h"
#include "intents/runtime/intentvalue.h"
#include "model/datecontext.h"

namespace Quorrel {

class IntentCatalogue;
struct IntentResult;

class BusValues final {
public:
    BusValues() = delete;

    // Why `text` may not come from a caller (a control character), or none.
    static std::optional<QString> textProblem(const QString &text);
    // What a caller sent, cut to a short prefix ending in "…" when longer: an answer echoes
    // it, and a caller may send megabytes.
    static QString echo(const QString &text);

    // The value a caller sent for `parameter`: a text in the form text() writes, or a bus
    // value of the parameter's own kind (boolean, integer priority, list of texts). Dates
    // without a time start their day in `now`'s zone. Throws IntentRuntimeError (wrongType,
    // invalidValue).
    static IntentValue read(
        const IntentParameter &parameter, const QVariant &sent, const DateContext &now);
    // The text form of a value: flags "true"/"false", dates ISO 8601, priorities "lowest" …
    // "highest", lists joined by ", ", entities their ids.
    static QString text(const IntentValue &value);

    // Every action: id, title, summary, whether it opens the app, and its parameters.
    static QJsonArray describe(const IntentCatalogue &catalogue);
    // The shortcuts with their phrases as typed, the application's name filled in.
    static QJsonArray describeShortcuts();
    // A successful answer: the dialog, the ids of the entities and the snippet.
    static QJsonObject describe(const IntentResult &result);
    static QJsonObject describe(const IntentParameter &parameter);
};

} // namespace Quorrel
