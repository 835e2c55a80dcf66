#pragma once
// Reads the whole text of one note into its tasks as a tree (subtasks, description lines,
// group headings), honouring the detection settings. Pure; any thread.

#include <optional>

#include <QList>
#include <QString>
#include <QUrl>

#include "model/datecontext.h"
#include "model/noteurl.h"
#include "model/parsersettings.h"
#include "model/taskitem.h"

namespace Quorrel {

class TaskParser final {
public:
    TaskParser() = delete;

    // The top-level tasks in line order, each with its subtasks; never fails. Ids hold the
    // note's URL text, the line index and a hash of the raw text, the same in every run.
    // Dates are read in `context.zone`.
    static QList<TaskItem> parse(const QString &text, const QUrl &fileURL,
        const ParserSettings &settings, const DateContext &context);
    // The same for a note whose URL and its text are made already.
    static QList<TaskItem> parseNote(const QString &text, const NoteUrl &note,
        const ParserSettings &settings, const DateContext &context);

    // The indices of the lines that parse() gives the task on line `taskLine` as its
    // description lines, in order; none when parse() shows no task on that line. Rewrites
    // of a task's notes replace exactly these lines.
    static std::optional<QList<int>> descriptionLineIndices(const QString &text, int taskLine,
        const ParserSettings &settings, const DateContext &context);

    struct Heading {
        int level = 0;
        QString title;
        bool operator==(const Heading &) const = default;
    };
    // "## Home" (after white space, up to six "#" and a space); none for "#tag" or "##".
    static std::optional<Heading> parseHeading(const QString &line);

    // Leading spaces and tabs, each counting one: nesting compares these raw counts.
    static int leadingWhitespaceCount(QStringView line);
};

} // namespace Quorrel
