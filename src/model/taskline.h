#pragma once
// One Markdown task line taken apart into the pieces that rewrites change, and written back
// in one canonical form: every rewrite of a note's task line is parse, change, render.
// Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "model/datecontext.h"
#include "model/metadataextractor.h"
#include "model/priority.h"
#include "model/recurrencerule.h"
#include "model/taskstatus.h"

namespace Quorrel {

struct TaskLine {
    // Spaces and tabs before the bullet, as written.
    QString leading;
    // The bullet and one space: "- ", "* " or "+ ".
    QString marker = QStringLiteral("- ");
    TaskStatus status;
    // The title without its metadata; tags and unknown emoji stay in place. A block id
    // (" ^abc-1") and the CR of a CRLF line stay at its end and are written last.
    QString text;
    std::optional<QDateTime> due;
    std::optional<QDateTime> scheduled;
    std::optional<QDateTime> start;
    std::optional<QDateTime> done;
    std::optional<Priority> priority;
    std::optional<RecurrenceRule> recurrence;

    // A line (without its LF) of the shape "- [c] title" after spaces and tabs, with "-",
    // "*" or "+" as the bullet whatever the detection settings; none for any other line.
    // Dates are read as the start of their day in `context.zone`.
    static std::optional<TaskLine> parse(const QString &line, const DateContext &context);

    // The canonical form: title trimmed (its inner white space as it is), then priority,
    // recurrence, start, scheduled, due and done, then a block id, then a CR. An empty
    // title without metadata still leaves one space after the checkbox, so the line stays
    // a task line.
    QString render(const DateContext &context) const;

    // Done and cancelled keep an existing ✅ date and get `context.now` when they had none
    // and the previous status was neither; every other status drops the date.
    void setStatus(const TaskStatus &newStatus, const DateContext &context);
    // Setting or clearing a field also takes every other readable occurrence of its
    // signifier out of `text`: the last one is read back, so an older one left there would
    // bring a cleared field back. For the priority, only clearing does.
    void setDue(const std::optional<QDateTime> &date);
    void setScheduled(const std::optional<QDateTime> &date);
    void setStart(const std::optional<QDateTime> &date);
    void setDone(const std::optional<QDateTime> &date);
    void setRecurrence(const std::optional<RecurrenceRule> &rule);
    void setPriority(const std::optional<Priority> &level);

    // The Obsidian block id at the end of `text` ("^abc-1"); empty when there is none.
    QString blockId() const;
    // Drops the block id and the white space before it (a CR at the end stays): an id must
    // be unique in its note, so a copy of a line may not carry it.
    void removeBlockId();

    // "yyyy-MM-dd" of the day `date` falls on in `zone`, ASCII digits.
    static QString dayString(const QDateTime &date, const QTimeZone &zone);

    // Where the checkbox of `line` stands when its body (from `bodyStart`) has the task
    // shape; counts user-perceived characters, so the status may be any one character.
    struct Checkbox {
        QChar bullet;
        QString statusCharacter;
        // Index just past the "]".
        qsizetype closeEnd = 0;
        // Index where the title begins (one space after the "]" skipped).
        qsizetype titleStart = 0;
    };
    static std::optional<Checkbox> readCheckbox(const QString &line, qsizetype bodyStart);

    // The extractor applied to a title whose block id and CR are kept out of the metadata
    // (a rule after 🔁 would otherwise swallow them) and put back at the end of the clean
    // text. Shared with the note parser so that both read a title alike.
    static MetadataExtractor::Result readTitle(const QString &title, const DateContext &context);

    // Fields compare exactly (texts by their code units, dates as instants).
    friend bool operator==(const TaskLine &a, const TaskLine &b) = default;
};

size_t qHash(const TaskLine &line, size_t seed = 0);

} // namespace Quorrel
