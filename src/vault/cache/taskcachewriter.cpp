/*
 * Builds the task cache as JSON in one buffer, which goes to the sink when it reaches flushSize
 * and once more at the end. write() puts out the head, a line for each note and the closing line;
 * task() writes one task and calls itself for the subtasks, which is why write() has depth()
 * measure them first. A sink failure does not stop the walk: it stays in m_ok, keeps later text
 * from the sink and becomes the result of write().
 */
#include "vault/cache/taskcachewriter.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "model/fileurl.h"
#include "model/jsonwriter.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

constexpr qsizetype flushSize = 1 << 20;

} // namespace

TaskCacheWriter::TaskCacheWriter(const TaskCacheCodec::Sink &sink)
    : m_sink(sink)
{
    // The size is checked only after an append, so the buffer runs somewhat past flushSize before
    // it is flushed.
    m_buffer.reserve(flushSize + 4096);
}

// A task without subtasks has depth 1, one with a subtask that has its own has 3. The order of the
// visits does not matter, as only the maximum counts.
int TaskCacheWriter::depth(const TaskItem &task)
{
    // Without recursion: the point is to measure trees too deep for it.
    int deepest = 0;
    std::vector<std::pair<const TaskItem *, int>> pending { { &task, 1 } };
    while (!pending.empty()) {
        // A copy, since pop_back() would leave a reference dangling.
        const auto [item, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        for (const TaskItem &subtask : item->subtasks)
            pending.emplace_back(&subtask, level + 1);
    }
    return deepest;
}

bool TaskCacheWriter::write(const TasksByFile &tasksByFile, const QDateTime &savedAt)
{
    raw("{\"version\":");
    integer(TaskCache::currentVersion);
    raw(",\"savedAt\":");
    date(savedAt);
    // Each note on a line of its own: a line break can only stand between tokens, so a reader
    // can split the notes at line breaks without reading what lies before.
    raw(",\"tasksByFile\":{");
    bool first = true;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        const QList<TaskItem> &tasks = it.value();
        if (std::any_of(tasks.cbegin(), tasks.cend(),
                [](const TaskItem &task) { return depth(task) > TaskCacheCodec::maxTaskDepth; })) {
            // Left to the next scan, which reads the note itself.
            static const Log log(u"TaskCache");
            log.info(u"Not caching %1: its tasks nest too deeply", it.key().toLocalFile());
            continue;
        }
        // The comma comes before a note instead of after it, so a skipped note leaves no stray
        // one, even when it is the first or the last.
        raw(first ? "\n" : ",\n");
        first = false;
        const QString fileText = FileUrl::toText(it.key());
        string(fileText);
        raw(":[");
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (i > 0)
                raw(",");
            task(tasks.at(i), it.key(), fileText);
        }
        raw("]");
    }
    raw("\n}}");
    flush();
    return m_ok;
}

void TaskCacheWriter::raw(const char *text)
{
    m_buffer.append(text);
}

void TaskCacheWriter::raw(QByteArrayView text)
{
    m_buffer.append(text);
}

void TaskCacheWriter::integer(qint64 value)
{
    // The longest qint64, the minimum, takes 20 characters with its sign, so the conversion cannot
    // run out of room. No terminator is written, hence the explicit length.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_buffer.append(text, end - text);
}

void TaskCacheWriter::string(QStringView text)
{
    JsonWriter::appendString(m_buffer, text);
    flushIfFull();
}

void TaskCacheWriter::date(const QDateTime &date)
{
    JsonWriter::appendDate(m_buffer, date);
}

void TaskCacheWriter::strings(const QStringList &list)
{
    raw("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            raw(",");
        string(list.at(i));
    }
    raw("]");
}

void TaskCacheWriter::task(const TaskItem &task, const QUrl &file, const QString &fileText)
{
    raw("{\"id\":");
    string(task.id.toString());
    raw(",\"sourceFile\":");
    // Reuses the text made once for the note, so the URL is converted again only for a task that
    // names another file.
    string(task.sourceFile == file ? fileText : FileUrl::toText(task.sourceFile));
    raw(",\"lineIndex\":");
    integer(task.lineIndex);
    raw(",\"lineCount\":");
    integer(task.lineCount);
    raw(",\"indentLevel\":");
    integer(task.indentLevel);
    raw(",\"status\":");
    string(task.status.character());
    raw(",\"text\":");
    string(task.text);
    raw(",\"rawText\":");
    string(task.rawText);
    raw(",\"descriptionLines\":");
    strings(task.descriptionLines);
    raw(",\"subtasks\":[");
    for (qsizetype i = 0; i < task.subtasks.size(); ++i) {
        if (i > 0)
            raw(",");
        this->task(task.subtasks.at(i), file, fileText);
    }
    raw("]");
    const std::pair<const char *, const PackedOptional<QDateTime> *> dates[] = {
        { ",\"due\":", &task.due },
        { ",\"scheduled\":", &task.scheduled },
        { ",\"start\":", &task.start },
        { ",\"done\":", &task.done },
    };
    // Unset values are left out altogether. Each key brings its own leading comma, which works
    // because "id" has always been written before.
    for (const auto &[key, date] : dates) {
        if (*date) {
            raw(key);
            this->date(**date);
        }
    }
    if (task.priority) {
        raw(",\"priority\":");
        integer(task.priority->rawValue());
    }
    if (task.recurrence) {
        raw(",\"recurrence\":{\"raw\":");
        string(task.recurrence->raw);
        raw("}");
    }
    raw(",\"tags\":");
    strings(task.tags);
    if (task.groupHeading) {
        raw(",\"groupHeading\":");
        string(*task.groupHeading);
    }
    raw("}");
    flushIfFull();
}

void TaskCacheWriter::flushIfFull()
{
    if (m_buffer.size() >= flushSize)
        flush();
}

void TaskCacheWriter::flush()
{
    // After a failure the text is still dropped below, so the buffer does not keep growing while
    // the rest of the tasks are walked.
    if (m_ok && !m_buffer.isEmpty())
        m_ok = m_sink(m_buffer);
    m_buffer.resize(0); // keeps the capacity
}

} // namespace Quorrel
