#pragma once
// One list of the sidebar: a smart list (Today, Inbox, Completed) or the list of one note.
// Its id is the key under which lists are remembered and compared. Plain value; any thread.

#include <QString>
#include <QUrl>

namespace Quorrel {

class TaskList {
public:
    enum class Kind : quint8 { today, inbox, completed, file };
    using enum Kind;

    // One of the three smart lists; a note's list needs its URL, see makeFile().
    TaskList(Kind kind);
    static TaskList makeFile(const QUrl &fileURL, const QString &displayName);

    Kind kind() const { return m_kind; }
    // Empty for smart lists.
    const QUrl &fileURL() const { return m_fileURL; }
    const QString &displayName() const { return m_displayName; }

    // "smart.today", "smart.inbox", "smart.completed", or "file:" followed by the note's
    // whole URL text ("file:file:///v/a.md").
    QString id() const;
    // "Today", "Inbox", "Completed", or the display name.
    QString title() const;

    friend bool operator==(const TaskList &a, const TaskList &b);

private:
    Kind m_kind;
    QUrl m_fileURL;
    QString m_displayName;
};

size_t qHash(const TaskList &list, size_t seed = 0);

} // namespace Quorrel
