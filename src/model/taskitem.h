#pragma once
// One task line of a note as the parser produces it, with its description lines and
// subtasks nested inside; also the entry format of the task cache. Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "model/compactlist.h"
#include "model/jsonreader.h"
#include "model/packedoptional.h"
#include "model/priority.h"
#include "model/recurrencerule.h"
#include "model/sharedoptional.h"
#include "model/taskid.h"
#include "model/taskstatus.h"

namespace Quorrel {

struct TaskItem {
    // Unique within one parse of a note; the same in every run. The fields after it may
    // take its tail padding.
    [[no_unique_address]] TaskId id;
    int lineIndex = 0;
    // The task's own line, its description lines and its subtasks' line counts.
    int lineCount = 1;
    // Leading spaces and tabs of the line, each counting 1: a width, not a depth.
    int indentLevel = 0;
    TaskStatus status;
    std::optional<Priority> priority;
    QUrl sourceFile;
    // The title without metadata signifiers.
    QString text;
    // The line's body after the first "]" as written, metadata included.
    QString rawText;
    CompactList<QString> descriptionLines;
    CompactList<TaskItem> subtasks;
    // Never an invalid date: an invalid one is held as absent.
    PackedOptional<QDateTime> due;
    PackedOptional<QDateTime> scheduled;
    PackedOptional<QDateTime> start;
    PackedOptional<QDateTime> done;
    // Tasks share equal rules, and a note's tasks their heading: see TaskTextPacker.
    SharedOptional<RecurrenceRule> recurrence;
    // Without the leading "#".
    CompactList<QString> tags;
    SharedOptional<QString> groupHeading;

    // 1 + the description lines + the line counts of the subtasks.
    static int lineCountFor(
        const CompactList<QString> &descriptionLines, const CompactList<TaskItem> &subtasks);

    // Texts compare by canonical equivalence, dates as instants, subtasks recursively.
    friend bool operator==(const TaskItem &a, const TaskItem &b);

    // Keys are the field names; absent optional fields are left out, dates are ISO 8601
    // in UTC, sourceFile is the percent-encoded URL text.
    QJsonObject toJson() const;
    // Strict: a missing or mistyped required key, or any mistyped optional one, fails the
    // whole value (subtasks included); optional keys may be missing or null; unknown keys
    // are ignored.
    static std::optional<TaskItem> fromJson(
        const QJsonValue &value, JsonDecodeError *error = nullptr, const QString &path = {});
};

size_t qHash(const TaskItem &item, size_t seed = 0);

// A vault's tasks are held in lists of TaskItem by value, 100,000s at once: each byte here is
// a byte per task of the scan's and the cache load's memory. The fields are ordered so that
// there is no padding hole; a field that makes this fail should be packed or placed to fit.
static_assert(sizeof(TaskItem) <= 168 || sizeof(void *) != 8);

} // namespace Quorrel
