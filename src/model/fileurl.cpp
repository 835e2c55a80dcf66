#include "model/fileurl.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel::FileUrl {

namespace {

// What a path of a URL's text holds as it is, needing no decoding: letters, digits, the
// unreserved marks, the sub-delimiters, ':', '@' and '/'. A table, since a scan asks it of every
// unit of every note's path.
constexpr std::array<bool, 128> keptAsIsTable = [] {
    std::array<bool, 128> table {};
    for (char c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    for (const char c : std::string_view("-._~!$&'()*+,;=:@/"))
        table[size_t(c)] = true;
    return table;
}();

bool keptAsIs(QChar c)
{
    return c.unicode() < keptAsIsTable.size() && keptAsIsTable[c.unicode()];
}

// What no part of a URL's text ever escapes: letters, digits and the unreserved marks.
bool unreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'-' || u == u'.' || u == u'_' || u == u'~';
}

} // namespace

QString toText(const QUrl &url)
{
    // A scan asks this of every note: a local URL whose path needs no escaping is its scheme
    // and path as they are, which costs a fraction of Qt's encoding of every part.
    if (url.isLocalFile() && url.host().isEmpty() && url.userInfo().isEmpty() && url.port() < 0
        && !url.hasQuery() && !url.hasFragment()) {
        if (std::optional<QString> text = plainLocalText(url.path(QUrl::PrettyDecoded)))
            return *text;
    }
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

std::optional<QString> plainLocalText(const QString &path)
{
    // As stored, without a pass of Qt's encoder: a path of unreserved units and slashes is the
    // same in every form. "//" would name a host.
    if (path.startsWith(u'/') && !path.startsWith(u"//")
        && std::all_of(
            path.cbegin(), path.cend(), [](QChar c) { return c == u'/' || unreserved(c); }))
        return u"file://" + path;
    return std::nullopt;
}

std::optional<QUrl> fromPlainText(const QString &text)
{
    constexpr QStringView plainPrefix = u"file:///";
    const qsizetype pathAt = plainPrefix.size() - 1;
    if (!text.startsWith(plainPrefix) || QStringView(text).sliced(pathAt).startsWith(u"//")
        || !std::all_of(text.cbegin() + pathAt, text.cend(), keptAsIs))
        return std::nullopt;
    // No unit of the path is escaped or needs escaping, '%' included: read as written it is
    // the URL QUrl::fromLocalFile makes of it, without the pass that escapes each '%'.
    QUrl url;
    url.setScheme(u"file"_s);
    url.setPath(Text::part(text, pathAt, text.size() - pathAt), QUrl::TolerantMode);
    return url;
}

std::optional<QUrl> fromText(const QString &text)
{
    // A note's URL is kept while its tasks are, one per note of the vault: when its text has
    // nothing escaped, the URL holds the path as a part of that very text (which the note's
    // task ids hold too) instead of a decoded copy of its own.
    if (std::optional<QUrl> plain = fromPlainText(text))
        return plain;
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace Quorrel::FileUrl
