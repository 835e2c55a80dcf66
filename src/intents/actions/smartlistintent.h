#pragma once
// A question action, driven by its SmartListQuery row: check the vault, read the text it
// matches, take one copy of the tasks, select from it, and answer with the entities, one
// sentence and the snippet. Worker thread.

#include <QList>

#include "intents/actions/smartlistquery.h"
#include "intents/entities/taskentity.h"
#include "intents/runtime/intent.h"
#include "intents/runtime/intentservices.h"

namespace Quorrel {

class SmartListIntent final : public Intent {
public:
    SmartListIntent(const SmartListQuery &query, const IntentServices &services);

    // The entities as the value, the sentence as the dialog and the snippet's text.
    static IntentResult answer(
        const QList<TaskEntity> &entities, const SmartListQuery::Texts &texts);

    IntentResult perform(IntentSession &session) override;

private:
    // The query's text, once the vault is known and before the copy is taken; ends the run
    // by asking for it while it is empty.
    QString readText(IntentSession &session) const;

    const SmartListQuery m_query;
    const IntentServices m_services;
};

} // namespace Quorrel
