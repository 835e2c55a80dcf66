#pragma once
// The lists whose title contains a query, for the list switcher: the titles are lower-cased
// once per set of lists and laid end to end, and a query that adds to the last one looks only
// at the lists that one matched. Main thread.

#include <QList>
#include <QString>

#include "model/tasklist.h"

namespace Quorrel {

class ListTitleSearch final {
public:
    // The places in `lists` of those whose title contains `query` (spaces and tabs trimmed, any
    // case), in order.
    QList<qsizetype> matching(const QList<TaskList> &lists, const QString &query);
    // How many titles the last search looked at.
    qsizetype titlesLookedAt() const { return m_lookedAt; }

private:
    // Lower-cases the titles of `lists` unless they are those lower-cased last.
    void lowerTitles(const QList<TaskList> &lists);
    QStringView loweredTitle(qsizetype list) const;

    // The lists whose titles are lower-cased, shared: a vault's lists stay the same while the
    // query is typed.
    QList<TaskList> m_lists;
    QString m_titles;
    // Where each title ends in m_titles.
    QList<qsizetype> m_ends;
    // The last query, lower-cased and trimmed, and the places it matched.
    QString m_lastNeedle;
    QList<qsizetype> m_lastMatches;
    qsizetype m_lookedAt = 0;
};

} // namespace Quorrel
