/*
 * Checks the sidebar's rows against notes written to a temporary vault folder: the counts beside
 * them, which folders stand open, and which rows are told of a change. Each test starts the app
 * state over the folder, builds a SidebarModel from its navigation and session plus the harness's
 * defaults, and compares the rows as text. The model is declared after the harness, so it is
 * destroyed before the state it was built from.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/listnavigation.h"
#include "app/sidebarmodel.h"
#include "app/vaultsession.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// One text per row: two spaces per depth, a marker for folders, the name, then the count in
// brackets. A collapsed folder at depth 1 with count 3 reads "  > Clients (3)".
QStringList describe(const SidebarModel &model)
{
    QStringList out;
    for (const SidebarModel::Row &row : model.rows()) {
        QString line = QString(row.depth * 2, u' ') + row.name;
        if (row.kind == SidebarModel::RowKind::folder)
            line = QString(row.depth * 2, u' ') + (row.expanded ? u"v "_s : u"> "_s) + row.name;
        // A count of zero leaves no brackets, so Today and Completed stand bare in the expected
        // lists.
        if (row.count > 0)
            line += u" ("_s + QString::number(row.count) + u')';
        out.append(line);
    }
    return out;
}

} // namespace

class SidebarModelTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsOnlyUnfinishedTopLevelTasksOfANote()
    {
        // Lines a to d make the 4. The finished e and the `[-]` line f are left out, and so are g
        // and h, which are open but indented under f.
        TempVault folder({ { u"Errands.md"_s,
            u"- [ ] a\n- [ ] b\n- [ ] c\n- [/] d\n- [x] e\n- [-] f\n    - [ ] g\n    - [ ] h\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        SidebarModel model(state.navigation(), state.session(), harness.defaults);
        QCOMPARE(describe(model),
            QStringList({ u"Today"_s, u"Inbox (4)"_s, u"Completed"_s, u"Errands (4)"_s }));
    }

    void foldersCollapseWithTheirCountAndExpansionIsStoredPerVault()
    {
        TempVault folder({ { u"Projects/a.md"_s, u"- [ ] a\n"_s },
            { u"Projects/b.md"_s, u"- [ ] b\n"_s }, { u"Projects/Clients/c.md"_s, u"- [ ] c\n"_s },
            { u"Projects/Clients/d.md"_s, u"- [ ] d\n"_s },
            { u"Projects/Clients/e.md"_s, u"- [ ] e\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        AppState &state = harness.startWith({ vault });
        auto model
            = std::make_unique<SidebarModel>(state.navigation(), state.session(), harness.defaults);
        // mid(3) skips Today, Inbox and Completed. The collapsed folder counts everything beneath
        // it: two tasks of its own notes and three from Clients.
        QCOMPARE(describe(*model).mid(3), QStringList({ u"> Projects (5)"_s }));
        // Building the model must not write to the defaults; the key appears only once a folder is
        // toggled.
        QVERIFY(!harness.defaults.contains(model->expandedFoldersKey()));

        model->toggleExpanded(u"Projects"_s);
        QCOMPARE(describe(*model).mid(3),
            QStringList({ u"v Projects"_s, u"  a (1)"_s, u"  b (1)"_s, u"  > Clients (3)"_s }));
        const QString key = u"qrl.vault."_s + vault.id + u".expandedFolders"_s;
        QCOMPARE(model->expandedFoldersKey(), key);
        QCOMPARE(harness.defaults.stringArray(key), QStringList({ u"Projects"_s }));

        // A new sidebar (a restart) opens what was stored.
        model
            = std::make_unique<SidebarModel>(state.navigation(), state.session(), harness.defaults);
        QCOMPARE(describe(*model).at(3), u"v Projects"_s);
        // A nested folder is named by its path from the vault root, not by its name alone.
        model->toggleExpanded(u"Projects/Clients"_s);
        QCOMPARE(model->rows().last().depth, 2);
        QCOMPARE(model->rows().last().name, u"e"_s);
    }

    void aMalformedStoredExpansionOpensNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        // One wrong element spoils the whole list: the valid "Projects" beside the 3 must not open
        // the folder either.
        QTest::newRow("number among texts") << QVariant(QVariantList { u"Projects"_s, 3 });
        QTest::newRow("not an array") << QVariant(u"Projects"_s);
    }

    void aMalformedStoredExpansionOpensNothing()
    {
        QFETCH(QVariant, stored);
        TempVault folder({ { u"Projects/a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        // Stored before the model exists, since the model is expected to read its expansion when
        // built.
        harness.defaults.setValue(u"qrl.vault."_s + vault.id + u".expandedFolders"_s, stored);
        AppState &state = harness.startWith({ vault });
        SidebarModel model(state.navigation(), state.session(), harness.defaults);
        QCOMPARE(describe(model).mid(3), QStringList({ u"> Projects (1)"_s }));
    }

    // A publication changing one note's count tells that row (and the counts it adds to), a
    // list switch the two selection rows: the sidebar is not reset for either.
    void aPublicationTellsOnlyTheRowsItChanged()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s }, { u"b.md"_s, u"- [ ] b\n"_s },
            { u"c.md"_s, u"- [ ] c\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        SidebarModel model(state.navigation(), state.session(), harness.defaults);
        QCOMPARE(describe(model),
            QStringList({ u"Today"_s, u"Inbox (3)"_s, u"Completed"_s, u"a (1)"_s, u"b (1)"_s,
                u"c (1)"_s }));
        // The spies start after the model has its first rows, so they record only what later
        // changes cause.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy published(&state.navigation(), &ListNavigation::listsChanged);
        // Flattens each dataChanged range, both ends included, into row numbers and empties the
        // spy, so a call reports only what came since the last one. A row told twice would be
        // listed twice and fail the comparison.
        const auto toldRows = [&changed] {
            QList<int> rows;
            for (const QList<QVariant> &signal : std::as_const(changed)) {
                const auto from = signal.at(0).value<QModelIndex>().row();
                const auto to = signal.at(1).value<QModelIndex>().row();
                for (int row = from; row <= to; ++row)
                    rows.append(row);
            }
            changed.clear();
            return rows;
        };

        folder.write(u"b.md"_s, u"- [ ] b\n- [ ] b2\n"_s);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"b.md"_s)) });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(published.size(), 1);
        QCOMPARE(describe(model).mid(1, 4),
            QStringList({ u"Inbox (4)"_s, u"Completed"_s, u"a (1)"_s, u"b (2)"_s }));
        // Row 4 is b, going from 1 to 2, and row 1 is the Inbox, whose total goes from 3 to 4.
        // Rows a and c keep their counts and must stay silent.
        QCOMPARE(toldRows(), QList<int>({ 1, 4 }));

        state.navigation().selectList(u"smart.inbox"_s);
        // Row 0 loses the selection and row 1 gains it; both need telling, or the old row would
        // still be drawn as selected.
        QCOMPARE(toldRows(), QList<int>({ 0, 1 }));
        QCOMPARE(model.index(1).data(SidebarModel::SelectedRole).toBool(), true);
        QCOMPARE(resets.size(), 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SidebarModelTest)
#include "sidebarmodeltest.moc"
