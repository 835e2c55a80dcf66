#pragma once
// The text form of a note's file URL, shared by every place that stores or compares it
// (list ids, note ids, the task cache): absolute and percent-encoded. Pure functions.

#include <optional>

#include <QString>
#include <QUrl>

namespace Quorrel::FileUrl {

// "file:///v/My%20Note.md": non-ASCII characters and reserved ones are percent-encoded.
QString toText(const QUrl &url);
// "file://" followed by `path` where that is toText() of QUrl::fromLocalFile(path): an absolute
// path of unreserved units and slashes that names no host. Nothing for any other path.
std::optional<QString> plainLocalText(const QString &path);
// The URL a text written by toText() stands for; nothing for a text that is not a valid
// absolute URL.
std::optional<QUrl> fromText(const QString &text);
// The URL of a text with nothing escaped, which holds its path as a part of `text` rather than
// a copy; nothing for any other text.
std::optional<QUrl> fromPlainText(const QString &text);

} // namespace Quorrel::FileUrl
