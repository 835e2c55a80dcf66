/*
 * Joins an id's parts into text, reads them back and compares ids as texts, however they are held.
 * withParts accepts only numbers that toString would write identically, so no id changes by being
 * split. Two ids with parts compare part by part; a mixed pair is compared through the joined
 * text.
 */
#include "model/taskid.h"

#include <charconv>
#include <iterator>

#include "model/text.h"

namespace Quorrel {

namespace {

// The number as to_chars writes it, or nothing when `text` holds anything else (a sign,
// leading zeros, other characters), so that a parsed id writes back as it was read.
template <typename Number> std::optional<Number> exactNumber(std::string_view text)
{
    Number value {};
    const char *end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first foreign character without an error, so "12x" is caught only by
    // ptr falling short of the end.
    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    char written[24];
    const auto writtenEnd = std::to_chars(std::begin(written), std::end(written), value).ptr;
    // "007" parses as 7 and "-0" as 0; writing the number back exposes both.
    if (std::string_view(written, size_t(writtenEnd - written)) != text)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<TaskId> TaskId::withParts(const QString &noteText, std::string_view lineAndHash)
{
    const size_t mark = lineAndHash.find('#');
    if (mark == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> line = exactNumber<int>(lineAndHash.substr(0, mark));
    const std::optional<qint64> hash = exactNumber<qint64>(lineAndHash.substr(mark + 1));
    // A negative line marks an id held whole, so "-1#5" cannot become parts.
    if (!line || *line < 0 || !hash)
        return std::nullopt;
    return TaskId(noteText, *line, *hash);
}

QString TaskId::toString() const
{
    if (!hasParts())
        return m_text.toString();
    char line[24];
    char hash[24];
    const auto lineEnd = std::to_chars(std::begin(line), std::end(line), m_line).ptr;
    const auto hashEnd = std::to_chars(std::begin(hash), std::end(hash), m_hash).ptr;
    const QLatin1StringView lineText(line, lineEnd);
    const QLatin1StringView hashText(hash, hashEnd);
    QString text;
    text.reserve(m_text.size() + lineText.size() + hashText.size() + 2);
    text.append(m_text.view()).append(u'#').append(lineText).append(u'#').append(hashText);
    return text;
}

bool operator==(const TaskId &a, const TaskId &b)
{
    // The numbers contain no "#", so joined texts match exactly when all three parts do; the cheap
    // number tests run first.
    if (a.hasParts() && b.hasParts())
        return a.m_line == b.m_line && a.m_hash == b.m_hash && a.m_text == b.m_text;
    if (!a.hasParts() && !b.hasParts())
        return a.m_text == b.m_text;
    // An id held whole as "n#3#7" equals one with the parts "n", 3 and 7.
    return a.toString() == b.toString();
}

bool TaskId::canonicalEquals(const TaskId &a, const TaskId &b)
{
    if (a.hasParts() && b.hasParts())
        return a.m_line == b.m_line && a.m_hash == b.m_hash
            && (a.m_text == b.m_text
                || Text::canonicalEquals(a.m_text.toString(), b.m_text.toString()));
    return Text::canonicalEquals(a.toString(), b.toString());
}

size_t canonicalHash(const TaskId &id, size_t seed)
{
    // Hashing the joined text gives both forms of an id the same hash, as canonicalEquals
    // requires.
    return Text::canonicalHash(id.toString(), seed);
}

} // namespace Quorrel
