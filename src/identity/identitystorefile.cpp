/*
 * Keeps each vault's identity records in a file of its own. Loading decodes the file into a table,
 * and saving encodes a table and passes the bytes to the writer function. Both ask path() first;
 * without a folder, loading gives an empty table and saving reports nothingToWrite. Loading and
 * saving use the same path, so a file that exists but cannot be used is moved aside before the
 * empty table is returned. Failures are reported through results and the log, not by exceptions.
 */
#include "identity/identitystorefile.h"

#include <algorithm>
#include <cerrno>

#include <QFileInfo>
#include <QTimeZone>

#include "identity/identitysnapshot.h"
#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/loggedfailures.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &fileLog()
{
    static const Log log(u"TaskIdentityStore");
    return log;
}

} // namespace

IdentityStoreFile::IdentityStoreFile(std::optional<QString> directory, const Clock &clock,
    QString launchID, FileWriter writeFile, QThreadPool *encodeHelpers)
    : m_directory(std::move(directory))
    , m_clock(clock)
    , m_launchID(std::move(launchID))
    , m_writeFile(std::move(writeFile))
    , m_encodeHelpers(encodeHelpers)
{
    // From here on m_writeFile can be called without a check, which save() relies on.
    if (!m_writeFile) {
        m_writeFile = [](const QString &path, const QByteArray &data, FileError *error) {
            return AtomicWriter::writePrivate(path, data, error);
        };
    }
}

std::optional<QString> IdentityStoreFile::path(const QString &vaultID) const
{
    // An unset directory asks AppPaths at each call; a set one is used even when empty, which
    // turns storage off.
    const QString folder = m_directory ? *m_directory : AppPaths::identityDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    return folder + u'/' + AppPaths::perVaultFileName(vaultID, u".identity.json"_s);
}

IdentityRecordTable IdentityStoreFile::load(const QString &vaultID) const
{
    const auto file = path(vaultID);
    if (!file)
        return {};
    FileError error;
    if (const std::optional<QByteArray> data = PosixFile::readAll(*file, &error, maxFileBytes)) {
        // The header and table are local, so records taken before a decoding failure are dropped.
        // A file that decodes but has another version leaves this block without returning and is
        // set aside below, just like a broken one.
        IdentitySnapshot header;
        IdentityRecordTable records;
        if (IdentitySnapshot::decode(
                *data, header, [&records](qsizetype count) { records.reserve(count); },
                [&records](const IdentityRecord &record) { records.append(record); })
            && header.version == IdentitySnapshot::currentVersion)
            return records;
    } else if (error.systemError == ENOENT || error.systemError == ENOTDIR) {
        return {}; // nothing stored yet: starting empty loses nothing
    }
    // Starting empty would let the next save overwrite every stable id of the vault, so the
    // file is kept aside for a later version or a person to recover.
    fileLog().info(u"Identity store for %1 missing or unreadable; starting empty", vaultID);
    setAside(*file);
    return {};
}

void IdentityStoreFile::setAside(const QString &path) const
{
    FileError error;
    const std::optional<QString> target = PosixFile::setAside(path, m_clock.now(), &error);
    if (!target) {
        fileLog().error(
            u"Could not move unreadable identity store %1 aside: %2", path, error.description());
        return;
    }
    fileLog().info(u"Moved unreadable identity store to %1", *target);
}

IdentityStoreFile::SaveResult IdentityStoreFile::save(
    const IdentityRecordTable &records, const QString &vaultID) const
{
    const auto file = path(vaultID);
    if (!file)
        return SaveResult::nothingToWrite;
    // Cuts the time to whole seconds in UTC: 08:00:00.750 is saved as 08:00:00.
    const QDateTime savedAt
        = QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch(), QTimeZone::utc());
    const QByteArray data = IdentitySnapshot::toJson(
        IdentitySnapshot::currentVersion, savedAt, m_launchID, records, m_encodeHelpers);
    // A failure here shows as the write's own failure.
    AtomicWriter::makePrivateFolder(QFileInfo(*file).absolutePath());
    FileError error;
    // The data is fully encoded before the writer is called, so the writer gets a whole snapshot
    // or is not called at all.
    if (!m_writeFile(*file, data, &error)) {
        // A folder that cannot be written fails every save alike: said once, with where.
        const QString folder = QFileInfo(*file).absolutePath();
        const QString reason = error.description();
        // Keyed by folder, not by vault: a second vault failing there for the same reason adds no
        // log line, but its save still returns failed.
        if (m_loggedFailures.isNew(folder, reason))
            fileLog().error(u"Failed to persist identity store: %1 (in %2)", reason, folder);
        return SaveResult::failed;
    }
    return SaveResult::written;
}

} // namespace Quorrel
