#pragma once
// What finds a row of the last publication among a list's new rows, compared as it is rather
// than as text: writing every row's URL out would cost more than the rest of an update. Any
// thread; a NoteHashes belongs to one update.

#include <optional>

#include <QHash>
#include <QString>
#include <QUrl>

#include "app/tasklistrow.h"

namespace Quorrel {

struct RowKey {
    // The same header; else a task of the same note at the same line with the same text, then
    // with the same text, then at the same line.
    enum class Match : quint8 { exact, text, place };

    // The hashes of notes' URLs: a note's tasks share one URL, so its data finds the hash
    // worked out before. Equal URLs hash alike whichever copy is asked.
    class NoteHashes {
    public:
        size_t of(const QUrl &url);

    private:
        QHash<const void *, size_t> m_hashes;
    };

    // The parts of `row` that `match` compares; none for a header unless matched exactly.
    static std::optional<RowKey> of(const TaskListRow &row, Match match, NoteHashes &notes);

    // No URL for a header; the note's hash is worked out once per note, and the key hashes by it.
    QUrl note;
    size_t noteHash = 0;
    int line = -1;
    QString text;
    friend bool operator==(const RowKey &a, const RowKey &b)
    {
        return a.line == b.line && a.text == b.text && a.note == b.note;
    }
};

size_t qHash(const RowKey &key, size_t seed = 0);

} // namespace Quorrel
