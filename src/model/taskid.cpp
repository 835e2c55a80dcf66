#include "model/taskid.h"

#include <algorithm>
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
    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    char written[24];
    const auto writtenEnd = std::to_chars(std::begin(written), std::end(written), value).ptr;
    if (std::string_view(written, size_t(writtenEnd - written)) != text)
        return std::nullopt;
    return value;
}

} // namespace

TaskId TaskId::fromText(QStringView text, const QString &noteText)
{
    const qsizetype rest = noteText.size() + 1;
    // The longest "<line>#<hash>" to_chars writes: 10 and 20 characters.
    constexpr qsizetype longest = 31;
    if (text.size() > rest && text.size() - rest <= longest && text.at(rest - 1) == u'#'
        && text.startsWith(noteText)) {
        char bytes[longest];
        const QStringView tail = text.mid(rest);
        bool ascii = true;
        for (qsizetype i = 0; i < tail.size(); ++i) {
            ascii = ascii && tail.at(i).unicode() < 0x80;
            bytes[i] = char(tail.at(i).unicode());
        }
        if (ascii) {
            if (std::optional<TaskId> id
                = withParts(noteText, std::string_view(bytes, size_t(tail.size()))))
                return *id;
        }
    }
    return TaskId(text.toString());
}

std::optional<TaskId> TaskId::withParts(const QString &noteText, std::string_view lineAndHash)
{
    const size_t mark = lineAndHash.find('#');
    if (mark == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> line = exactNumber<int>(lineAndHash.substr(0, mark));
    const std::optional<qint64> hash = exactNumber<qint64>(lineAndHash.substr(mark + 1));
    if (!line || *line < 0 || !hash)
        return std::nullopt;
    return TaskId(noteText, *line, *hash);
}

QString TaskId::toString() const
{
    if (!hasParts())
        return m_text;
    char line[24];
    char hash[24];
    const auto lineEnd = std::to_chars(std::begin(line), std::end(line), m_line).ptr;
    const auto hashEnd = std::to_chars(std::begin(hash), std::end(hash), m_hash).ptr;
    const QLatin1StringView lineText(line, lineEnd);
    const QLatin1StringView hashText(hash, hashEnd);
    QString text;
    text.reserve(m_text.size() + lineText.size() + hashText.size() + 2);
    text.append(m_text).append(u'#').append(lineText).append(u'#').append(hashText);
    return text;
}

bool operator==(const TaskId &a, const TaskId &b)
{
    if (a.hasParts() && b.hasParts())
        return a.m_line == b.m_line && a.m_hash == b.m_hash && a.m_text == b.m_text;
    if (!a.hasParts() && !b.hasParts())
        return a.m_text == b.m_text;
    return a.toString() == b.toString();
}

bool TaskId::canonicalEquals(const TaskId &a, const TaskId &b)
{
    if (a.hasParts() && b.hasParts())
        return a.m_line == b.m_line && a.m_hash == b.m_hash
            && Text::canonicalEquals(a.m_text, b.m_text);
    return Text::canonicalEquals(a.toString(), b.toString());
}

size_t canonicalHash(const TaskId &id, size_t seed)
{
    return Text::canonicalHash(id.toString(), seed);
}

} // namespace Quorrel
