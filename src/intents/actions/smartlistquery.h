#pragma once
// One row of the question actions' table: the id, title and texts of an action that answers
// with a selection of the open tasks, the selection itself, and the text it may ask for.
// Plain value; any thread.

#include <optional>

#include <QList>
#include <QString>

#include "intents/actions/smartlistreader.h"
#include "intents/runtime/intentparameter.h"
#include "model/datecontext.h"
#include "model/taskitem.h"

namespace Quorrel {

struct SmartListQuery {
    struct Texts {
        SmartListReader::AnswerTexts answers;
        QString heading;
        QString emptyMessage;
    };

    // The catalogue id scripts use ("OverdueTasksIntent").
    QString id;
    QString title;
    // A text the selection matches, trimmed; the caller is asked for it (with the parameter's
    // request dialog) while it is empty. None for a query that takes no text.
    std::optional<IntentParameter> textParameter;
    QList<TaskItem> (*select)(
        const SmartListReader::Snapshot &snapshot, const DateContext &now, const QString &text)
        = nullptr;
    // The answer's texts, "%s" standing for the text.
    Texts textTemplates;

    // textTemplates with the text in place of each "%s"; the text is put in as it stands,
    // never read as a format.
    Texts texts(const QString &text) const;
};

} // namespace Quorrel
