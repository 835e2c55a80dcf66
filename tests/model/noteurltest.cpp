#include "model/fileurl.h"
#include "model/noteurl.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class NoteUrlTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localPathGivesTheNoteUrlOfQtsUrl_data();
    void localPathGivesTheNoteUrlOfQtsUrl();
};

void NoteUrlTest::localPathGivesTheNoteUrlOfQtsUrl_data()
{
    QTest::addColumn<QString>("path");
    // Whether the URL's path is a part of the text rather than a copy.
    QTest::addColumn<bool>("shared");

    QTest::newRow("plain") << u"/vault/folder-1/note_12.md"_s << true;
    QTest::newRow("unreserved marks") << u"/v/a-b_c.d~e.md"_s << true;
    QTest::newRow("dot segments") << u"/v/./a/../b.md"_s << true;
    QTest::newRow("empty segment") << u"/v//b.md"_s << true;
    QTest::newRow("root") << u"/"_s << true;
    QTest::newRow("sub-delimiters") << u"/v/f!g$h&i'j(k)l*m+n,o;p=q:r@s.md"_s << true;
    QTest::newRow("space") << u"/vault/My Note.md"_s << false;
    QTest::newRow("non-ASCII") << u"/vault/\u00dcbersicht \U0001F4C5.md"_s << false;
    QTest::newRow("percent") << u"/v/100%25.md"_s << false;
    QTest::newRow("hash and question mark") << u"/v/#3 ?.md"_s << false;
    QTest::newRow("backslash") << u"/v/a\\b.md"_s << false;
    QTest::newRow("two slashes first") << u"//server/share/a.md"_s << false;
    QTest::newRow("relative") << u"vault/a.md"_s << false;
    QTest::newRow("empty") << QString() << false;
}

// The scan names each note by its path: the URL and text made from it must be the ones made
// from Qt's URL of the path, equal, hashed alike and naming the same file.
void NoteUrlTest::localPathGivesTheNoteUrlOfQtsUrl()
{
    QFETCH(QString, path);
    QFETCH(bool, shared);

    const NoteUrl fromPath = NoteUrl::ofLocalPath(path);
    const QUrl qtUrl = QUrl::fromLocalFile(path);
    const NoteUrl fromUrl = NoteUrl::of(qtUrl);
    QCOMPARE(fromPath.text, fromUrl.text);
    QCOMPARE(fromPath.text, FileUrl::toText(qtUrl));
    QCOMPARE(fromPath.url, qtUrl);
    QCOMPARE(fromPath.url, fromUrl.url);
    QCOMPARE(qHash(fromPath.url), qHash(qtUrl));
    QCOMPARE(fromPath.url.path(), qtUrl.path());
    QCOMPARE(fromPath.url.toLocalFile(), qtUrl.toLocalFile());
    QCOMPARE(fromPath.url.toString(), qtUrl.toString());
    // The text is held whole: no room beyond it and no part of a longer one.
    QCOMPARE(fromPath.text.capacity(), fromPath.text.size());
    if (!fromPath.text.isEmpty())
        QCOMPARE(fromPath.text.data_ptr()->isShared(), shared);
}

QRL_TEST_MAIN(NoteUrlTest)
#include "noteurltest.moc"
