#pragma once
// "Search Tasks": the open tasks whose text or tags hold a text, each with only its matching
// subtasks. Worker thread.

#include "intents/intentdescriptor.h"
#include "intents/smartlistintent.h"

namespace Quorrel {

class SearchTasksIntent final : public SmartListIntent {
public:
    explicit SearchTasksIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    // The search text is put in as it stands, never read as a format.
    static Texts answerTexts(const QString &searchText);

protected:
    void readValues(IntentSession &session) override;
    QList<TaskItem> select(
        const SmartListReader::Snapshot &snapshot, const DateContext &now) const override;
    Texts texts() const override { return answerTexts(m_searchText); }

private:
    QString m_searchText;
};

} // namespace Quorrel
