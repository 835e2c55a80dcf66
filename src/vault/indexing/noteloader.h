#pragma once
// Reads every Markdown note of a vault folder for the indexer's first scan: one walk that skips
// hidden items and Obsidian's, the trash's and git's folders, then the notes read on several
// threads at once. Blocking; call it off the main thread. Const members are thread-safe.

#include <atomic>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include "model/clock.h"
#include "model/note.h"
#include "vault/discovery/discoverytrace.h"
#include "vault/discovery/vault.h"

namespace Quorrel {

class NoteLoader final {
public:
    // The idle threads of `readers` read notes while the calling thread walks; none: the calling
    // thread reads them all once the walk is done. `readers` must outlive the loader.
    explicit NoteLoader(const Clock &clock,
        const QString &traceFilePath = DiscoveryTrace::defaultFilePath(),
        QThreadPool *readers = nullptr);

    // Whether a file or folder may be read at all. Unset, one counts as readable when it opens;
    // tests set it because permission bits do not stop root.
    void setReadableCheck(std::function<bool(const QString &path)> check);
    // 0 (the default) uses one thread per core.
    void setThreadCount(int threads);

    // Every note of the vault's folder, one per file, in walk order. Never fails: whatever
    // cannot be listed or read (a name that is not UTF-8 included) is left out and logged
    // with its reason, once per walk.
    QList<Note> loadNotes(const Vault &vault) const;

    // The same walk, reads and trace lines, but each note's path and text go to `visit` as soon
    // as it is read instead of being kept as a note; `visit` runs on several threads at once and
    // gets the note's position among the walk's candidates. A candidate that cannot be read is
    // visited without a text, so that a caller keeping walk order need not wait for it. Returns
    // the number of notes read.
    // `beforeListing`, when set, gets each folder, the vault's own first, on the walking
    // thread before the folder is listed, and may wait there. Once `keepGoing` turns false
    // the walk stops and no further note is read.
    using Visitor = std::function<void(
        qsizetype position, const QString &path, std::optional<QString> &&text)>;
    using FolderGate = std::function<void(const QString &folder)>;
    qsizetype visitNotes(const Vault &vault, const Visitor &visit,
        const FolderGate &beforeListing = {}, const std::atomic<bool> *keepGoing = nullptr) const;

    // The text of one note for parsing: none, logged with the reason, when the check refuses
    // the file or it cannot be read (a note gone meanwhile is not logged). Decoded as UTF-8,
    // else as ISO Latin-1.
    std::optional<QString> readNoteText(const QString &path) const;

    // The walk alone: every item below `folder` (hidden ones neither reported nor entered,
    // symbolic links to folders not entered) whose extension is "md" in any case and whose
    // path holds none of the excluded folders. None when the folder cannot be listed.
    static std::optional<QStringList> markdownCandidates(const QString &folder);

    // A symbolic link whose target is a note the walk of `resolvedFolder` (symlinks already
    // resolved) lists itself: such a note is listed once, under its own path.
    static bool isLinkToNoteOf(const QString &path, const QString &resolvedFolder);

    // "/.obsidian/", "/.trash/" or "/.git/" anywhere in the path, in that letter case.
    static bool isExcludedPath(QStringView path);
    // The last extension is "md" in any letter case.
    static bool hasMarkdownExtension(QStringView path);
    // Strict UTF-8 (a leading byte-order mark dropped), else ISO Latin-1, which takes any byte.
    static QString decode(QByteArrayView bytes);
    // The same, decoded into `room` (grown as needed) unless something else holds it; the text
    // returned shares it, so `room` is used again only once that text is let go.
    static QString decodeInto(QByteArrayView bytes, QString &room);

private:
    bool isReadable(const QString &path) const;
    // readNoteText() of the note `name` inside the folder open as `folder`, whose whole path is
    // `path` (see PosixFile::openRegularFileAt).
    std::optional<QString> readNoteText(const QString &path, int folder, const char *name) const;

    const Clock &m_clock;
    DiscoveryTrace m_trace;
    std::function<bool(const QString &)> m_readable;
    int m_threads = 0;
    QThreadPool *const m_readers;
};

} // namespace Quorrel
