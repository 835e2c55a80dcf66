/*
 * Pairs a URL with its text, preferring a URL made from that very text and otherwise keeping Qt's
 * own.
 */
#include "model/noteurl.h"

#include "model/compacttext.h"
#include "model/fileurl.h"

namespace Quorrel {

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
    if (const std::optional<QString> plain = FileUrl::plainLocalText(path)) {
        QString text = CompactText::adoptable(*plain);
        // The text is moved only after its URL exists; when either step gives nothing, of() takes
        // over.
        if (std::optional<QUrl> url = FileUrl::fromPlainText(text))
            return { std::move(text), std::move(*url) };
    }
    return of(QUrl::fromLocalFile(path));
}

} // namespace Quorrel
