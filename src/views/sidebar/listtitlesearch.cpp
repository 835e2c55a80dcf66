/*
 * Answers substring queries over list titles from a stored lower-cased copy of them. matching()
 * tests either the last matches or all the titles, and lowerTitles() rebuilds the copy, forgetting
 * the last query, when the set of lists is another one.
 */
#include "views/sidebar/listtitlesearch.h"

#include "model/text.h"

namespace Quorrel {

QList<qsizetype> ListTitleSearch::matching(const QList<TaskList> &lists, const QString &query)
{
    const QString needle = Text::lowerDefault(Text::trimmed(query));
    // A title holding the query holds every part of it: typing on only narrows what the
    // last letter matched.
    const bool narrowing
        = m_lists.isSharedWith(lists) && !m_lastNeedle.isEmpty() && needle.contains(m_lastNeedle);
    lowerTitles(lists);
    QList<qsizetype> matches;
    // After "in", both "inb" and "win" look just at the last matches; "i" may match more and
    // starts over.
    if (narrowing) {
        m_lookedAt = m_lastMatches.size();
        for (const qsizetype list : std::as_const(m_lastMatches)) {
            if (loweredTitle(list).contains(needle))
                matches.append(list);
        }
    } else {
        m_lookedAt = lists.size();
        for (qsizetype list = 0; list < lists.size(); ++list) {
            if (loweredTitle(list).contains(needle))
                matches.append(list);
        }
    }
    m_lastNeedle = needle;
    m_lastMatches = matches;
    return matches;
}

void ListTitleSearch::lowerTitles(const QList<TaskList> &lists)
{
    if (m_lists.isSharedWith(lists) && m_ends.size() == lists.size())
        return;
    // Holding a share keeps this data alive, so another set of lists can't turn up at the same
    // address and pass for it.
    m_lists = lists;
    m_titles.clear();
    m_ends.clear();
    m_ends.reserve(lists.size());
    m_lastNeedle.clear();
    m_lastMatches.clear();
    for (const TaskList &list : lists) {
        m_titles.append(Text::lowerDefault(list.title()));
        m_ends.append(m_titles.size());
    }
}

QStringView ListTitleSearch::loweredTitle(qsizetype list) const
{
    // "Inbox" and "Work" are stored as "inboxwork" with the ends 5 and 9, so place 1 starts at 5
    // and is 4 long. Searching the slice keeps a match from running across two titles.
    const qsizetype from = list == 0 ? 0 : m_ends.at(list - 1);
    return QStringView(m_titles).mid(from, m_ends.at(list) - from);
}

} // namespace Quorrel
