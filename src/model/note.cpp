/*
 * Builds a note from its text and file URL, and carries it to and from JSON. The constructor
 * derives every other field from its arguments: the id and title from the URL, the date from the
 * file system or else the clock, the pairs from the text. fromJson takes those fields as stored
 * and derives none of them again. Equality and hashing use canonical Unicode forms for the texts,
 * so two encodings of the same characters count as one, and frontmatterOf merges keys on the same
 * basis.
 */
#include "model/note.h"

#include <QFile>
#include <QHash>
#include <QHashFunctions>
#include <QJsonObject>

#include <sys/stat.h>

#include "model/fileurl.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString idKey = u"id"_s;
const QString titleKey = u"title"_s;
const QString contentKey = u"content"_s;
const QString pathKey = u"path"_s;
const QString modifiedDateKey = u"modifiedDate"_s;
const QString frontmatterKey = u"frontmatter"_s;

std::optional<QDateTime> entryModificationDate(const QUrl &fileURL)
{
    if (!fileURL.isLocalFile())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(fileURL.toLocalFile());
    struct stat info { };
    // lstat: a symbolic link reports its own date, not its target's.
    if (path.isEmpty() || ::lstat(path.constData(), &info) != 0)
        return std::nullopt;
    // Digits below a millisecond are cut off: 5 s and 1999999 ns give 5001.
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

QString titleOf(const QUrl &fileURL)
{
    const QString name = fileURL.fileName();
    // A leading dot starts a hidden name, not an extension; "a.b.md" loses only ".md".
    const qsizetype dot = name.lastIndexOf(u'.');
    // The first test covers both no dot (-1) and a leading one (0); a name that ends in a dot,
    // such as "a.", has no extension to drop and stays whole.
    if (dot <= 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

// The key piece and the value piece of a front-matter line, when it has both.
std::optional<std::pair<QString, QString>> cutAtColon(const QString &line)
{
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u':')
            continue;
        // A colon with nothing before it does not separate: ":a:b:c" gives the key "a" and the
        // value "b:c".
        if (i == pieceStart) {
            pieceStart = i + 1;
            continue;
        }
        const QString rest = line.mid(i + 1);
        // Tested before the caller trims: "a:" gives no pair, while "a: " passes and ends up with
        // an empty value.
        if (rest.isEmpty())
            return std::nullopt;
        return std::pair { line.mid(pieceStart, i - pieceStart), rest };
    }
    return std::nullopt;
}

// Canonically equivalent keys are one key, and the map compares regardless of form.
QHash<QString, QString> canonicalForm(const QMap<QString, QString> &map)
{
    QHash<QString, QString> result;
    result.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(Text::nfc(it.key()), Text::nfc(it.value()));
    return result;
}

} // namespace

// The clock is read even when the file's date is found, because value_or's argument is evaluated
// before the call.
Note::Note(const QString &text, const QUrl &fileURL, const Clock &clock)
    : id(FileUrl::toText(fileURL))
    , title(titleOf(fileURL))
    , content(text)
    , path(fileURL)
    , modifiedDate(entryModificationDate(fileURL).value_or(clock.now()))
    , frontmatter(frontmatterOf(text))
{
}

QMap<QString, QString> Note::frontmatterOf(const QString &text)
{
    if (!text.startsWith(u"---"))
        return {};
    const QStringList lines = Text::splitLines(text);
    QMap<QString, QString> pairs;
    // Maps the canonical form of each key to the spelling stored, so that a later line
    // with an equivalent key replaces the value rather than adding a twin.
    QHash<QString, QString> storedKeys;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line == u"---")
            return pairs;
        const auto pieces = cutAtColon(line);
        // A line that gives no pair is passed over; it does not end the block.
        if (!pieces)
            continue;
        const QString key = Text::trimmed(pieces->first);
        const QString canonicalKey = Text::nfc(key);
        const auto stored = storedKeys.constFind(canonicalKey);
        if (stored != storedKeys.cend()) {
            // QMap orders keys by their code units, so inserting under the new spelling would add
            // a second entry.
            pairs.insert(stored.value(), Text::trimmed(pieces->second));
        } else {
            storedKeys.insert(canonicalKey, key);
            pairs.insert(key, Text::trimmed(pieces->second));
        }
    }
    // Never closed: not a front-matter block at all.
    return {};
}

bool operator==(const Note &a, const Note &b)
{
    return Text::canonicalEquals(a.id, b.id) && Text::canonicalEquals(a.title, b.title)
        && Text::canonicalEquals(a.content, b.content) && a.path == b.path
        && a.modifiedDate == b.modifiedDate
        && canonicalForm(a.frontmatter) == canonicalForm(b.frontmatter);
}

size_t qHash(const Note &note, size_t seed)
{
    seed = Text::canonicalHash(note.id, seed);
    seed = Text::canonicalHash(note.title, seed);
    seed = Text::canonicalHash(note.content, seed);
    seed = qHashMulti(seed, note.path, note.modifiedDate);
    // Summed so that the order of the pairs does not matter.
    size_t pairs = 0;
    // The key's hash seeds the value's, which ties each value to its key: two keys that swap
    // values give different terms.
    for (auto it = note.frontmatter.cbegin(); it != note.frontmatter.cend(); ++it)
        pairs += Text::canonicalHash(it.value(), Text::canonicalHash(it.key()));
    return qHashMulti(seed, pairs);
}

QJsonObject Note::toJson() const
{
    QJsonObject pairs;
    for (auto it = frontmatter.cbegin(); it != frontmatter.cend(); ++it)
        pairs.insert(it.key(), it.value());
    QJsonObject json;
    json.insert(idKey, id);
    json.insert(titleKey, title);
    json.insert(contentKey, content);
    json.insert(pathKey, FileUrl::toText(path));
    json.insert(modifiedDateKey, JsonReader::dateText(modifiedDate));
    json.insert(frontmatterKey, pairs);
    return json;
}

std::optional<Note> Note::fromJson(const QJsonValue &value, JsonDecodeError *error)
{
    JsonReader reader(value, {}, error);
    Note note;
    note.id = reader.string(idKey);
    note.title = reader.string(titleKey);
    note.content = reader.string(contentKey);
    const QString pathText = reader.string(pathKey);
    // The path is parsed only once all four strings have been read without error, so a failed read
    // is not also reported as an invalid URL.
    if (reader.ok()) {
        if (const auto url = FileUrl::fromText(pathText))
            note.path = *url;
        else
            reader.fail(JsonDecodeError::Kind::dataCorrupted, pathKey, u"invalid URL"_s);
    }
    note.modifiedDate = reader.date(modifiedDateKey);
    const QJsonObject pairs = reader.object(frontmatterKey);
    // The reader's state is tested before each pair, so an earlier failure, such as a bad date,
    // leaves the pairs unread.
    for (auto it = pairs.constBegin(); reader.ok() && it != pairs.constEnd(); ++it) {
        if (!it.value().isString()) {
            // The error names the single entry, as in "frontmatter.tags" for the key "tags".
            reader.fail(JsonDecodeError::Kind::typeMismatch,
                QString(frontmatterKey + u'.' + it.key()), u"expected a string"_s);
            break;
        }
        note.frontmatter.insert(it.key(), it.value().toString());
    }
    // After a failure the partly filled note is dropped; the caller gets a complete one or none.
    if (!reader.ok())
        return std::nullopt;
    return note;
}

} // namespace Quorrel
