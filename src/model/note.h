#pragma once
// One Markdown note as read from disk: its text, location, title, modification time and
// the key/value pairs of its leading front-matter block. Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include "model/clock.h"
#include "model/jsonreader.h"

namespace Quorrel {

struct Note {
    // The note's URL text; its identity.
    QString id;
    // The file name without its last extension.
    QString title;
    // The whole text as passed in, front matter included.
    QString content;
    QUrl path;
    // Of the directory entry itself (a symbolic link is not followed); the clock's time
    // when it cannot be read.
    QDateTime modifiedDate;
    QMap<QString, QString> frontmatter;

    Note() = default;
    // Never fails: a file whose attributes cannot be read still gives a note.
    Note(const QString &text, const QUrl &fileURL, const Clock &clock);

    // The pairs of the block that starts the text with "---" and ends at the first line
    // that is exactly "---". Each line is cut at its first colon that follows a non-empty
    // text; both pieces must be non-empty and are trimmed. A later key wins. A block that
    // is never closed gives no pairs.
    static QMap<QString, QString> frontmatterOf(const QString &text);

    // Texts by canonical equivalence, the date as an instant, the map regardless of order.
    friend bool operator==(const Note &a, const Note &b);

    QJsonObject toJson() const;
    static std::optional<Note> fromJson(const QJsonValue &value, JsonDecodeError *error = nullptr);
};

size_t qHash(const Note &note, size_t seed = 0);

} // namespace Quorrel
