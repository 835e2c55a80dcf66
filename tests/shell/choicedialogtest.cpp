// The chooser an action's prompt shows for a task or list: each title with its note, the
// search narrowing the list, and the keys that pick a row from the search field.
#include <QLineEdit>
#include <QListView>

#include "shell/choicedialog.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QList<ChoiceListModel::Choice> standups {
    { u"id-1"_s, u"Standup"_s, u"Daily/2024-05-02.md"_s },
    { u"id-2"_s, u"Standup"_s, u"Daily/2024-05-03.md"_s },
    { u"id-3"_s, u"Pay rent"_s, u"Home.md"_s },
    { u"id-4"_s, u"Inbox.md"_s, QString() },
};

QStringList rows(const QListView *list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts.append(list->model()->index(row, 0).data().toString());
    return texts;
}

} // namespace

class ChoiceDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchNarrowsTheList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        const QString first = u"Standup  —  Daily/2024-05-02.md"_s;
        const QString second = u"Standup  —  Daily/2024-05-03.md"_s;
        const QString rent = u"Pay rent  —  Home.md"_s;
        QTest::newRow("nothing typed")
            << QString() << QStringList { first, second, rent, u"Inbox.md"_s };
        QTest::newRow("title, any case") << u"STAND"_s << QStringList { first, second };
        QTest::newRow("note") << u"05-03"_s << QStringList { second };
        QTest::newRow("words of title and note") << u"standup  05-03 "_s << QStringList { second };
        QTest::newRow("no match") << u"zzz"_s << QStringList();
    }
    void searchNarrowsTheList()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        ChoiceDialog dialog(u"Task"_s, u"Which task?"_s, standups);
        dialog.show();
        auto *search = dialog.findChild<QLineEdit *>(u"choiceSearch"_s);
        auto *list = dialog.findChild<QListView *>(u"choiceList"_s);
        QVERIFY(search && list);
        // Typed one key at a time, each narrowing what the one before showed.
        QTest::keyClicks(search, typed);
        QCOMPARE(rows(list), shown);
        // The first row shown is the one Return takes; with none, there is nothing to choose.
        QCOMPARE(dialog.chosen().has_value(), !shown.isEmpty());
        // Taking the text back widens the list again.
        search->clear();
        QCOMPARE(rows(list).size(), standups.size());
    }

    void keysPickFromTheSearchField()
    {
        ChoiceDialog dialog(u"Task"_s, u"Which task?"_s, standups);
        dialog.show();
        auto *search = dialog.findChild<QLineEdit *>(u"choiceSearch"_s);
        QTest::keyClicks(search, u"standup"_s);
        QCOMPARE(dialog.chosen(), 0);
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(dialog.chosen(), 1);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosen(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::ChoiceDialogTest)
#include "choicedialogtest.moc"
