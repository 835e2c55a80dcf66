#pragma once
// What a successful action answers: the sentence shown or spoken, the entities it found and
// an optional snippet. Plain value; any thread.

#include <optional>

#include <QList>
#include <QString>

#include "intents/runtime/intentvalue.h"

namespace Quorrel {

struct IntentResult {
    QString dialog;
    QList<IntentValue> entities;
    std::optional<QString> snippet;

    bool operator==(const IntentResult &) const = default;
};

} // namespace Quorrel
