/*
 * Builds the vault entries from two passes over the same bytes. QJsonDocument validates the text
 * and supplies the values; a small scanner then walks the text again just to learn the order of
 * the names, which QJsonObject does not keep. parse() uses the scanned order when it holds the
 * same names as the parsed object and the sorted keys otherwise, so a failed scan costs the order
 * but no entry. read() adds the file access in front and maps its failure to an error of its own.
 */
#include "vault/obsidianvaultlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "platform/posixfile.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// A forward scanner over a JSON text that has already been validated; it only finds member
// names and skips values, so it never builds anything. Any surprise ends the scan.
class Scanner {
public:
    // Keeps a reference, not a copy: the text must outlive the scanner.
    explicit Scanner(const QByteArray &text)
        : m_text(text)
    {
        // A UTF-8 byte order mark is stepped over; otherwise the first take('{') would meet its
        // bytes and end the scan.
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }

    // Leading white space is consumed even when the character does not match, but the mismatching
    // character stays. A caller can therefore try '}' first and go on to read a name from the same
    // place.
    bool take(char expected)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text.at(m_pos) == expected) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool peek(char expected)
    {
        skipSpace();
        return m_pos < m_text.size() && m_text.at(m_pos) == expected;
    }

    // A string literal, decoded by the JSON reader itself so that escapes mean the same.
    std::optional<QString> string()
    {
        skipSpace();
        // Taken after the white space, so that the slice cut out below begins at the opening
        // quote.
        const qsizetype start = m_pos;
        if (!skipString())
            return std::nullopt;
        const QByteArray wrapped = '[' + m_text.mid(start, m_pos - start) + ']';
        const QJsonArray array = QJsonDocument::fromJson(wrapped).array();
        if (array.size() != 1 || !array.at(0).isString())
            return std::nullopt;
        return array.at(0).toString();
    }

    bool skipValue()
    {
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text.at(m_pos);
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            // Both bracket kinds share one counter, which is enough for validated text, where they
            // are known to pair up. For {"a":[1]} the depth goes 1, 2, 1, 0, and the scan stops
            // just behind the last brace.
            int depth = 0;
            while (m_pos < m_text.size()) {
                const char d = m_text.at(m_pos);
                // Strings are skipped whole, so a bracket inside one is not counted. skipString()
                // has already moved past the closing quote, hence the continue without another
                // step.
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_pos;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        // Numbers and the literals true, false, null.
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const char d = m_text.at(m_pos);
            // The delimiter is left in place, since the caller's take() has to see the comma or
            // closing bracket.
            if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_pos;
        }
        // No characters before the delimiter means there was no value, as in {"a":,}.
        return m_pos > start;
    }

private:
    // Expects to stand on the opening quote and skips no white space itself; on success the
    // position is just behind the closing quote.
    bool skipString()
    {
        if (m_pos >= m_text.size() || m_text.at(m_pos) != '"')
            return false;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos++);
            if (c == '\\')
                ++m_pos;
            else if (c == '"')
                return true;
        }
        return false;
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

// Starts at the object's opening brace and, on success, leaves the scanner behind the closing one,
// so memberOrder() can carry on with the outer object.
std::optional<QStringList> membersOf(Scanner &scanner)
{
    QStringList names;
    QSet<QString> seen;
    if (!scanner.take('{'))
        return std::nullopt;
    // The empty object is settled here because the loop below demands a name on its first round.
    if (scanner.take('}'))
        return names;
    do {
        const std::optional<QString> name = scanner.string();
        if (!name || !scanner.take(':') || !scanner.skipValue())
            return std::nullopt;
        // A repeated name keeps its first place: {"b":1,"a":2,"b":3} gives b, a. This matches the
        // parsed object, which also has each key once, so the sizes can be compared in parse().
        if (!seen.contains(*name)) {
            seen.insert(*name);
            names.append(*name);
        }
    } while (scanner.take(','));
    if (!scanner.take('}'))
        return std::nullopt;
    return names;
}

} // namespace

std::optional<QString> ObsidianVaultList::Entry::path() const
{
    // A missing member yields an undefined value, which is not a string either, so both cases give
    // none. An empty text is still returned as a path.
    const QJsonValue value = object.value(u"path"_s);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> ObsidianVaultList::memberOrder(const QByteArray &json, QStringView name)
{
    Scanner scanner(json);
    std::optional<QStringList> found;
    if (!scanner.take('{'))
        return std::nullopt;
    if (scanner.take('}'))
        return std::nullopt;
    do {
        // The key is compared after decoding, so a name spelled with escapes still matches.
        const std::optional<QString> key = scanner.string();
        if (!key || !scanner.take(':'))
            return std::nullopt;
        // peek() leaves the brace unread because membersOf() takes it itself.
        if (*key == name && scanner.peek('{')) {
            // A member written twice: readers keep its last value, so its last order counts.
            found = membersOf(scanner);
            if (!found)
                return std::nullopt;
        } else {
            // A later value that is not an object replaces the earlier one for JSON readers, so
            // {"vaults":{"a":{}},"vaults":1} must not report the order of the first.
            if (*key == name)
                found.reset();
            if (!scanner.skipValue())
                return std::nullopt;
        }
    } while (scanner.take(','));
    if (!scanner.take('}'))
        return std::nullopt;
    return found;
}

std::optional<QList<ObsidianVaultList::Entry>> ObsidianVaultList::read(
    const QString &filePath, Error *error)
{
    // Without blocking and from regular files only; the cap is far above any real list.
    constexpr qsizetype maxListBytes = 64 * 1024 * 1024;
    const std::optional<QByteArray> data = PosixFile::readAll(filePath, nullptr, maxListBytes);
    if (!data) {
        if (error)
            *error = Error::unreadable;
        return std::nullopt;
    }
    return parse(*data, error);
}

std::optional<QList<ObsidianVaultList::Entry>> ObsidianVaultList::parse(
    const QByteArray &json, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A valid document with an array at the top counts as notJson too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = Error::notJson;
        return std::nullopt;
    }
    // toObject() turns any other type into an empty object, so the type is asked of the value
    // itself; otherwise "vaults": 5 would look like an empty list. A real empty object is accepted
    // and gives no entries.
    const QJsonValue vaultsValue = document.object().value(u"vaults"_s);
    const QJsonObject vaults = vaultsValue.toObject();
    bool usable = vaultsValue.isObject();
    for (auto it = vaults.constBegin(); usable && it != vaults.constEnd(); ++it)
        usable = it.value().isObject();
    if (!usable) {
        if (error)
            *error = Error::noVaults;
        return std::nullopt;
    }

    // QJsonObject keeps its keys sorted; the text's own order decides which vault comes first.
    const QStringList keys = vaults.keys();
    // Equal sizes and equal sets together mean the scan found exactly the parsed keys. If it
    // failed, the empty list differs from any non-empty key list and the sorted keys take over.
    QStringList order = memberOrder(json, u"vaults").value_or(QStringList());
    if (order.size() != keys.size()
        || QSet<QString>(order.cbegin(), order.cend()) != QSet<QString>(keys.cbegin(), keys.cend()))
        order = keys;

    QList<Entry> entries;
    entries.reserve(order.size());
    for (const QString &id : std::as_const(order))
        entries.append({ id, vaults.value(id).toObject() });
    return entries;
}

} // namespace Quorrel
