#include "model/fileurl.h"

#include <algorithm>

#include "model/text.h"

namespace Quorrel::FileUrl {

namespace {

// What a path of a URL's text holds as it is, needing no decoding: letters, digits, the
// unreserved marks, the sub-delimiters, ':', '@' and '/'.
bool keptAsIs(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return QStringView(u"-._~!$&'()*+,;=:@/").contains(c);
}

} // namespace

QString toText(const QUrl &url)
{
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

std::optional<QUrl> fromPlainText(const QString &text)
{
    constexpr QStringView plainPrefix = u"file:///";
    const qsizetype pathAt = plainPrefix.size() - 1;
    if (!text.startsWith(plainPrefix) || QStringView(text).sliced(pathAt).startsWith(u"//")
        || !std::all_of(text.cbegin() + pathAt, text.cend(), keptAsIs))
        return std::nullopt;
    return QUrl::fromLocalFile(Text::part(text, pathAt, text.size() - pathAt));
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
