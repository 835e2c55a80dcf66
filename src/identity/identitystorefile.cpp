#include "identity/identitystorefile.h"

#include <algorithm>
#include <cerrno>

#include <QFileInfo>
#include <QTimeZone>

#include "identity/identitysnapshot.h"
#include "platform/apppaths.h"
#include "platform/atomicwriter.h"
#include "platform/log.h"
#include "platform/posixfile.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &fileLog()
{
    static const Log log(u"TaskIdentityStore");
    return log;
}

// UTF-16 code units reordered so that comparing them orders texts by Unicode scalar value:
// surrogates (U+D800-DFFF) stand for scalars above U+FFFF, so they must sort after
// U+E000-FFFF, which plain code-unit order puts after them.
int scalarOrderKey(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

int compareByScalars(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return scalarOrderKey(x) < scalarOrderKey(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

IdentityStoreFile::IdentityStoreFile(
    std::optional<QString> directory, const Clock &clock, QString launchID, FileWriter writeFile)
    : m_directory(std::move(directory))
    , m_clock(clock)
    , m_launchID(std::move(launchID))
    , m_writeFile(std::move(writeFile))
{
    if (!m_writeFile) {
        m_writeFile = [](const QString &path, const QByteArray &data, FileError *error) {
            return AtomicWriter::writePrivate(path, data, error);
        };
    }
}

std::optional<QString> IdentityStoreFile::path(const QString &vaultID) const
{
    const QString folder = m_directory ? *m_directory : AppPaths::identityDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    return folder + u'/' + AppPaths::perVaultFileName(vaultID, u".identity.json"_s);
}

QList<IdentityRecord> IdentityStoreFile::load(const QString &vaultID) const
{
    const auto file = path(vaultID);
    if (!file)
        return {};
    FileError error;
    if (const std::optional<QByteArray> data = PosixFile::readAll(*file, &error)) {
        if (auto snapshot = IdentitySnapshot::fromJson(*data);
            snapshot && snapshot->version == IdentitySnapshot::currentVersion)
            return std::move(snapshot->records);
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
    QList<IdentityRecord> &records, const QString &vaultID) const
{
    const auto file = path(vaultID);
    if (!file)
        return SaveResult::nothingToWrite;
    sortForSnapshot(records);
    const QDateTime savedAt
        = QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch(), QTimeZone::utc());
    const IdentitySnapshot snapshot { IdentitySnapshot::currentVersion, savedAt, m_launchID,
        records };
    const QByteArray data = snapshot.toJson();
    // A failure here shows as the write's own failure.
    AtomicWriter::makePrivateFolder(QFileInfo(*file).absolutePath());
    FileError error;
    if (!m_writeFile(*file, data, &error)) {
        fileLog().error(u"Failed to persist identity store: %1", error.description());
        return SaveResult::failed;
    }
    return SaveResult::written;
}

void IdentityStoreFile::sortForSnapshot(QList<IdentityRecord> &records)
{
    // The id only settles records on the same line, so that equal content gives equal bytes.
    std::stable_sort(
        records.begin(), records.end(), [](const IdentityRecord &a, const IdentityRecord &b) {
            if (const int order = compareByScalars(a.relativePath, b.relativePath); order != 0)
                return order < 0;
            if (a.lineIndex != b.lineIndex)
                return a.lineIndex < b.lineIndex;
            return compareByScalars(a.id, b.id) < 0;
        });
}

} // namespace Quorrel
