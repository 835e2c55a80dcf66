/*
 * Checks FileUrl's conversions between text and QUrl, with Qt's own strict parser and encoder as
 * the reference for both directions. Reading must also keep the path of a plain local URL as a
 * slice of the given text, which the test sees from the text's reference count.
 */
#include "model/fileurl.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class FileUrlTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheUrlQtParsesAndSharesAPlainText_data();
    void readsTheUrlQtParsesAndSharesAPlainText();
    void rejectsWhatIsNoAbsoluteUrl();
    void writesTheTextQtEncodes_data();
    void writesTheTextQtEncodes();
};

void FileUrlTest::readsTheUrlQtParsesAndSharesAPlainText_data()
{
    QTest::addColumn<QString>("text");
    // Whether the URL holds its path as a part of the text rather than a copy.
    QTest::addColumn<bool>("shared");

    QTest::newRow("plain path") << u"file:///vault/folder-1/note-12.md"_s << true;
    QTest::newRow("marks and sub-delimiters")
        << u"file:///v/a-b_c.d~e!f$g&h'i(j)k*l+m,n;o=p:q@r.md"_s << true;
    QTest::newRow("root") << u"file:///"_s << true;
    // The decoded path has a space where the text has %20, so no part of the text equals it and
    // nothing can be shared.
    QTest::newRow("escaped space") << u"file:///vault/My%20Note.md"_s << false;
    QTest::newRow("escaped non-ASCII") << u"file:///vault/%C3%9Cbersicht.md"_s << false;
    QTest::newRow("escaped percent") << u"file:///vault/100%25.md"_s << false;
    QTest::newRow("path of two slashes") << u"file:////server/share.md"_s << false;
    QTest::newRow("host") << u"file://host/vault/a.md"_s << false;
    QTest::newRow("query") << u"file:///vault/a.md?x=1"_s << false;
    QTest::newRow("fragment") << u"file:///vault/a.md#3"_s << false;
    QTest::newRow("other scheme") << u"https://example.org/a.md"_s << false;
}

// Whatever way it is read, the URL is the one Qt parses from the text: equal, hashed alike and
// written back as the same text.
void FileUrlTest::readsTheUrlQtParsesAndSharesAPlainText()
{
    QFETCH(QString, text);
    QFETCH(bool, shared);

    // Made as the task cache's reader makes a note's key: a text of its own.
    const QString own(text.constData(), text.size());
    // The count must start at one owner, because the last check takes a second owner as proof that
    // the URL holds this text. For the same reason the reference URL is parsed from text and not
    // from own.
    QVERIFY(!own.data_ptr()->isShared());
    const std::optional<QUrl> url = FileUrl::fromText(own);
    const QUrl parsed = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    QVERIFY(url.has_value());
    QCOMPARE(*url, parsed);
    QCOMPARE(qHash(*url), qHash(parsed));
    QCOMPARE(url->path(), parsed.path());
    QCOMPARE(url->isLocalFile(), parsed.isLocalFile());
    QCOMPARE(url->toLocalFile(), parsed.toLocalFile());
    QCOMPARE(FileUrl::toText(*url), text);
    // Works only while url is alive, as its path is what keeps the second reference.
    QCOMPARE(own.data_ptr()->isShared(), shared);
}

void FileUrlTest::rejectsWhatIsNoAbsoluteUrl()
{
    // No scheme makes the first text a relative URL. The second has a raw space, which strict
    // parsing refuses where Qt's tolerant mode would encode it, and the third is null.
    QCOMPARE(FileUrl::fromText(u"vault/a.md"_s), std::nullopt);
    QCOMPARE(FileUrl::fromText(u"file:///vault/a b.md"_s), std::nullopt);
    QCOMPARE(FileUrl::fromText(QString()), std::nullopt);
}

void FileUrlTest::writesTheTextQtEncodes_data()
{
    QTest::addColumn<QUrl>("url");
    // fromLocalFile takes each character as part of the path, while the parser below treats # and
    // ? as the start of a fragment or query.
    const auto local = [](const QString &path) { return QUrl::fromLocalFile(path); };
    const auto parsed = [](const QString &text) { return QUrl(text, QUrl::StrictMode); };
    QTest::newRow("plain path") << local(u"/vault/folder-1/note_12.md"_s);
    QTest::newRow("unreserved marks") << local(u"/v/a-b_c.d~e.md"_s);
    QTest::newRow("sub-delimiters") << local(u"/v/f!g$h&i'j(k)l*m+n,o;p=q:r@s.md"_s);
    QTest::newRow("space") << local(u"/vault/My Note.md"_s);
    QTest::newRow("non-ASCII") << local(u"/vault/\u00dcbersicht \U0001F4C5.md"_s);
    QTest::newRow("percent, hash and question mark") << local(u"/v/100% #3 ?.md"_s);
    QTest::newRow("root") << local(u"/"_s);
    QTest::newRow("two slashes") << local(u"//server/share/a.md"_s);
    QTest::newRow("host") << parsed(u"file://host/vault/a.md"_s);
    QTest::newRow("user and port") << parsed(u"file://anna@host:8/vault/a.md"_s);
    QTest::newRow("query") << parsed(u"file:///vault/a.md?x=1"_s);
    QTest::newRow("fragment") << parsed(u"file:///vault/a.md#3"_s);
    QTest::newRow("path of two slashes") << parsed(u"file:////server/share.md"_s);
    QTest::newRow("other scheme") << parsed(u"https://example.org/a.md"_s);
    QTest::newRow("empty") << QUrl();
}

// A local note's text is written without Qt's encoder where it can be: it must be Qt's text.
void FileUrlTest::writesTheTextQtEncodes()
{
    QFETCH(QUrl, url);
    // Latin-1 is enough to decode the reference, since a fully encoded URL is pure ASCII.
    QCOMPARE(FileUrl::toText(url), QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)));
}

QRL_TEST_MAIN(FileUrlTest)
#include "fileurltest.moc"
