/*
 * Turns entities into rows, and rows into plain text. text() is built on rows(), so a drawn list
 * and the text agree on titles, subtitles and order. rows() and moreCount() use the same limit, so
 * the rows shown and the number left out add up to all entities.
 */
#include "intents/actions/taskanswersnippetview.h"

#include "model/ldmldateformatter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

QList<TaskAnswerSnippetView::Row> TaskAnswerSnippetView::rows(const QLocale &locale) const
{
    QList<Row> result;
    for (const TaskEntity &entity : entities.mid(0, maxRows)) {
        result.append({ entity.id, entity.isFlagged ? u"starred-symbolic"_s : u"radio-symbolic"_s,
            entity.isFlagged ? u"orange"_s : u"secondary"_s,
            entity.title.isEmpty() ? u"an untitled task"_s : entity.title,
            subtitle(entity, locale) });
    }
    return result;
}

int TaskAnswerSnippetView::moreCount() const
{
    // The difference is negative for a short list: 4 entities give -2, raised to 0, while 9 give
    // 3.
    return std::max(0, int(entities.size()) - maxRows);
}

QString TaskAnswerSnippetView::moreLine() const
{
    const int more = moreCount();
    return more > 0 ? u"+ %1 more"_s.arg(more) : QString();
}

std::optional<QString> TaskAnswerSnippetView::subtitle(
    const TaskEntity &entity, const QLocale &locale)
{
    QStringList parts;
    if (entity.dueDate) {
        // Uses the zone the date itself carries, since another zone could move a date near
        // midnight to the neighbouring day.
        const DateContext at = DateContext::at(*entity.dueDate, entity.dueDate->timeZone());
        parts.append(LdmlDateFormatter::formatMediumDate(locale, at));
    }
    if (entity.heading)
        parts.append(*entity.heading);
    else
        parts.append(entity.filePath);
    // Without a due date and with an empty path the only part is an empty string, so the result is
    // none and text() adds no dash.
    const QString joined = parts.join(u" · "_s);
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

QString TaskAnswerSnippetView::text(const QLocale &locale) const
{
    QStringList lines { heading };
    if (entities.isEmpty()) {
        lines.append(emptyMessage);
        return lines.join(u'\n');
    }
    for (const Row &row : rows(locale)) {
        // The flag is recognized by the row's colour, so a different colour name in rows() must be
        // changed here too.
        const QString icon = row.iconColor == u"orange"_s ? u"⚑"_s : u"○"_s;
        lines.append(
            icon + u' ' + row.title + (row.subtitle ? u" — "_s + *row.subtitle : QString()));
    }
    if (moreCount() > 0)
        lines.append(moreLine());
    return lines.join(u'\n');
}

} // namespace Quorrel
