// Any bytes read as a note: the parse ends, a rewrite of one task line leaves every other line
// byte for byte, and a notes line escaped for writing reads back as typed.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QUrl>

#include "fuzzcheck.h"
#include "model/noteslineescape.h"
#include "model/taskparser.h"
#include "model/taskwriter.h"
#include "model/text.h"

using namespace Quorrel;
using Fuzz::check;

namespace {

void collectLines(const QList<TaskItem> &tasks, QList<int> &lines)
{
    for (const TaskItem &task : tasks) {
        lines.append(task.lineIndex);
        collectLines(task.subtasks, lines);
    }
}

// `after` is `before` with line `at` rewritten and `inserted` lines put right below it.
void checkOnlyLineChanged(
    const QStringList &before, const QStringList &after, int at, int inserted, const char *what)
{
    check(after.size() == before.size() + inserted, what);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i != at)
            check(after[i < at ? i : i + inserted] == before[i], what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const DateContext &context = Fuzz::fuzzContext();
    const QStringList lines = Text::splitLines(text);

    QList<int> taskLines;
    collectLines(TaskParser::parse(text, QUrl(), ParserSettings(), context), taskLines);
    for (qsizetype i = 0; i < std::min<qsizetype>(taskLines.size(), 4); ++i) {
        const int at = taskLines[i];
        checkOnlyLineChanged(lines, Text::splitLines(TaskWriter::toggleDone(text, at, context)), at,
            0, "a toggle changes only its own line");
        checkOnlyLineChanged(lines,
            Text::splitLines(TaskWriter::setText(text, at, lines.value(0), context)), at, 0,
            "a new title changes only its own line");
        const QStringList completed
            = Text::splitLines(TaskWriter::completeRecurring(text, at, context));
        checkOnlyLineChanged(lines, completed, at, int(completed.size() - lines.size()),
            "a completion changes its own line and adds at most the next one");
        check(completed.size() - lines.size() <= 1, "a completion adds at most one line");
    }

    for (const QString &line : lines)
        check(NotesLineEscape::unescaped(NotesLineEscape::escaped(line)) == line,
            "an escaped notes line reads back as typed");
    return 0;
}
