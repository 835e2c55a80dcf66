#pragma once
// Answers an action's prompts with the app's own dialogs: a question box for a confirmation
// or for going on in the app, an input dialog for a missing value, a searchable chooser among
// the lists or tasks `choices` offers for an entity. Called on a run's worker thread; every dialog
// is shown modally on the main thread while the worker waits.

#include <functional>

#include <QList>

#include "intents/runtime/intenthost.h"
#include "shell/choicelistmodel.h"

namespace Quorrel {

class Clock;

class DialogIntentHost final : public IntentHost {
public:
    // The entities of a type to choose among; called on the worker thread.
    using Choices = std::function<QList<ChoiceListModel::Choice>(IntentValue::Type type)>;

    DialogIntentHost(const Clock &clock, Choices choices);
    Q_DISABLE_COPY_MOVE(DialogIntentHost)

    bool confirm(const IntentConfirmation &request) override;
    bool continueInForeground(const QString &dialog) override;
    std::optional<IntentValue> requestValue(
        const IntentParameter &parameter, const QString &dialog) override;

private:
    // Main thread.
    static std::optional<IntentValue> askValue(const IntentParameter &parameter,
        const QString &dialog, const QList<ChoiceListModel::Choice> &choices, const Clock &clock);

    const Clock &m_clock;
    const Choices m_choices;
};

} // namespace Quorrel
