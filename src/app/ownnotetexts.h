#pragma once
// The note texts this process produced in its own recent edits, so that an edit can tell a
// note another program changed from one this process changed itself. One per process, made by
// the shell: every edit of a note runs on the note write queue, whichever state made it. Any
// thread.

#include <mutex>

#include <QHash>
#include <QList>
#include <QString>

namespace Quorrel {

class OwnNoteTexts final {
public:
    OwnNoteTexts() = default;
    Q_DISABLE_COPY_MOVE(OwnNoteTexts)

    // Records `text` as produced for the note at `path` (written, or about to be).
    void remember(const QString &path, const QString &text);
    // True when `text` is one of the last texts produced for the note at `path`.
    bool contains(const QString &path, const QString &text) const;

private:
    struct Stamp {
        qsizetype size = 0;
        size_t hash = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &text);

    mutable std::mutex m_mutex;
    // Newest last; a few per note are enough to cover one batch of edits and its retry.
    QHash<QString, QList<Stamp>> m_stamps;
};

} // namespace Quorrel
