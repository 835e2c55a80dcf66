#pragma once
// What the four actions that change one existing task share: read the values, check the
// vault, find and confirm the task's line, rewrite it through the write coordinator, and
// answer with one of two sentences built from the line as it was read. Worker thread.

#include <QString>

#include "intents/intent.h"
#include "intents/intentparameter.h"
#include "intents/intentservices.h"
#include "intents/intentwritecoordinator.h"
#include "intents/taskmutation.h"
#include "model/datecontext.h"

namespace Quorrel {

class TaskChangingIntent : public Intent {
public:
    explicit TaskChangingIntent(const IntentServices &services);

    IntentResult perform(IntentSession &session) final;

    // The "task" parameter of all four.
    static IntentParameter taskParameter();
    // The task and a flag titled `title` that defaults to true.
    static QList<IntentParameter> makeTaskAndToggleParameters(
        const QString &name, const QString &title);

protected:
    struct Answers {
        QString changed;
        QString unchanged;
    };

    // Reads the action's own parameter from the session, before anything else happens.
    virtual void readValues(const IntentSession &session) = 0;
    // How the confirmation of a fuzzy match names the change ("Complete", "Flag", …).
    virtual QString actionWords() const = 0;
    // The two answers for the task whose checkbox body is `title`.
    virtual Answers answers(const QString &title) const = 0;
    virtual IntentWriteCoordinator::LineMutation mutation(
        const TaskMutation::Resolved &resolved) const = 0;

    DateContext now() const;

    const IntentServices m_services;
};

} // namespace Quorrel
