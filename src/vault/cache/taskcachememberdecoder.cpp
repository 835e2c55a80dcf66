/*
 * Turns the raw text of "tasksByFile" members into task lists. For each span of a batch, decode()
 * reads the name, parses the value and walks it recursively, tasks calling back into task lists
 * for their subtasks; the caller's filter then decides whether the tasks stay, and takeNotes()
 * later moves the notes into the table in order. A single parser serves all members, so views into
 * a parsed value last only until the next parse. Failures return false up the whole chain, and the
 * first message is the one reported.
 */
#include "vault/cache/taskcachememberdecoder.h"

#include <algorithm>
#include <limits>

#include <QDate>
#include <QJsonValue>
#include <QTime>

#include "model/compacttext.h"
#include "model/fileurl.h"
#include "model/jsonreader.h"
#include "model/tasktextpacker.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Gives -1 when a character is not a digit, so signs and spaces are refused too. The caller makes
// sure that `at + count` lies within the text.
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

// A JSON string without escapes, control characters or invalid UTF-8 (as a note's URL is
// written): its text is the bytes between its quotes.
bool isPlainString(std::string_view quoted)
{
    // The size check comes first: front() and back() need a character, and a lone quote would
    // otherwise pass as both the opening and the closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return false;
    const std::string_view text = quoted.substr(1, quoted.size() - 2);
    return std::none_of(text.cbegin(), text.cend(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    }) && simdjson::validate_utf8(text.data(), text.size());
}

} // namespace

// The "tasksByFile" member being decoded: its name as written and as a URL.
struct TaskCacheMemberDecoder::Member {
    std::string_view keyBytes;
    const std::optional<QUrl> *url;
    // The key as text: the ids of the note's tasks begin with it and share it.
    const QString *keyText;
};

// Where a value lies, for the error text; only spelled out when decoding fails.
struct TaskCacheMemberDecoder::Where {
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

// Leaves `out` alone unless the result is ok. 7 takes the quick way, 2147483648 is a whole number
// but outOfRange, and 7.0 is no int64 to the parser, so it goes through the double and
// JsonReader's rule.
TaskCacheMemberDecoder::IntegerRead TaskCacheMemberDecoder::readInteger(
    simdjson::dom::element value, int &out)
{
    // Written as a whole number, as the writer does: no need to go through a double.
    int64_t whole = 0;
    if (!value.get_int64().get(whole)) {
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return IntegerRead::outOfRange;
        out = int(whole);
        return IntegerRead::ok;
    }
    double number = 0;
    if (value.get_double().get(number))
        return IntegerRead::notANumber;
    const std::optional<int> integer = JsonReader::toInteger(number);
    if (!integer)
        return IntegerRead::outOfRange;
    out = *integer;
    return IntegerRead::ok;
}

std::optional<QDateTime> TaskCacheMemberDecoder::readDate(std::string_view text)
{
    // The quick way takes just the form "2024-03-05T10:20:30Z": 20 characters, with the separators
    // at 4, 7, 10, 13, 16 and 19. Other text, and text of this shape with bad digits or values,
    // falls through to the general parser, which alone decides what is refused.
    if (text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':'
        && text[16] == ':' && text[19] == 'Z') {
        const QDate day(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        const int hour = digitsAt(text, 11, 2);
        const QTime time(hour, digitsAt(text, 14, 2), digitsAt(text, 17, 2));
        // The year needs its own check: digitsAt() gives -1 for a bad one, and QDate takes -1 as a
        // valid year before the common era. A month, day, hour, minute or second of -1 is already
        // invalid.
        if (day.isValid() && day.year() >= 1 && time.isValid() && hour < 24)
            return QDateTime(day, time, Qt::UTC);
    }
    return JsonReader::parseDate(fromUtf8(text));
}

void TaskCacheMemberDecoder::decode(Batch &batch)
{
    // The parser is told below not to copy its input, so the padding it may read has to be
    // allocated behind the text. Reserving can move the text, which is harmless here because the
    // spans hold offsets and not pointers.
    batch.text.reserve(batch.text.size() + simdjson::SIMDJSON_PADDING);
    batch.decoded.reserve(batch.members.size());
    // Notes decoded before a failure stay in `decoded`; the members after it are not looked at.
    for (const Batch::Span &span : batch.members) {
        if (!decodeMember(batch, span)) {
            batch.failed = true;
            batch.error = m_error;
            break;
        }
    }
}

// Order matters for names that occur twice: kept then refused leaves no entry, refused then kept
// leaves the later tasks. The notes are moved from, so they cannot be taken a second time.
void TaskCacheMemberDecoder::takeNotes(std::vector<Batch::Note> &notes, TasksByFile &files)
{
    for (Batch::Note &note : notes) {
        if (!note.url)
            continue;
        if (note.kept)
            files.emplace(std::move(*note.url), std::move(note.tasks));
        else
            files.remove(*note.url);
    }
}

void TaskCacheMemberDecoder::reserveNotes(TasksByFile &files, qint64 expected)
{
    // An expected 1,000,000 notes reserves room for 262,144.
    files.reserve(qsizetype(std::min(maxReservedNotes, expected)));
}

// The first message wins. Returns false so that callers can report and give up in one statement.
bool TaskCacheMemberDecoder::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool TaskCacheMemberDecoder::fail(const QString &path, const QString &message)
{
    return fail(path.isEmpty() ? message : path + u": "_s + message);
}

bool TaskCacheMemberDecoder::decodeMember(Batch &batch, const Batch::Span &span)
{
    // Syntax errors name the offset recorded for the member, not that of the faulty byte; there is
    // no parsed value yet to build a path from.
    const auto syntax = [this, &span](simdjson::error_code error) {
        return fail(QString::fromLatin1(simdjson::error_message(error)) + u" at offset "_s
            + QString::number(span.offset));
    };
    simdjson::dom::element element;
    // A copy, because the value is parsed with the same parser, which would invalidate a view of
    // an escaped name.
    std::string keyBytes;
    const std::string_view quoted(batch.text.data() + span.keyAt, span.keyLength);
    if (isPlainString(quoted)) {
        keyBytes.assign(quoted.substr(1, quoted.size() - 2));
    } else {
        std::string_view key;
        if (const auto error = m_parser.parse(quoted.data(), quoted.size(), false).get(element))
            return syntax(error);
        if (const auto error = element.get_string().get(key))
            return syntax(error);
        keyBytes.assign(key);
    }
    // Held by every id of the note's tasks.
    const QString keyText = CompactText::adoptable(fromUtf8(keyBytes));
    const std::optional<QUrl> url = FileUrl::fromText(keyText);
    if (const auto error
        = m_parser.parse(batch.text.data() + span.valueAt, span.valueLength, false).get(element))
        return syntax(error);
    const Member member { keyBytes, &url, &keyText };
    const Where where { nullptr, {}, -1, &keyText };
    simdjson::dom::array array;
    if (element.get_array().get(array))
        return fail(where.text(), u"expected an array"_s);
    QList<TaskItem> tasks;
    // Must be cleared before each member's tasks are read, or one foreign task would count against
    // all later notes. A note without tasks leaves it false and so counts as naming its own file.
    m_foreignSource = false;
    if (!readTasks(array, member, where, 1, tasks))
        return false;
    // The note's tasks are then the only holders of their heading: the packer may rewrite it
    // in place.
    m_lastHeading.reset();
    // Without a filter every note is kept. A name that is no URL is not put to the filter;
    // takeNotes() leaves that note out.
    const bool kept = !url || !m_keep || m_keep(*url, !m_foreignSource);
    // Dropped before packing, to spare that work. The note itself is still recorded, since its URL
    // is what lets takeNotes() remove an earlier one of the same name.
    if (!kept)
        tasks = {};
    TaskTextPacker::pack(tasks);
    batch.decoded.push_back({ url, std::move(tasks), kept });
    return true;
}

bool TaskCacheMemberDecoder::readTasks(simdjson::dom::array array, const Member &member,
    const Where &where, int level, QList<TaskItem> &tasks)
{
    // The writer leaves out notes nested deeper, so deeper ones were not written by it.
    if (level > TaskCacheCodec::maxTaskDepth && array.size() > 0)
        return fail(where.text(), u"tasks nest too deeply"_s);
    tasks.reserve(qsizetype(array.size()));
    qsizetype index = 0;
    for (simdjson::dom::element element : array) {
        TaskItem task;
        if (!readTask(element, member, Where { &where, {}, index }, level, task))
            return false;
        tasks.append(std::move(task));
        ++index;
    }
    return true;
}

bool TaskCacheMemberDecoder::readStrings(
    simdjson::dom::element value, const Where &where, CompactList<QString> &result)
{
    simdjson::dom::array array;
    if (value.get_array().get(array))
        return fail(where.text(), u"expected an array"_s);
    // Filled to its exact size, the list gives its block to the result.
    QStringList strings;
    strings.reserve(qsizetype(array.size()));
    qsizetype index = 0;
    for (simdjson::dom::element item : array) {
        std::string_view text;
        if (item.get_string().get(text))
            return fail(Where { &where, {}, index }.text(), u"expected a string"_s);
        strings.append(fromUtf8(text));
        ++index;
    }
    result = std::move(strings);
    return true;
}

// Goes through the keys in the order they were written and collects the required ones as bits in
// `seen`. Unknown keys are ignored, absent optional ones leave the task's default, and of a
// repeated key the last value counts.
bool TaskCacheMemberDecoder::readTask(simdjson::dom::element value, const Member &member,
    const Where &where, int level, TaskItem &task)
{
    const auto path = [&where](std::string_view key) { return Where { &where, key }.text(); };
    simdjson::dom::object object;
    if (value.get_object().get(object))
        return fail(where.text(), u"expected an object"_s);

    // One bit for each required key; `all` is their sum, 1 + 2 + 4 and so on up to 1024. Optional
    // keys have no bit, so their absence is not noticed.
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
    // Views into the parsed member, made texts once the task is read.
    std::string_view textBytes;
    std::string_view rawTextBytes;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string_view key = field.key;
        const simdjson::dom::element item = field.value;
        const bool isNull = item.is_null();
        std::string_view string;
        const bool isString = !item.get_string().get(string);

        const auto requireString = [&](unsigned bit, std::string_view &target) {
            if (!isString)
                return fail(path(key), u"expected a string"_s);
            target = string;
            seen |= bit;
            return true;
        };
        // The bit is set only once the number has been read. A value of the wrong type and a
        // number out of range get different messages.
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
        // Null clears the date, while any other value has to be a string that parses.
        const auto optionalDate = [&](PackedOptional<QDateTime> &target) {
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
            if (!isString)
                return fail(path(key), u"expected a string"_s);
            // Nearly always "<the member's name>#<line>#<hash>": kept as parts, no text.
            std::optional<TaskId> parts;
            if (string.size() > member.keyBytes.size() && string.starts_with(member.keyBytes)
                && string[member.keyBytes.size()] == '#')
                parts
                    = TaskId::withParts(*member.keyText, string.substr(member.keyBytes.size() + 1));
            task.id = parts ? *parts : TaskId(fromUtf8(string));
            seen |= id;
        } else if (key == "sourceFile") {
            if (!isString)
                return fail(path(key), u"expected a string"_s);
            // Nearly always the member's own name, already made a URL once; the tasks of a note
            // share its URL.
            if (string == member.keyBytes && *member.url) {
                task.sourceFile = **member.url;
            } else if (const std::optional<QUrl> url = FileUrl::fromText(fromUtf8(string))) {
                // The same URL in another spelling still counts as the member's own and takes its
                // shared copy. Only a URL that really differs, or a member whose name is no URL,
                // marks the source as foreign.
                if (*member.url && *url == **member.url) {
                    task.sourceFile = **member.url;
                } else {
                    task.sourceFile = *url;
                    m_foreignSource = true;
                }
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
            ok = requireString(text, textBytes);
        } else if (key == "rawText") {
            ok = requireString(rawText, rawTextBytes);
        } else if (key == "descriptionLines") {
            ok = readStrings(item, Where { &where, key }, task.descriptionLines);
            seen |= descriptionLines;
        } else if (key == "subtasks") {
            simdjson::dom::array array;
            if (item.get_array().get(array))
                return fail(path(key), u"expected an array"_s);
            QList<TaskItem> children;
            // The recursion is bounded by the level check in readTasks(). Headings and the foreign
            // mark are shared with the subtasks, so one foreign task at any depth marks the whole
            // note.
            ok = readTasks(array, member, Where { &where, key }, level + 1, children);
            task.subtasks = std::move(children);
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
                // Read as a double, which the parser also gives for whole numbers;
                // Priority::fromJson then judges the value and supplies the message.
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
                // An item that is no object, a missing "raw" and a "raw" that is no string all
                // come out as an error here, so one check covers the three.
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
                // The bytes are copied so that the next heading can be compared without first
                // making it a QString. They count only while m_lastHeading is set, so resetting
                // that alone is enough to forget both.
                m_lastHeadingBytes.assign(string);
            }
        }
        // Stops at the first bad value, so a wrong type is reported before any missing key is
        // looked for.
        if (!ok)
            return false;
    }
    // Most tasks without metadata read the same twice: one text serves both, made once.
    if (seen & text)
        task.text = fromUtf8(textBytes);
    if (seen & rawText)
        task.rawText
            = rawTextBytes == textBytes && (seen & text) ? task.text : fromUtf8(rawTextBytes);
    // A task without "lineCount" ends with 2047 - 8 = 2039, and the loop names the first key whose
    // bit is absent. The table is gone through only on failure.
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

bool TaskCacheMemberDecoder::readStatus(std::string_view text, TaskStatus &status)
{
    // One table slot per ASCII character, filled on first use and kept for later members and
    // batches. A status such as "é" is two bytes in UTF-8 and takes the general way below.
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < m_statuses.size()) {
        std::optional<TaskStatus> &known = m_statuses[static_cast<unsigned char>(text[0])];
        if (!known)
            known = TaskStatus::fromJson(QJsonValue(fromUtf8(text)));
        // A refused character leaves its slot empty, so it is asked about again next time, and
        // `status` keeps its value.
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

} // namespace Quorrel
