#pragma once
// What the three question actions share: check the vault, take one copy of the tasks, select
// from it, and answer with the entities, one sentence and the snippet. Worker thread.

#include <QList>
#include <QString>

#include "intents/intent.h"
#include "intents/intentservices.h"
#include "intents/smartlistreader.h"
#include "intents/taskanswersnippetview.h"

namespace Quorrel {

class SmartListIntent : public Intent {
public:
    struct Texts {
        SmartListReader::AnswerTexts answers;
        QString heading;
        QString emptyMessage;
    };

    explicit SmartListIntent(const IntentServices &services);

    IntentResult perform(IntentSession &session) final;

    // The entities as the value, the sentence as the dialog and the snippet's text.
    static IntentResult answer(const QList<TaskEntity> &entities, const Texts &texts);

protected:
    // Reads the action's parameters once the vault is known, before the copy is taken; may
    // end the run by asking for a value.
    virtual void readValues(IntentSession &) { }
    virtual QList<TaskItem> select(
        const SmartListReader::Snapshot &snapshot, const DateContext &now) const = 0;
    virtual Texts texts() const = 0;

    const IntentServices m_services;
};

} // namespace Quorrel
