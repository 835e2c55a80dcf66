#pragma once
// Every rewrite of a note's tasks, as pure functions from the note's whole text to its new
// text: line edits, notes, insertion and moves. Lines the operation does not touch come back
// byte for byte. Stateless; any thread.

#include <exception>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/priority.h"
#include "model/taskline.h"
#include "model/taskstatus.h"

namespace Quorrel {

class TaskWriter final {
public:
    TaskWriter() = delete;

    // Why a rewrite that names a line could not be made. Carries data only; callers word
    // their own messages. Copyable, any thread.
    class WriteError final : public std::exception {
    public:
        enum class Kind {
            lineNotFound, // lineIndex: the index given, outside the note
            notATaskLine, // lineIndex: the index given
            headingNotFound, // heading: raised by no rewrite, a missing heading means the end
        };
        using enum Kind;

        WriteError(Kind kind, int lineIndex);
        explicit WriteError(const QString &heading);

        Kind kind() const { return m_kind; }
        int lineIndex() const { return m_lineIndex; }
        const QString &heading() const { return m_heading; }
        const char *what() const noexcept override;

        friend bool operator==(const WriteError &a, const WriteError &b)
        {
            return a.m_kind == b.m_kind && a.m_lineIndex == b.m_lineIndex
                && a.m_heading == b.m_heading;
        }

    private:
        Kind m_kind;
        int m_lineIndex = -1;
        QString m_heading;
        QByteArray m_what;
    };

    // A change to a parsed task line; it cannot fail.
    using Change = std::function<void(TaskLine &)>;

    // The line edits below rewrite the task line at `lineIndex` (zero-based, lines split at
    // LF) in its canonical form, even when the change itself changes nothing, and throw
    // WriteError lineNotFound or notATaskLine. A CR ending the line stays at its end.
    // Dates are read and written in `context.zone`; "today" is `context.now`.

    // Done or cancelled becomes open, any other status done; the rule is not looked at.
    static QString toggleDone(const QString &text, int lineIndex, const DateContext &context);
    static QString setStatus(
        const QString &text, int lineIndex, const TaskStatus &status, const DateContext &context);
    static QString update(
        const QString &text, int lineIndex, const Change &change, const DateContext &context);
    static QString setPriority(const QString &text, int lineIndex,
        const std::optional<Priority> &priority, const DateContext &context);
    // The title is taken as it is, metadata typed into it included; line breaks in it become
    // spaces, so that it stays one line.
    static QString setText(
        const QString &text, int lineIndex, const QString &title, const DateContext &context);
    // Marks the line done today and, when its rule gives a next date after the anchor (the
    // due date, else scheduled, else start, else now), inserts the next open instance right
    // below it: every date moved by the anchor's number of calendar days, no block id.
    static QString completeRecurring(
        const QString &text, int lineIndex, const DateContext &context);

    // Replaces exactly the lines that TaskParser::parse, with `settings`, shows as the task's
    // description lines by the trimmed, non-blank `lines` (a line break inside one starts
    // another), indented one list step deeper than the task. They go where the first old
    // line stood, or right below the task line. The same lines again change nothing. A line
    // that would read back as something else is written escaped (NotesLineEscape).
    // Throws lineNotFound, or notATaskLine also for a task line that the parser does not
    // show as a task.
    static QString setDescriptionLines(const QString &text, int lineIndex, const QStringList &lines,
        const ParserSettings &settings);

    // The smallest space indent of the note's indented list items, or none when they are
    // tab-indented at least as often (or there are none).
    static std::optional<int> detectListIndentWidth(const QString &text);

    struct AddedTask {
        QString text;
        int lineIndex = 0;
        bool operator==(const AddedTask &) const = default;
    };
    // Adds an open task with `title` (line breaks become spaces) at the end of the "## "
    // section named `heading`, or at the end of the note when there is no such section.
    // New lines, here and in setDescriptionLines, end in CR when most lines of the note do.
    // Added and moved lines never land inside fenced code: they go after its closing fence,
    // or before the opening one of a fence never closed.
    static AddedTask addTask(
        const QString &text, const QString &title, const std::optional<QString> &heading);

    // Moves the task line and the lines indented under it (up to a blank or shallower line
    // outside fenced code; a fence never closed stays behind) to stand before the line that is at
    // `target` now, or after the last line without a target. A target inside the block, or just
    // after it, changes nothing. Throws lineNotFound or notATaskLine.
    static QString moveBlock(const QString &text, int lineIndex, const std::optional<int> &target);

    struct MovedBlock {
        QString source;
        QString target;
        bool operator==(const MovedBlock &) const = default;
    };
    // Cuts the block from `source`, takes the task's indent off every line of it, and puts
    // it at the end of the "## " section `heading` of `target`, or after its last line.
    // Errors are about the source.
    static MovedBlock moveBlockUnderHeading(const QString &source, int lineIndex,
        const QString &target, const std::optional<QString> &heading);

    // A heading as TaskParser::parseHeading reads it (at most six "#") of level `maxLevel` or
    // less.
    static bool isHeading(const QString &line, int maxLevel);
};

} // namespace Quorrel
