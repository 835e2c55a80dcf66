/*
 * Holds records in memory by type and id, each with its JSON text and folded search fields, and
 * mirrors them in one JSON file. An edit goes through change(), which loads the file on first use,
 * applies the edit under m_mutex and then has save() write everything. Searches and lookups take
 * only m_mutex and parse the stored JSON back just for the entries they return. Where both locks
 * are needed, m_writeMutex is taken before m_mutex.
 */
#include "platform/fileentityindex.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/apppaths.h"
#include "platform/atomicwriter.h"
#include "platform/log.h"
#include "platform/posixfile.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"SearchIndex");
    return instance;
}

// loadLocked ignores a file with any other number, so changing this makes the index start empty.
constexpr int fileVersion = 1;

// The file is written by hand, as one text turned into UTF-8 at the end: for tens of thousands
// of records QJsonDocument takes several times as long, and every change rewrites the file.
void appendJsonString(QString &out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    out.append(u'"');
    // Runs that need no escape go in whole.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit != u'"' && unit != u'\\' && unit >= 0x20)
            continue;
        // Flushes the plain run before the escaped unit: for a"b that is a, then \" follows and
        // the next run starts at b.
        out.append(text.mid(runStart, i - runStart));
        if (unit < 0x20)
            out.append(u"\\u00").append(QChar(hex[unit >> 4])).append(QChar(hex[unit & 0xF]));
        else
            out.append(u'\\').append(QChar(unit));
        runStart = i + 1;
    }
    out.append(text.mid(runStart)).append(u'"');
}

// The keys must match those fromJson reads. An optional field is left out when unset but written
// when set and empty, so the two cases stay distinct after reading back.
void appendJson(QString &out, const EntityIndexRecord &record)
{
    out.append(u"{\"id\":");
    appendJsonString(out, record.id);
    out.append(u",\"title\":");
    appendJsonString(out, record.title);
    if (record.contentDescription) {
        out.append(u",\"description\":");
        appendJsonString(out, *record.contentDescription);
    }
    if (record.dueDate) {
        out.append(u",\"dueDate\":");
        appendJsonString(out, record.dueDate->toString(Qt::ISODateWithMs));
    }
    if (!record.keywords.isEmpty()) {
        out.append(u",\"keywords\":[");
        for (qsizetype i = 0; i < record.keywords.size(); ++i) {
            if (i > 0)
                out.append(u',');
            appendJsonString(out, record.keywords.at(i));
        }
        out.append(u']');
    }
    out.append(u'}');
}

// A value that is not an object reads as an empty one, so it has no id and is refused. Other
// damage costs only the field: a title that is not a string becomes empty and an invalid date is
// dropped.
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
    // For example, E followed by U+0301 composes to U+00C9 and folds to U+00E9, the same as a
    // typed é. Entries and search terms must both pass through here to compare equal.
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QStringList folded(const QStringList &texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.append(folded(text));
    return result;
}

} // namespace

FileEntityIndex::FileEntityIndex(QString path)
    : m_path(std::move(path))
{
}

FileEntityIndex::~FileEntityIndex() = default;

QString FileEntityIndex::defaultPath()
{
    const QString folder = AppPaths::appSupportDirectory();
    return folder.isEmpty() ? QString() : folder + u"/Search/entities.json"_s;
}

// Touches no entries, only the atomic counter, so it can run without m_mutex, as in indexEntities,
// or with it held, as in loadLocked.
FileEntityIndex::Entry FileEntityIndex::entryFor(const EntityIndexRecord &record) const
{
    QString text;
    appendJson(text, record);
    m_serializedRecords.fetch_add(1, std::memory_order_relaxed);
    // The conversion leaves room for three bytes a character; kept for every record, that
    // would triple the index.
    QByteArray json = text.toUtf8();
    json.squeeze();
    return { json,
        record.dueDate ? std::optional(record.dueDate->toMSecsSinceEpoch()) : std::nullopt,
        folded(record.title), folded(record.contentDescription.value_or(QString())),
        folded(record.keywords) };
}

EntityIndexRecord FileEntityIndex::recordOf(const Entry &entry)
{
    // Written by appendJson, so it reads back whole.
    return fromJson(QJsonDocument::fromJson(entry.json).object()).value_or(EntityIndexRecord());
}

// Different terms may match different fields, but each must lie within a single one: "milk" and
// "shop" match the title "buy milk" with the keyword "shopping". An empty list would match every
// entry, so search() returns before that.
bool FileEntityIndex::matches(const Entry &entry, const QStringList &foldedTerms)
{
    return std::all_of(foldedTerms.cbegin(), foldedTerms.cend(), [&](const QString &term) {
        return entry.title.contains(term) || entry.description.contains(term)
            || std::any_of(entry.keywords.cbegin(), entry.keywords.cend(),
                [&](const QString &keyword) { return keyword.contains(term); });
    });
}

// The caller holds m_mutex. It is const, and the members it fills mutable, because a search may be
// what triggers the first read.
void FileEntityIndex::loadLocked() const
{
    if (m_loaded)
        return;
    // Set before reading, so a failed read is not repeated by each later call; the index then
    // starts empty and the next change writes a new file.
    m_loaded = true;
    if (m_path.isEmpty())
        return;
    // Without blocking and from regular files only: a pipe at the path must not hold the
    // caller (the reconcile queue, a query) and every caller after it.
    FileError readError;
    const std::optional<QByteArray> data
        = PosixFile::readAll(m_path, &readError, PosixFile::ownFileLimit);
    if (!data) {
        // No file yet is the ordinary first run, not an error worth logging.
        if (readError.systemError == ENOENT || readError.systemError == ENOTDIR)
            return;
        log().error(u"Could not read the search index: %1"_s, readError.description());
        if (readError.systemError == EFBIG) {
            // Far larger than any index; kept aside for a look, and rebuilt from the notes.
            if (const auto aside = PosixFile::setAside(m_path, QDateTime::currentDateTimeUtc()))
                log().info(u"Moved the oversized search index to %1"_s, *aside);
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    const QJsonObject root = document.object();
    // A missing version reads as 0, so a root that is not an object fails here just as a different
    // version does.
    if (error.error != QJsonParseError::NoError
        || root.value(u"version"_s).toInt() != fileVersion) {
        // It is rebuilt from the notes, so an unreadable one is only started afresh.
        log().error(u"Ignoring an unreadable search index: %1"_s, error.errorString());
        return;
    }
    const QJsonObject types = root.value(u"entities"_s).toObject();
    for (auto type = types.constBegin(); type != types.constEnd(); ++type) {
        QHash<QString, Entry> &entries = m_entries[type.key()];
        for (const QJsonValue &value : type.value().toArray()) {
            // The file holds no folded text, so entryFor builds it again here. When an id occurs
            // twice, the later record wins.
            if (const std::optional<EntityIndexRecord> record = fromJson(value))
                entries.insert(record->id, entryFor(*record));
        }
    }
}

// Takes m_mutex itself, and std::mutex is not recursive, so a caller already holding it would
// deadlock.
std::optional<QString> FileEntityIndex::save()
{
    // This copy is gone before change() releases m_writeMutex, so the next change does not have to
    // detach from it.
    Entries entries;
    {
        std::lock_guard lock(m_mutex);
        // Shared, not copied: no change runs until this write is done.
        entries = m_entries;
    }
    // Only a reservation: one byte a record for its comma and 64 for the frame. Type names are not
    // counted; append grows the buffer if they need more.
    qsizetype size = 64;
    for (const QHash<QString, Entry> &ofType : std::as_const(entries)) {
        for (const Entry &entry : ofType)
            size += entry.json.size() + 1;
    }
    QByteArray text;
    text.reserve(size);
    // With one type "task" and two records the result is
    // {"version":1,"entities":{"task":[{...},{...}]}}.
    text.append("{\"version\":").append(QByteArray::number(fileVersion)).append(",\"entities\":{");
    bool firstType = true;
    for (auto type = entries.cbegin(); type != entries.cend(); ++type) {
        // deleteEntities can leave a type with no records in the map; it is not written.
        if (type->isEmpty())
            continue;
        if (!firstType)
            text.append(',');
        firstType = false;
        QString key;
        appendJsonString(key, type.key());
        text.append(key.toUtf8()).append(":[");
        bool firstRecord = true;
        for (const Entry &entry : *type) {
            if (!firstRecord)
                text.append(',');
            firstRecord = false;
            text.append(entry.json);
        }
        text.append(']');
    }
    text.append("}}");
    FileError error;
    // The new text is staged beside the target and renamed over it, so a failure before the rename
    // leaves the previous file whole.
    if (!AtomicWriter::writePrivate(m_path, text, &error))
        return error.description();
    return std::nullopt;
}

template <typename Change> std::optional<QString> FileEntityIndex::change(Change &&apply)
{
    // Spans both edit and write; otherwise an older snapshot could be written over a newer one.
    std::lock_guard write(m_writeMutex);
    {
        std::lock_guard lock(m_mutex);
        // Must come before the edit: otherwise the write would replace the file's records with
        // only the new ones.
        loadLocked();
        // Kept even when the write fails: searches answer from memory, and the next change
        // writes it all.
        apply(m_entries);
    }
    return m_path.isEmpty() ? std::nullopt : save();
}

std::optional<QString> FileEntityIndex::deleteEntities(const QString &type, const QStringList &ids)
{
    return change([&](Entries &entries) {
        const auto found = entries.find(type);
        // Returns from the lambda only: change() still writes the file when the type is unknown.
        if (found == entries.end())
            return;
        for (const QString &id : ids)
            found->remove(id);
    });
}

std::optional<QString> FileEntityIndex::deleteAllEntities(const QString &type)
{
    return change([&](Entries &entries) { entries.remove(type); });
}

std::optional<QString> FileEntityIndex::indexEntities(
    const QString &type, const QList<EntityIndexRecord> &records)
{
    // Folded before the lock is taken, so searches meanwhile are not held up by it.
    QList<Entry> prepared;
    prepared.reserve(records.size());
    for (const EntityIndexRecord &record : records)
        prepared.append(entryFor(record));
    // A record replaces the one with the same id, and the last of several in the list wins.
    // Records of the type that are not in the list stay.
    return change([&](Entries &entries) {
        QHash<QString, Entry> &ofType = entries[type];
        ofType.reserve(ofType.size() + prepared.size());
        for (qsizetype i = 0; i < prepared.size(); ++i)
            ofType.insert(records.at(i).id, std::move(prepared[i]));
    });
}

QList<EntityIndexRecord> FileEntityIndex::search(
    const QString &type, const QStringList &terms, int limit) const
{
    QStringList foldedTerms;
    for (const QString &term : terms) {
        // Every text contains the empty string, so an empty term would restrict nothing and, as
        // the first one, would make every title count as a prefix match.
        if (!term.isEmpty())
            foldedTerms.append(folded(term));
    }
    if (foldedTerms.isEmpty() || limit <= 0)
        return {};
    // Points into m_entries, so a Hit is valid only while m_mutex is held, which is until the
    // results have been built.
    struct Hit {
        const Entry *entry;
        const QString *id;
        bool titlePrefix;
    };
    std::lock_guard lock(m_mutex);
    loadLocked();
    // m_entries is mutable, so a non-const lookup here would detach, copying the table while
    // save() shares it. constFind does not.
    const auto found = m_entries.constFind(type);
    if (found == m_entries.cend())
        return {};
    QList<Hit> hits;
    for (auto entry = found->cbegin(); entry != found->cend(); ++entry) {
        if (matches(*entry, foldedTerms))
            hits.append({ &*entry, &entry.key(), entry->title.startsWith(foldedTerms.first()) });
    }
    // With the term "milk", "milk run" without a due date comes before "buy milk" due tomorrow,
    // since the prefix is compared first. Ids are unique within a type, so the last comparison
    // settles every tie and the order does not depend on the hash.
    const auto before = [](const Hit &a, const Hit &b) {
        if (a.titlePrefix != b.titlePrefix)
            return a.titlePrefix;
        const std::optional<qint64> &dueA = a.entry->due;
        const std::optional<qint64> &dueB = b.entry->due;
        if (dueA.has_value() != dueB.has_value())
            return dueA.has_value();
        if (dueA && *dueA != *dueB)
            return *dueA < *dueB;
        if (const int byTitle = a.entry->title.compare(b.entry->title))
            return byTitle < 0;
        return *a.id < *b.id;
    };
    // partial_sort needs a middle within the list: a limit of 20 with 3 hits gives 3. Only the
    // first count hits are put in order, and only those are parsed back.
    const qsizetype count = std::min<qsizetype>(limit, hits.size());
    std::partial_sort(hits.begin(), hits.begin() + count, hits.end(), before);
    QList<EntityIndexRecord> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(recordOf(*hits.at(i).entry));
    return result;
}

QList<EntityIndexRecord> FileEntityIndex::records(const QString &type, const QStringList &ids) const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    QList<EntityIndexRecord> result;
    const auto found = m_entries.constFind(type);
    if (found == m_entries.cend())
        return result;
    // An id given twice yields its record twice.
    for (const QString &id : ids) {
        const auto entry = found->constFind(id);
        if (entry != found->cend())
            result.append(recordOf(*entry));
    }
    return result;
}

} // namespace Quorrel
