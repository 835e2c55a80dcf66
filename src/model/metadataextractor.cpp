#include "model/metadataextractor.h"

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QString emojiText(char32_t emoji)
{
    return QString::fromUcs4(&emoji, 1);
}

// "#" at the start or after white space, then word characters, hyphens or slashes.
const Text::IcuRegex &tagPattern()
{
    static const Text::IcuRegex pattern(u"(?:^|\\s)(#[\\w\\-/]+)"_s);
    return pattern;
}

// A "#" that starts a longer character (the keycap "#️⃣") is no tag sign.
bool isTagMatch(const QString &text, const Text::IcuRegex::Match &match)
{
    const qsizetype hash = match.groupStarts.value(1, -1);
    return hash >= 0 && Text::graphemeLength(text, hash) == 1;
}

Text::IcuRegex::Match findTag(const QString &text, qsizetype from = 0)
{
    for (Text::IcuRegex::Match match = tagPattern().find(text, from); match.hasMatch();
         match = tagPattern().find(text, match.end)) {
        if (isTagMatch(text, match))
            return match;
    }
    return {};
}

// Grapheme-aligned occurrences of `needle`, first to last.
QList<qsizetype> occurrences(const QString &text, const QString &needle)
{
    QList<qsizetype> found;
    for (qsizetype at = Text::indexOfGrapheme(text, needle); at >= 0;
         at = Text::indexOfGrapheme(text, needle, at + needle.size()))
        found.append(at);
    return found;
}

std::optional<QDateTime> &field(
    MetadataExtractor::Result &result, MetadataExtractor::DateField which)
{
    switch (which) {
    case MetadataExtractor::DateField::due:
        return result.due;
    case MetadataExtractor::DateField::scheduled:
        return result.scheduled;
    case MetadataExtractor::DateField::start:
        return result.start;
    case MetadataExtractor::DateField::done:
        break;
    }
    return result.done;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

MetadataExtractor::DateRead MetadataExtractor::readDate(
    const QString &text, const DateContext &context)
{
    // Count whole characters: a space carrying a combining mark is not a space, and a
    // digit carrying one is not a digit.
    qsizetype at = 0;
    while (at < text.size() && text[at] == u' ' && Text::graphemeLength(text, at) == 1)
        ++at;
    const qsizetype spaces = at;
    for (int i = 0; i < 10; ++i) {
        if (at >= text.size() || Text::graphemeLength(text, at) != 1)
            return {};
        const QChar c = text[at];
        const bool separator = i == 4 || i == 7;
        if (separator ? c != u'-' : !isAsciiDigit(c))
            return {};
        ++at;
    }
    // The shape is checked above, so the fields can be read directly; QDate still
    // refuses days that do not exist.
    const auto number = [&](qsizetype from, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[from + i].unicode() - u'0');
        return value;
    };
    const QDate day(number(spaces, 4), number(spaces + 5, 2), number(spaces + 8, 2));
    if (!day.isValid())
        return {};
    const QDateTime start = context.startOfDay(day);
    if (!start.isValid())
        return {};
    return { start, spaces + 10 };
}

QString MetadataExtractor::recurrenceText(const QString &text)
{
    qsizetype end = text.size();
    auto stopAt = [&](char32_t emoji) {
        const qsizetype at = Text::indexOfGrapheme(text, emojiText(emoji));
        if (at >= 0)
            end = std::min(end, at);
    };
    for (const DateMarker &marker : dateMarkers)
        stopAt(marker.emoji);
    for (const PriorityMarker &marker : priorityMarkers)
        stopAt(marker.emoji);
    stopAt(recurrenceMarker);
    // A tag after the rule is the task's tag: left inside, it would make the rule unreadable.
    Text::IcuRegex::Match tag = findTag(text);
    if (tag.hasMatch() && tag.groupStarts[1] == 0)
        tag = findTag(text, tag.end); // "#" right after 🔁 has no white space before it
    if (tag.hasMatch())
        end = std::min(end, tag.start);
    return text.left(end);
}

MetadataExtractor::Result MetadataExtractor::extract(
    const QString &text, const DateContext &context)
{
    Result result;
    QString working = text;

    for (const PriorityMarker &marker : priorityMarkers) {
        const QString emoji = emojiText(marker.emoji);
        const qsizetype at = Text::indexOfGrapheme(working, emoji);
        if (at < 0)
            continue;
        result.priority = Priority(marker.priority);
        working.remove(at, emoji.size());
    }

    const QString repeat = emojiText(recurrenceMarker);
    if (const qsizetype at = Text::indexOfGrapheme(working, repeat); at >= 0) {
        const QString part = recurrenceText(working.mid(at + repeat.size()));
        const QString raw = Text::trimmed(part);
        if (!raw.isEmpty())
            result.recurrence = RecurrenceRule { raw };
        working.remove(at, repeat.size() + part.size());
    }

    // The last occurrence that carries a readable date wins; every other occurrence, and
    // a signifier without a readable date, stays in the title as written so that a later
    // rewrite of the line keeps it.
    for (const DateMarker &marker : dateMarkers) {
        const QString emoji = emojiText(marker.emoji);
        const QList<qsizetype> found = occurrences(working, emoji);
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            const qsizetype after = *it + emoji.size();
            const DateRead read = readDate(working.mid(after), context);
            if (!read.date)
                continue;
            field(result, marker.field) = read.date;
            working.remove(*it, emoji.size() + read.length);
            break;
        }
    }

    for (Text::IcuRegex::Match match = findTag(working); match.hasMatch();
         match = findTag(working, match.end)) {
        const qsizetype hash = match.groupStarts[1];
        result.tags.append(working.mid(hash + 1, match.groupEnds[1] - hash - 1));
    }

    result.cleanText = Text::trimmed(working).replace(u"  "_s, u" "_s);
    return result;
}

} // namespace Quorrel
