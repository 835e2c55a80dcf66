/*
 * Checks the POSIX file helpers against a small vault that is rebuilt before each test and data
 * row. Tables run the existence, folder and read checks over the same set of items, so links, a
 * missing target and a pipe are covered next to plain files. Reading is tried twice per row, by
 * full path and by name inside an opened folder, and both must agree on content and error. The
 * last tests cover data larger than one buffer, failing writes and moving a file aside under a
 * dated name.
 */
#include <cerrno>
#include <memory>

#include <QFile>
#include <QTimeZone>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/posixfile.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

class PosixFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A small tree with one item of each kind the helpers meet: a note, a folder, links to the
    // note and to the folder, a link whose target is gone, and a pipe.
    void init()
    {
        m_vault = std::make_unique<TempVault>(
            std::initializer_list<TempVault::Note> { { u"Note.md"_s, u"- [ ] milk\n"_s },
                { u"Empty.md"_s, QByteArray() }, { u"Folder/"_s, QByteArray() } },
            TempVault::Marker::None);
        // Links have to be there before the tests run, but their targets need not be: the next one
        // points at a name that is never created.
        m_vault->symlink(u"Link.md"_s, u"Note.md"_s);
        m_vault->symlink(u"Dangling.md"_s, u"Gone.md"_s);
        m_vault->symlink(u"FolderLink"_s, u"Folder"_s);
        // A pipe cannot be made through the vault's notes, so the system call is used directly,
        // with the path in the file system's encoding.
        QCOMPARE(::mkfifo(QFile::encodeName(m_vault->path(u"Pipe.md"_s)).constData(), 0600), 0);
    }
    void cleanup() { m_vault.reset(); }

    void exists_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << u"Note.md"_s << true;
        QTest::newRow("folder") << u"Folder"_s << true;
        QTest::newRow("link") << u"Link.md"_s << true;
        // The name is taken: creating a note there would write through the link.
        QTest::newRow("dangling link") << u"Dangling.md"_s << true;
        QTest::newRow("pipe") << u"Pipe.md"_s << true;
        QTest::newRow("nothing") << u"Gone.md"_s << false;
        QTest::newRow("below a missing folder") << u"Missing/Note.md"_s << false;
        // Looking below a plain file fails with ENOTDIR where a missing folder gives ENOENT; both
        // have to count as not there.
        QTest::newRow("below a file") << u"Note.md/x"_s << false;
    }
    void exists()
    {
        QFETCH(QString, item);
        QFETCH(bool, exists);
        QCOMPARE(PosixFile::exists(m_vault->path(item)), exists);
    }

    void isDirectory_data()
    {
        QTest::addColumn<QString>("item");
        // The entry type as readdir reports it. DT_UNKNOWN means the listing could not tell, so
        // the path itself has to be examined.
        QTest::addColumn<int>("listedType");
        QTest::addColumn<bool>("isDirectory");
        QTest::newRow("folder") << u"Folder"_s << int(DT_UNKNOWN) << true;
        QTest::newRow("file") << u"Note.md"_s << int(DT_UNKNOWN) << false;
        // Entering a link to a folder could lead a walk outside the vault or round in a loop.
        QTest::newRow("link to a folder") << u"FolderLink"_s << int(DT_UNKNOWN) << false;
        QTest::newRow("pipe") << u"Pipe.md"_s << int(DT_UNKNOWN) << false;
        QTest::newRow("nothing") << u"Gone"_s << int(DT_UNKNOWN) << false;
        // The type a listing gave is taken as it is, without looking at the path again.
        QTest::newRow("listed as a folder") << u"Gone"_s << int(DT_DIR) << true;
        // The reverse of the row above: a real folder is at the path, but the listed type says
        // link, and that decides.
        QTest::newRow("listed as a link") << u"Folder"_s << int(DT_LNK) << false;
    }
    void isDirectory()
    {
        QFETCH(QString, item);
        // Kept as an int in the table and narrowed for the call, because directory entries store
        // their type in an unsigned char.
        QFETCH(int, listedType);
        QFETCH(bool, isDirectory);
        QCOMPARE(
            PosixFile::isDirectory(m_vault->path(item), static_cast<unsigned char>(listedType)),
            isDirectory);
    }

    void readAll_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("error"); // 0: read
        QTest::addColumn<qsizetype>("maxBytes");
        constexpr qsizetype any = PosixFile::unlimited;
        QTest::newRow("file") << u"Note.md"_s << QByteArray("- [ ] milk\n") << 0 << any;
        // The note is 11 bytes long, so a limit of 11 still reads it and the limit of 10 in the
        // next row fails with EFBIG.
        QTest::newRow("file of the limit's size")
            << u"Note.md"_s << QByteArray("- [ ] milk\n") << 0 << qsizetype(11);
        QTest::newRow("file over the limit")
            << u"Note.md"_s << QByteArray() << EFBIG << qsizetype(10);
        // An empty file is a successful read of no bytes, which the test tells apart from a
        // failure by the optional result.
        QTest::newRow("empty file") << u"Empty.md"_s << QByteArray() << 0 << any;
        QTest::newRow("link followed") << u"Link.md"_s << QByteArray("- [ ] milk\n") << 0 << any;
        QTest::newRow("nothing") << u"Gone.md"_s << QByteArray() << ENOENT << any;
        // The name exists for PosixFile::exists, but reading follows the link and finds no target.
        QTest::newRow("dangling link") << u"Dangling.md"_s << QByteArray() << ENOENT << any;
        QTest::newRow("folder") << u"Folder"_s << QByteArray() << EISDIR << any;
        // Without a writer a blocking open of the pipe would never return.
        QTest::newRow("pipe") << u"Pipe.md"_s << QByteArray() << EINVAL << any;
    }
    void readAll()
    {
        QFETCH(QString, item);
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        QFETCH(qsizetype, maxBytes);
        FileError failure;
        const std::optional<QByteArray> read
            = PosixFile::readAll(m_vault->path(item), &failure, maxBytes);
        if (error == 0) {
            QVERIFY(read);
            QCOMPARE(*read, content);
        } else {
            QVERIFY(!read);
            // Compares the whole error, the path included, so the message must name the item that
            // was asked for.
            QCOMPARE(failure, FileError::fromErrno(error, m_vault->path(item)));
        }

        // The same read by name inside the opened folder.
        const int folder = PosixFile::openFolder(m_vault->root());
        QVERIFY(folder >= 0);
        QByteArray data;
        FileError inFolder;
        // The file is found by its name relative to the folder descriptor. The full path goes
        // along as well, and the expected error below is built from it.
        const bool readInFolder = PosixFile::readInto(folder, QFile::encodeName(item).constData(),
            m_vault->path(item), data, &inFolder, maxBytes);
        ::close(folder);
        QCOMPARE(readInFolder, error == 0);
        if (error == 0)
            QCOMPARE(data, content);
        else
            QCOMPARE(inFolder, FileError::fromErrno(error, m_vault->path(item)));
    }

    void readAllReadsPastOneBuffer()
    {
        QByteArray big;
        // Numbered lines make each part of the data different, so a block that was lost, repeated
        // or swapped would show in the comparison.
        for (int i = 0; big.size() < 200'000; ++i)
            big += "- [ ] task " + QByteArray::number(i) + '\n';
        const TempVault vault({ { u"Big.md"_s, big } }, TempVault::Marker::None);
        QCOMPARE(PosixFile::readAll(vault.path(u"Big.md"_s)), std::optional(big));
        // The limit holds past the first buffer too.
        FileError failure;
        // One byte below the file's size: the read has to fail as a whole, not return the part
        // that fits.
        QCOMPARE(
            PosixFile::readAll(vault.path(u"Big.md"_s), &failure, big.size() - 1), std::nullopt);
        QCOMPARE(failure.systemError, EFBIG);
    }

    void writeAllWritesEverythingOrReportsTheError()
    {
        const TempVault vault({}, TempVault::Marker::None);
        // The different last three bytes show that the tail arrived as well, not just the first
        // part of a large write.
        QByteArray data(300'000, 'x');
        data.append("end");
        const int fd = ::open(QFile::encodeName(vault.path(u"out.md"_s)).constData(),
            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(PosixFile::writeAll(fd, data));
        ::close(fd);
        QCOMPARE(vault.read(u"out.md"_s), data);

        // A descriptor opened only for reading makes the write fail with EBADF whatever the file's
        // permissions are.
        const int readOnly
            = ::open(QFile::encodeName(vault.path(u"out.md"_s)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(readOnly >= 0);
        // Cleared first, so that the value checked below can only come from the failed write.
        errno = 0;
        QVERIFY(!PosixFile::writeAll(readOnly, data));
        QCOMPARE(errno, EBADF);
        ::close(readOnly);
    }

    void setAsideNamesTheFileAfterTheTimeAndNeverReplaces()
    {
        // In May Berlin is two hours ahead of UTC, so 10:00:07 local time becomes 080007Z in the
        // name. Using UTC keeps the name independent of the time zone.
        const QDateTime now(
            QDate(2024, 5, 3), QTime(10, 0, 7), QTimeZone(QByteArray("Europe/Berlin")));
        const QString expected = u"Note.md.unreadable-20240503T080007Z"_s;
        QCOMPARE(PosixFile::setAside(m_vault->path(u"Note.md"_s), now),
            std::optional(m_vault->path(expected)));
        QVERIFY(!m_vault->exists(u"Note.md"_s));
        QCOMPARE(m_vault->read(expected), QByteArray("- [ ] milk\n"));

        // A second file set aside in the same second takes the next free name.
        m_vault->write(u"Note.md"_s, QByteArray("second"));
        QCOMPARE(PosixFile::setAside(m_vault->path(u"Note.md"_s), now),
            std::optional(m_vault->path(expected + u"-2"_s)));
        // The first file must be untouched: a plain rename onto the same name would have replaced
        // it without an error.
        QCOMPARE(m_vault->read(expected), QByteArray("- [ ] milk\n"));
        QCOMPARE(m_vault->read(expected + u"-2"_s), QByteArray("second"));

        FileError error;
        QCOMPARE(PosixFile::setAside(m_vault->path(u"Gone.md"_s), now, &error), std::nullopt);
        QCOMPARE(error.systemError, ENOENT);
    }

private:
    // Made anew by init and dropped by cleanup, so a test may rename or overwrite its items
    // without affecting the next.
    std::unique_ptr<TempVault> m_vault;
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::PosixFileTest)
#include "posixfiletest.moc"
