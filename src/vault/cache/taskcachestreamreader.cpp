/*
 * Reads a JSON document through a buffer whose data() stands at the next unread byte. A value is
 * first measured by a scan for its end, which brings all of it into the buffer, then parsed or
 * copied into a batch, and only then consumed. run() starts readSnapshot(), which walks the
 * top-level members and leaves "tasksByFile" to readFiles(), where the raw text of many notes
 * gathers before the member decoder gets it. A step that fails returns false or nothing and leaves
 * its message in m_error.
 */
#include "vault/cache/taskcachestreamreader.h"

#include <cstring>

#include "vault/cache/taskcachememberdecoder.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

TaskCacheStreamReader::TaskCacheStreamReader(
    const TaskCacheCodec::Source &source, const TaskCacheCodec::KeepNote &keep, qint64 sizeHint)
    : m_in(source)
    , m_keep(keep)
    , m_sizeHint(sizeHint)
{
}

TaskCacheCodec::Result TaskCacheStreamReader::run()
{
    TaskCacheCodec::Result result;
    TaskCache::Snapshot snapshot;
    if (readSnapshot(snapshot)) {
        result.snapshot = std::move(snapshot);
        return result;
    }
    // The input decides the kind of failure, not the message: a read error in the middle of a
    // string is recorded as "unterminated string" but still counts as Read.
    result.failure
        = m_in.failed() ? TaskCacheCodec::Failure::Read : TaskCacheCodec::Failure::Decode;
    result.error = m_error;
    return result;
}

// Returns false so that a caller can record and leave in one statement. The first message stays;
// readFiles() clears it when a member further up turns out to be bad.
bool TaskCacheStreamReader::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool TaskCacheStreamReader::fail(const QString &path, const QString &message)
{
    return fail(path.isEmpty() ? message : path + u": "_s + message);
}

bool TaskCacheStreamReader::failAtOffset(const QString &message)
{
    return fail(message + u" at offset "_s + QString::number(m_in.offset()));
}

// Stops silently at the end of the input or on a read error; the caller's next look at the input
// has to notice that.
void TaskCacheStreamReader::skipSpace()
{
    while (m_in.need(1)) {
        const char c = *m_in.data();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        m_in.consume(1);
    }
}

bool TaskCacheStreamReader::expect(char wanted)
{
    if (!m_in.need(1) || *m_in.data() != wanted)
        return failAtOffset(
            m_in.failed() ? u"read error"_s : u"expected '"_s + QChar::fromLatin1(wanted) + u'\'');
    m_in.consume(1);
    return true;
}

// Consumes nothing, and moves `at` only on success. Positions are offsets from the next unread
// byte, so they still hold after a refill, when the base pointer is fetched again.
bool TaskCacheStreamReader::skipString(size_t &at)
{
    const size_t first = at + 1;
    size_t from = first;
    for (;;) {
        // After a search without a quote, `from` equals what is available, so asking for one byte
        // more forces a refill and the searched part is not gone over twice.
        if (!m_in.need(from + 1))
            return failAtOffset(u"unterminated string"_s);
        const char *base = m_in.data();
        const void *quote = std::memchr(base + from, '"', m_in.available() - from);
        if (!quote) {
            from = m_in.available();
            continue;
        }
        const size_t end = size_t(static_cast<const char *>(quote) - base);
        // An even number of backslashes escape each other and the quote closes the string, as in
        // "a\\"; an odd number escapes the quote, as in "a\", and the search goes on behind it.
        size_t backslashes = 0;
        while (end - backslashes > first && base[end - backslashes - 1] == '\\')
            ++backslashes;
        from = end + 1;
        if (backslashes % 2 == 0) {
            at = from;
            return true;
        }
    }
}

std::optional<size_t> TaskCacheStreamReader::measureValue()
{
    if (!m_in.need(1)) {
        failAtOffset(u"unexpected end of input"_s);
        return std::nullopt;
    }
    const char first = *m_in.data();
    size_t at = 0;
    if (first == '"') {
        if (!skipString(at))
            return std::nullopt;
        return at;
    }
    // For {"a":"}"} the depth is 1 after the first byte, the brace inside the string is not
    // counted, and the last one brings the depth to 0: length 9. The kinds of bracket are not
    // matched, so [} measures as 2 and is left for the parser to refuse.
    if (first == '{' || first == '[') {
        // One pass over whatever the buffer holds, resumed after each refill: strings are
        // skipped quote to quote, the rest counted bracket by bracket.
        int depth = 0;
        // These outlive the inner loop, so a string cut by the end of the buffer goes on as a
        // string after the refill.
        bool inString = false;
        size_t stringStart = 0;
        for (;;) {
            const char *base = m_in.data();
            const size_t available = m_in.available();
            while (at < available) {
                if (inString) {
                    const void *found = std::memchr(base + at, '"', available - at);
                    if (!found) {
                        at = available;
                        break;
                    }
                    const auto quote = size_t(static_cast<const char *>(found) - base);
                    size_t backslashes = 0;
                    while (
                        quote - backslashes > stringStart && base[quote - backslashes - 1] == '\\')
                        ++backslashes;
                    at = quote + 1;
                    inString = backslashes % 2 != 0;
                    continue;
                }
                const char c = base[at++];
                if (c == '"') {
                    inString = true;
                    stringStart = at;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return at;
                }
            }
            if (!m_in.need(at + 1)) {
                failAtOffset(u"unexpected end of input"_s);
                return std::nullopt;
            }
        }
    }
    // A number or literal runs up to a delimiter or the end of the input: 12, measures as 2.
    // Length 0 means that a delimiter stands where the value should begin.
    while (m_in.need(at + 1)) {
        const char c = m_in.data()[at];
        if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            break;
        ++at;
    }
    if (at == 0) {
        failAtOffset(u"unexpected character"_s);
        return std::nullopt;
    }
    return at;
}

std::optional<simdjson::dom::element> TaskCacheStreamReader::parseValue(size_t &length)
{
    const std::optional<size_t> measured = measureValue();
    if (!measured)
        return std::nullopt;
    length = *measured;
    simdjson::dom::element element;
    // With false, simdjson parses in place without a padded copy, so SIMDJSON_PADDING readable
    // bytes must follow the text in the buffer. The element lives in m_parser and is valid only
    // until the next parse.
    const auto error = m_parser.parse(m_in.data(), length, false).get(element);
    if (error) {
        failAtOffset(QString::fromLatin1(simdjson::error_message(error)));
        return std::nullopt;
    }
    return element;
}

bool TaskCacheStreamReader::measureKey(size_t &length)
{
    if (!m_in.need(1) || *m_in.data() != '"')
        return failAtOffset(u"expected a member name"_s);
    length = 0;
    return skipString(length);
}

bool TaskCacheStreamReader::readKey(std::string &key)
{
    size_t length = 0;
    if (!measureKey(length))
        return false;
    simdjson::dom::element element;
    std::string_view text;
    if (m_parser.parse(m_in.data(), length, false).get(element) || element.get_string().get(text))
        return failAtOffset(u"invalid member name"_s);
    // Copied, because the text belongs to m_parser and the next parse overwrites it, while the key
    // is still compared after that.
    key.assign(text);
    m_in.consume(length);
    return colon();
}

bool TaskCacheStreamReader::colon()
{
    skipSpace();
    if (!expect(':'))
        return false;
    skipSpace();
    return true;
}

bool TaskCacheStreamReader::afterMember(bool &more)
{
    skipSpace();
    if (m_in.need(1) && *m_in.data() == ',') {
        // A comma right before the closing brace passes here, and is refused when the next name
        // does not begin with a quote.
        m_in.consume(1);
        skipSpace();
        more = true;
        return true;
    }
    more = false;
    return expect('}');
}

bool TaskCacheStreamReader::readSnapshot(TaskCache::Snapshot &snapshot)
{
    bool hasVersion = false;
    bool hasSavedAt = false;
    bool hasTasks = false;
    skipSpace();
    if (!expect('{'))
        return false;
    skipSpace();
    // An empty object is closed here, since afterMember() runs only behind a member; it then fails
    // below for its missing keys.
    bool more = !(m_in.need(1) && *m_in.data() == '}');
    if (!more)
        m_in.consume(1);
    std::string key;
    while (more) {
        if (!readKey(key))
            return false;
        if (key == "tasksByFile") {
            // A repeated "tasksByFile" replaces the earlier one whole, just as a later "version"
            // or "savedAt" overwrites the value before it.
            snapshot.tasksByFile.clear();
            if (!readFiles(snapshot.tasksByFile))
                return false;
            hasTasks = true;
        } else {
            // Members with other names are parsed too, so they must be valid JSON, and are then
            // passed over.
            size_t length = 0;
            const std::optional<simdjson::dom::element> value = parseValue(length);
            if (!value)
                return false;
            if (key == "version") {
                switch (TaskCacheMemberDecoder::readInteger(*value, snapshot.version)) {
                case TaskCacheMemberDecoder::IntegerRead::ok:
                    break;
                case TaskCacheMemberDecoder::IntegerRead::notANumber:
                    return fail(u"version"_s, u"expected an integer"_s);
                case TaskCacheMemberDecoder::IntegerRead::outOfRange:
                    return fail(u"version"_s, u"number is not an integer in range"_s);
                }
                hasVersion = true;
            } else if (key == "savedAt") {
                std::string_view text;
                if (value->get_string().get(text))
                    return fail(u"savedAt"_s, u"expected a string"_s);
                const std::optional<QDateTime> date = TaskCacheMemberDecoder::readDate(text);
                if (!date)
                    return fail(u"savedAt"_s, u"expected an ISO 8601 date-time"_s);
                snapshot.savedAt = *date;
                hasSavedAt = true;
            }
            m_in.consume(length);
        }
        if (!afterMember(more))
            return false;
    }
    skipSpace();
    if (m_in.need(1))
        return failAtOffset(u"garbage at the end of the document"_s);
    // need() is false at the end of the input and after a failed read alike, so the two are told
    // apart before the document is taken as complete.
    if (m_in.failed())
        return failAtOffset(u"read error"_s);
    if (!hasVersion)
        return fail(u"version"_s, u"missing key"_s);
    if (!hasSavedAt)
        return fail(u"savedAt"_s, u"missing key"_s);
    if (!hasTasks)
        return fail(u"tasksByFile"_s, u"missing key"_s);
    return true;
}

bool TaskCacheStreamReader::readFiles(TasksByFile &files)
{
    if (!m_in.need(1) || *m_in.data() != '{') {
        if (m_in.failed())
            return failAtOffset(u"read error"_s);
        return fail(u"tasksByFile"_s, u"expected an object"_s);
    }
    m_in.consume(1);
    skipSpace();
    bool more = !(m_in.need(1) && *m_in.data() == '}');
    if (!more)
        m_in.consume(1);

    TaskCacheMemberDecoder decoder(m_keep);
    TaskCacheMemberDecoder::Batch batch;
    const qint64 firstOffset = m_in.offset();
    bool firstBatch = true;
    // Decodes the members read so far and takes their notes in, in order, so that the later of
    // two equal names is the one kept. Their error is the first: they lie before whatever the
    // reader stopped at.
    const auto decodeBatch = [&] {
        decoder.decode(batch);
        if (batch.failed) {
            // Cleared first, because fail() would otherwise keep the message of the later fault.
            m_error.clear();
            return fail(batch.error);
        }
        // The first batch tells how much of the file a note takes.
        const auto &members = batch.members;
        // Estimates the number of notes from the distance between member starts. With 101 members
        // whose starts span 50,000 bytes and 1,000,000 bytes from the first note on, that is 100 *
        // 1,000,000 / 50,000 = 2,000. A single member gives no distance, and a hint not beyond the
        // first note gives no estimate.
        if (firstBatch && members.size() > 1 && m_sizeHint > firstOffset) {
            const qint64 spanned = members.back().offset - members.front().offset;
            if (spanned > 0)
                TaskCacheMemberDecoder::reserveNotes(
                    files, qint64(members.size() - 1) * (m_sizeHint - firstOffset) / spanned);
        }
        firstBatch = false;
        TaskCacheMemberDecoder::takeNotes(batch.decoded, files);
        batch.decoded.clear();
        batch.members.clear();
        batch.text.clear();
        return true;
    };
    while (more) {
        const qint64 offset = m_in.offset();
        size_t keyLength = 0;
        if (!measureKey(keyLength))
            break;
        // Kept as positions in the text, not as pointers, since a later append may move it.
        const size_t keyAt = batch.text.size();
        batch.text.append(m_in.data(), keyLength);
        m_in.consume(keyLength);
        if (!colon())
            break;
        const std::optional<size_t> valueLength = measureValue();
        if (!valueLength)
            break;
        const size_t valueAt = batch.text.size();
        batch.text.append(m_in.data(), *valueLength);
        m_in.consume(*valueLength);
        batch.members.push_back({ keyAt, keyLength, valueAt, *valueLength, offset });
        // Checked after a whole member, so a batch can exceed batchSize by up to one note.
        if (batch.text.size() >= batchSize && !decodeBatch())
            return false;
        if (!afterMember(more))
            break;
    }
    // Also reached after a break: the complete members before the fault are still decoded, as an
    // error in one of them comes first. A name whose value was not read has no entry in members.
    if (!batch.members.empty() && !decodeBatch())
        return false;
    // Both are needed: a break at a name or value leaves `more` true, while a missing closing
    // brace leaves it false with a message set.
    return !more && m_error.isEmpty();
}

} // namespace Quorrel
