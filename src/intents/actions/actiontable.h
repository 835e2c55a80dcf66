#pragma once
// The actions that differ only in data, a row each: those that change one existing task
// (complete, due date, priority, flag) and the questions over the open tasks (search, due
// today, overdue), in the order the catalogue lists them. Any thread.

#include <QList>
#include <QString>

#include "intents/actions/smartlistquery.h"
#include "intents/actions/taskchange.h"
#include "intents/runtime/intentdescriptor.h"
#include "intents/runtime/intentservices.h"

namespace Quorrel {

class ActionTable final {
public:
    ActionTable() = delete;

    static const QList<TaskChange> &taskChanges();
    static const QList<SmartListQuery> &smartListQueries();
    // The question of the catalogue id `id`; every id of smartListQueries() has one.
    static const SmartListQuery &smartListQuery(const QString &id);
    // A descriptor for every row: the task changes, then the questions.
    static QList<IntentDescriptor> descriptors(const IntentServices &services);
};

} // namespace Quorrel
