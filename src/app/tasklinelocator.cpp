#include "app/tasklinelocator.h"

#include "app/ownnotetexts.h"
#include "identity/identitytext.h"
#include "model/taskwriter.h"

namespace Quorrel {

namespace {

QStringView withoutCR(QStringView text)
{
    return text.endsWith(u'\r') ? text.chopped(1) : text;
}

} // namespace

bool TaskLineLocator::holds(QStringView found, const TaskItem &task)
{
    const QString line = withoutCR(found).toString();
    // A checkbox line's raw text follows its first "]"; a "#todo" line's is the whole line.
    const QStringView raw = withoutCR(task.rawText);
    return IdentityText::checkboxBody(line) == raw
        || QStringView(line).mid(task.indentLevel) == raw;
}

bool TaskLineLocator::isWholeLine(QStringView line, const TaskItem &task)
{
    if (!holds(line, task) || IdentityText::leadingIndentWidth(line.toString()) != task.indentLevel)
        return false;
    const qsizetype open = line.indexOf(u'[');
    const qsizetype close = line.indexOf(u']');
    // A "#todo" line has no checkbox, hence no status to compare.
    if (open < 0 || close < open)
        return true;
    return line.sliced(open + 1, close - open - 1) == task.status.character();
}

int TaskLineLocator::locate(const QString &text, const TaskItem &task, const OwnNoteTexts &ownTexts)
{
    int index = 0;
    int found = -1;
    bool twice = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        if (index == task.lineIndex && holds(line, task))
            return index;
        if (isWholeLine(line, task)) {
            twice = found >= 0;
            found = index;
        }
        if (end == text.size())
            break;
        start = end + 1;
        ++index;
        if (twice && index > task.lineIndex)
            break;
    }
    // After this process's own edit a line equal to the task's may be another task: the next
    // instance of a recurring task that was just completed.
    if (found < 0 || twice || ownTexts.contains(task.sourceFile.toLocalFile(), text))
        throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, task.lineIndex);
    return found;
}

} // namespace Quorrel
