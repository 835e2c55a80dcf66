#include <functional>
#include <set>

#include <QObject>
#include <QTest>

#include "model/taskparser.h"
#include "model/tasktextpacker.h"
#include "testlib/fixtures.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::Fixtures;

namespace {

const QUrl noteUrl = QUrl::fromLocalFile(u"/vault/Home.md"_s);

// Titles that are a part of their raw text, one equal to it, tags, a rule, description lines,
// a subtask and a heading shared by every task.
const QString note = u"## Home\n"
                     "- [ ] Buy milk #shop 📅 2024-05-10\n"
                     "    Two litres.\n"
                     "    - [ ] Oat milk #shop ⏫\n"
                     "- [x] Call mum 🔁 every week ✅ 2024-05-01\n"
                     "- [ ] Plain task\n"_s;

// "#todo" lines, other bullets, a custom status, escaped and empty-looking description lines.
const QString otherNote = u"Call the bank #todo tomorrow 📅 2024-05-06\n"
                          "- [~] Odd status 📅 2024-05-10 #work\n"
                          "    \\- [ ] escaped description\n"
                          "    \\<!-- comment -->\n"
                          "* [ ] Star bullet #work\r\n"
                          "  + [ ] Plus bullet\n"_s;

ParserSettings everyKindOfTask()
{
    ParserSettings settings;
    settings.allowAlternateBullets = true;
    settings.includeTodoTaggedLines = true;
    return settings;
}

QList<TaskItem> parse(const QString &text, const ParserSettings &settings = ParserSettings())
{
    return TaskParser::parse(text, noteUrl, settings, Test::contextIn("Europe/Berlin"));
}

// A copy in memory of its own, as the texts were before packing.
QString fresh(const QString &text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

QList<TaskItem> unpacked(QList<TaskItem> tasks)
{
    for (TaskItem &task : tasks) {
        task.rawText = fresh(task.rawText);
        task.text = fresh(task.text);
        for (QString &line : task.descriptionLines)
            line = fresh(line);
        for (QString &tag : task.tags)
            tag = fresh(tag);
        if (task.recurrence)
            task.recurrence->raw = fresh(task.recurrence->raw);
        if (task.groupHeading)
            task.groupHeading = fresh(*task.groupHeading);
        task.subtasks = unpacked(task.subtasks);
    }
    return tasks;
}

// Every text letter for letter, null ones marked, so that lists compare exactly (TaskItem's
// own equality is canonical).
void collectTexts(const QList<TaskItem> &tasks, QStringList &out)
{
    const auto add
        = [&out](const QString &text) { out.append(text.isNull() ? u"<null>"_s : text); };
    for (const TaskItem &task : tasks) {
        add(task.rawText);
        add(task.text);
        out.append(u"<lines>"_s);
        for (const QString &line : task.descriptionLines)
            add(line);
        out.append(u"<tags>"_s);
        for (const QString &tag : task.tags)
            add(tag);
        add(task.recurrence ? task.recurrence->raw : u"<no rule>"_s);
        add(task.groupHeading ? *task.groupHeading : u"<no heading>"_s);
        out.append(u"<subtasks>"_s);
        collectTexts(task.subtasks, out);
        out.append(u"</subtasks>"_s);
    }
}

QStringList texts(const QList<TaskItem> &tasks)
{
    QStringList out;
    collectTexts(tasks, out);
    return out;
}

void collectBuffers(const QList<TaskItem> &tasks, std::set<const void *> &out)
{
    const auto add = [&out](const QString &text) {
        if (!text.isEmpty())
            out.insert(text.data_ptr().d);
    };
    for (const TaskItem &task : tasks) {
        add(task.rawText);
        add(task.text);
        for (const QString &line : task.descriptionLines)
            add(line);
        if (task.groupHeading)
            add(*task.groupHeading);
        collectBuffers(task.subtasks, out);
    }
}

// The text of `note` named by a row of the tables below.
QString &field(QList<TaskItem> &tasks, const QString &which)
{
    if (which == u"raw text")
        return tasks[0].rawText;
    if (which == u"title in raw text")
        return tasks[0].text;
    if (which == u"title equal to raw text")
        return tasks[2].text;
    if (which == u"tag")
        return tasks[0].tags[0];
    if (which == u"description line")
        return tasks[0].descriptionLines[0];
    if (which == u"subtask title")
        return tasks[0].subtasks[0].text;
    if (which == u"rule")
        return tasks[1].recurrence->raw;
    Q_ASSERT(which == u"heading");
    return *tasks[1].groupHeading;
}

using Mutation = std::function<void(QString &)>;

const QList<std::pair<const char *, Mutation>> &mutations()
{
    static const QList<std::pair<const char *, Mutation>> list {
        { "append", [](QString &t) { t.append(u" and more"_s); } },
        { "append long", [](QString &t) { t.append(QString(500, u'x')); } },
        { "prepend", [](QString &t) { t.prepend(u"Before "_s); } },
        { "replace", [](QString &t) { t.replace(0, 2, u"XYZ"_s); } },
        { "clear", [](QString &t) { t.clear(); } },
        { "resize longer", [](QString &t) { t.resize(t.size() + 40, u'+'); } },
        { "resize shorter", [](QString &t) { t.resize(1); } },
        { "write a character", [](QString &t) { t[0] = u'#'; } },
        { "fill", [](QString &t) { t.fill(u'z'); } },
        { "remove the front", [](QString &t) { t.remove(0, 1); } },
        { "chop", [](QString &t) { t.chop(1); } },
        { "squeeze", [](QString &t) { t.squeeze(); } },
    };
    return list;
}

void addMutationRows()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("mutation");
    for (const char *which : { "raw text", "title in raw text", "title equal to raw text", "tag",
             "description line", "subtask title", "rule", "heading" }) {
        for (qsizetype i = 0; i < mutations().size(); ++i)
            QTest::addRow("%s, %s", which, mutations()[i].first)
                << QString::fromUtf8(which) << int(i);
    }
}

} // namespace

class TaskTextPackerTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsedNotesPackIntoOneBuffer_data();
    void parsedNotesPackIntoOneBuffer();
    void writesLeaveOtherTextsAlone_data();
    void writesLeaveOtherTextsAlone();
    void lastHolderWritesItsOwnText_data();
    void lastHolderWritesItsOwnText();
    void equalTagListsAreOne();
    void equalRulesAreOne();
    void nullAndEmptyTextsStayAsTheyWere();
};

void TaskTextPackerTest::parsedNotesPackIntoOneBuffer_data()
{
    QTest::addColumn<QString>("noteText");
    QTest::addColumn<bool>("everyKind");
    QTest::newRow("small note") << note << false;
    QTest::newRow("#todo lines, bullets, escapes") << otherNote << true;
    for (const QString &name : Fixtures::fileNames(u"tasknotes"_s, u"*.md"_s))
        QTest::newRow(qPrintable(name)) << Fixtures::text(u"tasknotes/"_s + name) << true;
}

// A parsed note's tasks are what the same tasks with texts of their own are, to every
// consumer, and their texts live in one buffer that is not the note's text.
void TaskTextPackerTest::parsedNotesPackIntoOneBuffer()
{
    QFETCH(QString, noteText);
    QFETCH(bool, everyKind);
    QVERIFY(!noteText.isEmpty());
    const QString text = fresh(noteText);
    const QList<TaskItem> tasks = parse(text, everyKind ? everyKindOfTask() : ParserSettings());
    QVERIFY(!tasks.isEmpty());
    const QList<TaskItem> own = unpacked(tasks);

    QCOMPARE(texts(tasks), texts(own));
    QVERIFY(tasks == own);
    QCOMPARE(qHash(tasks, 7), qHash(own, 7));
    for (qsizetype i = 0; i < tasks.size(); ++i)
        QCOMPARE(tasks[i].toJson(), own[i].toJson());

    std::set<const void *> buffers;
    collectBuffers(tasks, buffers);
    QCOMPARE(buffers.size(), size_t(1));
    QVERIFY2(text.isDetached(), "a task holds the note's text");
    const auto sameHeading = [](const TaskItem &a, const TaskItem &b) {
        return a.groupHeading.sharesWith(b.groupHeading);
    };
    for (qsizetype i = 1; i < tasks.size(); ++i) {
        if (tasks[i].groupHeading == tasks[i - 1].groupHeading)
            QVERIFY(sameHeading(tasks[i], tasks[i - 1]));
    }

    // Packing again keeps every value, and leaves the blocks the first list holds alone.
    QList<TaskItem> again = tasks;
    TaskTextPacker::pack(again);
    QCOMPARE(texts(again), texts(own));
    std::set<const void *> buffersAfter;
    collectBuffers(tasks, buffersAfter);
    QCOMPARE(buffersAfter, buffers);
}

void TaskTextPackerTest::writesLeaveOtherTextsAlone_data()
{
    addMutationRows();
}

// Any write to a packed text changes that text alone: not its task's other texts, not
// another task's, not a copy of the list taken before.
void TaskTextPackerTest::writesLeaveOtherTextsAlone()
{
    QFETCH(QString, which);
    QFETCH(int, mutation);
    const Mutation &mutate = mutations()[mutation].second;

    QList<TaskItem> tasks = parse(note);
    const QList<TaskItem> copy = tasks;
    const QList<TaskItem> before = unpacked(tasks);
    QList<TaskItem> expected = before;
    mutate(field(expected, which));

    mutate(field(tasks, which));

    QCOMPARE(texts(tasks), texts(expected));
    QCOMPARE(texts(copy), texts(before));
}

void TaskTextPackerTest::lastHolderWritesItsOwnText_data()
{
    addMutationRows();
}

// The last text left of a note's buffer may write into the buffer's room; alone, and beside
// its task's raw text, it still reads as written.
void TaskTextPackerTest::lastHolderWritesItsOwnText()
{
    QFETCH(QString, which);
    QFETCH(int, mutation);
    const Mutation &mutate = mutations()[mutation].second;

    QList<TaskItem> tasks = parse(note);
    QString expected = fresh(field(tasks, which));
    mutate(expected);
    const QString rawText = fresh(tasks[0].rawText);

    QString alone = field(tasks, which);
    tasks.clear();
    // Tag lists and rules are also held by the thread's recent ones.
    if (which != u"tag" && which != u"rule")
        QVERIFY(alone.isDetached());
    mutate(alone);
    QCOMPARE(alone, expected);

    tasks = parse(note);
    QString beside = field(tasks, which);
    const QString keptRaw = tasks[0].rawText;
    tasks.clear();
    mutate(beside);
    QCOMPARE(beside, expected);
    QCOMPARE(keptRaw, rawText);
}

// Notes whose tasks carry the same tags share one list, which holds neither note's text nor
// buffer; a write to it changes one task's tags alone.
void TaskTextPackerTest::equalTagListsAreOne()
{
    const QString first = fresh(u"- [ ] Water the roses #garden #home\n"_s);
    const QString second = fresh(u"- [ ] Mow #garden #home 📅 2024-05-10\n- [ ] Rake #home\n"_s);
    QList<TaskItem> a = parse(first);
    QList<TaskItem> b = parse(second);
    QCOMPARE(a[0].tags, (QStringList { u"garden"_s, u"home"_s }));
    QCOMPARE(b[0].tags.constData(), a[0].tags.constData());
    QCOMPARE(b[1].tags, QStringList { u"home"_s });
    QVERIFY(first.isDetached());
    QVERIFY(second.isDetached());
    for (const QString &tag : std::as_const(a[0].tags)) {
        QVERIFY(tag.data_ptr().d != a[0].rawText.data_ptr().d);
        QVERIFY(tag.data_ptr().d != b[0].rawText.data_ptr().d);
    }

    a[0].tags[0] = u"orchard"_s;
    QCOMPARE(a[0].tags, (QStringList { u"orchard"_s, u"home"_s }));
    QCOMPARE(b[0].tags, (QStringList { u"garden"_s, u"home"_s }));
    QCOMPARE(parse(first)[0].tags, (QStringList { u"garden"_s, u"home"_s }));
}

// Notes whose tasks carry the same rule share one, which holds neither note's text nor
// buffer; a change to it through one task changes that task's rule alone.
void TaskTextPackerTest::equalRulesAreOne()
{
    const QString first = fresh(u"- [ ] Water the roses 🔁 every week\n"_s);
    const QString second = fresh(u"- [ ] Mow 🔁 every week 📅 2024-05-10\n"
                                 "- [ ] Rake 🔁 every week on monday\n"_s);
    QList<TaskItem> a = parse(first);
    QList<TaskItem> b = parse(second);
    QCOMPARE(a[0].recurrence, RecurrenceRule { u"every week"_s });
    QVERIFY(b[0].recurrence.sharesWith(a[0].recurrence));
    QCOMPARE(b[1].recurrence, RecurrenceRule { u"every week on monday"_s });
    QVERIFY(first.isDetached());
    QVERIFY(second.isDetached());
    const QString &rule = std::as_const(a[0].recurrence)->raw;
    QVERIFY(rule.data_ptr().d != a[0].rawText.data_ptr().d);
    QVERIFY(rule.data_ptr().d != b[0].rawText.data_ptr().d);

    a[0].recurrence->raw = u"every day"_s;
    QCOMPARE(a[0].recurrence, RecurrenceRule { u"every day"_s });
    QCOMPARE(b[0].recurrence, RecurrenceRule { u"every week"_s });
    QCOMPARE(parse(first)[0].recurrence, RecurrenceRule { u"every week"_s });
}

// Packing keeps the difference between a null and an empty text, and texts that own no
// memory stay as they are.
void TaskTextPackerTest::nullAndEmptyTextsStayAsTheyWere()
{
    TaskItem task;
    task.rawText = fresh(u"Write [[report]]"_s);
    task.text = QString(u"Write"_s.constData(), 5);
    task.descriptionLines = { QString(), QString(u""_s.constData(), 0), u"kept"_s };
    task.tags = { QString(), QString(u"report"_s.constData(), 6) };
    task.groupHeading = QString();
    TaskItem child = task;
    child.groupHeading.reset();
    task.subtasks = { child };
    const QList<TaskItem> own = unpacked({ task });
    QList<TaskItem> tasks { task };

    TaskTextPacker::pack(tasks);

    QCOMPARE(texts(tasks), texts(own));
    QVERIFY(tasks[0].descriptionLines[0].isNull());
    QVERIFY(!tasks[0].descriptionLines[1].isNull());
    QVERIFY(tasks[0].descriptionLines[1].isEmpty());
    QVERIFY(tasks[0].groupHeading && tasks[0].groupHeading->isNull());
    QVERIFY(!tasks[0].subtasks[0].groupHeading);
    // The literal owns no memory and is left where it is.
    QCOMPARE(tasks[0].descriptionLines[2].constData(), task.descriptionLines[2].constData());
    // A null tag stays null, so its list is not shared; the title and the other tag are
    // parts of the raw text.
    QVERIFY(tasks[0].tags[0].isNull());
    QCOMPARE(tasks[0].text.constData(), tasks[0].rawText.constData());
    QCOMPARE(tasks[0].tags[1].constData(), tasks[0].rawText.constData() + 8);
}

QRL_TEST_MAIN(TaskTextPackerTest)
#include "tasktextpackertest.moc"
