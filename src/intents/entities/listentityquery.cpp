/*
 * Builds the lists in two steps: a snapshot of the application state taken on the main thread,
 * then filtering and sorting on the calling thread. The queries by id, by text and for suggestions
 * all start from allEntities() and narrow its sorted result, so each pays for a full build.
 * Nothing is kept between calls.
 */
#include "intents/entities/listentityquery.h"

#include <algorithm>

#include <QHash>
#include <QSet>

#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "model/text.h"
#include "platform/threads/mainthread.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

ListEntityQuery::ListEntityQuery(IntentEnvironment &context)
    : m_context(context)
{
}

ListEntityQuery::Snapshot ListEntityQuery::readAppState() const
{
    IntentAppState &app = m_context.app();
    Snapshot snapshot;
    snapshot.taskFiles = app.taskFileURLs();
    snapshot.vault = app.selectedVault();
    if (snapshot.vault) {
        // Today comes from the environment's clock; without a vault there is no daily note to look
        // for.
        snapshot.dailyNote = DailyNoteResolver::dailyNoteURL(
            *snapshot.vault, app.dailyNoteSource(*snapshot.vault), m_context.clock().context());
    }
    return snapshot;
}

QList<ListEntity> ListEntityQuery::build(const Snapshot &snapshot)
{
    // Without a vault, task files alone give no lists.
    if (!snapshot.vault)
        return {};
    const QUrl root = snapshot.vault->resolvedFolderURL();

    QSet<QString> taken;
    QList<ListEntity> result;
    const auto consider = [&](const QUrl &file) {
        const ListEntity entity = ListEntity::fromFile(file, root);
        // An entry is kept only if its own id leads back through the guard, so a note in a hidden
        // folder is dropped. The daily note may already be among the task files; the first one met
        // stays.
        if (!ListEntity::fileURL(entity.id, root) || taken.contains(entity.id))
            return;
        taken.insert(entity.id);
        result.append(entity);
    };
    for (const QUrl &file : snapshot.taskFiles)
        consider(file);
    // Offered even before the file exists, since the guard does not ask for existence.
    consider(QUrl::fromLocalFile(root.toLocalFile() + u"/Inbox.md"_s));
    if (snapshot.dailyNote)
        consider(*snapshot.dailyNote);

    std::stable_sort(result.begin(), result.end(), [](const ListEntity &a, const ListEntity &b) {
        return Text::compareFileNames(a.id, b.id) < 0;
    });
    return result;
}

QList<ListEntity> ListEntityQuery::allEntities() const
{
    // A scan still running after the wait leaves fewer lists, never none at all: go on.
    m_context.waitForInitialScan();
    Snapshot snapshot;
    // Only the reading runs on the main thread; build() resolves symlinks for each note and would
    // hold it up.
    MainThread::run([&] { snapshot = readAppState(); });
    return build(snapshot);
}

QList<ListEntity> ListEntityQuery::entities(const QStringList &ids) const
{
    // One build serves all the ids. They must match exactly, and an id given twice is answered
    // twice.
    QHash<QString, ListEntity> byId;
    for (const ListEntity &entity : allEntities())
        byId.insert(entity.id, entity);
    QList<ListEntity> result;
    for (const QString &id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.cend())
            result.append(*it);
    }
    return result;
}

QList<ListEntity> ListEntityQuery::entitiesMatching(const QString &text) const
{
    const QList<ListEntity> all = allEntities();
    const QString needle = text.toLower();
    if (needle.isEmpty())
        return all;
    QList<ListEntity> result;
    for (const ListEntity &entity : all) {
        // The id holds the folders too: "proj" finds "Projects/Plan.md", whose name is just
        // "Plan".
        if (entity.name.toLower().contains(needle) || entity.id.toLower().contains(needle))
            result.append(entity);
    }
    return result;
}

QList<ListEntity> ListEntityQuery::suggestedEntities() const
{
    // The first ten in sorted order, or all when there are fewer.
    return allEntities().mid(0, suggestionLimit);
}

} // namespace Quorrel
