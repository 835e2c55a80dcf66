#include "model/noteurl.h"

#include <algorithm>

#include "model/compacttext.h"
#include "model/fileurl.h"

namespace Quorrel {

namespace {

// What QUrl::fromLocalFile keeps as it is and FileUrl::toText writes as it is: letters, digits,
// the unreserved marks and slashes.
bool isPlainUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'-' || u == u'.' || u == u'_' || u == u'~' || u == u'/';
}

} // namespace

NoteUrl NoteUrl::of(const QUrl &url)
{
    NoteUrl note { CompactText::adoptable(FileUrl::toText(url)), url };
    const std::optional<QUrl> plain = FileUrl::fromPlainText(note.text);
    if (plain && *plain == url)
        note.url = *plain;
    return note;
}

NoteUrl NoteUrl::ofLocalPath(const QString &path)
{
    // "//x" names a host, which a plain text cannot hold.
    if (path.startsWith(u'/') && !path.startsWith(u"//")
        && std::all_of(path.cbegin(), path.cend(), isPlainUnit)) {
        QString text = CompactText::adoptable(u"file://" + path);
        if (std::optional<QUrl> url = FileUrl::fromPlainText(text))
            return { std::move(text), std::move(*url) };
    }
    return of(QUrl::fromLocalFile(path));
}

} // namespace Quorrel
