// The store file's JSON: written and read by hand, since at a large vault the general JSON
// classes take seconds where this takes a fraction. The bytes are those QJsonDocument writes
// in its compact form (keys sorted), and reading is as strict as JsonReader.
#include "identity/identitysnapshot.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "model/jsonwriter.h"
#include "platform/threads/parallelwork.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// ---- writing ----

void appendMember(QByteArray &out, const char *key, QStringView value)
{
    // The key goes out unescaped, so it must be a plain name in which JSON has nothing to escape.
    // Like the two writers below, this leaves a comma behind the value, and appendRecord drops the
    // last one.
    out += '"';
    out += key;
    out += "\":";
    JsonWriter::appendString(out, value);
    out += ',';
}

void appendMember(QByteArray &out, const char *key, int value)
{
    out += '"';
    out += key;
    out += "\":";
    out += QByteArray::number(value);
    out += ',';
}

void appendDateMember(QByteArray &out, const char *key, const QDateTime &value)
{
    out += '"';
    out += key;
    out += "\":";
    JsonWriter::appendDate(out, value);
    out += ',';
}

// The members go out in sorted key order, as the compact form needs: "id" comes before
// "identityDigest" because it is a prefix of it. A new key belongs at its sorted place, not at the
// end. Optional values that are unset are left out rather than written as null; the reader accepts
// both.
void appendRecord(QByteArray &out, const IdentityRecord &record)
{
    out += '{';
    if (record.firstMissAt)
        appendDateMember(out, "firstMissAt", *record.firstMissAt);
    if (record.firstMissLaunchID)
        appendMember(out, "firstMissLaunchID", *record.firstMissLaunchID);
    appendMember(out, "id", record.id);
    appendMember(out, "identityDigest", record.identityDigest);
    appendMember(out, "identityNormalizedText", record.identityNormalizedText);
    if (record.lastMissAt)
        appendDateMember(out, "lastMissAt", *record.lastMissAt);
    appendMember(out, "lineIndex", record.lineIndex);
    appendMember(out, "missCount", record.missCount);
    appendMember(out, "provenance", identityProvenanceText(record.provenance));
    appendMember(out, "relativePath", record.relativePath);
    appendMember(out, "verificationDigest", record.verificationDigest);
    // Takes off the comma of the last member. There is one to take off even when no optional value
    // is set, since id and the other required members are written unconditionally.
    out.chop(1);
    out += '}';
}

// ---- reading ----

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Into `out`'s own buffer when the text is ASCII (ids, digests and most paths are): a load
// reads every record into the same one.
void assignUtf8(QString &out, std::string_view text)
{
    // A byte below 0x80 becomes exactly one UTF-16 unit, so the byte count is also the string's
    // length. "é" is two bytes but one unit and needs the real conversion.
    const bool ascii = std::all_of(
        text.cbegin(), text.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out = fromUtf8(text);
        return;
    }
    // Shrinking keeps the allocated buffer. If a record handed on earlier still shares it, QString
    // detaches first, so writing the characters here does not change that copy.
    out.resize(qsizetype(text.size()));
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (const char c : text)
        *to++ = char16_t(static_cast<unsigned char>(c));
}

// JsonReader's rules over simdjson's values: the first failure is kept with its path.
class Reader {
public:
    explicit Reader(JsonDecodeError *error)
        : m_error(error)
    {
    }

    bool ok() const { return m_ok; }

    // Paths are only spelt out for a failure: building one per value would cost more than
    // reading it. Inside a record, `key` is one of its keys; else a key of the file (or empty).
    bool fail(JsonDecodeError::Kind kind, std::string_view key, const QString &message)
    {
        // Once m_ok is false later failures change nothing, so the caller sees the first one. In
        // the record at index 3 a bad id gives "records[3].id" and a record that is no object
        // gives "records[3]"; outside the records the path is just the key, such as "version".
        if (m_ok && m_error) {
            QString path
                = m_record < 0 ? QString() : u"records["_s + QString::number(m_record) + u']';
            if (!key.empty())
                path += (path.isEmpty() ? QString() : u"."_s) + fromUtf8(key);
            *m_error = { kind, path, message };
        }
        m_ok = false;
        return false;
    }

    // A whole number in the range of int, as JsonReader::toInteger takes it.
    bool integer(simdjson::dom::element value, std::string_view key, int &out)
    {
        // get_double also takes numbers written without a fraction, and a double holds every int
        // exactly. A 2.5 gets through here and fails below as dataCorrupted, while a quoted "2"
        // fails here as typeMismatch.
        double number = 0;
        if (value.get_double().get(number) != simdjson::SUCCESS)
            return fail(JsonDecodeError::Kind::typeMismatch, key, u"expected a number"_s);
        const std::optional<int> integer = JsonReader::toInteger(number);
        if (!integer)
            return fail(
                JsonDecodeError::Kind::dataCorrupted, key, u"number is not an integer in range"_s);
        out = *integer;
        return true;
    }

    // The view points into memory of the parser in decode(), so it is valid only while that parser
    // lives and parses nothing else. Text that has to last longer must be copied, as the overload
    // below does.
    bool string(simdjson::dom::element value, std::string_view key, std::string_view &out)
    {
        if (value.get_string().get(out) != simdjson::SUCCESS)
            return fail(JsonDecodeError::Kind::typeMismatch, key, u"expected a string"_s);
        return true;
    }

    bool string(simdjson::dom::element value, std::string_view key, QString &out)
    {
        std::string_view text;
        if (!string(value, key, text))
            return false;
        assignUtf8(out, text);
        return true;
    }

    bool date(simdjson::dom::element value, std::string_view key, QDateTime &out)
    {
        std::string_view text;
        if (!string(value, key, text))
            return false;
        // A value that is no string has already failed as typeMismatch; a string in some other
        // date form fails here as dataCorrupted.
        const auto parsed = IdentityRecord::parseDate(fromUtf8(text));
        if (!parsed)
            return fail(JsonDecodeError::Kind::dataCorrupted, key,
                u"expected a date like 2025-01-31T08:00:00Z"_s);
        out = *parsed;
        return true;
    }

    // `index` is the record's place in "records".
    bool record(simdjson::dom::element value, qsizetype index, IdentityRecord &record)
    {
        // Set before the first check, so that each failure below carries the record's index.
        m_record = index;
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return fail(JsonDecodeError::Kind::typeMismatch, {}, u"expected an object"_s);
        // One bit for each required key, adding up to 255 (1 + 2 + 4 and so on to 128). A new
        // required key needs its own bit, a larger `all` and an entry in `names`; without the
        // entry its absence would go unreported.
        enum Required : unsigned {
            id = 1,
            relativePath = 2,
            lineIndex = 4,
            identityDigest = 8,
            verificationDigest = 16,
            identityNormalizedText = 32,
            provenance = 64,
            missCount = 128,
            all = 255,
        };
        unsigned seen = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            const std::string_view key = field.key;
            const simdjson::dom::element item = field.value;
            std::string_view text;
            // Stays true for a key that no branch knows, so unknown keys are passed over without
            // an error. A key given twice is read twice and the later value stays, though a bad
            // earlier value still fails the record.
            bool read = true;
            if (key == "id") {
                read = string(item, key, record.id);
                seen |= id;
            } else if (key == "relativePath") {
                read = string(item, key, text);
                // Records of one note are written together: they share one copy of its path.
                if (read && (m_lastPath.isNull() || text != m_lastPathBytes)) {
                    // Both forms of the path change together: the bytes are what the next record
                    // is compared with, which saves a conversion, and the QString is what the
                    // records share. The bytes are an owned copy, so they do not depend on the
                    // parser's memory.
                    m_lastPathBytes = std::string(text);
                    m_lastPath = fromUtf8(text);
                }
                record.relativePath = m_lastPath;
                seen |= relativePath;
            } else if (key == "lineIndex") {
                read = integer(item, key, record.lineIndex);
                seen |= lineIndex;
            } else if (key == "identityDigest") {
                read = string(item, key, record.identityDigest);
                seen |= identityDigest;
            } else if (key == "verificationDigest") {
                read = string(item, key, record.verificationDigest);
                seen |= verificationDigest;
            } else if (key == "identityNormalizedText") {
                // A text of its own, sized exactly: the store keeps it.
                read = string(item, key, text);
                if (read)
                    record.identityNormalizedText = fromUtf8(text);
                seen |= identityNormalizedText;
            } else if (key == "provenance") {
                read = string(item, key, text);
                // After a failed read this yields `exact`, so that the check below does not fire
                // and the typeMismatch already noted leads out through the test at the end of the
                // loop. An unknown word gives no value and fails here.
                const auto parsed = read
                    ? identityProvenanceFromText(
                        QUtf8StringView(text.data(), qsizetype(text.size())))
                    : std::optional<IdentityProvenance>(IdentityProvenance::exact);
                if (!parsed)
                    return fail(JsonDecodeError::Kind::dataCorrupted, key,
                        u"expected \"exact\" or \"fuzzy\""_s);
                record.provenance = *parsed;
                seen |= provenance;
            } else if (key == "missCount") {
                read = integer(item, key, record.missCount);
                seen |= missCount;
            } else if (key == "firstMissAt" || key == "lastMissAt") {
                // Optional keys may be null; required ones may not.
                std::optional<QDateTime> &target
                    = key == "firstMissAt" ? record.firstMissAt : record.lastMissAt;
                // Cleared first, so that a null, even one that follows an earlier date under the
                // same key, leaves the value unset. A null is not read at all and `read` stays
                // true.
                target.reset();
                QDateTime date;
                if (!item.is_null() && (read = this->date(item, key, date)))
                    target = date;
            } else if (key == "firstMissLaunchID") {
                record.firstMissLaunchID.reset();
                QString launch;
                if (!item.is_null() && (read = string(item, key, launch)))
                    record.firstMissLaunchID = launch;
            }
            if (!read)
                return false;
        }
        // Only the first missing key in the order of `names` is reported. Without lineIndex and
        // missCount `seen` is 255 - 4 - 128 = 123, and the failure names lineIndex.
        if (seen != all) {
            static constexpr std::pair<unsigned, std::string_view> names[] = { { id, "id" },
                { relativePath, "relativePath" }, { lineIndex, "lineIndex" },
                { identityDigest, "identityDigest" }, { verificationDigest, "verificationDigest" },
                { identityNormalizedText, "identityNormalizedText" }, { provenance, "provenance" },
                { missCount, "missCount" } };
            for (const auto &[bit, name] : names) {
                if (!(seen & bit))
                    return fail(JsonDecodeError::Kind::keyNotFound, name, u"missing key"_s);
            }
        }
        // Back to "outside the records", so that a later failure would not be given this record's
        // index.
        m_record = -1;
        return true;
    }

private:
    // May be null: failures then still return false, but no message or path is built.
    JsonDecodeError *m_error;
    bool m_ok = true;
    // Index of the record being read, or -1 while the file's own keys are read.
    qsizetype m_record = -1;
    std::string m_lastPathBytes;
    QString m_lastPath;
};

} // namespace

namespace {

// About what a record takes, so that buffers grow rarely.
constexpr qsizetype recordBytes = 300;

// The file's text around its records, which `appendRecords` writes each followed by ','.
QByteArray snapshotText(int version, const QDateTime &savedAt, const QString &launchID,
    qsizetype count, const std::function<void(QByteArray &out)> &appendRecords)
{
    QByteArray out;
    // An estimate only: 1000 records reserve 300,200 bytes, and longer ones simply make the buffer
    // grow.
    out.reserve(200 + count * recordBytes);
    out += "{\"launchID\":";
    JsonWriter::appendString(out, launchID);
    out += ",\"records\":[";
    appendRecords(out);
    // `count` has to agree with what appendRecords wrote. With no records the last byte is the
    // opening '[', which must stay to give an empty array.
    if (count > 0)
        out.chop(1);
    out += "],\"savedAt\":";
    JsonWriter::appendDate(out, savedAt);
    out += ",\"version\":";
    out += QByteArray::number(version);
    out += '}';
    return out;
}

} // namespace

QByteArray IdentitySnapshot::toJson() const
{
    return snapshotText(version, savedAt, launchID, records.size(), [this](QByteArray &out) {
        for (const IdentityRecord &record : records) {
            appendRecord(out, record);
            out += ',';
        }
    });
}

// The sorted records are cut into parts that threads encode separately and that are then joined in
// part order, so the text does not depend on which thread finished first.
QByteArray IdentitySnapshot::toJson(int version, const QDateTime &savedAt, const QString &launchID,
    const IdentityRecordTable &records, QThreadPool *helpers)
{
    const IdentityRecordTable::Sorted sorted(records);
    // Parts small enough to spread evenly over the threads, large enough that joining them
    // costs little.
    constexpr qsizetype partSize = 4096;
    // Rounds up: 10000 records give (10000 + 4095) / 4096 = 3 parts, the last one from 8192 to
    // 9999. No records give 0 parts, and the text is then written with an empty array.
    const qsizetype partCount = (sorted.size() + partSize - 1) / partSize;
    std::vector<QByteArray> parts(static_cast<size_t>(partCount));
    // Each next++ hands out a different part number, so no two threads write to the same buffer
    // and no lock is needed. A thread stops at the first number past the last part.
    std::atomic<qsizetype> next = 0;
    const auto encodeParts = [&] {
        // One record per thread, filled anew by each read. `sorted` itself is shared, so its
        // read() has to bear calls from several threads at once.
        IdentityRecord record;
        for (qsizetype part = next++; part < partCount; part = next++) {
            QByteArray &out = parts[size_t(part)];
            const qsizetype end = std::min(sorted.size(), (part + 1) * partSize);
            out.reserve((end - part * partSize) * recordBytes);
            for (qsizetype i = part * partSize; i < end; ++i) {
                sorted.read(i, record);
                appendRecord(out, record);
                out += ',';
            }
        }
    };
    // This thread takes parts too, so 3 parts ask for 2 helpers, and 3 helpers are the limit.
    // encodeParts refers to locals of this function and the joining below reads every part, so all
    // of them must be finished when this step ends.
    if (partCount > 1 && helpers)
        ParallelWork::run(*helpers, int(std::min<qsizetype>(partCount - 1, 3)), encodeParts);
    else
        encodeParts();
    return snapshotText(version, savedAt, launchID, sorted.size(), [&parts](QByteArray &out) {
        for (QByteArray &part : parts) {
            out += part;
            // Frees each part once it is copied, so that the whole text is not held twice until
            // the end.
            part = QByteArray();
        }
    });
}

std::optional<IdentitySnapshot> IdentitySnapshot::fromJson(
    const QByteArray &data, JsonDecodeError *error)
{
    // decode() fills the header fields of this snapshot while the callbacks fill its list. If it
    // fails halfway, the records taken so far are dropped with it.
    IdentitySnapshot snapshot;
    const bool decoded = decode(
        data, snapshot, [&snapshot](qsizetype count) { snapshot.records.reserve(count); },
        [&snapshot](const IdentityRecord &record) { snapshot.records.append(record); }, error);
    if (!decoded)
        return std::nullopt;
    return snapshot;
}

bool IdentitySnapshot::decode(const QByteArray &data, IdentitySnapshot &header,
    const std::function<void(qsizetype count)> &expect,
    const std::function<void(const IdentityRecord &record)> &take, JsonDecodeError *error)
{
    // Owns everything that `root`, `object` and the string views refer to, so it has to outlive
    // the reading of the last record.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto failure = parser.parse(data.constData(), size_t(data.size())).get(root);
        failure != simdjson::SUCCESS) {
        if (error)
            *error = { JsonDecodeError::Kind::dataCorrupted, {},
                QString::fromLatin1(simdjson::error_message(failure)) };
        return false;
    }
    Reader reader(error);
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        reader.fail(JsonDecodeError::Kind::typeMismatch, {}, u"expected an object"_s);
        return false;
    }
    IdentitySnapshot &snapshot = header;
    // Goes through all the members at each call, so the order of keys in the file does not matter.
    // Extra keys are never asked for and therefore do no harm.
    const auto member = [&](std::string_view key) -> std::optional<simdjson::dom::element> {
        simdjson::dom::element value;
        // The last of equal keys, as QJsonDocument keeps it.
        bool found = false;
        for (const simdjson::dom::key_value_pair field : object) {
            if (field.key == key) {
                value = field.value;
                found = true;
            }
        }
        if (!found) {
            reader.fail(JsonDecodeError::Kind::keyNotFound, key, u"missing key"_s);
            return std::nullopt;
        }
        return value;
    };
    simdjson::dom::array records;
    // The order of these checks decides which failure is reported when there are several. The
    // records come last, so the header is complete before `expect` and `take` are called.
    const auto version = member("version");
    if (!version || !reader.integer(*version, "version", snapshot.version))
        return false;
    const auto savedAt = member("savedAt");
    if (!savedAt || !reader.date(*savedAt, "savedAt", snapshot.savedAt))
        return false;
    const auto launch = member("launchID");
    if (!launch || !reader.string(*launch, "launchID", snapshot.launchID))
        return false;
    const auto list = member("records");
    if (!list)
        return false;
    if (list->get_array().get(records) != simdjson::SUCCESS) {
        reader.fail(JsonDecodeError::Kind::typeMismatch, "records", u"expected an array"_s);
        return false;
    }
    // An upper hint for reserving space: records with an unsafe path are counted here but not
    // handed to `take`.
    expect(qsizetype(records.size()));
    qsizetype index = 0;
    // One record read into again and again, and its note's path checked once per note.
    IdentityRecord record;
    QString checkedPath;
    bool isSafePath = false;
    for (const simdjson::dom::element item : records) {
        // The optional values may be absent from the next record and would then keep those of the
        // one before. The required ones need no reset, since a record without them fails.
        record.firstMissAt.reset();
        record.lastMissAt.reset();
        record.firstMissLaunchID.reset();
        if (!reader.record(item, index, record))
            return false;
        if (checkedPath.isNull() || record.relativePath != checkedPath) {
            checkedPath = record.relativePath;
            isSafePath = IdentityRecord::isSafeRelativePath(checkedPath);
        }
        // One record's bad path (a hand edit, or a file from elsewhere) costs that record, not
        // every id of the vault.
        if (isSafePath)
            take(record);
        // Counts left-out records as well, so that the index in a failure's path is the place in
        // the file's array.
        ++index;
    }
    return true;
}

} // namespace Quorrel
