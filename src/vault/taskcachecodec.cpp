#include "vault/taskcachecodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QJsonValue>
#include <QThread>

#include <simdjson.h>

#include "model/fileurl.h"
#include "model/jsonreader.h"
#include "platform/globalqueues.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

class Writer {
public:
    explicit Writer(const TaskCacheCodec::Sink &sink)
        : m_sink(sink)
    {
        m_buffer.reserve(flushSize + 4096);
    }

    void raw(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= flushSize)
            flush();
    }

    void integer(qint64 value) { raw(std::to_string(value)); }

    // Quoted; the escapes JSON requires and nothing else, the rest as UTF-8.
    void string(QStringView text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_buffer.push_back('"');
        const char *begin = utf8.constData();
        const char *end = begin + utf8.size();
        const char *run = begin;
        for (const char *p = begin; p != end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            m_buffer.append(run, size_t(p - run));
            run = p + 1;
            switch (byte) {
            case '"':
                m_buffer.append("\\\"");
                break;
            case '\\':
                m_buffer.append("\\\\");
                break;
            case '\n':
                m_buffer.append("\\n");
                break;
            case '\r':
                m_buffer.append("\\r");
                break;
            case '\t':
                m_buffer.append("\\t");
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escaped[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15] };
                m_buffer.append(escaped, sizeof escaped);
            }
            }
        }
        m_buffer.append(run, size_t(end - run));
        m_buffer.push_back('"');
        if (m_buffer.size() >= flushSize)
            flush();
    }

    // The text JsonReader::dateText gives ("2024-05-03T10:00:00Z"), without its formatter for
    // the years it always writes in four digits.
    void date(const QDateTime &date)
    {
        if (!date.isValid()) {
            string(JsonReader::dateText(date));
            return;
        }
        const qint64 msecs = date.toMSecsSinceEpoch();
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
        const qint64 secondOfDay = seconds - days * 86400;
        // Days since 1970-01-01 to a proleptic Gregorian date (the civil-from-days method).
        const qint64 z = days + 719468;
        const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
        const qint64 dayOfEra = z - era * 146097;
        const qint64 yearOfEra
            = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
        const qint64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
        const qint64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
        const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        if (year < 1 || year > 9999) {
            string(JsonReader::dateText(date));
            return;
        }
        char text[22];
        const auto put = [&text](int at, qint64 value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char('0' + value % 10);
        };
        text[0] = '"';
        put(1, year, 4);
        text[5] = '-';
        put(6, month, 2);
        text[8] = '-';
        put(9, day, 2);
        text[11] = 'T';
        put(12, secondOfDay / 3600, 2);
        text[14] = ':';
        put(15, secondOfDay / 60 % 60, 2);
        text[17] = ':';
        put(18, secondOfDay % 60, 2);
        text[20] = 'Z';
        text[21] = '"';
        raw(std::string_view(text, sizeof text));
    }

    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    static constexpr size_t flushSize = 1 << 20;

    void flush()
    {
        if (m_ok && !m_buffer.empty())
            m_ok = m_sink(QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size())));
        m_buffer.clear();
    }

    const TaskCacheCodec::Sink &m_sink;
    std::string m_buffer;
    bool m_ok = true;
};

void writeStrings(Writer &out, const QStringList &strings)
{
    out.raw("[");
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i > 0)
            out.raw(",");
        out.string(strings.at(i));
    }
    out.raw("]");
}

void writeTask(Writer &out, const TaskItem &task, const QUrl &file, const QString &fileText)
{
    out.raw("{\"id\":");
    out.string(task.id);
    out.raw(",\"sourceFile\":");
    out.string(task.sourceFile == file ? fileText : FileUrl::toText(task.sourceFile));
    out.raw(",\"lineIndex\":");
    out.integer(task.lineIndex);
    out.raw(",\"lineCount\":");
    out.integer(task.lineCount);
    out.raw(",\"indentLevel\":");
    out.integer(task.indentLevel);
    out.raw(",\"status\":");
    out.string(task.status.character());
    out.raw(",\"text\":");
    out.string(task.text);
    out.raw(",\"rawText\":");
    out.string(task.rawText);
    out.raw(",\"descriptionLines\":");
    writeStrings(out, task.descriptionLines);
    out.raw(",\"subtasks\":[");
    for (qsizetype i = 0; i < task.subtasks.size(); ++i) {
        if (i > 0)
            out.raw(",");
        writeTask(out, task.subtasks.at(i), file, fileText);
    }
    out.raw("]");
    const std::pair<std::string_view, const std::optional<QDateTime> *> dates[] = {
        { ",\"due\":", &task.due },
        { ",\"scheduled\":", &task.scheduled },
        { ",\"start\":", &task.start },
        { ",\"done\":", &task.done },
    };
    for (const auto &[key, date] : dates) {
        if (*date) {
            out.raw(key);
            out.date(**date);
        }
    }
    if (task.priority) {
        out.raw(",\"priority\":");
        out.integer(task.priority->rawValue());
    }
    if (task.recurrence) {
        out.raw(",\"recurrence\":{\"raw\":");
        out.string(task.recurrence->raw);
        out.raw("}");
    }
    out.raw(",\"tags\":");
    writeStrings(out, task.tags);
    if (task.groupHeading) {
        out.raw(",\"groupHeading\":");
        out.string(*task.groupHeading);
    }
    out.raw("}");
}

// ---------------------------------------------------------------------------------------------
// Reading

// The part of the input not yet consumed, read on demand. Every byte from the position on
// stays in the buffer until it is consumed, and the buffer always has the padding the JSON
// parser may read past a value's end.
class Window {
public:
    explicit Window(const TaskCacheCodec::Source &source)
        : m_source(source)
        , m_buffer(readSize + simdjson::SIMDJSON_PADDING)
    {
    }

    // False when the input ends (or fails) before `count` bytes are there.
    bool need(size_t count)
    {
        while (m_end - m_pos < count) {
            if (m_atEnd)
                return false;
            if (m_pos > 0) {
                std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
                m_end -= m_pos;
                m_offset += qint64(m_pos);
                m_pos = 0;
            }
            // Grows only for a value longer than the buffer, or when too little room is left
            // for a worthwhile read.
            const size_t wanted = std::max(count, m_end + minimumRead) + simdjson::SIMDJSON_PADDING;
            if (m_buffer.size() < wanted)
                m_buffer.resize(std::max(wanted, m_buffer.size() * 2));
            const qsizetype got = m_source(m_buffer.data() + m_end,
                qsizetype(m_buffer.size() - simdjson::SIMDJSON_PADDING - m_end));
            if (got <= 0) {
                m_atEnd = true;
                m_failed = got < 0;
                return false;
            }
            m_end += size_t(got);
        }
        return true;
    }

    const char *data() const { return m_buffer.data() + m_pos; }
    size_t available() const { return m_end - m_pos; }
    void consume(size_t count) { m_pos += count; }
    bool failed() const { return m_failed; }
    qint64 offset() const { return m_offset + qint64(m_pos); }

private:
    static constexpr size_t readSize = 1 << 20;
    static constexpr size_t minimumRead = 64 * 1024;

    const TaskCacheCodec::Source &m_source;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    qint64 m_offset = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// JsonReader's integer rule: a JSON number that is whole and in the range of int.
enum class IntegerRead { ok, notANumber, outOfRange };

IntegerRead readInteger(simdjson::dom::element value, int &out)
{
    switch (value.type()) {
    case simdjson::dom::element_type::INT64: {
        const int64_t number = value.get_int64().value_unsafe();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return IntegerRead::outOfRange;
        out = int(number);
        return IntegerRead::ok;
    }
    case simdjson::dom::element_type::UINT64:
        return IntegerRead::outOfRange;
    case simdjson::dom::element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        if (!std::isfinite(number) || std::trunc(number) != number
            || number < double(std::numeric_limits<int>::min())
            || number > double(std::numeric_limits<int>::max()))
            return IntegerRead::outOfRange;
        out = int(number);
        return IntegerRead::ok;
    }
    default:
        return IntegerRead::notANumber;
    }
}

int digitsAt(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// JsonReader::parseDate, with a quick way for the one form the cache writes.
std::optional<QDateTime> readDate(std::string_view text)
{
    if (text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':'
        && text[16] == ':' && text[19] == 'Z') {
        const QDate day(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        const int hour = digitsAt(text, 11, 2);
        const QTime time(hour, digitsAt(text, 14, 2), digitsAt(text, 17, 2));
        if (day.isValid() && day.year() >= 1 && time.isValid() && hour < 24)
            return QDateTime(day, time, Qt::UTC);
    }
    return JsonReader::parseDate(fromUtf8(text));
}

// The "tasksByFile" member being decoded: its name as written and as a URL.
struct Member {
    std::string_view keyBytes;
    const std::optional<QUrl> *url;
};

// Where a value lies, for the error text; only spelled out when decoding fails.
struct Where {
    const Where *parent = nullptr;
    std::string_view key;
    qsizetype index = -1;
    const QString *member = nullptr;

    QString text() const
    {
        if (member)
            return u"tasksByFile."_s + *member;
        QString base = parent ? parent->text() : QString();
        if (index >= 0)
            return base + u'[' + QString::number(index) + u']';
        const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
        return base.isEmpty() ? name : base + u'.' + name;
    }
};

// Members of "tasksByFile" as read, back to back, decoded together on one worker.
struct Batch {
    // Each member's name (quotes included) and value; simdjson may read past the last one, so
    // the text keeps its padding.
    std::string text;
    struct Span {
        size_t keyAt, keyLength, valueAt, valueLength;
        qint64 offset;
    };
    std::vector<Span> members;
    std::vector<std::pair<std::optional<QUrl>, QList<TaskItem>>> decoded;
    QString error;
    bool failed = false;
    // Set under the pool's lock once a worker is done with the batch.
    bool finished = false;
};

// Decodes the members of batches: the task rules of TaskItem::fromJson, one thread's state.
class MemberDecoder {
public:
    void decode(Batch &batch)
    {
        batch.text.reserve(batch.text.size() + simdjson::SIMDJSON_PADDING);
        batch.decoded.reserve(batch.members.size());
        for (const Batch::Span &span : batch.members) {
            if (!decodeMember(batch, span)) {
                batch.failed = true;
                batch.error = m_error;
                break;
            }
        }
        // The text is done with; only the tasks stay until the batches are merged.
        std::string().swap(batch.text);
    }

private:
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    bool fail(const QString &path, const QString &message)
    {
        return fail(path.isEmpty() ? message : path + u": "_s + message);
    }

    bool decodeMember(Batch &batch, const Batch::Span &span)
    {
        const auto syntax = [this, &span](simdjson::error_code error) {
            return fail(QString::fromLatin1(simdjson::error_message(error)) + u" at offset "_s
                + QString::number(span.offset));
        };
        std::string_view key;
        simdjson::dom::element element;
        if (const auto error
            = m_parser.parse(batch.text.data() + span.keyAt, span.keyLength, false).get(element))
            return syntax(error);
        if (const auto error = element.get_string().get(key))
            return syntax(error);
        const std::string keyBytes(key);
        const QString keyText = fromUtf8(keyBytes);
        const std::optional<QUrl> url = FileUrl::fromText(keyText);
        if (const auto error
            = m_parser.parse(batch.text.data() + span.valueAt, span.valueLength, false)
                  .get(element))
            return syntax(error);
        const Member member { keyBytes, &url };
        const Where where { nullptr, {}, -1, &keyText };
        simdjson::dom::array array;
        if (element.get_array().get(array))
            return fail(where.text(), u"expected an array"_s);
        QList<TaskItem> tasks;
        if (!readTasks(array, member, where, tasks))
            return false;
        batch.decoded.emplace_back(url, std::move(tasks));
        return true;
    }

    bool readTasks(simdjson::dom::array array, const Member &member, const Where &where,
        QList<TaskItem> &tasks)
    {
        tasks.reserve(qsizetype(array.size()));
        qsizetype index = 0;
        for (simdjson::dom::element element : array) {
            TaskItem task;
            if (!readTask(element, member, Where { &where, {}, index }, task))
                return false;
            tasks.append(std::move(task));
            ++index;
        }
        return true;
    }

    bool readStrings(simdjson::dom::element value, const Where &where, QStringList &strings)
    {
        simdjson::dom::array array;
        if (value.get_array().get(array))
            return fail(where.text(), u"expected an array"_s);
        strings.clear();
        strings.reserve(qsizetype(array.size()));
        qsizetype index = 0;
        for (simdjson::dom::element item : array) {
            std::string_view text;
            if (item.get_string().get(text))
                return fail(Where { &where, {}, index }.text(), u"expected a string"_s);
            strings.append(fromUtf8(text));
            ++index;
        }
        return true;
    }

    // TaskItem::fromJson over the parsed value: the same required and optional keys, types
    // and ranges.
    bool readTask(
        simdjson::dom::element value, const Member &member, const Where &where, TaskItem &task)
    {
        const auto path = [&where](std::string_view key) { return Where { &where, key }.text(); };
        simdjson::dom::object object;
        if (value.get_object().get(object))
            return fail(where.text(), u"expected an object"_s);

        enum Required : unsigned {
            id = 1,
            sourceFile = 2,
            lineIndex = 4,
            lineCount = 8,
            indentLevel = 16,
            status = 32,
            text = 64,
            rawText = 128,
            descriptionLines = 256,
            subtasks = 512,
            tags = 1024,
            all = 2047,
        };
        unsigned seen = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            const std::string_view key = field.key;
            const simdjson::dom::element item = field.value;
            const bool isNull = item.is_null();
            std::string_view string;
            const bool isString = !item.get_string().get(string);

            const auto requireString = [&](unsigned bit, QString &target) {
                if (!isString)
                    return fail(path(key), u"expected a string"_s);
                target = fromUtf8(string);
                seen |= bit;
                return true;
            };
            const auto requireInteger = [&](unsigned bit, int &target) {
                switch (readInteger(item, target)) {
                case IntegerRead::ok:
                    seen |= bit;
                    return true;
                case IntegerRead::notANumber:
                    return fail(path(key), u"expected an integer"_s);
                case IntegerRead::outOfRange:
                    break;
                }
                return fail(path(key), u"number is not an integer in range"_s);
            };
            const auto optionalDate = [&](std::optional<QDateTime> &target) {
                if (isNull) {
                    target.reset();
                    return true;
                }
                if (!isString)
                    return fail(path(key), u"expected a string"_s);
                target = readDate(string);
                if (!target)
                    return fail(path(key), u"expected an ISO 8601 date-time"_s);
                return true;
            };

            bool ok = true;
            if (key == "id") {
                ok = requireString(id, task.id);
            } else if (key == "sourceFile") {
                if (!isString)
                    return fail(path(key), u"expected a string"_s);
                // Nearly always the member's own name, already made a URL once.
                if (string == member.keyBytes && *member.url) {
                    task.sourceFile = **member.url;
                } else if (const std::optional<QUrl> url = FileUrl::fromText(fromUtf8(string))) {
                    task.sourceFile = *url;
                } else {
                    return fail(path(key), u"invalid URL"_s);
                }
                seen |= sourceFile;
            } else if (key == "lineIndex") {
                ok = requireInteger(lineIndex, task.lineIndex);
            } else if (key == "lineCount") {
                ok = requireInteger(lineCount, task.lineCount);
            } else if (key == "indentLevel") {
                ok = requireInteger(indentLevel, task.indentLevel);
            } else if (key == "status") {
                if (!isString)
                    return fail(path(key), u"expected a string"_s);
                if (!readStatus(string, task.status))
                    return fail(path(key), u"expected a string"_s);
                seen |= status;
            } else if (key == "text") {
                ok = requireString(text, task.text);
            } else if (key == "rawText") {
                ok = requireString(rawText, task.rawText);
            } else if (key == "descriptionLines") {
                ok = readStrings(item, Where { &where, key }, task.descriptionLines);
                seen |= descriptionLines;
            } else if (key == "subtasks") {
                simdjson::dom::array array;
                if (item.get_array().get(array))
                    return fail(path(key), u"expected an array"_s);
                task.subtasks.clear();
                ok = readTasks(array, member, Where { &where, key }, task.subtasks);
                seen |= subtasks;
            } else if (key == "due") {
                ok = optionalDate(task.due);
            } else if (key == "scheduled") {
                ok = optionalDate(task.scheduled);
            } else if (key == "start") {
                ok = optionalDate(task.start);
            } else if (key == "done") {
                ok = optionalDate(task.done);
            } else if (key == "priority") {
                if (isNull) {
                    task.priority.reset();
                } else {
                    double number = 0;
                    if (item.get_double().get(number))
                        return fail(path(key), u"expected an integer"_s);
                    JsonDecodeError error;
                    task.priority = Priority::fromJson(QJsonValue(number), &error);
                    if (!task.priority)
                        return fail(path(key), error.message);
                }
            } else if (key == "recurrence") {
                if (isNull) {
                    task.recurrence.reset();
                } else {
                    std::string_view raw;
                    if (item["raw"].get_string().get(raw))
                        return fail(path(key), u"expected {\"raw\": string}"_s);
                    task.recurrence = RecurrenceRule { fromUtf8(raw) };
                }
            } else if (key == "tags") {
                ok = readStrings(item, Where { &where, key }, task.tags);
                seen |= tags;
            } else if (key == "groupHeading") {
                if (isNull) {
                    task.groupHeading.reset();
                } else if (!isString) {
                    return fail(path(key), u"expected a string"_s);
                } else if (m_lastHeading && string == m_lastHeadingBytes) {
                    // Tasks under one heading share its text.
                    task.groupHeading = m_lastHeading;
                } else {
                    task.groupHeading = fromUtf8(string);
                    m_lastHeading = task.groupHeading;
                    m_lastHeadingBytes.assign(string);
                }
            }
            if (!ok)
                return false;
        }
        // Most tasks without metadata read the same twice: one text serves both.
        if (task.rawText == task.text)
            task.rawText = task.text;
        if (seen != all) {
            static constexpr std::pair<unsigned, std::string_view> names[] = {
                { id, "id" },
                { sourceFile, "sourceFile" },
                { lineIndex, "lineIndex" },
                { lineCount, "lineCount" },
                { indentLevel, "indentLevel" },
                { status, "status" },
                { text, "text" },
                { rawText, "rawText" },
                { descriptionLines, "descriptionLines" },
                { subtasks, "subtasks" },
                { tags, "tags" },
            };
            for (const auto &[bit, name] : names) {
                if (!(seen & bit))
                    return fail(path(name), u"missing key"_s);
            }
        }
        return true;
    }

    // TaskStatus::fromJson, remembered for the one-letter statuses every task has.
    bool readStatus(std::string_view text, TaskStatus &status)
    {
        if (text.size() == 1 && static_cast<unsigned char>(text[0]) < m_statuses.size()) {
            std::optional<TaskStatus> &known = m_statuses[static_cast<unsigned char>(text[0])];
            if (!known)
                known = TaskStatus::fromJson(QJsonValue(fromUtf8(text)));
            if (!known)
                return false;
            status = *known;
            return true;
        }
        const std::optional<TaskStatus> read = TaskStatus::fromJson(QJsonValue(fromUtf8(text)));
        if (read)
            status = *read;
        return read.has_value();
    }

    simdjson::dom::parser m_parser;
    std::array<std::optional<TaskStatus>, 128> m_statuses;
    QString m_error;
    std::optional<QString> m_lastHeading;
    std::string m_lastHeadingBytes;
};

// Decodes batches on threads of the shared pool while the reader goes on; holds back the
// reader when enough text waits, so that memory stays near the tasks' own. A batch no pool
// thread is free for is decoded by the reader itself.
class BatchPool {
public:
    explicit BatchPool(int threads)
        : m_threads(std::max(0, threads))
    {
    }
    ~BatchPool() { finish(); }
    Q_DISABLE_COPY_MOVE(BatchPool)

    void submit(std::unique_ptr<Batch> batch)
    {
        std::unique_lock lock(m_mutex);
        if (m_waiting.size() >= m_idle && m_workers < m_threads) {
            ++m_workers;
            lock.unlock();
            const bool started = GlobalQueues::userInitiated().tryStart([this] { work(); });
            lock.lock();
            if (!started)
                --m_workers;
        }
        if (m_workers == 0) {
            lock.unlock();
            m_inline.decode(*batch);
            lock.lock();
            batch->finished = true;
            m_batches.push_back(std::move(batch));
            m_batchDone.notify_all();
            return;
        }
        m_roomLeft.wait(lock, [this] { return m_waiting.size() < size_t(m_threads); });
        m_waiting.push_back(batch.get());
        m_batches.push_back(std::move(batch));
        m_hasWork.notify_one();
    }

    // Ends the submitting: the workers stop once the batches are done.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_hasWork.notify_all();
        m_batchDone.notify_all();
    }

    // The batch submitted `index`-th once it is decoded, or null when the pool was closed
    // with fewer batches. The batch stays the pool's.
    Batch *decoded(size_t index)
    {
        std::unique_lock lock(m_mutex);
        m_batchDone.wait(lock, [this, index] {
            return (index < m_batches.size() && m_batches[index]->finished)
                || (m_closing && index >= m_batches.size());
        });
        return index < m_batches.size() ? m_batches[index].get() : nullptr;
    }

    // The batch submitted `index`-th when it is already decoded; null otherwise.
    Batch *decodedNow(size_t index)
    {
        std::lock_guard lock(m_mutex);
        return index < m_batches.size() && m_batches[index]->finished ? m_batches[index].get()
                                                                      : nullptr;
    }

    void finish()
    {
        close();
        std::unique_lock lock(m_mutex);
        m_workersDone.wait(lock, [this] { return m_workers == 0; });
    }

private:
    void work()
    {
        MemberDecoder decoder;
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_hasWork.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
            --m_idle;
            if (m_waiting.empty())
                break;
            Batch *batch = m_waiting.front();
            m_waiting.pop_front();
            m_roomLeft.notify_one();
            lock.unlock();
            decoder.decode(*batch);
            lock.lock();
            batch->finished = true;
            m_batchDone.notify_all();
        }
        if (--m_workers == 0)
            m_workersDone.notify_all();
    }

    const int m_threads;
    MemberDecoder m_inline;
    std::mutex m_mutex;
    std::condition_variable m_hasWork;
    std::condition_variable m_roomLeft;
    std::condition_variable m_batchDone;
    std::condition_variable m_workersDone;
    std::deque<Batch *> m_waiting;
    std::vector<std::unique_ptr<Batch>> m_batches;
    int m_workers = 0;
    size_t m_idle = 0;
    bool m_closing = false;
};

// Reads the stream: the top-level object and the members of "tasksByFile", whose values go
// whole to the batch decoders.
class Decoder {
public:
    explicit Decoder(const TaskCacheCodec::Source &source)
        : m_in(source)
    {
    }

    TaskCacheCodec::Result run()
    {
        TaskCacheCodec::Result result;
        TaskCache::Snapshot snapshot;
        if (readSnapshot(snapshot)) {
            result.snapshot = std::move(snapshot);
            return result;
        }
        result.failure
            = m_in.failed() ? TaskCacheCodec::Failure::Read : TaskCacheCodec::Failure::Decode;
        result.error = m_error;
        return result;
    }

private:
    static constexpr size_t batchSize = 64 * 1024;

    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    bool fail(const QString &path, const QString &message)
    {
        return fail(path.isEmpty() ? message : path + u": "_s + message);
    }
    bool failAtOffset(const QString &message)
    {
        return fail(message + u" at offset "_s + QString::number(m_in.offset()));
    }

    void skipSpace()
    {
        while (m_in.need(1)) {
            const char c = *m_in.data();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            m_in.consume(1);
        }
    }

    bool expect(char wanted)
    {
        if (!m_in.need(1) || *m_in.data() != wanted)
            return failAtOffset(m_in.failed()
                    ? u"read error"_s
                    : u"expected '"_s + QChar::fromLatin1(wanted) + u'\'');
        m_in.consume(1);
        return true;
    }

    // From the opening quote at `at` to just after the closing one.
    bool skipString(size_t &at)
    {
        const size_t first = at + 1;
        size_t from = first;
        for (;;) {
            if (!m_in.need(from + 1))
                return failAtOffset(u"unterminated string"_s);
            const char *base = m_in.data();
            const void *quote = std::memchr(base + from, '"', m_in.available() - from);
            if (!quote) {
                from = m_in.available();
                continue;
            }
            const size_t end = size_t(static_cast<const char *>(quote) - base);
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

    // The length of the JSON value that starts here; whether it is valid is the parser's to say.
    std::optional<size_t> measureValue()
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
        if (first == '{' || first == '[') {
            // One pass over whatever the buffer holds, resumed after each refill: strings are
            // skipped quote to quote, the rest counted bracket by bracket.
            int depth = 0;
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
                        while (quote - backslashes > stringStart
                            && base[quote - backslashes - 1] == '\\')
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

    // Parses the next value completely (the parser validates all of it) without consuming it.
    std::optional<simdjson::dom::element> parseValue(size_t &length)
    {
        const std::optional<size_t> measured = measureValue();
        if (!measured)
            return std::nullopt;
        length = *measured;
        simdjson::dom::element element;
        const auto error = m_parser.parse(m_in.data(), length, false).get(element);
        if (error) {
            failAtOffset(QString::fromLatin1(simdjson::error_message(error)));
            return std::nullopt;
        }
        return element;
    }

    // A member name and its colon; `length` is the name's, quotes included.
    bool measureKey(size_t &length)
    {
        if (!m_in.need(1) || *m_in.data() != '"')
            return failAtOffset(u"expected a member name"_s);
        length = 0;
        return skipString(length);
    }

    bool readKey(std::string &key)
    {
        size_t length = 0;
        if (!measureKey(length))
            return false;
        simdjson::dom::element element;
        std::string_view text;
        if (m_parser.parse(m_in.data(), length, false).get(element)
            || element.get_string().get(text))
            return failAtOffset(u"invalid member name"_s);
        key.assign(text);
        m_in.consume(length);
        return colon();
    }

    bool colon()
    {
        skipSpace();
        if (!expect(':'))
            return false;
        skipSpace();
        return true;
    }

    // After a member: true with `more` when a "," followed, true without when the object ended.
    bool afterMember(bool &more)
    {
        skipSpace();
        if (m_in.need(1) && *m_in.data() == ',') {
            m_in.consume(1);
            skipSpace();
            more = true;
            return true;
        }
        more = false;
        return expect('}');
    }

    bool readSnapshot(TaskCache::Snapshot &snapshot)
    {
        bool hasVersion = false;
        bool hasSavedAt = false;
        bool hasTasks = false;
        skipSpace();
        if (!expect('{'))
            return false;
        skipSpace();
        bool more = !(m_in.need(1) && *m_in.data() == '}');
        if (!more)
            m_in.consume(1);
        std::string key;
        while (more) {
            if (!readKey(key))
                return false;
            if (key == "tasksByFile") {
                snapshot.tasksByFile.clear();
                if (!readFiles(snapshot.tasksByFile))
                    return false;
                hasTasks = true;
            } else {
                size_t length = 0;
                const std::optional<simdjson::dom::element> value = parseValue(length);
                if (!value)
                    return false;
                if (key == "version") {
                    switch (readInteger(*value, snapshot.version)) {
                    case IntegerRead::ok:
                        break;
                    case IntegerRead::notANumber:
                        return fail(u"version"_s, u"expected an integer"_s);
                    case IntegerRead::outOfRange:
                        return fail(u"version"_s, u"number is not an integer in range"_s);
                    }
                    hasVersion = true;
                } else if (key == "savedAt") {
                    std::string_view text;
                    if (value->get_string().get(text))
                        return fail(u"savedAt"_s, u"expected a string"_s);
                    const std::optional<QDateTime> date = readDate(text);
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

    bool readFiles(TasksByFile &files)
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

        BatchPool pool(QThread::idealThreadCount());
        // Takes the batches in, in order, as soon as each is decoded, between reads: the table
        // of files is the one part no worker can share. In order, so the later of two equal
        // names is the one kept.
        std::optional<QString> batchError;
        size_t collected = 0;
        const auto collect = [&pool, &files, &batchError, &collected](bool waiting) {
            while (!batchError) {
                Batch *done = waiting ? pool.decoded(collected) : pool.decodedNow(collected);
                if (!done)
                    return;
                ++collected;
                // A member that failed lies before whatever the reader stopped at.
                if (done->failed) {
                    batchError = done->error;
                    return;
                }
                // A name that is no URL names no note; its tasks were still decoded like
                // the rest.
                for (auto &[url, tasks] : done->decoded) {
                    if (url)
                        files.insert(*url, std::move(tasks));
                }
                done->decoded = {};
            }
        };
        const auto newBatch = [] {
            auto fresh = std::make_unique<Batch>();
            fresh->text.reserve(2 * batchSize);
            return fresh;
        };
        auto batch = newBatch();
        while (more) {
            const qint64 offset = m_in.offset();
            size_t keyLength = 0;
            if (!measureKey(keyLength))
                break;
            const size_t keyAt = batch->text.size();
            batch->text.append(m_in.data(), keyLength);
            m_in.consume(keyLength);
            if (!colon())
                break;
            const std::optional<size_t> valueLength = measureValue();
            if (!valueLength)
                break;
            const size_t valueAt = batch->text.size();
            batch->text.append(m_in.data(), *valueLength);
            m_in.consume(*valueLength);
            batch->members.push_back({ keyAt, keyLength, valueAt, *valueLength, offset });
            if (batch->text.size() >= batchSize) {
                pool.submit(std::move(batch));
                batch = newBatch();
                collect(false);
            }
            if (!afterMember(more))
                break;
        }
        if (!batch->members.empty())
            pool.submit(std::move(batch));
        pool.close();
        collect(true);
        pool.finish();
        if (batchError) {
            m_error.clear();
            return fail(*batchError);
        }
        return !more && m_error.isEmpty();
    }

    Window m_in;
    simdjson::dom::parser m_parser;
    QString m_error;
};

} // namespace

bool TaskCacheCodec::encode(
    const TasksByFile &tasksByFile, const QDateTime &savedAt, const Sink &sink)
{
    Writer out(sink);
    out.raw("{\"version\":");
    out.integer(TaskCache::currentVersion);
    out.raw(",\"savedAt\":");
    out.date(savedAt);
    out.raw(",\"tasksByFile\":{");
    bool first = true;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        if (!first)
            out.raw(",");
        first = false;
        const QString fileText = FileUrl::toText(it.key());
        out.string(fileText);
        out.raw(":[");
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (i > 0)
                out.raw(",");
            writeTask(out, it.value().at(i), it.key(), fileText);
        }
        out.raw("]");
    }
    out.raw("}}");
    return out.finish();
}

QByteArray TaskCacheCodec::encode(const TasksByFile &tasksByFile, const QDateTime &savedAt)
{
    QByteArray bytes;
    encode(tasksByFile, savedAt, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

TaskCacheCodec::Result TaskCacheCodec::decode(const Source &source)
{
    return Decoder(source).run();
}

TaskCacheCodec::Result TaskCacheCodec::decode(const QByteArray &bytes)
{
    qsizetype offset = 0;
    const Source source = [&bytes, &offset](char *buffer, qsizetype capacity) {
        const qsizetype count = std::min(capacity, bytes.size() - offset);
        std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        offset += count;
        return count;
    };
    return decode(source);
}

} // namespace Quorrel
