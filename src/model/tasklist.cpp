/*
 * Gives a sidebar list its key, title, equality and hash, each chosen by its kind. A smart list is
 * identified by kind alone; a note's list adds URL and display name, which equality and hash must
 * both consult.
 */
#include "model/tasklist.h"

#include <QHashFunctions>

#include "model/fileurl.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

TaskList::TaskList(Kind kind)
    : m_kind(kind)
{
    Q_ASSERT_X(kind != file, "TaskList", "a note's list needs its URL");
}

TaskList TaskList::makeFile(const QUrl &fileURL, const QString &displayName)
{
    // Starts as `today` only to pass the constructor's assertion; the kind is replaced before
    // anyone sees the list.
    TaskList list(today);
    list.m_kind = file;
    list.m_fileURL = fileURL;
    list.m_displayName = displayName;
    return list;
}

QString TaskList::id() const
{
    switch (m_kind) {
    case today:
        return u"smart.today"_s;
    case inbox:
        return u"smart.inbox"_s;
    case completed:
        return u"smart.completed"_s;
    // The display name is left out, so two lists of one note under different names share an id yet
    // compare unequal.
    case file:
        return u"file:"_s + FileUrl::toText(m_fileURL);
    }
    return {};
}

QString TaskList::title() const
{
    switch (m_kind) {
    case today:
        return u"Today"_s;
    case inbox:
        return u"Inbox"_s;
    case completed:
        return u"Completed"_s;
    case file:
        return m_displayName;
    }
    return {};
}

bool operator==(const TaskList &a, const TaskList &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    return a.m_kind != TaskList::file
        || (a.m_fileURL == b.m_fileURL && Text::canonicalEquals(a.m_displayName, b.m_displayName));
}

size_t qHash(const TaskList &list, size_t seed)
{
    seed = qHashMulti(seed, static_cast<quint8>(list.kind()));
    if (list.kind() == TaskList::file)
        seed = Text::canonicalHash(list.displayName(), qHashMulti(seed, list.fileURL()));
    return seed;
}

} // namespace Quorrel
