#pragma once
// The one place where a note is read for editing and written back: a read returns text with
// the stamp of exactly that text, and a write given the stamp of the caller's read refuses to
// replace a file changed since then. Any thread may call it; what it read and wrote last is
// kept in the KnownNoteVersions it is given, which must outlive it.

#include <functional>
#include <optional>

#include <QString>

#include "platform/files/fileerror.h"
#include "platform/files/filestamp.h"

namespace Quorrel {

class KnownNoteVersions;

class SafeFileWriter final {
public:
    using PathHook = std::function<void(const QString &path)>;

    explicit SafeFileWriter(KnownNoteVersions &versions);
    Q_DISABLE_COPY_MOVE(SafeFileWriter)

    struct Error {
        enum class Kind {
            Conflict, // the file changed after the caller's read: its text and stamp now
            Io, // a read, stamp, settle or write failure: `ioError` says which
        };
        Kind kind = Kind::Io;
        QString currentContent;
        FileStamp currentMtime;
        FileError ioError;

        static Error conflict(const QString &content, const FileStamp &mtime)
        {
            return { Kind::Conflict, content, mtime, {} };
        }
        static Error io(const FileError &error) { return { Kind::Io, {}, {}, error }; }

        bool operator==(const Error &) const = default;
    };

    struct StableText {
        QString text;
        // Pass this back as `expectedMtime` when writing a transform of `text`.
        FileStamp mtime;
        bool operator==(const StableText &) const = default;
    };

    // Reads the whole file as strict UTF-8 (a leading byte-order mark is dropped here and put
    // back by `write`) with the stamp taken just after the text; tries up to three times, one
    // after the other, until the stamps before and after the text are the same version
    // (FileStamp::sameVersion). A file changed within the last 0.2 s may be in the middle of an
    // in-place save: the read waits until it is that old (3 s in all at most). A note that held
    // tasks when last read or written here and is now less than half that size waits for 2 s
    // of quiet instead: it is most likely truncated by a save that has not written the rest.
    // Every failure is Io: a missing or unreadable file, invalid UTF-8 (InvalidEncoding), a
    // file still changing after the third attempt or the waits (Unstable).
    std::optional<StableText> readStable(const QString &path, Error *error = nullptr) const;

    // Writes `text` as UTF-8 through a temporary file that then replaces the target (or is
    // moved to its name when nothing is there; a file that appears meanwhile is not replaced).
    // With `expectedMtime`, a file at `path` that is no longer that version is left alone and
    // Conflict carries its current text and stamp; without it, nothing is tested. The test is
    // made again just before the swap, which exchanges the two files, and once more on the
    // file swapped out: an outside save that got in meanwhile, by rename or into the file
    // itself, is swapped back and reported as Conflict. While another program still holds the
    // swapped-out file open for writing (or, where that cannot be told, while it is less than
    // 2 s old and not our own), it is watched for up to 2 s, and a save into it goes back too.
    // A symlink at `path` is written through only to an existing regular ".md" file (else Io
    // with EPERM, or ENOENT for a dangling link): that file gets the text and the link stays.
    // A read-only note is refused (EACCES); a note starting with a byte-order mark keeps it.
    // A failed write logs one line and leaves no temporary file.
    bool write(const QString &text, const QString &path,
        const std::optional<FileStamp> &expectedMtime, Error *error = nullptr) const;

    // The steps above, exposed for their own tests.
    static std::optional<FileStamp> modificationDate(
        const QString &path, FileError *error = nullptr);
    // Strict UTF-8: none for any invalid sequence, overlong form or encoded surrogate.
    static std::optional<QString> decodeUtf8(const QByteArray &bytes);

    KnownNoteVersions &knownVersions() const { return m_versions; }

    // For tests: runs on the reading thread after each read of a file's text, before the
    // stamp after it is taken. Set it while no read runs; an empty function removes it.
    void setAfterReadHookForTesting(PathHook hook);
    // For tests: runs on the writing thread after a write's last look at the file it replaces,
    // just before the swap. Set it while no write runs; an empty function removes it.
    void setBeforeSwapHookForTesting(PathHook hook);

private:
    enum class Commit { Written, Conflict, Failed };
    Commit commit(const QString &text, const QString &path,
        const std::optional<FileStamp> &expectedMtime, FileError *error) const;
    qint64 unsettledForNs(const QString &path, const FileStamp &stamp) const;

    KnownNoteVersions &m_versions;
    PathHook m_afterReadHook;
    PathHook m_beforeSwapHook;
};

} // namespace Quorrel
