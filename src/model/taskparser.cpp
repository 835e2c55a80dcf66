#include "model/taskparser.h"

#include <vector>

#include <QHashFunctions>

#include "model/markdownscanner.h"
#include "model/metadataextractor.h"
#include "model/noteslineescape.h"
#include "model/noteurl.h"
#include "model/sharedoptional.h"
#include "model/taskline.h"
#include "model/tasktextpacker.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Tasks (or a task's description lines) in line order as indices into the arena, linked
// through Node::next (Line::next): no list is allocated per parent until its size is known.
struct Children {
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype count = 0;
};

// A task while the note is read; its subtasks are indices into the same arena, so the
// nesting stack and the tree refer to the same nodes.
struct Node {
    TaskItem item;
    Children children;
    qsizetype next = -1;
    Children descriptionLines;
};

struct Line {
    QString text;
    qsizetype next = -1;
};

// The working memory of a note's reading.
struct Arena {
    std::vector<Node> nodes;
    std::vector<Line> lines;
    std::vector<qsizetype> stack;
};

// "#todo" at the start or after a non-word character, and not followed by a word character.
const Text::IcuRegex &todoPattern()
{
    static const Text::IcuRegex pattern(u"\\B#todo\\b"_s);
    return pattern;
}

// `text` from `from` on, without the spaces at either end.
QString trimmedOfSpaces(const QString &text, qsizetype from)
{
    qsizetype begin = from;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return Text::part(text, begin, end - begin);
}

// A plain substring test, the pattern's precondition: QStringView::contains hashes every
// position for short needles, the single-character search is vectorised.
bool containsTodoText(QStringView body)
{
    for (qsizetype at = Text::indexOfUnit(body, u'#'); at >= 0;
         at = Text::indexOfUnit(body, u'#', at + 1)) {
        if (body.mid(at).startsWith(u"#todo"))
            return true;
    }
    return false;
}

// Asked of every line: units compared in place cost a fraction of three string comparisons.
bool beginsWithCheckbox(QStringView body)
{
    if (body.size() < 3 || body[1] != u' ' || body[2] != u'[')
        return false;
    const QChar bullet = body[0];
    return bullet == u'-' || bullet == u'*' || bullet == u'+';
}

// One per thread, handed from note to note.
Arena &spareArena()
{
    thread_local Arena arena;
    return arena;
}

class NoteReader {
public:
    NoteReader(const NoteUrl &note, const ParserSettings &settings, const DateContext &context)
        : m_urlText(note.text)
        , m_fileURL(note.url)
        , m_settings(settings)
        , m_context(context)
    {
        if (const std::optional<QString> tag = settings.effectiveFilterTag())
            m_filterNeedle = u'#' + Text::lowerDefault(*tag);
        // Growing a fresh arena for every note is most of a scan's allocation work: the
        // thread's previous arena is taken over, empty but with its room kept.
        m_nodes = std::move(spareArena().nodes);
        m_nodes.clear();
        m_lines = std::move(spareArena().lines);
        m_lines.clear();
        m_stack = std::move(spareArena().stack);
        m_stack.clear();
    }

    ~NoteReader()
    {
        // The arena of an unusually long note is let go: a thread keeps no more than a few
        // hundred kilobytes for the next.
        constexpr size_t maxKept = 1024;
        m_nodes.clear();
        Arena &spare = spareArena();
        if (m_nodes.capacity() > spare.nodes.capacity() && m_nodes.capacity() <= maxKept)
            spare.nodes = std::move(m_nodes);
        m_lines.clear();
        if (m_lines.capacity() > spare.lines.capacity() && m_lines.capacity() <= maxKept)
            spare.lines = std::move(m_lines);
        if (m_stack.capacity() > spare.stack.capacity() && m_stack.capacity() <= maxKept)
            spare.stack = std::move(m_stack);
    }

    Q_DISABLE_COPY_MOVE(NoteReader)

    // Records the line indices of the description lines given to the task on `taskLine`.
    void watchTask(int taskLine) { m_watchedTaskLine = taskLine; }
    std::optional<QList<int>> watchedDescriptionLines() const
    {
        if (!m_watchedTaskSeen)
            return std::nullopt;
        return m_watchedDescriptionLines;
    }

    void read(const QString &text)
    {
        m_text = &text;
        // The scanner visits every line once, in order, as the text splits at LF, and an
        // ineligible line changes nothing here: reading each eligible line as it is
        // visited is the same as reading them in a second pass, without splitting twice.
        MarkdownScanner::forEachEligibleLineView(
            text, [this](qsizetype index, QStringView line, bool eligible) {
                if (!eligible)
                    return true;
                if (mayOpenSomething(line))
                    readLine(partOfNote(line), index);
                else if (!m_stack.empty())
                    readPlainLine(line, index);
                return true;
            });
    }

    QList<TaskItem> build()
    {
        // Children always come after their parent, so building from the last node back
        // finds every subtask finished; no recursion however deep the nesting.
        for (qsizetype index = qsizetype(m_nodes.size()) - 1; index >= 0; --index) {
            TaskItem &item = node(index).item;
            if (node(index).descriptionLines.count > 0)
                item.descriptionLines = takeLines(node(index).descriptionLines);
            if (node(index).children.count > 0)
                item.subtasks = takeItems(node(index).children);
            item.lineCount = TaskItem::lineCountFor(item.descriptionLines, item.subtasks);
        }
        // The tasks are then the only holders of their heading: the packer may rewrite it in place.
        m_groupHeading.reset();
        return takeItems(m_roots);
    }

private:
    // Most lines of a note are prose: without a "#" a line is no heading and no "#todo" line,
    // and only one that begins with a checkbox can be a task. Any other line only ends or
    // describes the open tasks, which needs no copy of it.
    bool mayOpenSomething(QStringView line)
    {
        return holdsHash(line)
            || beginsWithCheckbox(line.mid(TaskParser::leadingWhitespaceCount(line)));
    }

    // Lines come in text order: one search ahead for the next "#" serves every line up to it,
    // where most lines hold none and a search of each cost a call and its tail.
    bool holdsHash(QStringView line)
    {
        const QStringView text(*m_text);
        const qsizetype start = line.utf16() - text.utf16();
        if (m_nextHash < start) {
            m_nextHash = Text::indexOfUnit(text, u'#', start);
            if (m_nextHash < 0)
                m_nextHash = text.size();
        }
        return m_nextHash < start + line.size();
    }

    QList<TaskItem> takeItems(const Children &children)
    {
        QList<TaskItem> items;
        items.reserve(children.count);
        for (qsizetype at = children.first; at >= 0; at = node(at).next)
            items.append(std::move(node(at).item));
        return items;
    }

    QStringList takeLines(const Children &lines)
    {
        QStringList texts;
        texts.reserve(lines.count);
        for (qsizetype at = lines.first; at >= 0; at = m_lines[size_t(at)].next)
            texts.append(std::move(m_lines[size_t(at)].text));
        return texts;
    }

    void readLine(const QString &line, qsizetype index)
    {
        if (const std::optional<TaskParser::Heading> heading = TaskParser::parseHeading(line)) {
            m_stack.clear();
            if (heading->level == 2)
                m_groupHeading = heading->title;
            else if (heading->level == 1)
                m_groupHeading.reset();
            return;
        }
        if (Text::isBlank(line)) {
            m_stack.clear();
            return;
        }

        const int indent = TaskParser::leadingWhitespaceCount(line);
        closeTasksFrom(indent);

        if (std::optional<TaskItem> task = checkboxTask(line, index, indent)) {
            m_stack.push_back(attach(std::move(*task)));
            return;
        }
        if (m_settings.includeTodoTaggedLines) {
            // A "#todo" task is never a parent: the lines below it do not nest under it.
            if (std::optional<TaskItem> task = todoTask(line, index, indent)) {
                attach(std::move(*task));
                return;
            }
        }
        describe(line, index, indent);
    }

    // A line mayOpenSomething() turned down, read as readLine would.
    void readPlainLine(QStringView line, qsizetype index)
    {
        if (Text::isBlank(line)) {
            m_stack.clear();
            return;
        }
        const int indent = TaskParser::leadingWhitespaceCount(line);
        closeTasksFrom(indent);
        describe(line, index, indent);
    }

    // The open tasks indented `indent` or more end: the line is no part of them.
    void closeTasksFrom(int indent)
    {
        while (!m_stack.empty() && node(m_stack.back()).item.indentLevel >= indent)
            m_stack.pop_back();
    }

    // The line describes the innermost open task, if any.
    void describe(QStringView line, qsizetype index, int indent)
    {
        if (m_stack.empty())
            return;
        Node &owner = node(m_stack.back());
        const auto at = qsizetype(m_lines.size());
        m_lines.push_back({ NotesLineEscape::unescaped(partOfNote(line.mid(indent))), -1 });
        append(owner.descriptionLines, at,
            [this](qsizetype i) -> qsizetype & { return m_lines[size_t(i)].next; });
        if (owner.item.lineIndex == m_watchedTaskLine)
            m_watchedDescriptionLines.append(int(index));
    }

    std::optional<TaskItem> checkboxTask(const QString &line, qsizetype index, int indent) const
    {
        const std::optional<TaskLine::Checkbox> box = TaskLine::readCheckbox(line, indent);
        if (!box || (box->bullet != u'-' && !m_settings.allowAlternateBullets))
            return std::nullopt;
        const QString title = Text::part(line, box->titleStart, line.size() - box->titleStart);
        if (!m_filterNeedle.isEmpty()
            && (!title.contains(u'#') || !Text::lowerDefault(title).contains(m_filterNeedle)))
            return std::nullopt;

        // The raw text starts after the first "]", which is the status itself in "- []]".
        const qsizetype rawStart = box->statusCharacter == u"]" ? indent + 4 : box->closeEnd;
        TaskItem task = makeTask(title, index, indent);
        task.status = TaskStatus::fromCharacter(box->statusCharacter);
        task.rawText = trimmedOfSpaces(line, rawStart);
        shareEqualTexts(task);
        task.id = idFor(index, task.rawText);
        return task;
    }

    std::optional<TaskItem> todoTask(const QString &line, qsizetype index, int indent) const
    {
        const QStringView bodyView = QStringView(line).mid(indent);
        // The substring test is what the pattern needs anyway and spares most lines ICU.
        if (!containsTodoText(bodyView) || beginsWithCheckbox(bodyView))
            return std::nullopt;
        const QString body = Text::part(line, indent, line.size() - indent);
        if (!todoPattern().contains(body))
            return std::nullopt;
        TaskItem task = makeTask(body, index, indent);
        task.rawText = body;
        shareEqualTexts(task);
        task.id = idFor(index, task.rawText);
        return task;
    }

    TaskItem makeTask(const QString &title, qsizetype index, int indent) const
    {
        MetadataExtractor::Result read = TaskLine::readTitle(title, m_context);
        TaskItem task;
        task.sourceFile = m_fileURL;
        task.lineIndex = int(index);
        task.indentLevel = indent;
        task.text = std::move(read.cleanText);
        task.due = read.due;
        task.scheduled = read.scheduled;
        task.start = read.start;
        task.done = read.done;
        task.priority = read.priority;
        task.recurrence = read.recurrence;
        task.tags = std::move(read.tags);
        task.groupHeading = m_groupHeading;
        return task;
    }

    // A title without metadata is its raw text: one copy serves both.
    static void shareEqualTexts(TaskItem &task)
    {
        if (task.text == task.rawText)
            task.text = task.rawText;
    }

    TaskId idFor(qsizetype index, const QString &rawText) const
    {
        // A fixed seed, not the process's: the task cache hands the next launch the ids of this
        // one, and its scan of an unchanged note must read the very same tasks back.
        const auto hash = qint64(Text::canonicalHash(rawText, 0));
        return TaskId(m_urlText, int(index), hash);
    }

    // Appends to the subtasks of the stack's top node, or to the roots.
    qsizetype attach(TaskItem task)
    {
        const auto index = qsizetype(m_nodes.size());
        if (task.lineIndex == m_watchedTaskLine)
            m_watchedTaskSeen = true;
        m_nodes.push_back({ std::move(task), {}, -1, {} });
        Children &siblings = m_stack.empty() ? m_roots : node(m_stack.back()).children;
        append(siblings, index, [this](qsizetype i) -> qsizetype & { return node(i).next; });
        return index;
    }

    // Links `index` after the last of `list`; `next(i)` is the link field of entry i.
    template <typename Next> static void append(Children &list, qsizetype index, Next next)
    {
        if (list.last >= 0)
            next(list.last) = index;
        else
            list.first = index;
        list.last = index;
        ++list.count;
    }

    Node &node(qsizetype index) { return m_nodes[size_t(index)]; }

    // Texts taken from the note share its memory while it is read; packing the tasks copies
    // them out, so that no task keeps the note's text.
    QString partOfNote(QStringView part) const
    {
        const qsizetype from = part.utf16() - QStringView(*m_text).utf16();
        return Text::part(*m_text, from, part.size());
    }

    // Every task's id holds this block.
    const QString m_urlText;
    const QUrl m_fileURL;
    const ParserSettings &m_settings;
    const QString *m_text = nullptr;
    // The first "#" at or after the last line asked about; the text's size when none is left.
    qsizetype m_nextHash = -1;
    const DateContext &m_context;
    QString m_filterNeedle;
    std::vector<Node> m_nodes;
    std::vector<Line> m_lines;
    Children m_roots;
    std::vector<qsizetype> m_stack;
    // Handed to each task under the heading: they share it.
    SharedOptional<QString> m_groupHeading;
    int m_watchedTaskLine = -1;
    bool m_watchedTaskSeen = false;
    QList<int> m_watchedDescriptionLines;
};

} // namespace

QList<TaskItem> TaskParser::parse(const QString &text, const QUrl &fileURL,
    const ParserSettings &settings, const DateContext &context)
{
    return parseNote(text, NoteUrl::of(fileURL), settings, context);
}

QList<TaskItem> TaskParser::parseNote(const QString &text, const NoteUrl &note,
    const ParserSettings &settings, const DateContext &context)
{
    NoteReader reader(note, settings, context);
    reader.read(text);
    QList<TaskItem> tasks = reader.build();
    TaskTextPacker::pack(tasks);
    return tasks;
}

std::optional<QList<int>> TaskParser::descriptionLineIndices(
    const QString &text, int taskLine, const ParserSettings &settings, const DateContext &context)
{
    NoteReader reader(NoteUrl::of(QUrl()), settings, context);
    reader.watchTask(taskLine);
    reader.read(text);
    return reader.watchedDescriptionLines();
}

std::optional<TaskParser::Heading> TaskParser::parseHeading(const QString &line)
{
    // Cheap test before trimming: the first character that is not white space is "#".
    qsizetype begin = 0;
    while (begin < line.size() && Text::isSpace(line.at(begin).unicode()))
        ++begin;
    if (begin == line.size() || line.at(begin) != u'#')
        return std::nullopt;

    // Seen in place: only the title is copied.
    const QStringView trimmedLine = Text::trimmedView(line);
    qsizetype level = 0;
    while (level < trimmedLine.size() && trimmedLine.at(level) == u'#')
        ++level;
    if (level > 6 || level >= trimmedLine.size() || trimmedLine.at(level) != u' ')
        return std::nullopt;
    return Heading { int(level), Text::trimmedView(trimmedLine.sliced(level)).toString() };
}

int TaskParser::leadingWhitespaceCount(QStringView line)
{
    int count = 0;
    while (count < line.size() && (line.at(count) == u' ' || line.at(count) == u'\t'))
        ++count;
    return count;
}

} // namespace Quorrel
