#pragma once
// The run-local key of a parsed task: its note's URL text, "#", its line index, "#" and a hash
// of its raw text. Held as those parts, the URL text shared by all of a note's tasks, since the
// joined text would be the largest thing a task keeps; any other text is held whole. Plain
// value; any thread.

#include <optional>
#include <string_view>

#include <QString>
#include <QStringBuilder>

#include "model/compacttext.h"

namespace Quorrel {

class TaskId {
public:
    TaskId() = default;
    // Any text, held as it is; ids were plain text before they had parts.
    TaskId(const QString &text)
        : m_text(text)
    {
    }
    template <typename A, typename B>
    TaskId(const QStringBuilder<A, B> &text)
        : m_text(QString(text))
    {
    }
    // "<noteText>#<line>#<hash>"; `noteText` is meant to be shared by the note's tasks.
    TaskId(const QString &noteText, int line, qint64 hash)
        : m_text(noteText)
        , m_hash(hash)
        , m_line(line)
    {
    }

    // The id "<noteText>#<lineAndHash>" with parts, when `lineAndHash` is "<line>#<hash>" with
    // both numbers written as toString() writes them, so that the text reads back the same.
    static std::optional<TaskId> withParts(const QString &noteText, std::string_view lineAndHash);

    QString toString() const;
    bool isEmpty() const { return m_line < 0 && m_text.isEmpty(); }

    // As texts, letter for letter.
    friend bool operator==(const TaskId &a, const TaskId &b);
    // As texts, canonically equivalent ones equal.
    static bool canonicalEquals(const TaskId &a, const TaskId &b);

private:
    // Makes the ids of a note share one URL text.
    friend class TaskTextPacker;

    bool hasParts() const { return m_line >= 0; }

    // The note's URL text when the id has parts, else the whole id. The fields after the id
    // in a TaskItem take the tail padding after m_line.
    CompactText m_text;
    qint64 m_hash = 0;
    int m_line = -1;
};

// Equal for ids whose texts are canonically equivalent.
size_t canonicalHash(const TaskId &id, size_t seed = 0);

} // namespace Quorrel
