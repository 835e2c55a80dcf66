/*
 * Checks how a Note is built from a text, a URL and a clock, and how notes are compared and stored
 * as JSON. The text supplies the content and the front matter pairs, the URL supplies title, id
 * and path, and the file behind the URL supplies the modification date, with the clock standing in
 * when it cannot be read. Tests that do not care about the date use paths under a directory that
 * is not there. The date tests create files in a temporary directory and stamp them with
 * setModificationTime() before the Note is built.
 */
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/note.h"
#include "model/text.h"
#include "testlib/fakeclock.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

using Pairs = QMap<QString, QString>;

namespace {

// Sets access and modification time alike and reports whether the call succeeded. Holds for times
// from 1970 on.
bool setModificationTime(const QString &path, const QDateTime &time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    // Splits milliseconds into seconds and nanoseconds: a remainder of 678 becomes 678000000 ns.
    const timespec stamp { time_t(msecs / 1000), long(msecs % 1000) * 1000000 };
    const timespec times[2] = { stamp, stamp };
    // AT_SYMLINK_NOFOLLOW stamps a link itself and not its target, which lets the link test give
    // the two different times.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW)
        == 0;
}

// Replaces what the file held. The QFile is closed when the function returns, so its buffer is
// written before a caller sets the modification time, which a later write would change.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class NoteTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frontmatter_data();
    void frontmatter();
    void titleAndId_data();
    void titleAndId();
    void modifiedDateOfTheFile();
    void modifiedDateOfALinkIsTheLinks();
    void unreadableAttributesGiveTheClocksTime();
    void equalityIgnoresPairOrderAndForm();
    void jsonRoundTrip();
};

void NoteTest::frontmatter_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Pairs>("pairs");

    // Puts the body between two "---" lines and adds a line of text after the block.
    const auto block = [](const QStringList &body) {
        return QStringList { u"---"_s } + body + QStringList { u"---"_s, u"text"_s };
    };

    QTest::newRow("spaces around key and value")
        << block({ u"  title  :    My note   "_s }) << Pairs { { u"title"_s, u"My note"_s } };
    // Spaces and tabs are trimmed around key and value, but a CR stays part of the value.
    QTest::newRow("tabs trimmed, CR kept") << QStringList { u"---"_s, u"\tkey\t:\tv\r"_s, u"---"_s }
                                           << Pairs { { u"key"_s, u"v\r"_s } };
    QTest::newRow("value keeps its colons")
        << block({ u"url: http://x:80/a"_s }) << Pairs { { u"url"_s, u"http://x:80/a"_s } };
    QTest::newRow("colon and a space give an empty value")
        << block({ u"empty: "_s }) << Pairs { { u"empty"_s, QString() } };
    // A key whose colon ends the line gives no pair, and the list lines below have no colon at
    // all. With a space after the colon, as in the row above, the key gets an empty value.
    QTest::newRow("colon last adds nothing")
        << block({ u"tags:"_s, u"  - one"_s, u"  - two"_s }) << Pairs {};
    QTest::newRow("list line with a colon adds a pair")
        << block({ u"  - a: b"_s }) << Pairs { { u"- a"_s, u"b"_s } };
    QTest::newRow("later key wins")
        << block({ u"k: 1"_s, u"k: 2"_s }) << Pairs { { u"k"_s, u"2"_s } };
    // The two spellings of the letter are canonically equivalent and count as one key. The later
    // value wins, but the key keeps its first spelling.
    QTest::newRow("equivalent keys are one key")
        << block({ u"caf\u00e9: 1"_s, u"cafe\u0301: 2"_s }) << Pairs { { u"caf\u00e9"_s, u"2"_s } };
    QTest::newRow("quotes are kept")
        << block({ u"title: \"Hello\""_s }) << Pairs { { u"title"_s, u"\"Hello\""_s } };
    QTest::newRow("leading colons are passed over")
        << block({ u"::a: b"_s }) << Pairs { { u"a"_s, u"b"_s } };
    // The line is split at the first colon after the key, and any further colon goes to the value.
    QTest::newRow("double colon after key")
        << block({ u"a::b"_s }) << Pairs { { u"a"_s, u":b"_s } };
    QTest::newRow("no colon, comment lines") << block({ u"just text"_s, u"# comment: here"_s })
                                             << Pairs { { u"# comment"_s, u"here"_s } };
    // The opening line only has to begin with three hyphens, while the closing line must be
    // exactly "---".
    QTest::newRow("four hyphens open")
        << QStringList { u"----"_s, u"a: b"_s, u"---"_s } << Pairs { { u"a"_s, u"b"_s } };
    QTest::newRow("hyphens and a word open")
        << QStringList { u"--- yaml"_s, u"a: b"_s, u"---"_s } << Pairs { { u"a"_s, u"b"_s } };
    // The block must start on the very first line, which is stricter than MarkdownScanner, where
    // blank lines may come before it.
    QTest::newRow("blank line first: no front matter")
        << QStringList { QString(), u"---"_s, u"a: b"_s, u"---"_s } << Pairs {};
    // "--- " is read as a line without a colon, so "c: d" still belongs to the block; the exact
    // "---" ends it before "e: f".
    QTest::newRow("closing line with a space does not close")
        << QStringList { u"---"_s, u"a: b"_s, u"--- "_s, u"c: d"_s, u"---"_s, u"e: f"_s }
        << Pairs { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } };
    // "---\r" is good enough to open but not to close, and a block that never closes gives no
    // pairs.
    QTest::newRow("CRLF never closes")
        << QStringList { u"---\r"_s, u"a: b\r"_s, u"---\r"_s, QString() } << Pairs {};
    QTest::newRow("never closed gives nothing") << QStringList { u"---"_s, u"a: b"_s } << Pairs {};
    QTest::newRow("later block is not front matter")
        << QStringList { u"text"_s, u"---"_s, u"a: b"_s, u"---"_s } << Pairs {};
}

void NoteTest::frontmatter()
{
    QFETCH(QStringList, lines);
    QFETCH(Pairs, pairs);
    const QString text = Text::joinLines(lines);
    QCOMPARE(Note::frontmatterOf(text), pairs);

    // The constructor must find the same pairs as the static function and keep the content whole,
    // front matter included.
    const Note note(text, QUrl::fromLocalFile(u"/nonexistent/n.md"_s), Test::FakeClock());
    QCOMPARE(note.frontmatter, pairs);
    QCOMPARE(note.content, text);
}

void NoteTest::titleAndId_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("id");
    QTest::newRow("plain") << u"/v/Note.md"_s << u"Note"_s << u"file:///v/Note.md"_s;
    QTest::newRow("two dots lose the last extension only")
        << u"/v/2024.05.03.md"_s << u"2024.05.03"_s << u"file:///v/2024.05.03.md"_s;
    // The title is the readable file name, while the id is the encoded URL: the space becomes %20
    // and the umlaut its two UTF-8 bytes.
    QTest::newRow("space and umlaut")
        << u"/v/My \u00dcbung.md"_s << u"My \u00dcbung"_s << u"file:///v/My%20%C3%9Cbung.md"_s;
    QTest::newRow("no extension") << u"/v/README"_s << u"README"_s << u"file:///v/README"_s;
}

void NoteTest::titleAndId()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, id);
    const QUrl url = QUrl::fromLocalFile(path);
    const Note note(u"x"_s, url, Test::FakeClock());
    QCOMPARE(note.title, title);
    QCOMPARE(note.id, id);
    QCOMPARE(note.path, url);
}

void NoteTest::modifiedDateOfTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"a.md"_s);
    QVERIFY(writeFile(path, "- [ ] a\n"));
    // The 678 ms show that the fraction of a second is kept as well.
    const QDateTime stamp(QDate(2023, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc());
    QVERIFY(setModificationTime(path, stamp));

    const Note note(u"- [ ] a\n"_s, QUrl::fromLocalFile(path), Test::FakeClock());
    QCOMPARE(note.modifiedDate, stamp);
}

void NoteTest::modifiedDateOfALinkIsTheLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"target.md"_s);
    const QString link = dir.filePath(u"link.md"_s);
    const QString dangling = dir.filePath(u"dangling.md"_s);
    QVERIFY(writeFile(target, "x"));
    QVERIFY(QFile::link(target, link));
    // A link may be created although its target does not exist.
    QVERIFY(QFile::link(dir.filePath(u"missing.md"_s), dangling));
    const QDateTime targetTime(QDate(2020, 6, 1), QTime(12, 0), QTimeZone::utc());
    const QDateTime linkTime(QDate(2021, 7, 2), QTime(13, 30), QTimeZone::utc());
    QVERIFY(setModificationTime(target, targetTime));
    QVERIFY(setModificationTime(link, linkTime));
    QVERIFY(setModificationTime(dangling, linkTime));

    const Test::FakeClock clock;
    // Following the link would give targetTime here, and for the dangling link in the next line
    // the clock's time, as no file could be read.
    QCOMPARE(Note(u"x"_s, QUrl::fromLocalFile(link), clock).modifiedDate, linkTime);
    QCOMPARE(Note(u"x"_s, QUrl::fromLocalFile(dangling), clock).modifiedDate, linkTime);
    QCOMPARE(Note(u"x"_s, QUrl::fromLocalFile(target), clock).modifiedDate, targetTime);
}

void NoteTest::unreadableAttributesGiveTheClocksTime()
{
    const Test::FakeClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()));
    const QString text = u"---\na: b\n---\n- [ ] a"_s;
    // One path that does not exist and one URL that is no local file. Both must take the clock's
    // time and still read the text.
    for (const QUrl &url :
        { QUrl::fromLocalFile(u"/nonexistent/dir/n.md"_s), QUrl(u"https://example.com/n.md"_s) }) {
        const Note note(text, url, clock);
        QCOMPARE(note.modifiedDate, clock.now());
        QCOMPARE(note.content, text);
        QCOMPARE(note.frontmatter, (Pairs { { u"a"_s, u"b"_s } }));
    }
}

void NoteTest::equalityIgnoresPairOrderAndForm()
{
    const Test::FakeClock clock;
    const QUrl url = QUrl::fromLocalFile(u"/nonexistent/n.md"_s);
    const Note a(u"---\na: 1\nb: 2\n---\n"_s, url, clock);
    Note b(u"---\nb: 2\na: 1\n---\n"_s, url, clock);
    QVERIFY(a != b); // the content differs
    // Both notes share the URL and the clock, so the content was their only difference; the order
    // of the pairs does not count.
    b.content = a.content;
    QCOMPARE(a, b);

    // Keys and values are compared by canonical equivalence, so the one-character and the
    // two-character spelling are equal.
    Note composed = a;
    composed.frontmatter = { { u"caf\u00e9"_s, u"\u00e9"_s } };
    Note decomposed = a;
    decomposed.frontmatter = { { u"cafe\u0301"_s, u"e\u0301"_s } };
    QCOMPARE(composed, decomposed);
    // Equal notes need equal hashes, or a QSet would hold both.
    QCOMPARE(qHash(composed), qHash(decomposed));

    Note later = a;
    later.modifiedDate = a.modifiedDate.addMSecs(1);
    Note otherValue = a;
    otherValue.frontmatter[u"a"_s] = u"2"_s;
    QVERIFY(later != a);
    QVERIFY(otherValue != a);
    // a and b are one element, composed and decomposed another; later and otherValue stand alone,
    // which makes 4.
    QCOMPARE((QSet<Note> { a, b, composed, decomposed, later, otherValue }).size(), 4);
}

void NoteTest::jsonRoundTrip()
{
    const Test::FakeClock clock;
    const Note note(
        u"---\nk: v\n---\nbody"_s, QUrl::fromLocalFile(u"/nonexistent/My Note.md"_s), clock);
    const QJsonObject json = note.toJson();
    QCOMPARE(json.value(u"path"_s).toString(), u"file:///nonexistent/My%20Note.md"_s);
    QCOMPARE(json.value(u"frontmatter"_s), QJsonValue(QJsonObject { { u"k"_s, u"v"_s } }));
    // All fields must survive, the date included, since a difference of one millisecond already
    // makes notes unequal.
    QCOMPARE(Note::fromJson(json), std::optional(note));

    QJsonObject broken = json;
    // A number where a string is expected makes the whole note fail to decode, and the error's
    // path leads to the nested key.
    broken.insert(u"frontmatter"_s, QJsonObject { { u"k"_s, 1 } });
    JsonDecodeError error;
    QCOMPARE(Note::fromJson(broken, &error), std::nullopt);
    QCOMPARE(error.path, u"frontmatter.k"_s);
}

QRL_TEST_MAIN(NoteTest)
#include "notetest.moc"
