#include "identity/identitytext.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>

#include "identity/hextext.h"
#include "model/datecontext.h"
#include "model/markdownscanner.h"
#include "model/metadataextractor.h"
#include "model/priority.h"
#include "model/taskline.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The signifiers as the task format reads them.
const QStringList &dateSignifiers()
{
    static const QStringList signifiers = [] {
        QStringList list;
        for (const MetadataExtractor::DateMarker &marker : MetadataExtractor::dateMarkers)
            list.append(MetadataExtractor::dateSignifier(marker.field));
        return list;
    }();
    return signifiers;
}

// Lowest to highest, as the task format writes them.
const QStringList &priorityEmoji()
{
    static const QStringList emoji = [] {
        QStringList list;
        for (const Priority::Level level : Priority::allCases())
            list.append(Priority(level).emoji());
        return list;
    }();
    return emoji;
}

// The patterns are compiled once and shared by every thread (each match clones a matcher).
const Text::IcuRegex &datePattern()
{
    static const Text::IcuRegex pattern(
        u"["_s + dateSignifiers().join(QString()) + u"]\\s*\\d{4}-\\d{2}-\\d{2}"_s);
    return pattern;
}

const Text::IcuRegex &recurrencePattern()
{
    static const Text::IcuRegex pattern(MetadataExtractor::recurrenceSignifier() + u"[^"_s
        + dateSignifiers().join(QString()) + priorityEmoji().join(QString()) + u"]*"_s);
    return pattern;
}

const Text::IcuRegex &whitespacePattern()
{
    static const Text::IcuRegex pattern(u"\\s+"_s);
    return pattern;
}

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(needles.cbegin(), needles.cend(),
        [&text](const QString &needle) { return text.contains(needle); });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Characters that might be white space for the pattern ("\s" is [\t\n\f\r\p{Z}]) other
// than the five ASCII ones; deliberately more than it matches, as the pattern decides them.
bool mayBeOtherWhitespace(char16_t unit)
{
    if (unit < 0x20)
        return unit != u'\t' && unit != u'\n' && unit != u'\f' && unit != u'\r';
    if (unit < 0x80)
        return false;
    return QChar::isSpace(unit) || unit == 0x180E || (unit >= 0x2000 && unit <= 0x200F)
        || unit == 0xFEFF;
}

// Every run of white space made one space and the ends trimmed. Running the pattern over every
// line of a vault costs more than the rest of a reconcile, so lines whose white space is all
// ASCII (nearly all) are done by hand in one pass, with the same result.
QString collapsedAndTrimmed(const QString &text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype length = 0;
    bool inRun = true; // white space at the start is dropped
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\f' || unit == u'\r') {
            if (!inRun)
                out[length++] = u' ';
            inRun = true;
            continue;
        }
        if (mayBeOtherWhitespace(unit))
            return Text::trimmed(whitespacePattern().replaceAll(text, u" "_s));
        out[length++] = unit;
        inRun = false;
    }
    if (length > 0 && out[length - 1] == u' ')
        --length;
    result.truncate(length);
    return result;
}

// A date context for telling task lines from other lines, where no date is read.
const DateContext &shapeOnlyContext()
{
    static const DateContext context
        = DateContext::at(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), QTimeZone::utc());
    return context;
}

} // namespace

QString IdentityText::verificationText(const QString &text)
{
    return collapsedAndTrimmed(text);
}

QString IdentityText::identityNormalizedText(const QString &text)
{
    // The patterns can only match where their signifier occurs; most lines have none.
    QString result = text;
    if (containsAny(result, dateSignifiers()))
        result = datePattern().replaceAll(result, QString());
    for (const QString &emoji : priorityEmoji())
        result.remove(emoji);
    if (result.contains(MetadataExtractor::recurrenceSignifier()))
        result = recurrencePattern().replaceAll(result, QString());
    result = isAscii(result) ? result.toLower() : Text::lowerDefault(result);
    return collapsedAndTrimmed(result);
}

QString IdentityText::digest(const QString &text)
{
    return digestText(digestValue(text));
}

quint64 IdentityText::digestValue(const QString &text)
{
    // One hasher per thread, reset each time: making one per call costs more than hashing a
    // line, and lookups digest every task of a list.
    thread_local QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.reset();
    hash.addData(text.toUtf8());
    const QByteArrayView bytes = hash.resultView();
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

QString IdentityText::digestText(quint64 value)
{
    QString result;
    HexText::writeDigest(result, value);
    return result;
}

IdentityText::Bigrams IdentityText::makeBigrams(const QString &text)
{
    Bigrams profile;
    const QStringList characters = Text::graphemes(text);
    if (characters.isEmpty())
        return profile;
    if (characters.size() == 1) {
        profile.counts.insert(Text::nfc(text), 1);
        profile.total = 1;
        return profile;
    }
    for (qsizetype i = 0; i + 1 < characters.size(); ++i)
        ++profile.counts[Text::nfc(characters.at(i) + characters.at(i + 1))];
    profile.total = int(characters.size() - 1);
    return profile;
}

double IdentityText::diceSimilarity(const Bigrams &first, const Bigrams &second)
{
    if (first.total < 1 || second.total < 1)
        return 0.0;
    const bool firstSmaller = first.counts.size() <= second.counts.size();
    const Bigrams &smaller = firstSmaller ? first : second;
    const Bigrams &larger = firstSmaller ? second : first;
    qint64 shared = 0;
    for (auto it = smaller.counts.cbegin(); it != smaller.counts.cend(); ++it) {
        const auto other = larger.counts.constFind(it.key());
        if (other != larger.counts.cend())
            shared += std::min(it.value(), other.value());
    }
    return 2.0 * double(shared) / (double(first.total) + double(second.total));
}

bool IdentityText::isFuzzyMatch(const QString &firstText, const QString &secondText,
    const Bigrams &firstProfile, const Bigrams &secondProfile)
{
    const qsizetype length
        = std::min(Text::graphemeCount(firstText), Text::graphemeCount(secondText));
    return isFuzzyMatch(length, firstText, secondText, firstProfile, secondProfile);
}

bool IdentityText::isFuzzyMatch(qsizetype shorterLength, const QString &firstText,
    const QString &secondText, const Bigrams &firstProfile, const Bigrams &secondProfile)
{
    if (shorterLength <= 3)
        return Text::canonicalEquals(firstText, secondText);
    const double similarity = diceSimilarity(firstProfile, secondProfile);
    return shorterLength < 12 ? similarity >= 0.85 : similarity >= 0.6;
}

QString IdentityText::checkboxBody(const QString &line)
{
    const qsizetype close = line.indexOf(u']');
    QStringView body = close < 0 ? QStringView(line) : QStringView(line).mid(close + 1);
    while (!body.isEmpty() && body.front() == u' ')
        body = body.mid(1);
    while (!body.isEmpty() && body.back() == u' ')
        body.chop(1);
    return body.toString();
}

int IdentityText::leadingIndentWidth(const QString &line)
{
    int width = 0;
    while (width < line.size() && (line.at(width) == u' ' || line.at(width) == u'\t'))
        ++width;
    return width;
}

TaskBlockExtent IdentityText::blockExtent(const QStringList &lines, int index)
{
    TaskBlockExtent extent;
    extent.range = { index, index };
    if (index < 0 || index >= lines.size())
        return extent;
    const int base = leadingIndentWidth(lines.at(index));
    // A move takes the block: cut inside fenced code, it would leave a fence open in the note.
    const QList<MarkdownScanner::FencedBlock> fences
        = MarkdownScanner::fencedBlocks(Text::joinLines(lines));
    const qsizetype next
        = MarkdownScanner::blockEndOutsideFences(fences, index, [&](qsizetype from) {
              while (from < lines.size() && !Text::isBlank(lines.at(from))
                  && leadingIndentWidth(lines.at(from)) > base)
                  ++from;
              return from;
          });
    const bool endedAtBlank = next < lines.size() && Text::isBlank(lines.at(next));
    extent.range.last = std::max(index, int(next - 1));
    const auto isCode = [&fences](qsizetype line) {
        return std::any_of(fences.cbegin(), fences.cend(),
            [line](const auto &fence) { return line >= fence.first && line <= fence.last; });
    };
    for (qsizetype i = index + 1; i < next; ++i) {
        if (!isCode(i) && TaskLine::parse(lines.at(i), shapeOnlyContext()))
            ++extent.subtaskCount;
    }
    if (endedAtBlank && next + 1 < lines.size()) {
        const QString &after = lines.at(next + 1);
        extent.hasOrphanedContinuation = !Text::isBlank(after) && leadingIndentWidth(after) > base;
    }
    return extent;
}

} // namespace Quorrel
