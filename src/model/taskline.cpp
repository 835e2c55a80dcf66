#include "model/taskline.h"

#include <array>

#include <QHashFunctions>
#include <QStringList>
#include <QTimeZone>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The text between the brackets, shared: nearly always one ASCII character, whose copy per
// task line would be an allocation of its own.
QString statusText(const QString &line, qsizetype at, qsizetype length)
{
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> texts;
        for (char16_t c = 0; c < 128; ++c)
            texts[c] = QString(QChar(c));
        return texts;
    }();
    if (length == 1 && line.at(at).unicode() < ascii.size())
        return ascii[line.at(at).unicode()];
    return line.mid(at, length);
}

// A date as written after its signifier.
QString dateItem(MetadataExtractor::DateField field, const QDateTime &date, const QTimeZone &zone)
{
    return MetadataExtractor::dateSignifier(field) + u' ' + TaskLine::dayString(date, zone);
}

// True when the character at `at` is a whole user-perceived character by itself.
bool isLoneCharacter(const QString &text, qsizetype at)
{
    return Text::graphemeLength(text, at) == 1;
}

bool isCharacterAt(const QString &text, qsizetype at, QChar c)
{
    return at < text.size() && text.at(at) == c && isLoneCharacter(text, at);
}

bool isBlockIdCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'-';
}

bool isSpaceAt(QStringView text, qsizetype at)
{
    return Text::isSpace(text.at(at).unicode());
}

// What must stay at the very end of a task line: an Obsidian block id (white space, "^"
// and letters, digits or hyphens, at the end apart from trailing white space), which
// `[[note#^id]]` links point at, and the CR of a CRLF line.
struct TitleEnd {
    // Where the title proper ends (before the block id, or before the CR).
    qsizetype coreEnd = 0;
    QString blockId;
    bool carriageReturn = false;
};

TitleEnd splitTitleEnd(QStringView title)
{
    TitleEnd result;
    qsizetype end = title.size();
    if (end > 0 && title.at(end - 1) == u'\r') {
        result.carriageReturn = true;
        --end;
    }
    result.coreEnd = end;
    qsizetype idEnd = end;
    while (idEnd > 0 && isSpaceAt(title, idEnd - 1))
        --idEnd;
    qsizetype idStart = idEnd;
    while (idStart > 0 && isBlockIdCharacter(title.at(idStart - 1)))
        --idStart;
    const qsizetype caret = idStart - 1;
    if (idStart == idEnd || caret < 0 || title.at(caret) != u'^')
        return result;
    if (caret > 0 && !isSpaceAt(title, caret - 1))
        return result;
    result.blockId = title.mid(caret, idEnd - caret).toString();
    result.coreEnd = caret;
    return result;
}

// Dates are taken out of a title whatever the zone: any day that reads is one.
const DateContext &anyZone()
{
    static const DateContext context
        = DateContext::at(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), QTimeZone::utc());
    return context;
}

// A "<!--" in a title would hide the task and every line after it up to a "-->": written
// as "\<!--" it is plain text in Markdown, and the title still shows "<!--".
QString withEscapedCommentOpenings(const QString &title)
{
    if (!title.contains(u"<!--"))
        return title;
    QString result = title;
    for (qsizetype at = result.indexOf(u"<!--"); at >= 0; at = result.indexOf(u"<!--", at + 1)) {
        if (at == 0 || result.at(at - 1) != u'\\')
            result.insert(at++, u'\\');
    }
    return result;
}

template <typename T, typename Hasher>
size_t hashOptional(const std::optional<T> &value, size_t seed, Hasher hasher)
{
    seed = qHashMulti(seed, value.has_value());
    return value ? hasher(*value, seed) : seed;
}

} // namespace

std::optional<TaskLine::Checkbox> TaskLine::readCheckbox(const QString &line, qsizetype bodyStart)
{
    const qsizetype at = bodyStart;
    // Quick rejection on code units first: most lines of a note are no task at all.
    if (line.size() - at < 6 || line.at(at + 1) != u' ' || line.at(at + 2) != u'[')
        return std::nullopt;
    const QChar bullet = line.at(at);
    if (bullet != u'-' && bullet != u'*' && bullet != u'+')
        return std::nullopt;
    if (!isLoneCharacter(line, at) || !isLoneCharacter(line, at + 1)
        || !isLoneCharacter(line, at + 2))
        return std::nullopt;
    const qsizetype statusLength = Text::graphemeLength(line, at + 3);
    const qsizetype close = at + 3 + statusLength;
    if (statusLength == 0 || !isCharacterAt(line, close, u']'))
        return std::nullopt;
    Checkbox box;
    box.closeEnd = close + 1;
    // At least one character must follow: "- [ ]" alone is a plain bullet, and so is
    // "- [ ]\r" on a CRLF line, or the same line would be a task only in CRLF notes.
    const qsizetype rest = line.size() - box.closeEnd;
    if (rest == 0 || (rest == 1 && line.at(box.closeEnd) == u'\r'))
        return std::nullopt;
    box.bullet = bullet;
    box.statusCharacter = statusText(line, at + 3, statusLength);
    box.titleStart = isCharacterAt(line, box.closeEnd, u' ') ? box.closeEnd + 1 : box.closeEnd;
    return box;
}

MetadataExtractor::Result TaskLine::readTitle(const QString &title, const DateContext &context)
{
    const TitleEnd end = splitTitleEnd(title);
    if (!end.carriageReturn && end.blockId.isEmpty())
        return MetadataExtractor::extract(title, context);
    MetadataExtractor::Result result
        = MetadataExtractor::extract(Text::part(title, 0, end.coreEnd), context);
    for (QString *text : { &result.cleanText, &result.lineText }) {
        if (!end.blockId.isEmpty()) {
            if (!text->isEmpty())
                *text += u' ';
            *text += end.blockId;
        }
        if (end.carriageReturn)
            *text += u'\r';
    }
    return result;
}

std::optional<TaskLine> TaskLine::parse(const QString &line, const DateContext &context)
{
    qsizetype indent = 0;
    while (indent < line.size() && (line.at(indent) == u' ' || line.at(indent) == u'\t'))
        ++indent;
    const std::optional<Checkbox> box = readCheckbox(line, indent);
    if (!box)
        return std::nullopt;

    const MetadataExtractor::Result read = readTitle(line.mid(box->titleStart), context);
    TaskLine result;
    result.leading = line.left(indent);
    result.marker = QString(box->bullet) + u' ';
    result.status = TaskStatus::fromCharacter(box->statusCharacter);
    result.text = read.lineText;
    // A CR inside the line that metadata after it left at the title's end would be written
    // as the line's own ending; a space keeps it inside.
    if (result.text.endsWith(u'\r') && !line.endsWith(u'\r'))
        result.text += u' ';
    result.due = read.due;
    result.scheduled = read.scheduled;
    result.start = read.start;
    result.done = read.done;
    result.priority = read.priority;
    result.recurrence = read.recurrence;
    return result;
}

QString TaskLine::render(const DateContext &context) const
{
    const TitleEnd end = splitTitleEnd(text);

    QStringList parts;
    const QString title = withEscapedCommentOpenings(Text::trimmed(text.left(end.coreEnd)));
    if (!title.isEmpty())
        parts.append(title);
    if (priority)
        parts.append(priority->emoji());
    if (recurrence)
        parts.append(MetadataExtractor::recurrenceSignifier() + u' ' + recurrence->raw);
    if (start)
        parts.append(dateItem(MetadataExtractor::DateField::start, *start, context.zone));
    if (scheduled)
        parts.append(dateItem(MetadataExtractor::DateField::scheduled, *scheduled, context.zone));
    if (due)
        parts.append(dateItem(MetadataExtractor::DateField::due, *due, context.zone));
    if (done)
        parts.append(dateItem(MetadataExtractor::DateField::done, *done, context.zone));
    if (!end.blockId.isEmpty())
        parts.append(end.blockId);

    QString line = leading + marker + u'[' + status.character() + u"] "_s + parts.join(u' ');
    if (end.carriageReturn)
        line += u'\r';
    return line;
}

void TaskLine::setStatus(const TaskStatus &newStatus, const DateContext &context)
{
    const bool wasFinished = status.isFinished();
    status = newStatus;
    if (!status.isFinished())
        setDone(std::nullopt);
    else if (!wasFinished && !done)
        setDone(context.now);
}

void TaskLine::setDue(const std::optional<QDateTime> &date)
{
    text = MetadataExtractor::withoutDates(text, MetadataExtractor::DateField::due, anyZone());
    due = date;
}

void TaskLine::setScheduled(const std::optional<QDateTime> &date)
{
    text
        = MetadataExtractor::withoutDates(text, MetadataExtractor::DateField::scheduled, anyZone());
    scheduled = date;
}

void TaskLine::setStart(const std::optional<QDateTime> &date)
{
    text = MetadataExtractor::withoutDates(text, MetadataExtractor::DateField::start, anyZone());
    start = date;
}

void TaskLine::setDone(const std::optional<QDateTime> &date)
{
    text = MetadataExtractor::withoutDates(text, MetadataExtractor::DateField::done, anyZone());
    done = date;
}

void TaskLine::setPriority(const std::optional<Priority> &level)
{
    // A title keeps a second sign of its priority as written; once the priority is cleared,
    // such a sign would bring it back on the next read.
    if (!level)
        text = MetadataExtractor::withoutPriorities(text);
    priority = level;
}

void TaskLine::setRecurrence(const std::optional<RecurrenceRule> &rule)
{
    text = MetadataExtractor::withoutRecurrence(text);
    recurrence = rule;
}

QString TaskLine::blockId() const
{
    return splitTitleEnd(text).blockId;
}

void TaskLine::removeBlockId()
{
    const TitleEnd end = splitTitleEnd(text);
    if (end.blockId.isEmpty())
        return;
    QString rest = Text::trimmedEnd(text.left(end.coreEnd));
    if (end.carriageReturn)
        rest += u'\r';
    text = rest;
}

QString TaskLine::dayString(const QDateTime &date, const QTimeZone &zone)
{
    return date.toTimeZone(zone).date().toString(u"yyyy-MM-dd"_s);
}

size_t qHash(const TaskLine &line, size_t seed)
{
    const auto hashValue = [](const auto &value, size_t s) { return qHash(value, s); };
    seed = qHashMulti(seed, line.leading, line.marker, line.status, line.text);
    seed = hashOptional(line.due, seed, hashValue);
    seed = hashOptional(line.scheduled, seed, hashValue);
    seed = hashOptional(line.start, seed, hashValue);
    seed = hashOptional(line.done, seed, hashValue);
    seed = hashOptional(line.priority, seed, hashValue);
    seed = hashOptional(line.recurrence, seed, hashValue);
    return seed;
}

} // namespace Quorrel
