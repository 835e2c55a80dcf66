#include "model/metadataextractor.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QHash>
#include <QVarLengthArray>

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

const QList<QString> &prioritySigns()
{
    static const QList<QString> signs(priorityTexts().cbegin(), priorityTexts().cend());
    return signs;
}

const std::array<QString, MetadataExtractor::dateMarkers.size()> &dateTexts()
{
    static const auto texts = markerTexts(MetadataExtractor::dateMarkers);
    return texts;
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

// A tag found in a title: the whole match (with the white space before the "#", if any) and
// the tag itself from its "#".
struct Tag {
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype hash = -1;
    bool found() const { return start >= 0; }
};

Tag slowFindTag(const QString &text, qsizetype from)
{
    for (Text::IcuRegex::Match match = tagPattern().find(text, from); match.hasMatch();
         match = tagPattern().find(text, match.end)) {
        if (isTagMatch(text, match))
            return { match.start, match.end, match.groupStarts[1] };
    }
    return {};
}

// How the tag pattern sees an ASCII unit; `unsure` for the few controls where the Unicode
// white space and the pattern's might part, and for everything past ASCII.
enum class TagUnit { space, word, other, unsure };

TagUnit tagUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_' || c == u'-' || c == u'/')
        return TagUnit::word;
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')
        return TagUnit::space;
    if (c >= 0x21 && c < 0x7f)
        return TagUnit::other;
    return TagUnit::unsure;
}

// The regex's first tag at or after `from`, told from the units around each "#" while they are
// plain ASCII; anything else around a "#" leaves the question to the regex. Most tags are
// ASCII words, and the regex costs several times the walk.
Tag findTag(const QString &text, qsizetype from = 0)
{
    const QStringView view(text);
    for (qsizetype hash = from >= text.size() ? -1 : Text::indexOfUnit(view, u'#', from); hash >= 0;
         hash = Text::indexOfUnit(view, u'#', hash + 1)) {
        // "^" holds only at the text's start, and the white space must lie at or after `from`.
        if (hash > 0) {
            if (hash - 1 < from)
                continue;
            const TagUnit before = tagUnit(text[hash - 1].unicode());
            if (before == TagUnit::unsure)
                return slowFindTag(text, from);
            if (before != TagUnit::space)
                continue;
        }
        qsizetype end = hash + 1;
        while (end < text.size()) {
            const TagUnit unit = tagUnit(text[end].unicode());
            if (unit == TagUnit::unsure)
                return slowFindTag(text, from);
            if (unit != TagUnit::word)
                break;
            ++end;
        }
        // An ASCII unit after the "#" always begins a character of its own.
        if (end > hash + 1)
            return { hash > 0 ? hash - 1 : hash, end, hash };
    }
    return {};
}

// What a removal leaves between the words around it. A rewritten line keeps one space there,
// so the title's own runs of spaces stay as they are; the clean text keeps every space and
// halves the runs afterwards, as the Tasks plugin shows them.
enum class Gap { oneSpace, asWritten };

// Removes `length` units at `at`; with `Gap::oneSpace` and white space then on both sides of
// the gap, one space goes too. Says whether it went.
bool cut(QString &text, qsizetype at, qsizetype length, Gap gap)
{
    text.remove(at, length);
    if (gap == Gap::asWritten || at <= 0 || at >= text.size() || text.at(at - 1) != u' '
        || text.at(at) != u' ')
        return false;
    text.remove(at, 1);
    return true;
}

// Where the cuts of a title took a space along with a piece, as places in what is left: the
// title with its gaps as written is what is left with one space put back at each place.
using TakenSpaces = QVarLengthArray<qsizetype, 8>;

// The same for many pieces, first to last and not overlapping, in one pass; `pieces` holds
// (start, index) pairs and `lengthOf(index)` gives a piece's length. `joined` is set when a
// space went with a piece, and `taken`, when given, gets its place.
template <typename Length>
QString withoutPieces(const QString &text, const QList<std::pair<qsizetype, qsizetype>> &pieces,
    Length lengthOf, Gap gap, bool &joined, TakenSpaces *taken = nullptr)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const auto &[at, index] : pieces) {
        const qsizetype length = lengthOf(index);
        result.append(QStringView(text).mid(from, at - from));
        from = at + length;
        if (gap == Gap::oneSpace && !result.isEmpty() && result.back() == u' ' && from < text.size()
            && text.at(from) == u' ') {
            if (taken)
                taken->append(result.size());
            ++from;
            joined = true;
        }
    }
    result.append(QStringView(text).mid(from));
    return result;
}

// Follows a cut of `length` units at `at` that took the space after it too when `joined`. A
// space taken before inside the cut is no longer put back: the title as written loses it with
// the piece, which there reaches over it. A rule reaches up to what ends it, over a space taken
// right before that too (`toWhatEndsIt`).
void followCut(
    TakenSpaces &taken, qsizetype at, qsizetype length, bool joined, bool toWhatEndsIt = false)
{
    qsizetype kept = 0;
    for (qsizetype place : std::as_const(taken)) {
        if (place > at && (place < at + length || (toWhatEndsIt && place == at + length)))
            continue;
        if (place >= at + length)
            place -= length + (joined && place > at + length ? 1 : 0);
        taken[kept++] = place;
    }
    taken.resize(kept);
    if (joined)
        taken.append(at);
}

// `text` with a space put back at each place.
QString withSpacesAt(const QString &text, TakenSpaces taken)
{
    std::sort(taken.begin(), taken.end());
    QString result;
    result.reserve(text.size() + taken.size());
    qsizetype from = 0;
    for (const qsizetype place : std::as_const(taken)) {
        result.append(QStringView(text).sliced(from, place - from));
        result.append(u' ');
        from = place;
    }
    result.append(QStringView(text).sliced(from));
    return result;
}

// Text::trimmed(text) as a part of it: no copy of a title held whole.
QString trimmedPart(const QString &text)
{
    // A null text's view points nowhere, so it gives no offset into the text.
    if (text.isNull())
        return text;
    const QStringView core = Text::trimmedView(text);
    return Text::part(text, core.data() - text.constData(), core.size());
}

// A rule must start with something other than a tag or a block id: "🔁#home" and "🔁^id"
// stay in the title as written, since written back with a space they would read as a tag
// or a block id and the 🔁 would be lost.
bool isRule(const QString &raw)
{
    return !raw.isEmpty() && !raw.startsWith(u'#') && !raw.startsWith(u'^');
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
// lets the tasks of one day share a single date value. The answer stays valid until the
// thread's next call.
const QDateTime &startOfDay(QDate day, const DateContext &context)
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
    return *days.starts.insert(julianDay, context.startOfDay(day));
}

// The units of a text from U+2300 on (where the signifiers' units lie), as one bit per unit's
// low ten bits. A signifier with a unit left unmarked is not in the text: most titles hold few
// signifiers, and a pass to mark them costs less than a search for each. Ten bits give each
// signifier's last unit a bit of its own, apart from the units of other emoji beside it (their
// high surrogates are the signifiers' own, and six bits made a thumbs-up with a skin tone look
// like two priority signs).
constexpr char16_t firstMarkedUnit = 0x2300;

class UnitMarks {
public:
    explicit UnitMarks(QStringView text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= firstMarkedUnit)
                m_bits[bitIndex(c) / 64] |= quint64(1) << (bitIndex(c) % 64);
        }
    }

    bool mayHold(QStringView needle) const
    {
        for (const QChar c : needle) {
            if (c.unicode() >= firstMarkedUnit
                && !(m_bits[bitIndex(c) / 64] & (quint64(1) << (bitIndex(c) % 64))))
                return false;
        }
        return true;
    }

    bool mayHoldPriority() const
    {
        return std::any_of(prioritySigns().cbegin(), prioritySigns().cend(),
            [this](const QString &sign) { return mayHold(sign); });
    }

private:
    static unsigned bitIndex(QChar c) { return c.unicode() & 1023U; }

    std::array<quint64, 16> m_bits {};
};

// Where a unit of a pair of spaces or a backslash may first stand: before it, eight units at a
// time hold neither, which is all of most titles.
qsizetype firstToClean(QStringView text)
{
    qsizetype at = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi16(' ');
    const __m128i backslash = _mm_set1_epi16('\\');
    const auto *units = reinterpret_cast<const char *>(text.utf16());
    // Each block is compared with the one a unit further, which must lie inside the text too.
    for (; at + 9 <= text.size(); at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + 2 * at));
        const __m128i next
            = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + 2 * (at + 1)));
        const __m128i pairs
            = _mm_and_si128(_mm_cmpeq_epi16(here, space), _mm_cmpeq_epi16(next, space));
        if (_mm_movemask_epi8(_mm_or_si128(pairs, _mm_cmpeq_epi16(here, backslash))) != 0)
            break;
    }
#endif
    return at;
}

// The clean text of a line text: each pair of spaces halved and "\\<!--" unescaped, the same as
// replacing all of the one and then all of the other, since neither touches the other's units.
// Most titles hold neither and come back as they are; the others are copied in one pass, where
// the two replacements each cost a substring search and a copy.
QString cleaned(const QString &text)
{
    constexpr QStringView escapedOpening = u"\\<!--";
    const QStringView view(text);
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = firstToClean(view); i < view.size(); ++i) {
        qsizetype keptEnd = 0;
        qsizetype resume = 0;
        if (view[i] == u' ' && i + 1 < view.size() && view[i + 1] == u' ') {
            keptEnd = i + 1; // the first space stays
            resume = i + 2;
        } else if (view[i] == u'\\' && view.sliced(i).startsWith(escapedOpening)) {
            keptEnd = i; // the backslash goes
            resume = i + 1;
        } else {
            continue;
        }
        if (copied == 0)
            result.reserve(text.size());
        result.append(view.sliced(copied, keptEnd - copied));
        copied = resume;
        i = resume - 1;
    }
    if (copied == 0)
        return text;
    result.append(view.sliced(copied));
    return result;
}

} // namespace

QString MetadataExtractor::ruleAfter(
    const QString &text, const QList<qsizetype> &repeats, qsizetype i, bool *endsAtTag)
{
    // A rule ends at the next 🔁 anyway; looking no further keeps a line full of them linear.
    const qsizetype from = repeats[i] + recurrenceSignifier().size();
    const qsizetype to = i + 1 < repeats.size() ? repeats[i + 1] : text.size();
    return recurrenceText(text.mid(from, to - from), endsAtTag);
}

MetadataExtractor::DateRead MetadataExtractor::readDate(
    const QString &text, const DateContext &context)
{
    return readDateAt(text, 0, context);
}

MetadataExtractor::DateRead MetadataExtractor::readDateAt(
    const QString &text, qsizetype from, const DateContext &context)
{
    // Count whole characters: a space carrying a combining mark is not a space, and a
    // digit carrying one is not a digit.
    qsizetype at = from;
    while (at < text.size() && text[at] == u' ' && Text::graphemeLength(text, at) == 1)
        ++at;
    const qsizetype spaces = at;
    if (text.size() - at < 10)
        return {};
    for (int i = 0; i < 10; ++i) {
        const QChar c = text[at + i];
        const bool separator = i == 4 || i == 7;
        if (separator ? c != u'-' : !isAsciiDigit(c))
            return {};
    }
    // Every unit but the last is followed by a digit or hyphen, so only the last can carry
    // a combining mark.
    if (Text::graphemeLength(text, at + 9) != 1)
        return {};
    // The shape is checked above, so the fields can be read directly; QDate still
    // refuses days that do not exist.
    const auto number = [&](qsizetype first, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[first + i].unicode() - u'0');
        return value;
    };
    const QDate day(number(spaces, 4), number(spaces + 5, 2), number(spaces + 8, 2));
    if (!day.isValid())
        return {};
    const QDateTime &start = startOfDay(day, context);
    if (!start.isValid())
        return {};
    return { start, spaces + 10 - from };
}

QString MetadataExtractor::recurrenceText(const QString &text)
{
    return recurrenceText(text, nullptr);
}

QString MetadataExtractor::recurrenceText(const QString &text, bool *endsAtTag)
{
    qsizetype end = text.size();
    const UnitMarks units(text);
    auto stopAt = [&](const QString &emoji) {
        if (!units.mayHold(emoji))
            return;
        const qsizetype at = Text::indexOfGrapheme(text, emoji);
        if (at >= 0)
            end = std::min(end, at);
    };
    for (const QString &emoji : dateTexts())
        stopAt(emoji);
    for (const QString &emoji : priorityTexts())
        stopAt(emoji);
    stopAt(recurrenceSignifier());
    // A tag after the rule is the task's tag: left inside, it would make the rule unreadable.
    Tag tag = findTag(text);
    if (tag.found() && tag.hash == 0)
        tag = findTag(text, tag.end); // "#" right after 🔁 has no white space before it
    const bool tagFirst = tag.found() && tag.start < end;
    if (tagFirst)
        end = tag.start;
    if (endsAtTag)
        *endsAtTag = tagFirst;
    return text.left(end);
}

MetadataExtractor::Result MetadataExtractor::extract(
    const QString &text, const DateContext &context)
{
    Result result;
    // Cuts only take units away: the mask of the whole text holds for what is left of it.
    const UnitMarks units(text);
    const bool mayHoldSigns = units.mayHoldPriority();

    // The title without its metadata; the fields go into `into`. Every choice depends only on
    // the signifiers and what follows them, so both kinds of gap make the same choices.
    // `taken`, when given, follows the spaces the cuts took, unless a tag ends the rule cut:
    // there the rule may end elsewhere in the title as written, after the spaces before the tag.
    const auto strip = [&](Gap gap, Result &into, bool &joined, TakenSpaces *taken,
                           bool &ruleEndsAtTag) {
        QString working = text;

        // The first of each priority sign goes, and the last of those in the line wins; a
        // second of the same sign stays in the title as written.
        QList<std::pair<qsizetype, qsizetype>> signs = mayHoldSigns
            ? Text::indicesOfGraphemes(working, prioritySigns())
            : QList<std::pair<qsizetype, qsizetype>>();
        if (!signs.isEmpty()) {
            unsigned seen = 0;
            const auto repeated = [&seen](const std::pair<qsizetype, qsizetype> &sign) {
                const unsigned bit = 1U << sign.second;
                const bool again = (seen & bit) != 0;
                seen |= bit;
                return again;
            };
            signs.removeIf(repeated);
            into.priority = Priority(priorityMarkers[size_t(signs.back().second)].priority);
            working = withoutPieces(
                working, signs, [](qsizetype index) { return prioritySigns()[index].size(); }, gap,
                joined, taken);
        }

        // The last rule wins; the others stay in the title as written. A blank one means none,
        // and its 🔁 goes.
        const QString &repeat = recurrenceSignifier();
        const QList<qsizetype> repeats
            = units.mayHold(repeat) ? Text::indicesOfGrapheme(working, repeat) : QList<qsizetype>();
        for (qsizetype i = repeats.size() - 1; i >= 0; --i) {
            bool atTag = false;
            const QString part = ruleAfter(working, repeats, i, &atTag);
            const QString raw = Text::trimmed(part);
            if (!raw.isEmpty() && !isRule(raw))
                continue;
            if (!raw.isEmpty())
                into.recurrence = RecurrenceRule { raw };
            const qsizetype length = repeat.size() + part.size();
            const bool took = cut(working, repeats[i], length, gap);
            if (taken)
                followCut(*taken, repeats[i], length, took, true);
            ruleEndsAtTag = atTag;
            joined = took || joined;
            break;
        }

        // The last occurrence that carries a readable date wins; every other occurrence, and
        // a signifier without a readable date, stays in the title as written so that a later
        // rewrite of the line keeps it.
        for (size_t i = 0; i < dateMarkers.size(); ++i) {
            const DateMarker &marker = dateMarkers[i];
            const QString &emoji = dateTexts()[i];
            if (!units.mayHold(emoji))
                continue;
            for (qsizetype at = Text::lastIndexOfGrapheme(working, emoji); at >= 0;
                 at = at > 0 ? Text::lastIndexOfGrapheme(working, emoji, at - 1) : -1) {
                DateRead read = readDateAt(working, at + emoji.size(), context);
                if (!read.date)
                    continue;
                field(into, marker.field) = std::move(read.date);
                const qsizetype length = emoji.size() + read.length;
                const bool took = cut(working, at, length, gap);
                if (taken)
                    followCut(*taken, at, length, took);
                joined = took || joined;
                break;
            }
        }
        return working;
    };

    bool joined = false;
    bool ruleEndsAtTag = false;
    TakenSpaces taken;
    const QString working = strip(Gap::oneSpace, result, joined, &taken, ruleEndsAtTag);

    // The tags and the clean title are parts of what is left of the title: no copies. The
    // tags are found first, so that their list is made at its exact size, which a task then
    // holds as it is.
    QVarLengthArray<Tag, 8> tags;
    for (Tag tag = findTag(working); tag.found(); tag = findTag(working, tag.end))
        tags.append(tag);
    result.tags.reserve(tags.size());
    for (const Tag &tag : tags)
        result.tags.append(Text::part(working, tag.hash + 1, tag.end - tag.hash - 1));

    result.lineText = trimmedPart(working);
    // Only a title whose gaps were narrowed for the line needs them as written: the clean text
    // halves each pair of spaces, the gaps' too. The cuts reach over the same units either way,
    // so the spaces taken are put back, but for a rule a tag ends, which a second pass cuts again.
    QString shown = result.lineText;
    if (joined && !ruleEndsAtTag) {
        shown = Text::trimmed(withSpacesAt(working, std::move(taken)));
    } else if (joined) {
        Result again;
        bool joinedAgain = false;
        bool atTagAgain = false;
        shown = Text::trimmed(strip(Gap::asWritten, again, joinedAgain, nullptr, atTagAgain));
    }
    result.cleanText = cleaned(shown);
    return result;
}

const QString &MetadataExtractor::dateSignifier(DateField which)
{
    const auto marker = std::find_if(dateMarkers.cbegin(), dateMarkers.cend(),
        [which](const DateMarker &candidate) { return candidate.field == which; });
    return dateTexts()[size_t(marker - dateMarkers.cbegin())];
}

const QString &MetadataExtractor::recurrenceSignifier()
{
    static const QString text = emojiText(recurrenceMarker);
    return text;
}

QString MetadataExtractor::withoutRecurrence(const QString &text)
{
    const QString &repeat = recurrenceSignifier();
    const QList<qsizetype> repeats = Text::indicesOfGrapheme(text, repeat);
    QString result = text;
    // From the last: a cut never moves what comes before it.
    for (qsizetype i = repeats.size() - 1; i >= 0; --i) {
        const QString part = ruleAfter(result, repeats, i);
        if (isRule(Text::trimmed(part)))
            cut(result, repeats[i], repeat.size() + part.size(), Gap::oneSpace);
    }
    return result;
}

QString MetadataExtractor::withoutPriorities(const QString &text)
{
    if (!UnitMarks(text).mayHoldPriority())
        return text;
    bool joined = false;
    return withoutPieces(
        text, Text::indicesOfGraphemes(text, prioritySigns()),
        [](qsizetype index) { return prioritySigns()[index].size(); }, Gap::oneSpace, joined);
}

QString MetadataExtractor::withoutDates(
    const QString &text, DateField which, const DateContext &context)
{
    QString result = text;
    for (size_t i = 0; i < dateMarkers.size(); ++i) {
        if (dateMarkers[i].field != which)
            continue;
        const QString &emoji = dateTexts()[i];
        const QList<qsizetype> found = Text::indicesOfGrapheme(result, emoji);
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            const DateRead read = readDateAt(result, *it + emoji.size(), context);
            if (read.date)
                cut(result, *it, emoji.size() + read.length, Gap::oneSpace);
        }
    }
    return result;
}

} // namespace Quorrel
