#include "platform/desktopsearch/fileentityindex.h"

#include <algorithm>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktopsearch/utf8bytes.h"
#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"SearchIndex");
    return instance;
}

// Version 1 was one JSON object of every type's records, rewritten on every change.
constexpr int fileVersion = 2;
const QByteArray header = QByteArrayLiteral("{\"version\":2}\n");
// Appended lines may make a file this much larger than it would be written whole, plus
// double: one note's change then appends, and the rewrites stay rare.
constexpr qint64 appendSlack = 256 * 1024;

// The due date as QDateTime writes it in ISO form with milliseconds. That writing costs more
// than the rest of a record, and a vault's tasks share a few hundred dates: each text is made
// once per thread and looked up by what decides it.
const QString &dueDateText(const QDateTime &date)
{
    struct Key {
        qint64 msecs;
        int offset;
        Qt::TimeSpec kind;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key, size_t seed = 0) const
        {
            return qHashMulti(seed, key.msecs, key.offset, int(key.kind));
        }
    };
    // Far more dates than any vault holds; past it the texts are made afresh.
    constexpr qsizetype limit = 4096;
    thread_local std::unordered_map<Key, QString, KeyHash> texts;
    // Nothing decides the text of one that is not valid, which is empty.
    if (!date.isValid()) {
        static const QString none;
        return none;
    }
    const Key key { date.toMSecsSinceEpoch(), date.offsetFromUtc(), date.timeSpec() };
    const auto found = texts.find(key);
    if (found != texts.end())
        return found->second;
    if (qsizetype(texts.size()) >= limit)
        texts.clear();
    return texts.emplace(key, date.toString(Qt::ISODateWithMs)).first->second;
}

// What an entry keeps of a record to write it again: its texts as they stand between the
// quotes of the file, each followed by a NUL, after a byte saying which are there. The id is
// the entry's key, and the names and the punctuation are the same for every record: about
// half of a task's line, not kept for each of the index's hundreds of thousands.
namespace Stored {
constexpr char description = 1;
constexpr char dueDate = 2;
constexpr char keywords = 4;
constexpr char end = '\0';
} // namespace Stored

void appendStored(QByteArray &out, const EntityIndexRecord &record)
{
    const char fields = (record.contentDescription ? Stored::description : 0)
        | (record.dueDate ? Stored::dueDate : 0)
        | (record.keywords.isEmpty() ? 0 : Stored::keywords);
    out.append(fields);
    Utf8Bytes::appendJsonEscaped(out, record.title);
    out.append(Stored::end);
    if (record.contentDescription) {
        Utf8Bytes::appendJsonEscaped(out, *record.contentDescription);
        out.append(Stored::end);
    }
    if (record.dueDate) {
        Utf8Bytes::appendJsonEscaped(out, dueDateText(*record.dueDate));
        out.append(Stored::end);
    }
    for (const QString &keyword : record.keywords) {
        Utf8Bytes::appendJsonEscaped(out, keyword);
        out.append(Stored::end);
    }
}

// The record as the file holds it, from its id and what appendStored() kept of it.
void appendJson(QByteArray &out, QStringView id, QByteArrayView stored)
{
    const char fields = stored.front();
    stored = stored.sliced(1);
    const auto field = [&out, &stored] {
        const qsizetype end = stored.indexOf(Stored::end);
        out.append('"');
        out.append(stored.first(end));
        out.append('"');
        stored = stored.sliced(end + 1);
    };
    out.append("{\"id\":");
    Utf8Bytes::appendJsonString(out, id);
    out.append(",\"title\":");
    field();
    if (fields & Stored::description) {
        out.append(",\"description\":");
        field();
    }
    if (fields & Stored::dueDate) {
        out.append(",\"dueDate\":");
        field();
    }
    if (fields & Stored::keywords) {
        out.append(",\"keywords\":[");
        field();
        while (!stored.isEmpty()) {
            out.append(',');
            field();
        }
        out.append(']');
    }
    out.append('}');
}

std::optional<EntityIndexRecord> fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    EntityIndexRecord record;
    record.id = object.value(u"id"_s).toString();
    if (record.id.isEmpty())
        return std::nullopt;
    record.title = object.value(u"title"_s).toString();
    if (object.contains(u"description"_s))
        record.contentDescription = object.value(u"description"_s).toString();
    if (object.contains(u"dueDate"_s)) {
        const QDateTime due
            = QDateTime::fromString(object.value(u"dueDate"_s).toString(), Qt::ISODateWithMs);
        if (due.isValid())
            record.dueDate = due;
    }
    for (const QJsonValue &keyword : object.value(u"keywords"_s).toArray())
        record.keywords.append(keyword.toString());
    return record;
}

// A text as searches compare it: canonically composed, so that a note written decomposed is
// found by what the desktop sends, and case-folded.
QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// What separates the texts of an entry's folded block; no term holding it matches.
constexpr char foldedSeparator = '\0';

void appendFolded(QByteArray &block, const QString &text)
{
    block.append(foldedSeparator);
    // The same as folded(text) in UTF-8 without the two strings between: the composed form
    // is the text itself, shared, unless it needs composing, and Qt folds a string code point
    // by code point, never one into several.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const auto plain = [](char16_t unit) {
        return unit == 0 ? '\0' : char(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
    };
    Utf8Bytes::appendCodePoints(block, composed, 4, plain,
        [](char *at, char32_t c) { return Utf8Bytes::put(at, QChar::toCaseFolded(c)); });
}

// The folded title: the first text of the block.
QByteArrayView foldedTitle(QByteArrayView block)
{
    const qsizetype end = block.indexOf(foldedSeparator, 1);
    return block.sliced(1, (end < 0 ? block.size() : end) - 1);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// The bytes of a stored text with each code point case-folded (ASCII letters made small in
// place), one at a time, as searches compare a title: without a buffer for each. A code
// point folds to at most four bytes.
class FoldedBytes {
public:
    FoldedBytes(QByteArrayView text, bool fold)
        : m_at(text.data())
        , m_end(text.data() + text.size())
        , m_fold(fold)
    {
    }
    // The next byte; -1 once there is none.
    int next()
    {
        if (m_pending != m_pendingEnd)
            return uchar(*m_pending++);
        if (m_at == m_end)
            return -1;
        if (!m_fold || uchar(*m_at) < 0x80)
            return uchar(m_fold ? asciiLower(*m_at++) : *m_at++);
        m_pending = m_buffer;
        m_pendingEnd = Utf8Bytes::put(m_buffer, QChar::toCaseFolded(Utf8Bytes::next(m_at)));
        return uchar(*m_pending++);
    }

private:
    const char *m_at;
    const char *m_end;
    const bool m_fold;
    char m_buffer[4] = {};
    const char *m_pending = m_buffer;
    const char *m_pendingEnd = m_buffer;
};

// Appends `text` with each code point case-folded, as FoldedBytes gives it.
void appendCaseFolded(QByteArray &out, QByteArrayView text)
{
    const qsizetype start = out.size();
    // A folded code point is at most one and a half times its bytes, or as many.
    out.resize(start + 2 * text.size());
    char *to = out.data() + start;
    FoldedBytes folded(text, true);
    for (int byte = folded.next(); byte >= 0; byte = folded.next())
        *to++ = char(byte);
    out.truncate(to - out.constData());
}

// The title that appendStored() kept.
QByteArrayView storedTitle(QByteArrayView stored)
{
    return stored.sliced(1, stored.indexOf(Stored::end, 1) - 1);
}

// What appendFolded() gives for the title, the description and the keywords where each is
// the text as stored with every code point case-folded. Most tasks' texts are (composed
// already, nothing escaped), whatever their script: their entries keep no folded block, and
// a search makes it again.
void appendPlainFolded(QByteArray &out, QByteArrayView stored)
{
    const char fields = stored.front();
    stored = stored.sliced(1);
    const auto text = [&out, &stored](bool folded) {
        const qsizetype end = stored.indexOf(Stored::end);
        if (folded) {
            out.append(foldedSeparator);
            appendCaseFolded(out, stored.first(end));
        }
        stored = stored.sliced(end + 1);
    };
    text(true);
    if (fields & Stored::description)
        text(true);
    else
        out.append(foldedSeparator);
    if (fields & Stored::dueDate)
        text(false);
    while (!stored.isEmpty())
        text(true);
}

bool matches(QByteArrayView folded, const QList<QByteArray> &foldedTerms)
{
    // The terms hold no separator, so a term found in the block lies within one of its texts.
    return std::all_of(foldedTerms.cbegin(), foldedTerms.cend(),
        [&](const QByteArray &term) { return folded.contains(term); });
}

// Type names are the program's own and name files: letters, digits and underscores only.
bool isTypeName(const QString &type)
{
    return !type.isEmpty() && std::all_of(type.cbegin(), type.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_';
    });
}

QByteArray jsonString(QStringView text)
{
    QByteArray out;
    Utf8Bytes::appendJsonString(out, text);
    return out;
}

} // namespace

FileEntityIndex::FileEntityIndex(QString folder, qint64 fileCap)
    : m_folder(std::move(folder))
    , m_fileCap(fileCap)
{
}

FileEntityIndex::~FileEntityIndex() = default;

QString FileEntityIndex::defaultPath()
{
    const QString folder = AppPaths::appSupportDirectory();
    return folder.isEmpty() ? QString() : folder + u"/Search"_s;
}

QString FileEntityIndex::filePath(const QString &folder, const QString &type)
{
    return folder + u'/' + type + u".jsonl"_s;
}

EntityEntryTable::Entry FileEntityIndex::PreparedEntries::at(qsizetype i) const
{
    const Placed &placed = entries.at(i);
    const QByteArrayView text = QByteArrayView(texts).sliced(placed.start);
    return { text.first(placed.storedSize), text.sliced(placed.storedSize, placed.foldedSize),
        placed.dueMSecs, placed.jsonSize };
}

void FileEntityIndex::prepare(
    const EntityIndexRecord &record, PreparedEntries &prepared, QByteArray &json) const
{
    QByteArray &buffer = prepared.texts;
    const qsizetype start = buffer.size();
    appendStored(buffer, record);
    m_serializedRecords.fetch_add(1, std::memory_order_relaxed);
    const qsizetype storedSize = buffer.size() - start;
    const QByteArrayView stored = QByteArrayView(buffer).sliced(start, storedSize);
    const qsizetype jsonStart = json.size();
    appendJson(json, record.id, stored);
    appendFolded(buffer, record.title);
    appendFolded(buffer, record.contentDescription.value_or(QString()));
    for (const QString &keyword : record.keywords)
        appendFolded(buffer, keyword);
    thread_local QByteArray plain;
    plain.resize(0);
    appendPlainFolded(plain, QByteArrayView(buffer).sliced(start, storedSize));
    if (QByteArrayView(buffer).sliced(start + storedSize) == plain)
        buffer.truncate(start + storedSize);
    // Places only: the texts move while the batch grows.
    prepared.entries.append({ start, qint32(storedSize), qint32(buffer.size() - start - storedSize),
        record.dueDate ? record.dueDate->toMSecsSinceEpoch() : EntityEntryTable::noDue,
        qint32(json.size() - jsonStart) });
}

EntityIndexRecord FileEntityIndex::recordOf(const QString &id, QByteArrayView stored)
{
    // Made as the file holds it, so it reads back as the file would.
    QByteArray json;
    appendJson(json, id, stored);
    return fromJson(QJsonDocument::fromJson(json).object()).value_or(EntityIndexRecord());
}

FileEntityIndex::TypeIndex &FileEntityIndex::loadLocked(const QString &type) const
{
    TypeIndex &index = m_types[type];
    if (!index.loaded) {
        index.loaded = true;
        if (!m_folder.isEmpty() && isTypeName(type))
            readFile(type, index);
    }
    return index;
}

void FileEntityIndex::readFile(const QString &type, TypeIndex &index) const
{
    const QString path = filePath(m_folder, type);
    // Without blocking and from regular files only: a pipe at the path must not hold the
    // caller (the reconcile queue, a query) and every caller after it.
    FileError readError;
    const std::optional<QByteArray> data
        = PosixFile::readAll(path, &readError, PosixFile::ownFileLimit);
    if (!data) {
        if (readError.systemError == ENOENT || readError.systemError == ENOTDIR)
            return;
        log().error(u"Could not read the search index: %1"_s, readError.description());
        if (readError.systemError == EFBIG) {
            // Far larger than any index; kept aside for a look, and rebuilt from the notes.
            if (const auto aside = PosixFile::setAside(path, QDateTime::currentDateTimeUtc()))
                log().info(u"Moved the oversized search index to %1"_s, *aside);
        }
        return;
    }
    QByteArrayView rest(*data);
    const auto nextLine = [&rest]() -> std::optional<QByteArrayView> {
        const qsizetype end = rest.indexOf('\n');
        // A line without its end was cut short: it does not count.
        if (end < 0)
            return std::nullopt;
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(end + 1);
        return line;
    };
    const std::optional<QByteArrayView> first = nextLine();
    if (!first
        || QJsonDocument::fromJson(first->toByteArray()).object().value(u"version"_s).toInt()
            != fileVersion) {
        // It is rebuilt from the notes, so an unreadable one is only started afresh.
        log().error(u"Ignoring an unreadable search index of %1"_s, type);
        return;
    }
    bool whole = true;
    while (const std::optional<QByteArrayView> line = nextLine()) {
        QJsonParseError error;
        const QJsonObject change = QJsonDocument::fromJson(line->toByteArray(), &error).object();
        if (error.error != QJsonParseError::NoError) {
            whole = false;
            continue;
        }
        QByteArray json;
        PreparedEntries prepared;
        for (const QJsonValue &value : change.value(u"index"_s).toArray()) {
            if (const std::optional<EntityIndexRecord> record = fromJson(value)) {
                json.resize(0);
                prepared.texts.resize(0);
                prepared.entries.resize(0);
                prepare(*record, prepared, json);
                index.entries.insert(record->id, prepared.at(0));
            }
        }
        for (const QJsonValue &id : change.value(u"delete"_s).toArray())
            index.entries.remove(id.toString());
    }
    index.entries.forEach([&index](qsizetype, const EntityEntryTable::Entry &entry) {
        index.liveBytes += entry.jsonSize + 1;
    });
    // What follows a damaged or cut line would be lost with it: the next change writes the
    // file whole.
    if (whole && rest.isEmpty())
        index.fileBytes = data->size();
}

bool FileEntityIndex::append(
    const QString &type, const QByteArray &line, qint64 expectedBytes) const
{
    const QByteArray path = QFile::encodeName(filePath(m_folder, type));
    // Never through a link, nor into a pipe.
    const int fd
        = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info = {};
    // Anything else has been at the file since this index left it: it is written whole. So
    // is one that a failed write may have left ending inside a line.
    const bool appended = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && info.st_size == expectedBytes && PosixFile::writeAll(fd, line);
    ::close(fd);
    return appended;
}

std::optional<qint64> FileEntityIndex::rewrite(
    const QString &type, const EntityEntryTable &entries, QString *failure) const
{
    QByteArray text = header;
    if (!entries.isEmpty()) {
        qsizetype size = text.size() + 16;
        entries.forEach([&size](qsizetype, const EntityEntryTable::Entry &entry) {
            size += entry.jsonSize + 1;
        });
        text.reserve(size);
        text.append("{\"index\":[");
        bool first = true;
        entries.forEach([&](qsizetype slot, const EntityEntryTable::Entry &entry) {
            if (!first)
                text.append(',');
            first = false;
            appendJson(text, entries.id(slot), entry.stored);
        });
        text.append("]}\n");
    }
    FileError error;
    if (!AtomicWriter::writePrivate(filePath(m_folder, type), text, &error)) {
        *failure = error.description();
        return std::nullopt;
    }
    return text.size();
}

void FileEntityIndex::removeLegacyFile()
{
    if (m_legacyChecked)
        return;
    m_legacyChecked = true;
    // Rebuilt from the notes, so nothing of it is carried over. Unlinking takes a link
    // itself away, never what it names.
    const QString legacy = m_folder + u'/' + legacyFileName;
    if (::unlink(QFile::encodeName(legacy).constData()) == 0)
        log().info(u"Removed the search index of an earlier version"_s);
}

template <typename Change>
std::optional<QString> FileEntityIndex::change(
    const QString &type, const QByteArray &line, Change &&apply)
{
    std::lock_guard write(m_writeMutex);
    qint64 fileBytes = -1;
    bool whole = false;
    TypeIndex *changed = nullptr;
    {
        std::lock_guard lock(m_mutex);
        TypeIndex &index = loadLocked(type);
        // Kept even when the write fails: searches answer from memory, and the next change
        // writes it all.
        apply(index);
        fileBytes = index.fileBytes;
        // A large index reaches the cap before it doubles: a file past it would not be read
        // back, and the index would be rebuilt at every launch.
        whole = fileBytes < 0 || index.liveBytes == 0
            || fileBytes + line.size() > std::min(2 * index.liveBytes + appendSlack, m_fileCap);
        changed = &index;
    }
    if (m_folder.isEmpty())
        return std::nullopt;
    if (!isTypeName(type))
        return u"No file can be named after the type \"%1\""_s.arg(type);
    removeLegacyFile();
    std::optional<qint64> written;
    QString failure;
    // Only changes alter the entries, and this one holds the others off until it is written:
    // searches meanwhile only read them.
    if (!whole && append(type, line, fileBytes))
        written = fileBytes + line.size();
    else
        written = rewrite(type, changed->entries, &failure);
    std::lock_guard lock(m_mutex);
    changed->fileBytes = written.value_or(-1);
    if (!written)
        return failure;
    return std::nullopt;
}

std::optional<QString> FileEntityIndex::deleteEntities(const QString &type, const QStringList &ids)
{
    QByteArray line = "{\"delete\":[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            line.append(',');
        line.append(jsonString(ids.at(i)));
    }
    line.append("]}\n");
    return change(type, line, [&](TypeIndex &index) {
        for (const QString &id : ids) {
            if (const std::optional<qint32> removed = index.entries.remove(id))
                index.liveBytes -= *removed + 1;
        }
    });
}

std::optional<QString> FileEntityIndex::deleteAllEntities(const QString &type)
{
    std::unique_lock lock(m_mutex);
    // The file is about to be emptied: nothing of it needs reading first.
    m_types[type].loaded = true;
    lock.unlock();
    return change(type, {}, [](TypeIndex &index) {
        index.entries.clear();
        index.liveBytes = 0;
    });
}

std::optional<QString> FileEntityIndex::indexEntities(
    const QString &type, const QList<EntityIndexRecord> &records)
{
    // Folded before the lock is taken, so searches meanwhile are not held up by it.
    PreparedEntries prepared;
    prepared.entries.reserve(records.size());
    // One line of the file: the records handed in.
    QByteArray line = "{\"index\":[";
    // About what the ids and the sizes take in the table: most ids are Latin-1, and most
    // sizes a byte each.
    qsizetype idBytes = 0;
    for (const EntityIndexRecord &record : records) {
        if (!prepared.entries.isEmpty())
            line.append(',');
        prepare(record, prepared, line);
        idBytes += 1 + record.id.size() + 5;
    }
    line.append("]}\n");
    return change(type, line, [&](TypeIndex &index) {
        // Room made only for a batch that at least doubles the index: reserving for every
        // change would rehash the whole index on the next one note's change, whatever its
        // size.
        if (prepared.entries.size() >= index.entries.size()) {
            index.entries.reserve(index.entries.size() + prepared.entries.size(),
                index.entries.textBytes() + prepared.texts.size() + idBytes);
        }
        for (qsizetype i = 0; i < prepared.entries.size(); ++i) {
            const EntityEntryTable::Entry entry = prepared.at(i);
            index.liveBytes += entry.jsonSize + 1;
            if (const std::optional<qint32> replaced
                = index.entries.insert(records.at(i).id, entry))
                index.liveBytes -= *replaced + 1;
        }
    });
}

QList<EntityIndexRecord> FileEntityIndex::search(
    const QString &type, const QStringList &terms, int limit) const
{
    QList<QByteArray> foldedTerms;
    for (const QString &term : terms) {
        if (term.isEmpty())
            continue;
        if (term.contains(QChar(char16_t(foldedSeparator))))
            return {};
        foldedTerms.append(folded(term).toUtf8());
    }
    if (foldedTerms.isEmpty() || limit <= 0)
        return {};
    struct Hit {
        qsizetype slot;
        qint64 dueMSecs;
        QByteArrayView stored;
        bool titlePrefix;
        // The folded title, or the stored one when it is only to be made small.
        QByteArrayView title;
        bool plainTitle;
    };
    std::lock_guard lock(m_mutex);
    const EntityEntryTable &entries = loadLocked(type).entries;
    QList<Hit> hits;
    QByteArray plain;
    entries.forEach([&](qsizetype slot, const EntityEntryTable::Entry &entry) {
        const bool isPlain = entry.folded.isEmpty();
        if (isPlain) {
            plain.resize(0);
            appendPlainFolded(plain, entry.stored);
        }
        const QByteArrayView block = isPlain ? QByteArrayView(plain) : entry.folded;
        if (!matches(block, foldedTerms))
            return;
        hits.append({ slot, entry.dueMSecs, entry.stored,
            foldedTitle(block).startsWith(foldedTerms.first()),
            isPlain ? storedTitle(entry.stored) : foldedTitle(block), isPlain });
    });
    const auto compareTitles = [](const Hit &a, const Hit &b) {
        if (!a.plainTitle && !b.plainTitle)
            return a.title.compare(b.title);
        FoldedBytes titleA(a.title, a.plainTitle);
        FoldedBytes titleB(b.title, b.plainTitle);
        for (;;) {
            const int byteA = titleA.next();
            const int byteB = titleB.next();
            if (byteA != byteB)
                return byteA < byteB ? -1 : 1;
            if (byteA < 0)
                return 0;
        }
    };
    const auto before = [&compareTitles, &entries](const Hit &a, const Hit &b) {
        if (a.titlePrefix != b.titlePrefix)
            return a.titlePrefix;
        const bool dueA = a.dueMSecs != EntityEntryTable::noDue;
        const bool dueB = b.dueMSecs != EntityEntryTable::noDue;
        if (dueA != dueB)
            return dueA;
        if (a.dueMSecs != b.dueMSecs)
            return a.dueMSecs < b.dueMSecs;
        if (const int byTitle = compareTitles(a, b))
            return byTitle < 0;
        return entries.compareIds(a.slot, b.slot) < 0;
    };
    const qsizetype count = std::min<qsizetype>(limit, hits.size());
    std::partial_sort(hits.begin(), hits.begin() + count, hits.end(), before);
    QList<EntityIndexRecord> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(recordOf(entries.id(hits.at(i).slot), hits.at(i).stored));
    return result;
}

QList<EntityIndexRecord> FileEntityIndex::records(const QString &type, const QStringList &ids) const
{
    std::lock_guard lock(m_mutex);
    const EntityEntryTable &entries = loadLocked(type).entries;
    QList<EntityIndexRecord> result;
    for (const QString &id : ids) {
        if (const std::optional<EntityEntryTable::Entry> entry = entries.find(id))
            result.append(recordOf(id, entry->stored));
    }
    return result;
}

qsizetype FileEntityIndex::textBytes(const QString &type) const
{
    std::lock_guard lock(m_mutex);
    return loadLocked(type).entries.textBytes();
}

} // namespace Quorrel
