#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

constexpr int bodyLines = 40;
constexpr auto runTime = std::chrono::milliseconds(2500);

// The outside program's k-th save: its own head line, then a body that every later version
// of the note, ours included, must still hold in full.
QByteArray outsideVersion(int k)
{
    QByteArray text = "outside " + QByteArray::number(k) + '\n';
    for (int line = 0; line < bodyLines; ++line)
        text += "- [ ] body task " + QByteArray::number(line) + '\n';
    return text;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// How a save of `k` by the outside program goes.
void saveOutside(const QString &path, int k, bool inPlace, std::mt19937 &random)
{
    const QByteArray text = outsideVersion(k);
    if (inPlace) {
        // Truncate, then write in two pieces with a pause, as a slow editor does.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return;
        const qsizetype half = text.size() / 2;
        writeAll(fd, text.left(half));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        writeAll(fd, text.mid(half));
        ::close(fd);
        return;
    }
    const QString temporary = path + u".outside-tmp"_s;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text);
    file.close();
    ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
}

// Empty when `text` is the outside save `k` or an edit of it that kept all of it.
QString problemWith(const QByteArray &text, int k)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) != "outside " + QByteArray::number(k))
        return u"outside save %1 lost: the note starts with \"%2\""_s.arg(k).arg(
            QString::fromUtf8(lines.value(0)));
    for (int line = 0; line < bodyLines; ++line) {
        if (lines.value(line + 1) != "- [ ] body task " + QByteArray::number(line))
            return u"the note after save %1 is cut short at line %2"_s.arg(k).arg(line + 1);
    }
    return {};
}

} // namespace

// Another program saves the note again and again, in bursts with pauses, while this program
// edits the same note as fast as it can; no outside save may be lost or cut short.
class SafeFileWriterTortureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outsideSavesAreNeverLost_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("outside program saves by rename") << false;
        QTest::newRow("outside program saves into the file") << true;
    }
    void outsideSavesAreNeverLost()
    {
        QFETCH(bool, inPlace);
        TempVault vault({ { u"Shared.md"_s, outsideVersion(0) } });
        const QString path = vault.path(u"Shared.md"_s);

        std::atomic<bool> stop = false;
        QStringList problems;
        int outsideSaves = 0;
        std::thread outside([&] {
            std::mt19937 random(inPlace ? 7 : 11);
            const auto end = std::chrono::steady_clock::now() + runTime;
            while (std::chrono::steady_clock::now() < end) {
                const int burst = 1 + int(random() % 20);
                for (int i = 0; i < burst; ++i) {
                    const QString problem = problemWith(readFile(path), outsideSaves);
                    if (!problem.isEmpty())
                        problems.append(problem);
                    saveOutside(path, ++outsideSaves, inPlace, random);
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250 + random() % 150));
            }
            stop = true;
        });

        KnownNoteVersions versions;
        const SafeFileWriter files(versions);
        int written = 0;
        int conflicts = 0;
        for (int edit = 0; !stop; ++edit) {
            const std::optional<SafeFileWriter::StableText> read = files.readStable(path);
            if (!read)
                continue;
            SafeFileWriter::Error error;
            if (files.write(read->text + u"- [ ] ours %1\n"_s.arg(edit), path, read->mtime, &error))
                ++written;
            else if (error.kind == SafeFileWriter::Error::Kind::Conflict)
                ++conflicts;
        }
        outside.join();

        const QString last = problemWith(readFile(path), outsideSaves);
        if (!last.isEmpty())
            problems.append(last);
        qInfo("%d outside saves, %d edits written, %d conflicts", outsideSaves, written, conflicts);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QVERIFY(written > 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SafeFileWriterTortureTest)
#include "safefilewritertorturetest.moc"
