#include "model/metadataextractor.h"

#include <array>

#include <QHash>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QString emojiText(char32_t emoji)
{
    return QString::fromUcs4(&emoji, 1);
}

// The signifiers as text, built once: every task line looks for each of them.
template <size_t N, typename Marker>
std::array<QString, N> markerTexts(const std::array<Marker, N> &markers)
{
    std::array<QString, N> texts;
    for (size_t i = 0; i < N; ++i)
        texts[i] = emojiText(markers[i].emoji);
    return texts;
}

const std::array<QString, MetadataExtractor::priorityMarkers.size()> &priorityTexts()
{
    static const auto texts = markerTexts(MetadataExtractor::priorityMarkers);
    return texts;
}

const std::array<QString, MetadataExtractor::dateMarkers.size()> &dateTexts()
{
    static const auto texts = markerTexts(MetadataExtractor::dateMarkers);
    return texts;
}

const QString &repeatText()
{
    static const QString text = emojiText(MetadataExtractor::recurrenceMarker);
    return text;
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
    // Most titles hold no "#" at all; they need no regex.
    if (from >= text.size() || text.indexOf(u'#', from) < 0)
        return {};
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

// A day's start in a zone costs a search of the zone's transitions, and a vault's tasks
// share a small set of days: each thread remembers the days it looked up last, which also
// lets the tasks of one day share a single date value.
QDateTime startOfDay(QDate day, const DateContext &context)
{
    struct Days {
        QTimeZone zone;
        QHash<qint64, QDateTime> starts;
    };
    // Far more days than a vault's dates usually span; past it the memory starts over.
    constexpr qsizetype maxDays = 8192;
    thread_local Days days;
    if (days.zone != context.zone || days.starts.size() >= maxDays) {
        days.zone = context.zone;
        days.starts.clear();
    }
    const qint64 julianDay = day.toJulianDay();
    if (const auto found = days.starts.constFind(julianDay); found != days.starts.cend())
        return *found;
    const QDateTime start = context.startOfDay(day);
    days.starts.insert(julianDay, start);
    return start;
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
    const QDateTime start = startOfDay(day, context);
    if (!start.isValid())
        return {};
    return { start, spaces + 10 };
}

QString MetadataExtractor::recurrenceText(const QString &text)
{
    qsizetype end = text.size();
    auto stopAt = [&](const QString &emoji) {
        const qsizetype at = Text::indexOfGrapheme(text, emoji);
        if (at >= 0)
            end = std::min(end, at);
    };
    for (const QString &emoji : dateTexts())
        stopAt(emoji);
    for (const QString &emoji : priorityTexts())
        stopAt(emoji);
    stopAt(repeatText());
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

    for (size_t i = 0; i < priorityMarkers.size(); ++i) {
        const PriorityMarker &marker = priorityMarkers[i];
        const QString &emoji = priorityTexts()[i];
        const qsizetype at = Text::indexOfGrapheme(working, emoji);
        if (at < 0)
            continue;
        result.priority = Priority(marker.priority);
        working.remove(at, emoji.size());
    }

    const QString &repeat = repeatText();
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
    for (size_t i = 0; i < dateMarkers.size(); ++i) {
        const DateMarker &marker = dateMarkers[i];
        const QString &emoji = dateTexts()[i];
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
