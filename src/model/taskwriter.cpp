#include "model/taskwriter.h"

#include <algorithm>
#include <stdexcept>

#include <QTimeZone>

#include "model/markdownscanner.h"
#include "model/noteslineescape.h"
#include "model/recurrencerule.h"
#include "model/taskparser.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Whether a line is a task line does not depend on the day or the zone; the rewrites that
// only move lines check with this context.
const DateContext &neutralContext()
{
    static const DateContext context
        = DateContext::at(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), QTimeZone::utc());
    return context;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A title is written into one line: every run of line breaks becomes one space.
QString withoutLineBreaks(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), isLineBreak))
        return text;
    QString result;
    result.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            if (!inBreak)
                result.append(u' ');
            inBreak = true;
            continue;
        }
        inBreak = false;
        result.append(c);
    }
    return result;
}

// The line without the CR of a CRLF ending, so that a CRLF note is read like an LF one.
QStringView withoutCarriageReturn(const QString &line)
{
    return line.endsWith(u'\r') ? QStringView(line).chopped(1) : QStringView(line);
}

bool isBlankLine(const QString &line)
{
    return Text::isBlank(withoutCarriageReturn(line).toString());
}

// New lines follow the note's line ends: CRLF when most of its ended lines end in CR (a
// note of one line: when that line does).
bool usesCrlf(const QStringList &lines)
{
    const qsizetype ended = lines.size() - 1;
    if (ended == 0)
        return lines.first().endsWith(u'\r');
    qsizetype withCr = 0;
    for (qsizetype i = 0; i < ended; ++i) {
        if (lines[i].endsWith(u'\r'))
            ++withCr;
    }
    return withCr * 2 > ended;
}

void checkIndex(const QStringList &lines, int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= lines.size())
        throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, lineIndex);
}

// The task line at the index with a CR that ends it held apart: left in the title it would
// end up inside the rewritten line, and inside a 🔁 rule.
struct TargetLine {
    TaskLine line;
    bool carriageReturn = false;

    QString render(const DateContext &context) const
    {
        QString rendered = line.render(context);
        if (carriageReturn)
            rendered += u'\r';
        return rendered;
    }
};

TargetLine readTarget(const QStringList &lines, int lineIndex, const DateContext &context)
{
    checkIndex(lines, lineIndex);
    const QString &raw = lines[lineIndex];
    TargetLine target;
    target.carriageReturn = raw.endsWith(u'\r');
    std::optional<TaskLine> parsed
        = TaskLine::parse(target.carriageReturn ? raw.chopped(1) : raw, context);
    if (!parsed)
        throw TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, lineIndex);
    target.line = std::move(*parsed);
    return target;
}

QString rewriteLine(const QString &text, int lineIndex, const DateContext &context,
    const std::function<void(TaskLine &)> &change)
{
    QStringList lines = Text::splitLines(text);
    TargetLine target = readTarget(lines, lineIndex, context);
    change(target.line);
    lines[lineIndex] = target.render(context);
    return Text::joinLines(lines);
}

// The end (exclusive) of the block of the task on `lineIndex` of `text`: the lines after it
// that are neither blank nor indented at most as far as the task. A block cut inside fenced
// code would leave the rest of either note in code: a fence opened in the block takes it
// on to the closing fence, blank lines and all, and one never closed stays behind.
int blockEnd(const QString &text, const QStringList &lines, int lineIndex, int taskWidth)
{
    return int(MarkdownScanner::blockEndOutsideFences(
        MarkdownScanner::fencedBlocks(text), lineIndex, [&](qsizetype end) {
            while (end < lines.size() && !isBlankLine(lines[end])
                && TaskParser::leadingWhitespaceCount(lines[end]) > taskWidth)
                ++end;
            return end;
        }));
}

// Where lines meant to go before line `at` of `text` go so that they are not code: after
// the fenced block that `at` falls in, or before the opening fence of one never closed.
int outsideFences(const QString &text, int at)
{
    for (const MarkdownScanner::FencedBlock &fence : MarkdownScanner::fencedBlocks(text)) {
        if (fence.first < at && (at <= fence.last || !fence.closed))
            return fence.closed ? int(fence.last) + 1 : int(fence.first);
    }
    return at;
}

// Where a line goes at the end of the "## " section titled `heading`: after the section's
// last line that is not blank, but never above the line below the heading. None when no
// level-2 heading has that title (trimmed; the given title is taken as it is).
std::optional<int> sectionInsertionPoint(const QStringList &lines, const QString &heading)
{
    int headingLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<TaskParser::Heading> found
            = TaskParser::parseHeading(withoutCarriageReturn(lines[i]).toString());
        if (found && found->level == 2 && found->title == heading) {
            headingLine = i;
            break;
        }
    }
    if (headingLine < 0)
        return std::nullopt;
    int end = headingLine + 1;
    while (end < lines.size() && !TaskWriter::isHeading(lines[end], 2))
        ++end;
    while (end > headingLine + 1 && isBlankLine(lines[end - 1]))
        --end;
    return end;
}

// The new notes as the lines to write: split at line breaks, trimmed, blank ones dropped.
QStringList noteContents(const QStringList &lines)
{
    QStringList contents;
    for (const QString &line : lines) {
        QString piece;
        const auto flush = [&] {
            const QString trimmedPiece = Text::trimmed(piece);
            if (!trimmedPiece.isEmpty())
                contents.append(trimmedPiece);
            piece.clear();
        };
        for (const QChar c : line) {
            if (isLineBreak(c))
                flush();
            else
                piece.append(c);
        }
        flush();
    }
    return contents;
}

} // namespace

TaskWriter::WriteError::WriteError(Kind kind, int lineIndex)
    : m_kind(kind)
    , m_lineIndex(lineIndex)
{
    const char *name = kind == lineNotFound ? "lineNotFound"
        : kind == notATaskLine              ? "notATaskLine"
                                            : "headingNotFound";
    m_what = QByteArray(name) + '(' + QByteArray::number(lineIndex) + ')';
}

TaskWriter::WriteError::WriteError(const QString &heading)
    : m_kind(headingNotFound)
    , m_heading(heading)
{
    m_what = "headingNotFound(" + heading.toUtf8() + ')';
}

const char *TaskWriter::WriteError::what() const noexcept
{
    return m_what.constData();
}

QString TaskWriter::toggleDone(const QString &text, int lineIndex, const DateContext &context)
{
    return rewriteLine(text, lineIndex, context, [&](TaskLine &line) {
        line.setStatus(
            line.status.isFinished() ? TaskStatus(TaskStatus::open) : TaskStatus(TaskStatus::done),
            context);
    });
}

QString TaskWriter::setStatus(
    const QString &text, int lineIndex, const TaskStatus &status, const DateContext &context)
{
    if (!TaskStatus::isValidCharacter(status.character()))
        throw std::invalid_argument("a status is one character, not white space, \"]\" or a break");
    return rewriteLine(
        text, lineIndex, context, [&](TaskLine &line) { line.setStatus(status, context); });
}

QString TaskWriter::update(
    const QString &text, int lineIndex, const Change &change, const DateContext &context)
{
    return rewriteLine(text, lineIndex, context, change);
}

QString TaskWriter::setPriority(const QString &text, int lineIndex,
    const std::optional<Priority> &priority, const DateContext &context)
{
    return rewriteLine(
        text, lineIndex, context, [&](TaskLine &line) { line.setPriority(priority); });
}

QString TaskWriter::setText(
    const QString &text, int lineIndex, const QString &title, const DateContext &context)
{
    const QString oneLine = withoutLineBreaks(title);
    return rewriteLine(text, lineIndex, context, [&](TaskLine &line) {
        // Links to the line point at its block id: a new title keeps it.
        const QString id = line.blockId();
        line.text = oneLine;
        if (!id.isEmpty() && line.blockId().isEmpty())
            line.text = Text::trimmedEnd(line.text) + u' ' + id;
    });
}

QString TaskWriter::completeRecurring(
    const QString &text, int lineIndex, const DateContext &context)
{
    QStringList lines = Text::splitLines(text);
    const TargetLine target = readTarget(lines, lineIndex, context);
    const TaskLine &open = target.line;

    const QDateTime anchor = open.due ? *open.due
        : open.scheduled              ? *open.scheduled
        : open.start                  ? *open.start
                                      : context.now;
    const std::optional<QDateTime> next
        = open.recurrence ? open.recurrence->nextDate(anchor, context) : std::nullopt;

    TargetLine completed = target;
    completed.line.status = TaskStatus(TaskStatus::done);
    completed.line.setDone(context.now);
    lines[lineIndex] = completed.render(context);

    if (next) {
        // Whole days, so that a date keeps its day across a change of the clocks.
        const qint64 days = context.dayOf(anchor).daysTo(context.dayOf(*next));
        const auto shifted = [&](std::optional<QDateTime> &date) {
            if (date)
                date = context.startOfDay(context.dayOf(*date).addDays(days));
        };
        TargetLine instance = completed;
        instance.line.status = TaskStatus(TaskStatus::open);
        instance.line.setDone(std::nullopt);
        instance.line.removeBlockId();
        shifted(instance.line.due);
        shifted(instance.line.scheduled);
        shifted(instance.line.start);
        lines.insert(lineIndex + 1, instance.render(context));
    }
    return Text::joinLines(lines);
}

QString TaskWriter::setDescriptionLines(
    const QString &text, int lineIndex, const QStringList &lines, const ParserSettings &settings)
{
    const QStringList noteLines = Text::splitLines(text);
    const TargetLine target = readTarget(noteLines, lineIndex, neutralContext());

    // A task line that the parser does not show (in code, a comment or front matter, or left
    // out by the settings) has no notes to replace, and lines written below it would land in
    // that code or under another task.
    const std::optional<QList<int>> shown
        = TaskParser::descriptionLineIndices(text, lineIndex, settings, neutralContext());
    if (!shown)
        throw WriteError(WriteError::notATaskLine, lineIndex);
    const QList<int> &old = *shown;
    const QStringList contents = noteContents(lines);
    const bool unchanged = contents.size() == old.size()
        && std::equal(
            contents.cbegin(), contents.cend(), old.cbegin(), [&](const QString &c, int i) {
                return c
                    == NotesLineEscape::unescaped(
                        Text::trimmed(withoutCarriageReturn(noteLines[i]).toString()));
            });
    if (unchanged)
        return text;

    const std::optional<int> width = detectListIndentWidth(text);
    const QString childIndent
        = target.line.leading + (width ? QString(*width, u' ') : QString(u'\t'));
    const QString lineEnd = usesCrlf(noteLines) ? u"\r"_s : QString();
    QStringList written;
    written.reserve(contents.size());
    for (const QString &content : contents)
        written.append(childIndent + NotesLineEscape::escaped(content) + lineEnd);

    const auto composed = [&](int at) {
        QStringList result = noteLines;
        for (auto it = old.crbegin(); it != old.crend(); ++it)
            result.removeAt(*it);
        for (qsizetype i = 0; i < written.size(); ++i)
            result.insert(at + i, written[i]);
        return Text::joinLines(result);
    };

    const int right = lineIndex + 1;
    const int first = old.isEmpty() ? right : old.first();
    const QString result = composed(first);
    if (first == right || written.isEmpty())
        return result;
    // Where the old notes began the new ones may read as another task's (after a subtask
    // indented less than one step) or as code (after a fence): right below the task line
    // they are its notes.
    QList<int> expected;
    for (int i = 0; i < written.size(); ++i)
        expected.append(first + i);
    const std::optional<QList<int>> reread
        = TaskParser::descriptionLineIndices(result, lineIndex, settings, neutralContext());
    if (reread == expected)
        return result;
    return composed(right);
}

std::optional<int> TaskWriter::detectListIndentWidth(const QString &text)
{
    int tabIndented = 0;
    int spaceIndented = 0;
    std::optional<int> smallest;
    for (const QString &line : Text::splitLines(text)) {
        const int indent = TaskParser::leadingWhitespaceCount(line);
        if (indent == 0)
            continue;
        const QStringView rest = QStringView(line).mid(indent);
        if (!rest.startsWith(u"- ") && !rest.startsWith(u"* ") && !rest.startsWith(u"+ "))
            continue;
        if (QStringView(line).left(indent).contains(u'\t')) {
            ++tabIndented;
        } else {
            ++spaceIndented;
            smallest = std::min(indent, smallest.value_or(indent));
        }
    }
    if (tabIndented > 0 && tabIndented >= spaceIndented)
        return std::nullopt;
    return smallest;
}

TaskWriter::AddedTask TaskWriter::addTask(
    const QString &text, const QString &title, const std::optional<QString> &heading)
{
    QStringList lines = Text::splitLines(text);
    TaskLine task;
    task.text = withoutLineBreaks(title);
    QString newLine = task.render(neutralContext());
    const bool crlf = usesCrlf(lines);
    if (crlf)
        newLine += u'\r';

    std::optional<int> at = heading ? sectionInsertionPoint(lines, *heading) : std::nullopt;
    if (at)
        at = outsideFences(text, *at);
    else if (const int end = outsideFences(text, int(lines.size())); end < lines.size())
        at = end;
    if (at) {
        lines.insert(*at, newLine);
        return { Text::joinLines(lines), *at };
    }
    QString result = text;
    if (!result.isEmpty() && !result.endsWith(u'\n'))
        result += crlf && !result.endsWith(u'\r') ? u"\r\n"_s : u"\n"_s;
    const auto index = int(result.count(u'\n'));
    result += newLine + u'\n';
    return { result, index };
}

QString TaskWriter::moveBlock(const QString &text, int lineIndex, const std::optional<int> &target)
{
    QStringList lines = Text::splitLines(text);
    const TargetLine task = readTarget(lines, lineIndex, neutralContext());
    const int end = blockEnd(text, lines, lineIndex, int(task.line.leading.size()));
    if (target && *target >= lineIndex && *target <= end)
        return text;

    const int length = end - lineIndex;
    const QStringList block = lines.mid(lineIndex, length);
    lines.remove(lineIndex, length);
    int at = int(lines.size());
    if (target)
        at = std::clamp(*target > lineIndex ? *target - length : *target, 0, int(lines.size()));
    at = outsideFences(Text::joinLines(lines), at);
    for (int i = 0; i < length; ++i)
        lines.insert(at + i, block[i]);
    return Text::joinLines(lines);
}

TaskWriter::MovedBlock TaskWriter::moveBlockUnderHeading(const QString &source, int lineIndex,
    const QString &target, const std::optional<QString> &heading)
{
    QStringList sourceLines = Text::splitLines(source);
    const TargetLine task = readTarget(sourceLines, lineIndex, neutralContext());
    const auto width = int(task.line.leading.size());
    const int end = blockEnd(source, sourceLines, lineIndex, width);

    // Lines of fenced code in the block may be indented less than the task, or not at all:
    // they lose their indentation only, never what follows it, or a closing fence would no
    // longer close and the code would change.
    QStringList block;
    for (int i = lineIndex; i < end; ++i) {
        const QString &line = sourceLines[i];
        block.append(line.mid(std::min(width, TaskParser::leadingWhitespaceCount(line))));
    }
    sourceLines.remove(lineIndex, end - lineIndex);

    QStringList targetLines = Text::splitLines(target);
    int at = int(targetLines.size());
    if (heading)
        at = sectionInsertionPoint(targetLines, *heading).value_or(at);
    at = outsideFences(target, at);
    for (qsizetype i = 0; i < block.size(); ++i)
        targetLines.insert(at + i, block[i]);
    return { Text::joinLines(sourceLines), Text::joinLines(targetLines) };
}

bool TaskWriter::isHeading(const QString &line, int maxLevel)
{
    // The parser's own reading, so that a section ends where the parser's group does.
    const std::optional<TaskParser::Heading> heading = TaskParser::parseHeading(line);
    return heading && heading->level <= maxLevel;
}

} // namespace Quorrel
