#include "intents/entities/taskentity.h"

#include <QSet>

#include "identity/notepathresolver.h"
#include "identity/taskidentitystore.h"
#include "model/taskitem.h"
#include "model/text.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const Text::IcuRegex &tagPattern()
{
    static const Text::IcuRegex pattern(u"(?:^|\\s)#[\\w\\-/]+"_s);
    return pattern;
}

const Text::IcuRegex &whitespacePattern()
{
    static const Text::IcuRegex pattern(u"\\s+"_s);
    return pattern;
}

const Text::IcuRegex &markdownLinkPattern()
{
    static const Text::IcuRegex pattern(u"\\[[^\\]]*\\]\\(([^)\\s]+)\\)"_s);
    return pattern;
}

const Text::IcuRegex &linkPattern()
{
    static const Text::IcuRegex pattern(
        u"\\b(?:[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s<>\"']+|mailto:[^\\s<>\"'@]+@[^\\s<>\"']+|www\\.[^\\s<>\"']+)"_s,
        Text::IcuRegex::CaseInsensitive);
    return pattern;
}

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Whether the patterns' "\s" may match `c`: every ASCII character but the space counted as
// such when it is a control character, and beyond ASCII anything near white space.
bool mayBeSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x7F)
        return u < 0x20;
    return u <= 0xA0 || c.isSpace() || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph || c.category() == QChar::Separator_Space
        || u == 0x180E || u == 0x200B;
}

// True when neither "#" nor any white space but single spaces between other characters is
// in the text, so that taking out the tags and collapsing white space leaves it unchanged.
bool isPlainTitle(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.front() == u' ' || text.back() == u' ')
        return false;
    bool afterSpace = false;
    for (const QChar c : text) {
        if (c == u' ') {
            if (afterSpace)
                return false;
            afterSpace = true;
            continue;
        }
        afterSpace = false;
        if (c == u'#' || mayBeSpace(c))
            return false;
    }
    return true;
}

// What the two patterns make of a text whose only white space is the space, the tab and
// the line and form feeds and returns ("\\s" matches each, so each is made one space), and
// whose tags hold only ASCII letters, digits, "_", "-" and "/": none when it is not such a
// text, which is left to the patterns. Notes saved with CRLF line ends end every task's
// text in a return.
std::optional<QString> titleOfSimpleText(const QString &text)
{
    const auto isSpace
        = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; };
    const auto isTagCharacter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-' || c == u'/';
    };
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = isSpace(text.at(i)) ? QChar(u' ') : text.at(i);
        if (c != u' ' && mayBeSpace(c))
            return std::nullopt;
        // A tag starts the text or follows a space, which it takes with it.
        const qsizetype hash = c == u' ' ? i + 1 : i;
        const bool tag = hash + 1 < size && text.at(hash) == u'#' && (c == u' ' || i == 0);
        if (tag && text.at(hash + 1).unicode() >= 0x80)
            return std::nullopt;
        if (tag && isTagCharacter(text.at(hash + 1).unicode())) {
            qsizetype end = hash + 1;
            while (end < size && isTagCharacter(text.at(end).unicode()))
                ++end;
            if (end < size && text.at(end).unicode() >= 0x80)
                return std::nullopt;
            result.append(u' ');
            i = end;
            continue;
        }
        result.append(c);
        ++i;
    }
    QString collapsed;
    collapsed.reserve(result.size());
    for (const QChar c : std::as_const(result)) {
        if (c == u' ' && (collapsed.isEmpty() || collapsed.back() == u' '))
            continue;
        collapsed.append(c);
    }
    if (!collapsed.isEmpty() && collapsed.back() == u' ')
        collapsed.chop(1);
    return collapsed;
}

QString statusWord(const TaskStatus &status)
{
    switch (status.kind()) {
    case TaskStatus::open:
        return u"Open"_s;
    case TaskStatus::done:
        return u"Done"_s;
    case TaskStatus::inProgress:
        return u"In Progress"_s;
    case TaskStatus::cancelled:
        return u"Cancelled"_s;
    case TaskStatus::forwarded:
        return u"Forwarded"_s;
    case TaskStatus::scheduled:
        return u"Scheduled"_s;
    case TaskStatus::question:
        return u"Question"_s;
    case TaskStatus::important:
        return u"Important"_s;
    case TaskStatus::custom:
        return status.character();
    }
    return {};
}

} // namespace

QString TaskEntity::titleWithoutTags(const QString &text)
{
    // Most titles hold no tag and no run of white space: the patterns would change nothing.
    if (isPlainTitle(text))
        return text;
    if (std::optional<QString> title = titleOfSimpleText(text))
        return *title;
    const QString untagged = tagPattern().replaceAll(text, u" "_s);
    return trimmedSpacesAndTabs(whitespacePattern().replaceAll(untagged, u" "_s));
}

QStringList TaskEntity::uniqueTags(const QStringList &tags)
{
    // A line has a handful of tags: comparing each with those before it costs less than a
    // set, and a list without repeats is handed back shared.
    const auto seenBefore = [&](qsizetype index) {
        for (qsizetype i = 0; i < index; ++i) {
            if (tags.at(i) == tags.at(index))
                return true;
        }
        return false;
    };
    qsizetype first = 0;
    while (first < tags.size() && !seenBefore(first))
        ++first;
    if (first == tags.size())
        return tags;
    QStringList result = tags.mid(0, first);
    for (qsizetype i = first + 1; i < tags.size(); ++i) {
        if (!seenBefore(i))
            result.append(tags.at(i));
    }
    return result;
}

QList<QUrl> TaskEntity::detectLinks(const QString &text)
{
    static constexpr QStringView closing = u".,;:!?)]}";
    QList<QUrl> result;
    for (const Text::IcuRegex::Match &match : linkPattern().findAll(text)) {
        QString link = match.captured(text);
        while (!link.isEmpty() && closing.contains(link.back()))
            link.chop(1);
        if (link.startsWith(u"www."_s, Qt::CaseInsensitive))
            link.prepend(u"http://"_s);
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            result.append(url);
    }
    return result;
}

QList<QUrl> TaskEntity::extractURLs(const QString &text)
{
    // Neither pattern can match a line without these.
    if (!text.contains(u"://"_s) && !text.contains(u"mailto:"_s, Qt::CaseInsensitive)
        && !text.contains(u"www."_s, Qt::CaseInsensitive) && !text.contains(u"]("_s))
        return {};
    QList<QUrl> result;
    QSet<QString> taken;
    const auto take = [&](const QUrl &url) {
        const QString absolute = url.toString();
        if (taken.contains(absolute))
            return;
        taken.insert(absolute);
        result.append(url);
    };
    for (const QUrl &url : detectLinks(text))
        take(url);
    for (const Text::IcuRegex::Match &match : markdownLinkPattern().findAll(text)) {
        if (match.groupStarts.size() < 2 || match.groupStarts.at(1) < 0)
            continue;
        const QUrl url(match.captured(text, 1), QUrl::StrictMode);
        if (url.isValid())
            take(url);
    }
    return result;
}

TaskEntity::Note TaskEntity::Note::of(const QUrl &file, const QUrl &vaultRoot)
{
    const ListEntity list = ListEntity::fromFile(file, vaultRoot);
    return { list, list.path };
}

TaskEntity::Note TaskEntity::Note::of(
    const QUrl &file, NotePathResolver &resolver, const QStringList &rootParts)
{
    const std::optional<NotePathResolver::NotePath> path = resolver.resolve(file, rootParts);
    const ListEntity list
        = ListEntity::fromFile(file, path ? std::optional(path->key) : std::nullopt);
    return { list, list.path };
}

TaskEntity TaskEntity::queryProperties(const TaskItem &task, const Note *note, const Needs &needs)
{
    TaskEntity entity;
    setQueryProperties(entity, task, note, needs);
    return entity;
}

void TaskEntity::setQueryProperties(
    TaskEntity &entity, const TaskItem &task, const Note *note, const Needs &needs)
{
    entity.title = needs.title ? queryTitle(task) : QString();
    entity.tags = needs.tags ? queryTags(task) : QStringList();
    entity.heading = needs.heading ? queryHeading(task) : std::nullopt;
    setPlainQueryProperties(entity, task, needs.list ? note : nullptr);
}

void TaskEntity::setPlainQueryProperties(TaskEntity &entity, const TaskItem &task, const Note *note)
{
    entity.dueDate = task.due;
    entity.completionDate = task.done;
    entity.isCompleted = task.status.isFinished();
    entity.isFlagged = task.priority == Priority::highest;
    entity.list.reset();
    entity.filePath.clear();
    if (note) {
        entity.list = note->list;
        entity.filePath = note->filePath;
    }
    entity.priorityLevel = queryPriority(task);
    entity.statusLabel = statusWord(task.status);
}

// In NFC, once per task: conditions compare them with text of either normal form.
QString TaskEntity::queryTitle(const TaskItem &task)
{
    return Text::nfc(titleWithoutTags(task.text));
}

QStringList TaskEntity::queryTags(const TaskItem &task)
{
    QStringList tags = task.tags;
    for (QString &tag : tags) {
        tag = Text::nfc(tag);
        if (!tag.startsWith(u'#'))
            tag.prepend(u'#');
    }
    return uniqueTags(tags);
}

std::optional<QString> TaskEntity::queryHeading(const TaskItem &task)
{
    if (!task.groupHeading)
        return std::nullopt;
    return Text::nfc(*task.groupHeading);
}

std::optional<TaskPriorityAppEnum> TaskEntity::queryPriority(const TaskItem &task)
{
    if (!task.priority)
        return std::nullopt;
    return TaskPriorityAppEnumInfo::fromPriority(*task.priority);
}

QString TaskEntity::statusLabelOf(const TaskItem &task)
{
    return statusWord(task.status);
}

std::optional<TaskEntity> TaskEntity::fromTask(
    const TaskItem &task, const QUrl &vaultRoot, TaskIdentityStore &store, bool omitSubtasks)
{
    return fromTask(task, Note::of(task.sourceFile, vaultRoot), vaultRoot, store, omitSubtasks);
}

std::optional<TaskEntity> TaskEntity::fromTask(const TaskItem &task, const Note &note,
    const QUrl &vaultRoot, TaskIdentityStore &store, bool omitSubtasks)
{
    const std::optional<QString> id = store.identity(task);
    if (!id)
        return std::nullopt;
    TaskEntity entity = queryProperties(task, &note, Needs());
    entity.id = *id;
    if (task.recurrence)
        entity.recurrenceText = task.recurrence->raw;
    entity.scheduledDate = task.scheduled;
    entity.startDate = task.start;
    const QString description = task.descriptionLines.join(u'\n');
    if (!description.isEmpty())
        entity.note = description;
    if (!omitSubtasks) {
        for (const TaskItem &subtask : task.subtasks) {
            // A subtask sits in its parent's note.
            std::optional<TaskEntity> child = subtask.sourceFile == task.sourceFile
                ? fromTask(subtask, note, vaultRoot, store, true)
                : fromTask(subtask, vaultRoot, store, true);
            if (child)
                entity.subtasks.append(std::move(*child));
        }
    }
    entity.urls = extractURLs(task.rawText);
    return entity;
}

DisplayRepresentation TaskEntity::displayRepresentation() const
{
    QString subtitle;
    if (heading)
        subtitle = *heading;
    else if (list)
        subtitle = list->name;
    else
        subtitle = filePath;
    return { title, subtitle,
        isCompleted ? u"checkbox-checked-symbolic"_s : u"checkbox-symbolic"_s };
}

} // namespace Quorrel
