#pragma once
// How an action declares one of its parameters: name, value type, title, default and the
// question asked when the caller must supply it. Plain value; any thread.

#include <optional>

#include <QString>

#include "intents/runtime/intentvalue.h"

namespace Quorrel {

struct IntentParameter {
    QString name;
    IntentValue::Type type = IntentValue::Type::text;
    QString title;
    std::optional<IntentValue> defaultValue;
    // Asked when the parameter has no value; empty when the action asks nothing of its own.
    QString requestDialog;
    // An optional parameter may stay unset; a required one is asked for before the run.
    bool optional = false;

    bool operator==(const IntentParameter &) const = default;
};

} // namespace Quorrel
