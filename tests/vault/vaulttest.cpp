/*
 * Checks the Vault value type, mostly through data tables: a method ending in _data fills rows,
 * and Qt Test runs the method of the same name once for each. The cases cover equality together
 * with hashing, the exact JSON text, decoding with the key an error names, the test for an
 * .obsidian folder, and the last part of a path. Vaults are built by one helper from plain paths,
 * while the folder test works on a temporary vault made anew for each row.
 */
#include <QJsonDocument>
#include <QSet>

#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/discovery/vault.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The path becomes a file URL as written, so "/home/u/Notes/" keeps its slash and differs from
// "/home/u/Notes". The equality rows depend on that.
Vault makeVault(const QString &id, const QString &name, const QString &path, bool isDefault = false,
    bool isManual = false)
{
    return Vault { id, name, QUrl::fromLocalFile(path), isDefault, isManual };
}

} // namespace

class VaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalityTakesIdNameAndPathOnly_data()
    {
        QTest::addColumn<Vault>("a");
        QTest::addColumn<Vault>("b");
        QTest::addColumn<bool>("equal");

        const Vault base = makeVault(u"abc"_s, u"Notes"_s, u"/home/u/Notes"_s);
        Vault flags = base;
        flags.isDefault = true;
        flags.isManual = true;
        // The two flags have no part in equality, so a set keeps one of two vaults that differ
        // only there.
        QTest::newRow("differ in isDefault and isManual") << base << flags << true;
        QTest::newRow("other name")
            << base << makeVault(u"abc"_s, u"Work"_s, u"/home/u/Notes"_s) << false;
        QTest::newRow("other path")
            << base << makeVault(u"abc"_s, u"Notes"_s, u"/home/u/Other"_s) << false;
        // Paths are compared without tidying them: one folder written with and without its final
        // slash gives two vaults.
        QTest::newRow("trailing slash differs")
            << base << makeVault(u"abc"_s, u"Notes"_s, u"/home/u/Notes/"_s) << false;
        QTest::newRow("other id") << base << makeVault(u"abd"_s, u"Notes"_s, u"/home/u/Notes"_s)
                                  << false;
        // "é" precomposed and as e + combining acute.
        QTest::newRow("canonically equivalent names")
            << makeVault(u"abc"_s, u"Caf\u00E9"_s, u"/v"_s)
            << makeVault(u"abc"_s, u"Cafe\u0301"_s, u"/v"_s) << true;
    }
    void equalityTakesIdNameAndPathOnly()
    {
        QFETCH(Vault, a);
        QFETCH(Vault, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Equal values must hash alike, or a QSet could keep both. The hash therefore has to
        // ignore the flags and treat both spellings of "é" as one. Unequal values may collide, so
        // nothing is asked of their hashes.
        if (equal)
            QCOMPARE(qHash(a), qHash(b));
        // Puts equality and hash to work together, as a set needs both to drop a duplicate.
        const QSet<Vault> set { a, b };
        QCOMPARE(set.size(), equal ? 1 : 2);
    }

    void jsonKeepsTheKeyOrderAndRoundTrips()
    {
        // Each text needs its own treatment: the quotes in the id are escaped, the check mark
        // stays as UTF-8, and the space in the path becomes %20 in the URL.
        const Vault vault
            = makeVault(u"id \"1\""_s, u"My Notes ✓"_s, u"/home/u/My Notes"_s, true, false);
        const QByteArray text = vault.toJsonText();
        // Comparing bytes pins the key order too. A QJsonObject sorts its keys, which would put
        // isDefault and isManual before name.
        QCOMPARE(text,
            QByteArray("{\"id\":\"id \\\"1\\\"\",\"name\":\"My Notes ✓\","
                       "\"path\":\"file:///home/u/My%20Notes\",\"isDefault\":true,"
                       "\"isManual\":false}"));
        const std::optional<Vault> decoded = Vault::fromJsonText(text);
        QVERIFY(decoded);
        QCOMPARE(*decoded, vault);
        // Equality passes over the flags, so the comparison above would not notice if they were
        // lost.
        QCOMPARE(decoded->isDefault, true);
        QCOMPARE(decoded->isManual, false);
        QCOMPARE(Vault::fromJson(vault.toJson()), vault);
    }

    void decodingNeedsAllFiveKeysWithTheirTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // The key that the error must name. It stays empty for rows that decode and where no
        // single key is at fault.
        QTest::addColumn<QString>("errorPath");

        QTest::newRow("complete") << QByteArray(
            R"({"id":"a","name":"A","path":"URL","isDefault":false,)"
            R"("isManual":true})") << true
                                  << QString();
        QTest::newRow("extra key ignored")
            << QByteArray(R"({"id":"a","name":"A","path":"URL","isDefault":false,)"
                          R"("isManual":true,"color":"red"})")
            << true << QString();
        // A key left out is an error that names it; it does not fall back to false.
        QTest::newRow("no isManual")
            << QByteArray(R"({"id":"a","name":"A","path":"URL","isDefault":false})") << false
            << u"isManual"_s;
        QTest::newRow("isDefault as text") << QByteArray(
            R"({"id":"a","name":"A","path":"URL","isDefault":"no",)"
            R"("isManual":true})") << false << u"isDefault"_s;
        // Being text is not enough for a path: "v" has no scheme and is refused.
        QTest::newRow("path not a URL")
            << QByteArray(R"({"id":"a","name":"A","path":"v","isDefault":false,"isManual":true})")
            << false << u"path"_s;
        QTest::newRow("id as number")
            << QByteArray(R"({"id":1,"name":"A","path":"URL","isDefault":false,)"
                          R"("isManual":true})")
            << false << u"id"_s;
        // The failure lies in the outermost value, so there is no key to name and the path is
        // empty.
        QTest::newRow("not an object") << QByteArray("[]") << false << QString();
    }
    void decodingNeedsAllFiveKeysWithTheirTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(QString, errorPath);
        // (A "//" inside a raw string literal trips moc, so the URL is put in here.)
        json.replace("\"URL\"", "\"file:///v\"");
        // Filled in by a failed decode, and read below only in that case.
        JsonDecodeError error;
        const std::optional<Vault> vault = Vault::fromJsonText(json, &error);
        QCOMPARE(vault.has_value(), decodes);
        if (!decodes)
            QCOMPARE(error.path, errorPath);
    }

    void isValidNeedsAnObsidianFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("valid");
        QTest::newRow("folder") << u"folder"_s << true;
        QTest::newRow("missing") << u"none"_s << false;
        QTest::newRow("plain file") << u"file"_s << false;
        QTest::newRow("symlink to a folder") << u"link"_s << true;
        QTest::newRow("dangling symlink") << u"dangling"_s << false;
    }
    void isValidNeedsAnObsidianFolder()
    {
        QFETCH(QString, setup);
        QFETCH(bool, valid);
        // Starts without an .obsidian entry, so each row decides what is there; "none" adds
        // nothing.
        Test::TempVault vault({}, Test::TempVault::Marker::None);
        if (setup == u"folder")
            vault.makeFolder(u".obsidian"_s);
        else if (setup == u"file")
            vault.write(u".obsidian"_s, QByteArray("{}"));
        else if (setup == u"link") {
            // The target is made first, so the link leads to a real folder. In the dangling row
            // "absent" is never made, which shows that the link is followed and its mere presence
            // does not count.
            vault.makeFolder(u"config"_s);
            vault.symlink(u".obsidian"_s, u"config"_s);
        } else if (setup == u"dangling")
            vault.symlink(u".obsidian"_s, u"absent"_s);
        QCOMPARE(makeVault(u"v"_s, u"v"_s, vault.root()).isValid(), valid);
    }

    void lastPathComponent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"/home/u/Notes"_s << u"Notes"_s;
        // The final slash is passed over; otherwise the last part would be empty.
        QTest::newRow("trailing slash") << u"/home/u/Notes/"_s << u"Notes"_s;
        // Nothing is left once the slash is dropped, so the root is its own name.
        QTest::newRow("root") << u"/"_s << u"/"_s;
        // A folder name may end in a space, so the result is not trimmed.
        QTest::newRow("spaces kept") << u"/v/My Vault "_s << u"My Vault "_s;
        QTest::newRow("no slash") << u"Notes"_s << u"Notes"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void lastPathComponent()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Vault::lastPathComponent(path), name);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::VaultTest)
#include "vaulttest.moc"
