/*
 * Ties each text to the file stamp it was read under, so that a later write can tell whether the
 * file has changed. readStable() returns text and stamp together; the caller hands the stamp to
 * write(), which compares it with the current one and, on a difference, reports the newer text as
 * a conflict instead of replacing it. When the comparison passes or is skipped, atomicReplace()
 * passes the text to AtomicWriter.
 */
#include "vault/safefilewriter.h"

#include <QStringDecoder>

#include "platform/atomicwriter.h"
#include "platform/log.h"
#include "platform/posixfile.h"

namespace Quorrel {

namespace {

// Whole reads tried before a file that keeps changing is reported as Unstable.
constexpr int readAttempts = 3;

// One hook per thread: setting it affects only reads made on the same thread.
thread_local std::function<void(const QString &)> afterReadHook;

const Log &log()
{
    static const Log instance(u"SafeFileWriter");
    return instance;
}

} // namespace

std::optional<QString> SafeFileWriter::decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a multi-byte sequence cut off at the end an error, instead of keeping it for
    // a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is stored in the string, so hasError() has to be
    // asked after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<FileStamp> SafeFileWriter::modificationDate(const QString &path, FileError *error)
{
    return FileStamp::of(path, error);
}

std::optional<SafeFileWriter::StableText> SafeFileWriter::readStable(
    const QString &path, Error *error)
{
    const auto fail = [error](const FileError &cause) {
        if (error)
            *error = Error::io(cause);
        return std::nullopt;
    };

    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        FileError cause;
        const std::optional<FileStamp> before = modificationDate(path, &cause);
        if (!before)
            return fail(cause);
        const std::optional<QByteArray> bytes = PosixFile::readAll(path, &cause);
        if (!bytes)
            return fail(cause);
        // Runs between the read and the second stamp, where a change made by the hook is noticed
        // by the comparison below.
        if (afterReadHook)
            afterReadHook(path);
        const std::optional<FileStamp> after = modificationDate(path, &cause);
        if (!after)
            return fail(cause);
        if (!before->sameVersion(*after))
            continue; // changed while being read: this text may be a mix of two versions
        // Wrong encoding is not retried: the stamps matched, so another read would most likely
        // give the same bytes.
        std::optional<QString> text = decodeUtf8(*bytes);
        if (!text)
            return fail({ FileError::Kind::InvalidEncoding, 0, path });
        // The stamp belongs to the same version as the one taken before the read, so it can serve
        // as expectedMtime for a later write().
        return StableText { std::move(*text), *after };
    }
    return fail({ FileError::Kind::Unstable, 0, path });
}

bool SafeFileWriter::atomicReplace(const QString &text, const QString &path, FileError *error)
{
    // Something at the path is replaced; otherwise the note is created, and one that appeared
    // meanwhile (another program creating the same note) is never overwritten.
    const AtomicWriter::Mode mode = modificationDate(path).has_value()
        ? AtomicWriter::Mode::Replace
        : AtomicWriter::Mode::CreateNew;
    return AtomicWriter::write(path, text.toUtf8(), mode, error);
}

bool SafeFileWriter::write(const QString &text, const QString &path,
    const std::optional<FileStamp> &expectedMtime, Error *error)
{
    if (expectedMtime) {
        // When the stamp cannot be taken (nothing there, or unreadable attributes) there is
        // nothing to compare against, and the write goes ahead.
        const std::optional<FileStamp> current = modificationDate(path);
        if (current && !expectedMtime->sameVersion(*current)) {
            Error readError;
            // Read afresh, so the conflict carries the text and stamp of one version. If that read
            // fails, its error is reported in place of the conflict; either way nothing is
            // written.
            const std::optional<StableText> now = readStable(path, &readError);
            if (error)
                *error = now ? Error::conflict(now->text, now->mtime) : readError;
            return false;
        }
    }

    FileError cause;
    if (!atomicReplace(text, path, &cause)) {
        log().error(
            u"Atomic write failed for %1: %2", Log::priv(path), Log::priv(cause.description()));
        if (error)
            *error = Error::io(cause);
        return false;
    }
    return true;
}

void SafeFileWriter::setAfterReadHookForTesting(std::function<void(const QString &path)> hook)
{
    afterReadHook = std::move(hook);
}

} // namespace Quorrel
