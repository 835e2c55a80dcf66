/*
 * Turns a parsed task into the entity that queries and the desktop search index work with.
 * fromTask first asks the identity store for an id and gives up without one, then fills the fields
 * from the task and the vault root, with the helpers cleaning the title and tags and collecting
 * the links. Subtasks pass through the same fromTask, one level deep. The patterns are built on
 * first use and kept, so converting many tasks does not compile them again.
 */
#include "intents/taskentity.h"

#include <QSet>

#include "identity/taskidentitystore.h"
#include "model/taskitem.h"
#include "model/text.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const Text::IcuRegex &tagPattern()
{
    // A tag must start the text or follow whitespace, so the "#b" in "a#b" stays. The whitespace
    // after a tag is not consumed, which leaves it for a tag that follows directly.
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

// "Call #home mum" first becomes "Call  mum" with two spaces, then "Call mum". A text made of tags
// alone gives an empty title.
QString TaskEntity::titleWithoutTags(const QString &text)
{
    const QString untagged = tagPattern().replaceAll(text, u" "_s);
    return trimmedSpacesAndTabs(whitespacePattern().replaceAll(untagged, u" "_s));
}

// Keeps the first of equal tags and their order. The comparison is exact, so tags that differ in
// case both stay.
QStringList TaskEntity::uniqueTags(const QStringList &tags)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        if (seen.contains(tag))
            continue;
        seen.insert(tag);
        result.append(tag);
    }
    return result;
}

QList<QUrl> TaskEntity::detectLinks(const QString &text)
{
    static constexpr QStringView closing = u".,;:!?)]}";
    QList<QUrl> result;
    for (const Text::IcuRegex::Match &match : linkPattern().findAll(text)) {
        QString link = match.captured(text);
        // The pattern runs on through punctuation, so sentence marks and closing brackets come off
        // the end one by one. A Markdown link's closing bracket goes here too, and extractURLs can
        // then recognise the address as the same one.
        while (!link.isEmpty() && closing.contains(link.back()))
            link.chop(1);
        // Without a scheme, the check below would drop the link.
        if (link.startsWith(u"www."_s, Qt::CaseInsensitive))
            link.prepend(u"http://"_s);
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            result.append(url);
    }
    return result;
}

// Bare links come first, then Markdown targets not already taken. A Markdown target needs no
// scheme, so a relative one such as "notes/plan.md" is kept as well.
QList<QUrl> TaskEntity::extractURLs(const QString &text)
{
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

std::optional<TaskEntity> TaskEntity::fromTask(
    const TaskItem &task, const QUrl &vaultRoot, TaskIdentityStore &store, bool omitSubtasks)
{
    const std::optional<QString> id = store.identity(task);
    if (!id)
        return std::nullopt;
    TaskEntity entity;
    entity.id = *id;
    entity.title = titleWithoutTags(task.text);
    const QString note = task.descriptionLines.join(u'\n');
    if (!note.isEmpty())
        entity.note = note;
    if (!omitSubtasks) {
        // Passing true stops the recursion after the direct subtasks. A subtask without an id is
        // left out while its parent stays.
        for (const TaskItem &subtask : task.subtasks) {
            if (std::optional<TaskEntity> child = fromTask(subtask, vaultRoot, store, true))
                entity.subtasks.append(std::move(*child));
        }
    }
    QStringList tags;
    // The prefix is added before duplicates are removed, so "home" and "#home" count as one tag.
    for (const QString &tag : task.tags)
        tags.append(tag.startsWith(u'#') ? tag : u'#' + tag);
    entity.tags = uniqueTags(tags);
    entity.urls = extractURLs(task.rawText);
    entity.dueDate = task.due;
    entity.completionDate = task.done;
    entity.isCompleted = task.status.isFinished();
    entity.isFlagged = task.priority == Priority::highest;
    entity.list = ListEntity::fromFile(task.sourceFile, vaultRoot);
    entity.heading = task.groupHeading;
    if (task.recurrence)
        entity.recurrenceText = task.recurrence->raw;
    if (task.priority)
        entity.priorityLevel = TaskPriorityAppEnumInfo::fromPriority(*task.priority);
    entity.statusLabel = statusWord(task.status);
    entity.scheduledDate = task.scheduled;
    entity.startDate = task.start;
    entity.filePath = TaskIdentityStore::relativePath(task.sourceFile, vaultRoot)
                          .value_or(task.sourceFile.fileName());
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
