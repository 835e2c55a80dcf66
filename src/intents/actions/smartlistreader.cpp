/*
 * Turns the application's state into a spoken answer in stages: loadSnapshot() copies the tasks, a
 * selection picks from the copy, entities() converts the picks and spokenSummary() words them. The
 * selections work on the snapshot and a given date alone, so a later edit in the application
 * cannot change an answer halfway. Readiness travels inside the snapshot because entities() needs
 * it to judge an empty result.
 */
#include "intents/actions/smartlistreader.h"

#include "app/appstate.h"
#include "app/listqueries.h"
#include "app/todayrange.h"
#include "intents/entities/taskentityquery.h"
#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/taskintenterror.h"
#include "model/text.h"
#include "platform/threads/mainthread.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SmartListReader::AppStateRead SmartListReader::readAppState(IntentEnvironment &environment)
{
    // All these reads happen within one main-thread call, so the vault, its daily note and the
    // tasks belong to the same moment.
    IntentAppState &app = environment.app();
    AppStateRead read;
    const std::optional<Vault> vault = app.selectedVault();
    if (vault) {
        read.dailyNoteURL = DailyNoteResolver::dailyNoteURL(
            *vault, app.dailyNoteSource(*vault), environment.clock().context());
        read.vaultFolder = vault->path;
    }
    read.tasksByFile = app.tasksByFile();
    return read;
}

SmartListReader::Snapshot SmartListReader::loadSnapshot(IntentEnvironment &environment)
{
    // Waited for before the main thread is entered, so the wait does not hold it up. A timeout is
    // only noted here and weighed in entities().
    const ScanReadiness readiness = environment.waitForInitialScan();
    AppStateRead read;
    MainThread::run([&] { read = readAppState(environment); });
    // Checked after run() has returned, so the exception starts on the calling thread.
    if (!read.vaultFolder)
        throw TaskIntentError::noVaultSelected();
    // A Vault with only its path set is enough to resolve the folder here, which keeps that step
    // off the main thread.
    Vault vault;
    vault.path = *read.vaultFolder;
    // Normalizing removes "." and ".." segments: /v/x/../day.md becomes /v/day.md.
    return { std::move(read.tasksByFile), vault.resolvedFolderURL(),
        read.dailyNoteURL ? std::optional(read.dailyNoteURL->adjusted(QUrl::NormalizePathSegments))
                          : std::nullopt,
        readiness };
}

QList<TaskItem> SmartListReader::dueTodayTasks(const Snapshot &snapshot, const DateContext &now)
{
    // Today's bounds once for the query: working them out per task cost more than the rest.
    const TodayRange today(now);
    // Both sides of the comparison in the loop go through noteKey(); the daily note's key is
    // worked out once.
    const std::optional<QUrl> daily = snapshot.dailyNoteURL
        ? std::optional(ListQueries::noteKey(*snapshot.dailyNoteURL))
        : std::nullopt;
    QList<TaskItem> result;
    for (const TaskItem &task :
        ListQueries::todayTasks(snapshot.tasksByFile, snapshot.dailyNoteURL, now)) {
        // The Today list also holds overdue tasks, so each one is tested again. The second
        // argument is true only for a task of the daily note with neither a due nor a scheduled
        // date; a dated task in that note is judged by its dates.
        if (today.isDueToday(task,
                daily && !task.due && !task.scheduled
                    && ListQueries::noteKey(task.sourceFile) == *daily))
            result.append(task);
    }
    return result;
}

QList<TaskItem> SmartListReader::overdueTasks(const Snapshot &snapshot, const DateContext &now)
{
    return ListQueries::overdueTasks(
        ListQueries::todayTasks(snapshot.tasksByFile, snapshot.dailyNoteURL, now), now);
}

QList<TaskItem> SmartListReader::openTasks(const Snapshot &snapshot)
{
    QList<TaskItem> result;
    for (auto it = snapshot.tasksByFile.cbegin(); it != snapshot.tasksByFile.cend(); ++it) {
        for (const TaskItem &task : it.value()) {
            if (!task.status.isFinished())
                result.append(task);
        }
    }
    return result;
}

QList<TaskEntity> SmartListReader::entities(
    const QList<TaskItem> &tasks, const Snapshot &snapshot, TaskIdentityStore &store)
{
    QList<TaskEntity> result;
    for (const TaskItem &task : tasks) {
        // A task that yields no entity is dropped, so the spoken count can be lower than the
        // number of tasks selected.
        if (std::optional<TaskEntity> entity
            = TaskEntity::fromTask(task, snapshot.vaultRoot, store))
            result.append(std::move(*entity));
    }
    // After a finished wait an empty list is a real answer; after a timeout it may only mean that
    // the scan had not got far enough. A list with something in it is returned even after a
    // timeout.
    if (result.isEmpty() && snapshot.readiness == ScanReadiness::timedOut)
        throw TaskIntentError::indexNotReady();
    return result;
}

QString SmartListReader::spokenSummary(const QList<TaskEntity> &entities, const AnswerTexts &texts)
{
    const qsizetype count = entities.size();
    if (count == 0)
        return texts.none;
    // The suffix is added after the replacement, so a "%d" in it survives: "%d tasks with " and
    // "5%d" give "4 tasks with 5%d" for four entities.
    const QString lead = count == 1
        ? texts.one
        : QString(texts.countFormat).replace(u"%d"_s, QString::number(count)) + texts.countSuffix;
    QStringList titles;
    for (const TaskEntity &entity : entities.mid(0, spokenTitleCount))
        titles.append(spokenTitle(entity));
    if (count <= spokenTitleCount)
        return lead + u": "_s + joinedList(titles) + u'.';
    return lead + u". The first "_s + QString::number(spokenTitleCount) + u" are "_s
        + joinedList(titles) + u'.';
}

QString SmartListReader::spokenTitle(const TaskEntity &entity)
{
    const QString title = Text::trimmedWithLineBreaks(entity.title);
    if (title.isEmpty())
        return u"an untitled task"_s;
    // The boundaries include both ends, so n characters give n + 1 entries: 71 entries are a title
    // of 70, returned whole, and 72 are the first to be cut.
    const QList<qsizetype> boundaries = Text::graphemeBoundaries(title);
    if (boundaries.size() - 1 <= spokenTitleLength)
        return title;
    // Cutting at a boundary keeps a surrogate pair or a combining sequence in one piece.
    const QString cut = title.left(boundaries.at(spokenTitleLength));
    qsizetype space = -1;
    // Searches backwards for the last space, so the title ends on a whole word. Only the cut
    // itself is searched, so its last word goes even when the cut falls exactly at that word's
    // end.
    for (qsizetype i = cut.size() - 1; i >= 0; --i) {
        if (Text::isSpace(cut.at(i).unicode())) {
            space = i;
            break;
        }
    }
    if (space >= 0) {
        const QString before = Text::trimmed(cut.left(space));
        if (!before.isEmpty())
            return before + u'…';
    }
    // Reached when the cut has no usable space, as in one long unbroken word, which is then cut in
    // the middle.
    return Text::trimmed(cut) + u'…';
}

QString SmartListReader::joinedList(const QStringList &texts)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    if (texts.size() <= 1)
        return texts.value(0);
    return texts.mid(0, texts.size() - 1).join(u", "_s) + u" and "_s + texts.last();
}

} // namespace Quorrel
