// quorrel-cli's conversations with the app, against a client that answers in its place: how
// a property query's answer is read in pages and printed as it comes.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/clisession.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Offset and size of each page asked for.
using Pages = QList<QPair<int, int>>;

// Answers QueryTasks from a fixed list of tasks by the query's offset and limit, and notes
// each page asked for with what had been printed by then.
class PagingClient final : public QuorrelClient {
public:
    struct Page {
        int offset = 0;
        int limit = 0;
        QString printedBefore;
    };

    PagingClient(int tasks, const QString &printed)
        : QuorrelClient(QDBusConnection(u"none"_s))
        , m_printed(printed)
    {
        for (int i = 0; i < tasks; ++i)
            m_tasks.append(QJsonObject { { u"id"_s, u"id%1"_s.arg(i) },
                { u"title"_s, u"Task \"%1\""_s.arg(i) }, { u"tags"_s, QJsonArray {} } });
    }

    Answer call(QStringView, const QString &method, const QVariantList &arguments) override
    {
        if (method != u"QueryTasks"_s)
            return { {}, u"org.freedesktop.DBus.Error.UnknownMethod"_s, method };
        const QJsonObject query
            = QJsonDocument::fromJson(arguments.value(0).toString().toUtf8()).object();
        const int offset = query.value(u"offset"_s).toInt();
        const int limit = query.value(u"limit"_s).toInt(-1);
        pages.append({ offset, limit, m_printed });
        return { { json(offset, limit) }, {}, {} };
    }

    // The answer of one call, as the app gives it.
    QString json(int offset = 0, int limit = -1) const
    {
        const QJsonArray page = QJsonArray::fromVariantList(
            m_tasks.toVariantList().mid(offset, limit < 0 ? -1 : limit));
        return QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact));
    }

    QList<Page> pages;

private:
    QJsonArray m_tasks;
    const QString &m_printed;
};

} // namespace

class CliSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aQueryIsReadInGrowingPages_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<Pages>("pages");
        QTest::newRow("none") << 0 << std::optional<int>() << Pages { { 0, 2 } };
        QTest::newRow("within the first page") << 1 << std::optional<int>() << Pages { { 0, 2 } };
        QTest::newRow("the last page short")
            << 9 << std::optional<int>() << Pages { { 0, 2 }, { 2, 4 }, { 6, 5 } };
        QTest::newRow("the last page full")
            << 6 << std::optional<int>() << Pages { { 0, 2 }, { 2, 4 }, { 6, 5 } };
        QTest::newRow("pages stop growing")
            << 20 << std::optional<int>()
            << Pages { { 0, 2 }, { 2, 4 }, { 6, 5 }, { 11, 5 }, { 16, 5 } };
        QTest::newRow("the limit ends the last page")
            << 20 << std::optional(7) << Pages { { 0, 2 }, { 2, 4 }, { 6, 1 } };
        QTest::newRow("limit zero") << 20 << std::optional(0) << Pages { { 0, 0 } };
    }
    void aQueryIsReadInGrowingPages()
    {
        QFETCH(int, tasks);
        QFETCH(std::optional<int>, limit);
        QFETCH(Pages, pages);
        for (const bool json : { false, true }) {
            QString printed;
            PagingClient client(tasks, printed);
            QString input;
            QString errors;
            QTextStream in(&input);
            QTextStream out(&printed);
            QTextStream err(&errors);
            CliSession session(client, in, out, err, { 2, 5 });
            CliCommand command;
            command.kind = CliCommand::Kind::tasks;
            command.taskQuery = CliCommand::TaskQuery::where;
            command.conditions = { u"title contains Task"_s };
            command.limit = limit;
            command.json = json;
            QCOMPARE(session.execute(command), int(CliSession::done));
            out.flush();

            Pages asked;
            for (const PagingClient::Page &page : std::as_const(client.pages))
                asked.append({ page.offset, page.limit });
            QCOMPARE(asked, pages);
            const int shown = std::min(tasks, limit.value_or(tasks));
            // Every page is printed before the next is asked for.
            if (client.pages.size() > 1) {
                QVERIFY(client.pages.at(1).printedBefore.contains(
                    json ? u"\"id1\""_s : u"id1\tTask \"1\""_s));
            }
            if (json) {
                // The same array a single answer would have given.
                QCOMPARE(printed, client.json(0, shown) + u'\n');
            } else {
                QCOMPARE(printed.count(u'\n'), shown);
                if (shown > 0)
                    QVERIFY(printed.endsWith(u"id%1\tTask \"%1\"\n"_s.arg(shown - 1)));
            }
            QVERIFY(errors.isEmpty());
        }
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::CliSessionTest)
#include "clisessiontest.moc"
