#pragma once
// A vault of real notes and an identity store over it, for tests that edit notes and
// reconcile them as the program does: parse the note, hand the tasks to the store. The store
// runs on a fake clock and fake delayed saves, and can be "relaunched" (saved, dropped and
// made anew with another launch id) to cross runs of the program. One thread.

#include <memory>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "identity/taskidentitystore.h"
#include "model/taskparser.h"
#include "platform/files/apppaths.h"
#include "testlib/fakeclock.h"
#include "testlib/fakescheduler.h"
#include "testlib/tempvault.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel::Test {

class ReconcileHarness {
public:
    using Record = TaskIdentityStore::Record;

    static constexpr const char16_t *vaultID = u"vault-1";

    explicit ReconcileHarness(std::initializer_list<TempVault::Note> notes = {})
        : vault(notes)
    {
        makeStore(QStringLiteral("LAUNCH-A"));
    }

    // The vault as the program sees it: its folder, or `path` when set (a link to it, say).
    Vault vaultValue() const
    {
        Vault value;
        value.id = QString::fromUtf16(vaultID);
        value.name = QStringLiteral("Vault");
        value.path = QUrl::fromLocalFile(vaultPath.isEmpty() ? vault.root() : vaultPath);
        return value;
    }

    void activate() { store->activate(vaultValue()); }

    // Saves, drops the store and makes a new one with `launchID` on the same files, active on
    // the same vault: what a quit and a restart of the program do.
    void relaunch(const QString &launchID)
    {
        store->deactivate();
        store.reset();
        makeStore(launchID);
        activate();
    }

    // Writes a store file holding `records` and activates it, for states that edits alone
    // reach only slowly (misses, records on one line).
    void seed(const QList<Record> &records)
    {
        // Deactivating first waits for the load of an earlier activation, which would otherwise
        // read the file while it is being written here and set it aside as unreadable.
        store->deactivate();
        QJsonArray array;
        for (const Record &record : records)
            array.append(record.toJson());
        const QJsonObject file { { QStringLiteral("version"), 2 },
            { QStringLiteral("savedAt"), QStringLiteral("2024-05-01T10:00:00Z") },
            { QStringLiteral("launchID"), QStringLiteral("LAUNCH-0") },
            { QStringLiteral("records"), array } };
        files.write(QStringLiteral("Identity/")
                + AppPaths::perVaultFileName(
                    QString::fromUtf16(vaultID), QStringLiteral(".identity.json")),
            QJsonDocument(file).toJson());
        activate();
    }

    QUrl url(const QString &relativePath) const
    {
        const QString root = vaultPath.isEmpty() ? vault.root() : vaultPath;
        return QUrl::fromLocalFile(root + u'/' + relativePath);
    }

    static QList<TaskItem> parse(const QString &text, const QUrl &file)
    {
        return TaskParser::parse(text, file, ParserSettings {},
            DateContext::at(
                QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()), QTimeZone::utc()));
    }

    // The note as it is on disk now, parsed.
    ParseOutcome parsed(const QString &relativePath) const
    {
        return ParseOutcome::parsed(parse(vault.readText(relativePath), url(relativePath)));
    }

    // Writes the note and reconciles it as a write intent does.
    QMap<int, QString> write(const QString &relativePath, const QString &text)
    {
        vault.write(relativePath, text);
        return store->reconcile(url(relativePath), parsed(relativePath));
    }

    // Writes the note and reconciles only it, returning what reconcileFile found.
    TaskIdentityStore::FileReconcile writeAndReconcileFile(
        const QString &relativePath, const QString &text)
    {
        vault.write(relativePath, text);
        const ParseOutcome outcome = parsed(relativePath);
        auto locked = store->lock();
        return TaskIdentityStore::reconcileFile(locked, relativePath, outcome);
    }

    TaskIdentityStore::State state() { return store->lock().state(); }
    std::optional<Record> record(const QString &id) { return state().records.find(id); }
    QString provenance(const QString &id)
    {
        const auto found = record(id);
        return found ? identityProvenanceText(found->provenance) : QStringLiteral("(none)");
    }
    int missCount(const QString &id)
    {
        const auto found = record(id);
        return found ? found->missCount : -1;
    }

    TempVault vault;
    // A path for the vault other than its folder (e.g. a link to it); empty: the folder.
    QString vaultPath;
    TempVault files { {}, TempVault::Marker::None };
    FakeClock clock { QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()) };
    FakeScheduler scheduler { clock };
    // What resolveFresh reads the notes with.
    KnownNoteVersions noteVersions;
    SafeFileWriter noteFiles { noteVersions };
    std::unique_ptr<TaskIdentityStore> store;

private:
    void makeStore(const QString &launchID)
    {
        TaskIdentityStore::Options options;
        options.launchID = launchID;
        options.directory = files.path(QStringLiteral("Identity"));
        options.startDelayed = scheduler.function();
        store = std::make_unique<TaskIdentityStore>(clock, std::move(options));
    }
};

// Lines "- [ ] <text>" joined by LF.
inline QString taskLines(const QStringList &texts)
{
    QStringList lines;
    for (const QString &text : texts)
        lines.append(QStringLiteral("- [ ] ") + text);
    return lines.join(u'\n');
}

// `count` lines of plain prose, to move tasks down a note.
inline QString filler(int count, const QString &word = QStringLiteral("Notes"))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(word + u' ' + QString::number(i));
    return lines.join(u'\n');
}

} // namespace Quorrel::Test
