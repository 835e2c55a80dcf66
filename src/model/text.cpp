#include "model/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <QBitArray>
#include <QHash>
#include <QLocale>
#include <QtAlgorithms>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace Quorrel::Text {

namespace {

// A read-only ICU view of a QString's UTF-16; no copy.
icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(
        false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Below U+0300 no code point joins its neighbours into one cluster except CR LF, so
// Latin text needs no break iterator.
constexpr char16_t kFirstJoining = 0x0300;

// The first unit at or after `from` that is `limit` or above, or `size`. Most text
// lies below, so eight units at a time are tested at once where the processor can.
qsizetype firstUnitAtLeast(const QChar *units, qsizetype size, qsizetype from, char16_t limit)
{
    if (limit == 0)
        return std::min(from, size);
#ifdef __SSE2__
    // A unit minus (limit - 1), saturated at zero, is zero just where the unit lies below.
    const __m128i below = _mm_set1_epi16(short(limit - 1));
    const __m128i zero = _mm_setzero_si128();
    for (; from + 8 <= size; from += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + from));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(chunk, below), zero)) != 0xffff)
            break;
    }
#endif
    for (; from < size; ++from) {
        if (units[from].unicode() >= limit)
            return from;
    }
    return size;
}

bool isSimple(const QString &text)
{
    return firstUnitAtLeast(text.constData(), text.size(), 0, kFirstJoining) == text.size();
}

icu::BreakIterator *characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        Q_ASSERT(U_SUCCESS(status));
        return it;
    }();
    return iterator.get();
}

// The thread's character iterator over `text` in place: given a UnicodeString, even an alias,
// the iterator copies the whole text on every call.
icu::BreakIterator *characterIteratorOver(const QString &text)
{
    icu::BreakIterator *it = characterIterator();
    UText view = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUChars(
        &view, reinterpret_cast<const UChar *>(text.utf16()), int64_t(text.size()), &status);
    it->setText(&view, status);
    utext_close(&view);
    return it;
}

// Whether the two code points around `position` alone make it a boundary: no rule that
// keeps characters together can apply to them. Most emoji and symbols pass; asking the break
// iterator instead walks back through everything before them in a long line.
bool certainBoundary(const QString &text, qsizetype position)
{
    const auto codePointBefore = [&] {
        const char16_t low = text.at(position - 1).unicode();
        if (QChar::isLowSurrogate(low) && position >= 2
            && QChar::isHighSurrogate(text.at(position - 2).unicode()))
            return QChar::surrogateToUcs4(text.at(position - 2).unicode(), low);
        return char32_t(low);
    };
    const auto codePointAfter = [&] {
        const char16_t high = text.at(position).unicode();
        if (QChar::isHighSurrogate(high) && position + 1 < text.size()
            && QChar::isLowSurrogate(text.at(position + 1).unicode()))
            return QChar::surrogateToUcs4(high, text.at(position + 1).unicode());
        return char32_t(high);
    };
    // Below U+0300 a code point is CR, LF, a control or of no class that joins anything (no
    // mark, joiner, prefix, jamo or regional indicator): the property need not be looked up for
    // the Latin side of a boundary, most often a space before an emoji.
    const auto kind = [](char32_t c) {
        if (c < kFirstJoining)
            return c == U'\r' ? U_GCB_CR : U_GCB_OTHER;
        return UGraphemeClusterBreak(
            u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK));
    };
    const UGraphemeClusterBreak a = kind(codePointBefore());
    const UGraphemeClusterBreak b = kind(codePointAfter());
    const auto isHangul = [](UGraphemeClusterBreak k) {
        return k == U_GCB_L || k == U_GCB_V || k == U_GCB_T || k == U_GCB_LV || k == U_GCB_LVT;
    };
    if (b == U_GCB_EXTEND || b == U_GCB_ZWJ || b == U_GCB_SPACING_MARK || a == U_GCB_PREPEND
        || a == U_GCB_ZWJ || a == U_GCB_CR || (isHangul(a) && isHangul(b))
        || (a == U_GCB_REGIONAL_INDICATOR && b == U_GCB_REGIONAL_INDICATOR))
        return false; // it may or may not be: the iterator decides
    return true;
}

// Whether `position` is a boundary when that can be told from its neighbours alone.
std::optional<bool> quickBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    const char16_t before = text.at(position - 1).unicode();
    const char16_t after = text.at(position).unicode();
    if (before < kFirstJoining && after < kFirstJoining)
        return !(before == u'\r' && after == u'\n');
    if (QChar::isLowSurrogate(after) && QChar::isHighSurrogate(before))
        return false; // inside one code point
    if (certainBoundary(text, position))
        return true;
    return std::nullopt;
}

bool isBoundary(const QString &text, qsizetype position)
{
    if (const std::optional<bool> quick = quickBoundary(text, position))
        return *quick;
    icu::BreakIterator *it = characterIteratorOver(text);
    return it->isBoundary(static_cast<int32_t>(position));
}

const icu::Normalizer2 *nfcNormalizer()
{
    static const icu::Normalizer2 *normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(status);
        Q_ASSERT(U_SUCCESS(status));
        return n;
    }();
    return normalizer;
}

} // namespace

QStringList splitLines(const QString &text)
{
    return text.split(u'\n', Qt::KeepEmptyParts);
}

QString joinLines(const QStringList &lines)
{
    return lines.join(u'\n');
}

bool isSpaceBeyondAscii(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

QStringView trimmedView(QStringView text)
{
    // Every space separator lies in the BMP, so one UTF-16 unit decides.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmed(const QString &text)
{
    const QStringView core = trimmedView(text);
    return core.size() == text.size() ? text : core.toString();
}

QString part(const QString &text, qsizetype from, qsizetype size)
{
    Q_ASSERT(from >= 0 && size >= 0 && from + size <= text.size());
    // An empty part holds no memory, as none of Qt's own empty texts does.
    if (size == 0 || text.data_ptr().d == nullptr)
        return QString(text.constData() + from, size);
    // The whole text is itself; Qt takes no parts of a shared text.
    if (from == 0 && size == text.size())
        return text;
    QString::DataPointer data = text.data_ptr();
    data.setBegin(data.data() + from);
    data.size = size;
    return QString(std::move(data));
}

QString trimmedStart(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isSpace(text.at(begin).unicode()))
        ++begin;
    return begin == 0 ? text : text.mid(begin);
}

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpace(text.at(end - 1).unicode()))
        --end;
    return end == text.size() ? text : text.left(end);
}

bool isBlank(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isSpace(text.at(i).unicode()))
            return false;
    }
    return true;
}

qsizetype indexOfUnit(QStringView text, char16_t unit, qsizetype from)
{
    Q_ASSERT(from >= 0);
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(unit));
    const auto block = [&](qsizetype at) {
        return _mm_cmpeq_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at)), wanted);
    };
    // One bit per unit: the comparisons packed into bytes.
    const auto sixteen = [&](qsizetype at) {
        return uint(_mm_movemask_epi8(_mm_packs_epi16(block(at), block(at + 8))));
    };
    const auto eight = [&](qsizetype at) {
        return uint(_mm_movemask_epi8(_mm_packs_epi16(block(at), _mm_setzero_si128())));
    };
    // Sixteen units a round, the place read from the round's bits: a line's units are mostly
    // passed over, and a search of each line ends in a part of a round.
    for (; from + 16 <= size; from += 16) {
        if (const uint found = sixteen(from))
            return from + qCountTrailingZeroBits(found);
    }
    // The rest as the last units of the text tested at once, those before `from` left out.
    if (from < size && size >= 16) {
        const qsizetype last = size - 16;
        const uint found = sixteen(last) >> (from - last);
        return found ? from + qCountTrailingZeroBits(found) : -1;
    }
    if (from < size && size >= 8) {
        if (from + 8 <= size) {
            if (const uint found = eight(from))
                return from + qCountTrailingZeroBits(found);
            from += 8;
        }
        const qsizetype last = size - 8;
        const uint found = from < size ? eight(last) >> (from - last) : 0;
        return found ? from + qCountTrailingZeroBits(found) : -1;
    }
#endif
    for (; from < size; ++from) {
        if (units[from] == unit)
            return from;
    }
    return -1;
}

QString trimmedWithLineBreaks(const QString &text)
{
    // Every such character lies in the BMP, so QChar::isSpace decides per unit.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return text.mid(begin, end - begin);
}

QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    boundaries.reserve(text.size() + 1);
    if (isSimple(text)) {
        boundaries.append(0);
        for (qsizetype i = 1; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i - 1) == u'\r' && text.at(i) == u'\n')
                continue;
            boundaries.append(i);
        }
        return boundaries;
    }
    icu::BreakIterator *it = characterIteratorOver(text);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        boundaries.append(p);
    return boundaries;
}

QStringList graphemes(const QString &text)
{
    const QList<qsizetype> b = graphemeBoundaries(text);
    QStringList result;
    result.reserve(b.size());
    for (qsizetype i = 1; i < b.size(); ++i)
        result.append(text.mid(b[i - 1], b[i] - b[i - 1]));
    return result;
}

qsizetype graphemeCount(const QString &text)
{
    return text.isEmpty() ? 0 : graphemeBoundaries(text).size() - 1;
}

qsizetype graphemeLengthFromBreaks(const QString &text, qsizetype from)
{
    // One code point whose end its neighbours alone make a boundary, as a digit or space
    // before an emoji, or an emoji before a space, is a cluster of its own.
    const char16_t unit = text.at(from).unicode();
    qsizetype after = from + 1;
    if (QChar::isHighSurrogate(unit) && after < text.size()
        && QChar::isLowSurrogate(text.at(after).unicode()))
        ++after;
    const bool whole = !QChar::isSurrogate(unit) || after == from + 2;
    if (whole && (after == text.size() || certainBoundary(text, after)))
        return after - from;
    // One pass of the break iterator: testing each position on its own would walk back
    // through the whole cluster every time, which is quadratic in a long run of marks.
    icu::BreakIterator *it = characterIteratorOver(text);
    const int32_t end = it->following(static_cast<int32_t>(from));
    return end == icu::BreakIterator::DONE ? text.size() - from : end - from;
}

QString graphemeAt(const QString &text, qsizetype from)
{
    return text.mid(from, graphemeLength(text, from));
}

namespace {

// QString::indexOf rolls a hash over every position for short needles; the vectorised
// search for one code unit, then a comparison of the rest, is several times faster on the
// few-unit needles (signifier emoji) that the task format searches for.
qsizetype findUnits(QStringView text, QStringView needle, qsizetype from)
{
    if (from < 0)
        from = std::max(from + text.size(), qsizetype(0));
    const qsizetype last = text.size() - needle.size();
    const QChar first = needle.front();
    const QStringView rest = needle.mid(1);
    while (from <= last) {
        const qsizetype at = indexOfUnit(text, first.unicode(), from);
        if (at < 0 || at > last)
            return -1;
        if (text.mid(at + 1, rest.size()) == rest)
            return at;
        from = at + 1;
    }
    return -1;
}

// The same backwards: the last match starting at or before `from` (negative: counted from the
// end). A plain pass back over the units costs less than the rolling hash too.
qsizetype lastFindUnits(QStringView text, QStringView needle, qsizetype from)
{
    if (from < 0)
        from += text.size();
    const char16_t first = needle.front().unicode();
    const QStringView rest = needle.mid(1);
    for (qsizetype at = std::min(from, text.size() - needle.size()); at >= 0; --at) {
        if (text[at].unicode() == first && text.mid(at + 1, rest.size()) == rest)
            return at;
    }
    return -1;
}

} // namespace

qsizetype indexOfGrapheme(const QString &text, const QString &needle, qsizetype from)
{
    if (needle.isEmpty())
        return -1;
    for (qsizetype at = findUnits(text, needle, from); at >= 0;
         at = findUnits(text, needle, at + 1)) {
        if (isBoundary(text, at) && isBoundary(text, at + needle.size()))
            return at;
    }
    return -1;
}

namespace {

// Drops the hits that do not begin and end on grapheme boundaries; `span` gives a hit's start
// and length. Most ends are told by their neighbours. A few others are asked of the break
// iterator one by one; many share one pass of it, since each question on its own may walk back
// through everything before it.
template <typename Hit, typename Span>
void keepWholeGraphemes(const QString &text, QList<Hit> &found, Span span)
{
    qsizetype unclear = 0;
    for (const Hit &hit : std::as_const(found)) {
        const auto [at, length] = span(hit);
        if (!quickBoundary(text, at) || !quickBoundary(text, at + length))
            ++unclear;
    }
    constexpr qsizetype fewQuestions = 8;
    if (unclear <= fewQuestions) {
        found.removeIf([&](const Hit &hit) {
            const auto [at, length] = span(hit);
            return !isBoundary(text, at) || !isBoundary(text, at + length);
        });
        return;
    }
    QBitArray isAt(text.size() + 1);
    for (const qsizetype boundary : graphemeBoundaries(text))
        isAt.setBit(boundary);
    found.removeIf([&](const Hit &hit) {
        const auto [at, length] = span(hit);
        return !isAt.testBit(at) || !isAt.testBit(at + length);
    });
}

} // namespace

QList<std::pair<qsizetype, qsizetype>> indicesOfGraphemes(
    const QString &text, const QList<QString> &needles)
{
    if (needles.size() == 1) {
        QList<std::pair<qsizetype, qsizetype>> found;
        for (const qsizetype at : indicesOfGrapheme(text, needles.front()))
            found.append({ at, 0 });
        return found;
    }
    // One walk in order, instead of a search per needle and a sort; a unit below every
    // needle's first (all of Latin text, for emoji needles) is passed over at once.
    QList<std::pair<qsizetype, qsizetype>> found;
    const QStringView view(text);
    char16_t lowestFirst = 0xffff;
    for (const QString &needle : needles) {
        if (!needle.isEmpty())
            lowestFirst = std::min(lowestFirst, needle.front().unicode());
    }
    const QChar *units = text.constData();
    for (qsizetype at = firstUnitAtLeast(units, text.size(), 0, lowestFirst); at < text.size();
         at = firstUnitAtLeast(units, text.size(), at + 1, lowestFirst)) {
        for (qsizetype n = 0; n < needles.size(); ++n) {
            const QString &needle = needles[n];
            if (!needle.isEmpty() && text.at(at) == needle.front()
                && view.mid(at, needle.size()) == needle) {
                found.append({ at, n });
                at += needle.size() - 1;
                break;
            }
        }
    }
    keepWholeGraphemes(text, found, [&needles](const std::pair<qsizetype, qsizetype> &hit) {
        return std::pair(hit.first, needles[hit.second].size());
    });
    return found;
}

QList<qsizetype> indicesOfGrapheme(const QString &text, const QString &needle)
{
    QList<qsizetype> found;
    if (needle.isEmpty())
        return found;
    for (qsizetype at = findUnits(text, needle, 0); at >= 0;
         at = findUnits(text, needle, at + needle.size()))
        found.append(at);
    keepWholeGraphemes(
        text, found, [&needle](qsizetype at) { return std::pair(at, needle.size()); });
    return found;
}

qsizetype lastIndexOfGrapheme(const QString &text, const QString &needle, qsizetype from)
{
    if (needle.isEmpty())
        return -1;
    for (qsizetype at = lastFindUnits(text, needle, from); at >= 0;
         at = at > 0 ? lastFindUnits(text, needle, at - 1) : -1) {
        if (isBoundary(text, at) && isBoundary(text, at + needle.size()))
            return at;
    }
    return -1;
}

namespace {

// Whether every code point of `text` is its own NFC whatever stands beside it: below U+0300
// (Latin text, accented or not) or normalization-inert, as the emoji and symbols of task lines
// are. Asking per code point costs far less than the normalizer's check of the whole text.
bool isOwnNfc(const QString &text, const icu::Normalizer2 *normalizer)
{
    const qsizetype size = text.size();
    const QChar *units = text.constData();
    for (qsizetype i = firstUnitAtLeast(units, size, 0, kFirstJoining); i < size;
         i = firstUnitAtLeast(units, size, i + 1, kFirstJoining)) {
        const char16_t c = units[i].unicode();
        char32_t codePoint = c;
        if (QChar::isSurrogate(c)) {
            // A lone surrogate is left to the normalizer's own handling.
            if (!QChar::isHighSurrogate(c) || i + 1 == size
                || !QChar::isLowSurrogate(units[i + 1].unicode()))
                return false;
            codePoint = QChar::surrogateToUcs4(c, units[++i].unicode());
        }
        if (!normalizer->isInert(UChar32(codePoint)))
            return false;
    }
    return true;
}

} // namespace

QString nfc(const QString &text)
{
    const icu::Normalizer2 *n = nfcNormalizer();
    if (isOwnNfc(text, n))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString view = alias(text);
    if (n->isNormalized(view, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = n->normalize(view, status);
    return U_SUCCESS(status) ? fromIcu(normalized) : text;
}

bool canonicalEquals(const QString &a, const QString &b)
{
    return a == b || nfc(a) == nfc(b);
}

size_t canonicalHash(const QString &text, size_t seed)
{
    return qHash(nfc(text), seed);
}

int compareFileNames(const QString &a, const QString &b)
{
    // One collator per thread and locale: ICU collators are not safe to share for compare.
    thread_local QString localeName;
    thread_local std::unique_ptr<icu::Collator> collator;
    const QLocale locale;
    const QString name = locale.language() == QLocale::C ? QString() : locale.name();
    if (!collator || name != localeName) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(
            icu::Collator::createInstance(icu::Locale(name.toLatin1().constData()), status));
        if (U_FAILURE(status))
            collator.reset();
        if (collator) {
            collator->setStrength(icu::Collator::SECONDARY);
            collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        }
        localeName = name;
    }
    if (!collator)
        return a.compare(b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(reinterpret_cast<const UChar *>(a.utf16()),
        static_cast<int32_t>(a.size()), reinterpret_cast<const UChar *>(b.utf16()),
        static_cast<int32_t>(b.size()), status);
    if (U_FAILURE(status))
        return a.compare(b, Qt::CaseInsensitive);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

QString lowerDefault(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar *>(result.data()),
        static_cast<int32_t>(result.size()), reinterpret_cast<const UChar *>(text.utf16()),
        static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar *>(result.data()),
            static_cast<int32_t>(result.size()), reinterpret_cast<const UChar *>(text.utf16()),
            static_cast<int32_t>(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    result.resize(length);
    return result;
}

struct IcuRegex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Never reused, so a matcher cached for a regex that is gone is never taken for a
    // new regex that happens to live at the same address.
    quint64 serial = 0;
};

namespace {

std::atomic<quint64> nextRegexSerial { 1 };

// Building a matcher costs more than most finds on a task line, so each thread keeps the
// matchers of the few regexes it used last and points them at each new subject. A matcher
// never reads its pattern between uses, so one left over by a destroyed regex is only
// ever deleted.
class MatcherCache {
public:
    icu::RegexMatcher *matcherFor(
        quint64 serial, const icu::RegexPattern &pattern, const icu::UnicodeString &subject)
    {
        UErrorCode status = U_ZERO_ERROR;
        for (Entry &entry : m_entries) {
            if (entry.serial == serial && entry.matcher) {
                entry.lastUse = ++m_clock;
                entry.matcher->reset(subject);
                return entry.matcher.get();
            }
        }
        std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
        if (U_FAILURE(status))
            return nullptr;
        Entry *victim = &m_entries.front();
        for (Entry &entry : m_entries) {
            if (entry.lastUse < victim->lastUse)
                victim = &entry;
        }
        victim->serial = serial;
        victim->lastUse = ++m_clock;
        victim->matcher = std::move(matcher);
        return victim->matcher.get();
    }

private:
    struct Entry {
        quint64 serial = 0;
        quint64 lastUse = 0;
        std::unique_ptr<icu::RegexMatcher> matcher;
    };
    std::array<Entry, 8> m_entries;
    quint64 m_clock = 0;
};

} // namespace

IcuRegex::IcuRegex(const QString &pattern, int options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->serial = nextRegexSerial.fetch_add(1, std::memory_order_relaxed);
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & MultiLine)
        flags |= UREGEX_MULTILINE;
    if (options & DotAll)
        flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // The pattern is copied: the compiled form must not alias the caller's string.
    const icu::UnicodeString source(
        reinterpret_cast<const UChar *>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
    m_impl->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status))
        m_impl->pattern.reset();
}

IcuRegex::~IcuRegex() = default;

bool IcuRegex::isValid() const
{
    return m_impl->pattern != nullptr;
}

IcuRegex::Match IcuRegex::find(const QString &subject, qsizetype from) const
{
    Match match;
    if (!m_impl->pattern || from < 0 || from > subject.size())
        return match;
    const icu::UnicodeString view = alias(subject);
    UErrorCode status = U_ZERO_ERROR;
    thread_local MatcherCache cache;
    icu::RegexMatcher *matcher = cache.matcherFor(m_impl->serial, *m_impl->pattern, view);
    if (!matcher)
        return match;
    if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status))
        return match;
    const int32_t groups = matcher->groupCount();
    match.groupStarts.reserve(groups + 1);
    match.groupEnds.reserve(groups + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        match.groupStarts.append(matcher->start(g, status));
        match.groupEnds.append(matcher->end(g, status));
    }
    match.start = match.groupStarts.first();
    match.end = match.groupEnds.first();
    return match;
}

QList<IcuRegex::Match> IcuRegex::findAll(const QString &subject) const
{
    QList<Match> matches;
    qsizetype from = 0;
    while (from <= subject.size()) {
        Match m = find(subject, from);
        if (!m.hasMatch())
            break;
        from = m.end > m.start ? m.end : m.end + 1;
        matches.append(std::move(m));
    }
    return matches;
}

QString IcuRegex::replaceAll(const QString &subject, const QString &replacement) const
{
    const QList<Match> matches = findAll(subject);
    if (matches.isEmpty())
        return subject;
    QString result;
    qsizetype last = 0;
    for (const Match &m : matches) {
        result += QStringView(subject).mid(last, m.start - last);
        result += replacement;
        last = m.end;
    }
    result += QStringView(subject).mid(last);
    return result;
}

QString IcuRegex::Match::captured(const QString &subject, int group) const
{
    if (group < 0 || group >= groupStarts.size() || groupStarts[group] < 0)
        return {};
    return subject.mid(groupStarts[group], groupEnds[group] - groupStarts[group]);
}

} // namespace Quorrel::Text
