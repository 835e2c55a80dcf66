/*
 * Checks what a dragged task carries: a file URL string and a line index, written as JSON under
 * one MIME type. Round trips go from a TaskItem through encode() and decode() back to the local
 * path, and the refusal table feeds malformed data both to decode() and to fromMimeData(). Bad
 * input must give no payload at all, never a partly filled one.
 */
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include "model/taskitem.h"
#include "testlib/testmain.h"
#include "views/tasklist/taskdragpayload.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// JSON written with single quotes, to keep the tables readable.
QByteArray json(const char *text)
{
    // Replaces every single quote, so a value in these tables cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TaskDragPayloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripsNotesWithAnyName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << u"/v/Inbox.md"_s;
        QTest::newRow("spaces") << u"/v/Project Alpha/Weekly review.md"_s;
        QTest::newRow("non-ASCII") << u"/v/Café/Übersicht ñ 日本.md"_s;
        // "%", "#" and "?" have a meaning inside a URL. Left unescaped, "#" would end the path and
        // start a fragment, so the file name would come back cut short.
        QTest::newRow("reserved characters") << u"/v/50% #1 & ?.md"_s;
    }
    void roundTripsNotesWithAnyName()
    {
        QFETCH(QString, path);
        TaskItem task;
        task.sourceFile = QUrl::fromLocalFile(path);
        task.lineIndex = 7;
        const TaskDragPayload payload = TaskDragPayload::forTask(task);
        // A space has to travel as "%20".
        QVERIFY(!payload.fileURLString.contains(u' '));
        QVERIFY(payload.fileURLString.startsWith(u"file:///"_s));

        const std::optional<TaskDragPayload> back = TaskDragPayload::decode(payload.encode());
        QVERIFY(back);
        QCOMPARE(back->fileURLString, payload.fileURLString);
        QCOMPARE(back->lineIndex, 7);
        QCOMPARE(back->fileURL(), task.sourceFile);
        // The path is compared as well as the URL, since it is what finally names the file on
        // disk.
        QCOMPARE(back->fileURL()->toLocalFile(), path);
    }

    void encodesExactlyTheTwoKeys()
    {
        const TaskDragPayload payload { u"file:///v/a.md"_s, 3 };
        // Read with Qt's own parser instead of decode(), so a key renamed on both sides would
        // still be noticed. QJsonObject sorts its keys, so the order of writing does not matter.
        const QJsonObject object = QJsonDocument::fromJson(payload.encode()).object();
        QCOMPARE(object.keys(), (QStringList { u"fileURLString"_s, u"lineIndex"_s }));
        QCOMPARE(object.value(u"fileURLString"_s), QJsonValue(u"file:///v/a.md"_s));
        QCOMPARE(object.value(u"lineIndex"_s), QJsonValue(3));
    }

    void travelsOnlyAsTheApplicationsType()
    {
        const TaskDragPayload payload { u"file:///v/a%20b.md"_s, 12 };
        // The caller owns the returned object until it hands it to a drag, hence the smart
        // pointer.
        std::unique_ptr<QMimeData> mime(payload.toMimeData());
        QCOMPARE(mime->formats(), QStringList { u"com.pellwick.quorrel.task"_s });
        QVERIFY(!mime->hasText());
        QVERIFY(!mime->hasUrls());
        const std::optional<TaskDragPayload> back = TaskDragPayload::fromMimeData(mime.get());
        QVERIFY(back);
        QCOMPARE(back->lineIndex, 12);

        // Holds the same JSON as plain text and the same file as a URL. It must still be refused,
        // because the MIME type decides and not the content.
        QMimeData foreign;
        foreign.setText(QString::fromUtf8(payload.encode()));
        foreign.setUrls({ QUrl(u"file:///v/a%20b.md"_s) });
        QCOMPARE(TaskDragPayload::fromMimeData(&foreign), std::nullopt);
        QCOMPARE(TaskDragPayload::fromMimeData(nullptr), std::nullopt);
    }

    void refusesBadPayloads_data()
    {
        // Values of the wrong JSON type are refused, not converted: "1" as text, null and 2.5 are
        // no line index. 1e12 is whole but beyond 2,147,483,647, the largest 32-bit int.
        // "file:notes/a.md" has the right scheme but no absolute path.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{fileURLString:");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray(
            json("[{'fileURLString':'file:///v/a.md','lineIndex':1}]"));
        QTest::newRow("missing line") << json("{'fileURLString':'file:///v/a.md'}");
        QTest::newRow("missing url") << json("{'lineIndex':1}");
        QTest::newRow("line as text") << json("{'fileURLString':'file:///v/a.md','lineIndex':'1'}");
        QTest::newRow("line null") << json("{'fileURLString':'file:///v/a.md','lineIndex':null}");
        QTest::newRow("url as number") << json("{'fileURLString':5,'lineIndex':1}");
        QTest::newRow("url as bool") << json("{'fileURLString':true,'lineIndex':1}");
        QTest::newRow("negative line") << json("{'fileURLString':'file:///v/a.md','lineIndex':-1}");
        QTest::newRow("fractional line")
            << json("{'fileURLString':'file:///v/a.md','lineIndex':2.5}");
        QTest::newRow("line beyond any note")
            << json("{'fileURLString':'file:///v/a.md','lineIndex':1e12}");
        QTest::newRow("relative path") << json("{'fileURLString':'notes/a.md','lineIndex':1}");
        QTest::newRow("relative file URL")
            << json("{'fileURLString':'file:notes/a.md','lineIndex':1}");
        QTest::newRow("web URL") << QByteArray(
            json("{'fileURLString':'https://example.com/a.md','lineIndex':1}"));
        QTest::newRow("empty url") << json("{'fileURLString':'','lineIndex':1}");
    }
    void refusesBadPayloads()
    {
        // The fetched variable hides the json() helper in this function, and its name has to match
        // the column's.
        QFETCH(QByteArray, json);
        QCOMPARE(TaskDragPayload::decode(json), std::nullopt);
        QMimeData mime;
        // Stored under the accepted type, so a refusal can only come from the content.
        mime.setData(TaskDragPayload::contentType(), json);
        QCOMPARE(TaskDragPayload::fromMimeData(&mime), std::nullopt);
    }

    void acceptsLineZeroAndIgnoresOtherKeys()
    {
        const auto payload = TaskDragPayload::decode(
            json("{'lineIndex':0,'fileURLString':'file:///v/a.md','extra':true}"));
        QVERIFY(payload);
        QCOMPARE(payload->lineIndex, 0);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::TaskDragPayloadTest)
#include "taskdragpayloadtest.moc"
