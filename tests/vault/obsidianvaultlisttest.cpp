/*
 * Checks how the text of obsidian.json becomes a list of vault entries. Order is the main concern:
 * entries must come as they stand in the text, which a parser that sorts its keys would lose.
 * parse() works on bytes and read() on a file; both return nothing on failure and report the
 * reason through a pointer. A document is refused as a whole, whereas an entry without a usable
 * path stays in the list.
 */
#include <QTemporaryDir>

#include "testlib/fixtures.h"
#include "testlib/testmain.h"
#include "vault/obsidian/obsidianvaultlist.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

using Error = ObsidianVaultList::Error;

class ObsidianVaultListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vaultsComeInTheOrderOfTheText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids");

        // Obsidian's ids are random hex; sorted order would put "0a..." first.
        QTest::newRow("unsorted ids")
            << QByteArray(R"({"vaults":{"f3c1":{"path":"/a","ts":1,"open":true},)"
                          R"("0a9b":{"path":"/b","ts":2}},"frame":"hidden"})")
            << QStringList { u"f3c1"_s, u"0a9b"_s };
        // The inner "vaults" under x must not be taken for the real one. The first path is /a}"{,
        // whose braces and escaped quote are text, so counting them as structure would lose the
        // entries after it. Sorted order would be m, y, z.
        QTest::newRow("nested objects and strings with braces")
            << QByteArray("{\"updateDisabled\":false,\"x\":{\"vaults\":{\"no\":{}}},"
                          "\"vaults\":{\"z\":{\"path\":\"/a}\\\"{\",\"more\":{\"a\":[1,"
                          "{\"b\":\"}\"}]}},\"y\":{\"path\":\"/b\"},\"m\":{\"path\":\"/c\"}}}")
            << QStringList { u"z"_s, u"y"_s, u"m"_s };
        // Ids are compared after unescaping: the first becomes bé and the second a"q. Sorting
        // would swap them.
        QTest::newRow("escaped key") << QByteArray("{\"vaults\":{\"b\\u00e9\":{\"path\":\"/a\"},"
                                                   "\"a\\\"q\":{\"path\":\"/b\"}}}")
                                     << QStringList { u"b\u00E9"_s, u"a\"q"_s };
        // The mark at the start and the space around colons and commas must be skipped. k1 has no
        // path and is still listed.
        QTest::newRow("byte order mark and white space") << QByteArray(
            "\xEF\xBB\xBF {\n \"vaults\" : {\r\n\t\"k2\" : {\"path\":\"/a\"} ,"
            " \"k1\":{} } }\n") << QStringList { u"k2"_s, u"k1"_s };
        // Three members give two entries: the second b adds none and does not move the first
        // behind a.
        QTest::newRow("a key written twice keeps its first place")
            << QByteArray(R"({"vaults":{"b":{"path":"/1"},"a":{"path":"/2"},"b":{"path":"/3"}}})")
            << QStringList { u"b"_s, u"a"_s };
        // The first object is dropped as a whole, so x does not appear, and q and p keep the order
        // of the second.
        QTest::newRow("vaults written twice: the last counts") << QByteArray(
            R"({"vaults":{"x":{}},"vaults":{"q":{},"p":{}}})") << QStringList { u"q"_s, u"p"_s };
        // An empty object is a valid list of no vaults, unlike a document without the key, which
        // is an error.
        QTest::newRow("empty vaults") << QByteArray(R"({"vaults":{}})") << QStringList();
    }
    void vaultsComeInTheOrderOfTheText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ids);
        const std::optional<QList<ObsidianVaultList::Entry>> entries
            = ObsidianVaultList::parse(json);
        // Must come before the loop, which dereferences the optional.
        QVERIFY(entries);
        QStringList got;
        for (const ObsidianVaultList::Entry &entry : *entries)
            got.append(entry.id);
        QCOMPARE(got, ids);
    }

    void theLastValueOfARepeatedKeyIsUsed()
    {
        const auto entries = ObsidianVaultList::parse(
            R"({"vaults":{"b":{"path":"/1"},"a":{"path":"/2"},"b":{"path":"/3"}}})");
        QVERIFY(entries);
        // Place and value come from different members: b is first because of its first appearance,
        // but its path is the one written last.
        QCOMPARE(entries->first().path(), u"/3"_s);
    }

    void pathIsReadOnlyWhenItIsText_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("text") << QByteArray(R"({"path":"/v/a b"})") << std::optional(u"/v/a b"_s);
        // Empty text is still text, so the path is present and empty. The rows below expect no
        // path at all.
        QTest::newRow("empty text") << QByteArray(R"({"path":""})") << std::optional(QString());
        QTest::newRow("number") << QByteArray(R"({"path":1})") << std::optional<QString>();
        QTest::newRow("null") << QByteArray(R"({"path":null})") << std::optional<QString>();
        QTest::newRow("missing") << QByteArray(R"({"ts":1})") << std::optional<QString>();
    }
    void pathIsReadOnlyWhenItIsText()
    {
        QFETCH(QByteArray, entry);
        QFETCH(std::optional<QString>, path);
        // Wraps the entry in a minimal document under the id k. Parsing must succeed in every row:
        // a bad path affects only path(), not the list.
        const auto entries = ObsidianVaultList::parse("{\"vaults\":{\"k\":" + entry + "}}");
        QVERIFY(entries);
        QCOMPARE(entries->first().path(), path);
    }

    void unusableDocumentsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Error>("error");
        QTest::newRow("empty file") << QByteArray() << Error::notJson;
        QTest::newRow("truncated") << QByteArray(R"({"vaults":{"a":{)") << Error::notJson;
        // An array is valid JSON, but without an object at the top it is reported in the same way
        // as broken text.
        QTest::newRow("top-level array") << QByteArray("[]") << Error::notJson;
        QTest::newRow("no vaults") << QByteArray(R"({"frame":"native"})") << Error::noVaults;
        QTest::newRow("vaults is an array") << QByteArray(R"({"vaults":[]})") << Error::noVaults;
        // One member that is not an object refuses the whole list, even though a is usable.
        QTest::newRow("one member is text")
            << QByteArray(R"({"vaults":{"a":{"path":"/a"},"b":"/b"}})") << Error::noVaults;
        QTest::newRow("one member is null")
            << QByteArray(R"({"vaults":{"a":null}})") << Error::noVaults;
    }
    void unusableDocumentsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(Error, error);
        // Starts with a value that no row expects, so the comparison passes only if parse() has
        // set the error.
        Error got = Error::unreadable;
        QVERIFY(!ObsidianVaultList::parse(json, &got));
        QCOMPARE(got, error);
    }

    void readingAMissingFileIsUnreadable()
    {
        QTemporaryDir dir;
        // Again a value other than the expected one, so that an error left unset is noticed.
        Error got = Error::noVaults;
        QVERIFY(!ObsidianVaultList::read(dir.path() + u"/obsidian.json"_s, &got));
        QCOMPARE(got, Error::unreadable);
        // A folder in the file's place cannot be read either.
        Error folderError = Error::noVaults;
        // The path exists here, so a check for existence alone would not catch it; the failure has
        // to come from opening or reading.
        QVERIFY(!ObsidianVaultList::read(dir.path(), &folderError));
        QCOMPARE(folderError, Error::unreadable);
    }

    void readsTheFixtureFile()
    {
        const std::optional<QByteArray> fixture = Test::Fixtures::read(u"vault/obsidian.json"_s);
        QVERIFY(fixture);
        const auto entries = ObsidianVaultList::parse(*fixture);
        QVERIFY(entries);
        QStringList ids;
        for (const ObsidianVaultList::Entry &entry : *entries)
            ids.append(entry.id);
        // These ids are not in sorted order, so the comparison also checks the order of the text
        // on a complete file.
        QCOMPARE(ids,
            (QStringList { u"e5f0a1b2c3d4e5f6"_s, u"3b7c9d1e2f3a4b5c"_s, u"a0b1c2d3e4f5a6b7"_s }));
        // The second entry is looked up by position, and the space in its path must be kept.
        QCOMPARE(entries->at(1).path(), u"/home/user/Documents/Work Notes"_s);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ObsidianVaultListTest)
#include "obsidianvaultlisttest.moc"
