#pragma once
// One row of the task-changing actions' table: the id, texts and own parameter of an action
// that rewrites one existing task, and the edit it makes. Plain value; any thread.

#include <optional>

#include <QString>

#include "intents/runtime/intentparameter.h"
#include "intents/runtime/intentvalue.h"
#include "model/datecontext.h"

namespace Quorrel {

struct TaskChange {
    struct Answers {
        QString changed;
        QString unchanged;
    };

    // The catalogue id scripts use ("CompleteTaskIntent").
    QString id;
    QString title;
    // The action's own parameter, after the "task" every row takes.
    IntentParameter valueParameter;
    QString parameterSummary;

    // Each function gets the value of valueParameter, or its default when the caller gave
    // none. How the confirmation of a fuzzy match names the change ("Complete", "Flag", …).
    QString (*actionWords)(const std::optional<IntentValue> &value) = nullptr;
    // The two answers for the task whose checkbox body is `title`.
    Answers (*answers)(
        const std::optional<IntentValue> &value, const QString &title, const DateContext &now)
        = nullptr;
    // The note's text with line `lineIndex` edited; `lineAsRead` is the line as it was read
    // before the write began.
    QString (*edit)(const QString &text, int lineIndex, const std::optional<IntentValue> &value,
        const QString &lineAsRead, const DateContext &now)
        = nullptr;
};

} // namespace Quorrel
