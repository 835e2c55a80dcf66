#pragma once
// What the outside sees of an action before running it: id, title, parameters, parameter
// summary, and how to make an instance. Plain value; any thread.

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "intents/runtime/intent.h"
#include "intents/runtime/intentparameter.h"

namespace Quorrel {

struct IntentDescriptor {
    // The stable name scripts use ("CreateTaskIntent").
    QString id;
    QString title;
    QList<IntentParameter> parameters;
    // With a slot "<name>" per parameter, e.g. "Add <taskTitle> to <list>".
    QString parameterSummary;
    // Parameters listed beneath the summary, in order.
    QStringList summaryExtras;
    bool openAppWhenRun = false;
    std::function<std::unique_ptr<Intent>()> make;

    const IntentParameter *parameter(const QString &name) const;
    // The summary with each slot filled by the value's text, or by the parameter's title
    // when unset.
    QString summary(const IntentValues &values) const;
};

} // namespace Quorrel
