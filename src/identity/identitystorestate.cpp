/*
 * Keeps, for each note file, a compact list of the live records' ids, built from the record table.
 * rememberFile ties a file to a note key, refreshLookup fills its list when it is out of date, and
 * matchIdentity then finds an id by digest and line. fileByKey and moreFilesByKey lead back from a
 * key to its files, so that forgetLookups can mark their lists. A change to a note's records
 * therefore shows in a lookup only after forgetLookups and another refresh.
 */
#include "identity/identitystorestate.h"

#include <algorithm>

#include "identity/hextext.h"

namespace Quorrel {

IdentityStoreState::NoteLookup &IdentityStoreState::rememberFile(
    const QUrl &file, const std::optional<QString> &key)
{
    auto found = lookupsByFile.find(file);
    if (found != lookupsByFile.end() && found->key == key)
        return *found;
    // A file that had another key is taken off that key first; otherwise changes to the old note
    // would go on marking this lookup.
    if (found == lookupsByFile.end())
        found = lookupsByFile.insert(file, {});
    else if (found->key)
        forgetFile(*found->key, file);
    found->key = key;
    found->isCurrent = false;
    // Needed above all when there is no key: refreshLookup then returns early, and old ids would
    // still match.
    found->live = {};
    if (key) {
        if (fileByKey.contains(*key))
            moreFilesByKey.insert(*key, file);
        else
            fileByKey.insert(*key, file);
    }
    return *found;
}

// With first file A and further file B, forgetting B only drops it from moreFilesByKey, while
// forgetting A moves B up to first. So a key with files always has one in fileByKey, which
// forgetLookups relies on.
void IdentityStoreState::forgetFile(const QString &key, const QUrl &file)
{
    if (moreFilesByKey.remove(key, file) > 0)
        return;
    const auto first = fileByKey.find(key);
    if (first == fileByKey.end() || *first != file)
        return;
    // A further file of the key, if any, becomes its first.
    const auto more = moreFilesByKey.find(key);
    if (more == moreFilesByKey.end()) {
        fileByKey.erase(first);
        return;
    }
    *first = *more;
    moreFilesByKey.erase(more);
}

void IdentityStoreState::forgetLookups(const QString &key)
{
    const auto first = fileByKey.constFind(key);
    if (first == fileByKey.cend())
        return;
    const auto forget = [this](const QUrl &file) {
        const auto lookup = lookupsByFile.find(file);
        if (lookup != lookupsByFile.end())
            lookup->isCurrent = false;
    };
    forget(*first);
    // Entries of one key lie next to each other, so the walk ends at the first other key.
    for (auto more = moreFilesByKey.constFind(key);
         more != moreFilesByKey.cend() && more.key() == key; ++more)
        forget(*more);
}

QString IdentityStoreState::NoteLookup::idOf(const LookupLine &line) const
{
    // For such an id idLow is an index into textIDs, so the line must come from this same lookup.
    if (line.idIsText)
        return textIDs.at(qsizetype(line.idLow));
    return HexText::uuidText(line.idHigh, line.idLow);
}

void IdentityStoreState::refreshLookup(NoteLookup &lookup) const
{
    if (lookup.isCurrent || !lookup.key)
        return;
    const QList<IdentityRecord> noteRecords = records.recordsOf(*lookup.key);
    // Read in step with noteRecords: the same index means the same record.
    const QList<quint64> rawTextHashes = records.rawTextHashesOf(*lookup.key);
    QList<LookupLine> live;
    QStringList textIDs;
    // Every note's lookup is kept, one line per task of the vault: no growth slack.
    live.reserve(noteRecords.size());
    for (qsizetype i = 0; i < noteRecords.size(); ++i) {
        const IdentityRecord &record = noteRecords.at(i);
        if (!record.isLive())
            continue;
        LookupLine line;
        line.lineIndex = record.lineIndex;
        if (!HexText::parseUuid(record.id, line.idHigh, line.idLow)) {
            line.idIsText = true;
            line.idLow = quint64(textIDs.size());
            textIDs.append(record.id);
        }
        line.hasDigest = HexText::parseDigest(record.verificationDigest, line.verificationDigest);
        // The text is checked again at each lookup.
        if (rawTextHashes.at(i) != 0 && line.hasDigest) {
            line.seenRawTextHash = rawTextHashes.at(i);
            line.seenDigest = line.verificationDigest;
            line.hasSeen = true;
        }
        live.append(std::move(line));
    }
    lookup.live = std::move(live);
    lookup.textIDs = std::move(textIDs);
    lookup.isCurrent = true;
}

std::optional<QString> IdentityStoreState::matchIdentity(
    const NoteLookup &lookup, quint64 wanted, int lineIndex)
{
    const LookupLine *onlyMatch = nullptr;
    int matches = 0;
    for (const LookupLine &line : lookup.live) {
        if (!line.hasDigest || line.verificationDigest != wanted)
            continue;
        if (line.lineIndex == lineIndex)
            return lookup.idOf(line);
        ++matches;
        onlyMatch = &line;
    }
    if (matches != 1)
        return std::nullopt;
    return lookup.idOf(*onlyMatch);
}

// The seed is fixed so that hashes of equal text can be compared within a run.
quint64 IdentityStoreState::rawTextHash(QStringView rawText)
{
    static_assert(sizeof(size_t) >= sizeof(quint64) || sizeof(void *) != 8);
    return quint64(qHash(rawText, size_t(0x9E3779B97F4A7C15ull)));
}

void IdentityStoreState::rememberDiskPath(const NotePathResolver::NotePath &path)
{
    if (!records.hasNote(path.key))
        return;
    // Only differing paths are stored, so no entry means that the key is the path on disk.
    if (path.onDisk == path.key)
        diskPathsByPath.remove(path.key);
    else
        diskPathsByPath.insert(path.key, path.onDisk);
}

void IdentityStoreState::removeRecord(const QString &id)
{
    const auto found = records.find(id);
    if (!found)
        return;
    // Copied before the removal, because the steps after it still need the path.
    const QString path = found->relativePath;
    if (found->isLive())
        --liveCount;
    records.remove(id);
    if (!records.hasNote(path))
        diskPathsByPath.remove(path);
    forgetLookups(path);
}

} // namespace Quorrel
