/*
 * Turns the values of a session into one Markdown task line and appends it to a note. perform()
 * settles the vault, title and target note first, then composeLine() builds the line, and only
 * then is anything written. The note must exist before the line is added, so ensureTargetFile()
 * runs ahead of the writer, and both steps sit inside one registered write. Problems with the
 * target are thrown as captureTargetUnavailable.
 */
#include "intents/actions/createtaskintent.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

#include "identity/taskidentitystore.h"
#include "intents/entities/listentity.h"
#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "intents/environment/intentwritecoordinator.h"
#include "intents/runtime/intentsession.h"
#include "intents/runtime/taskintenterror.h"
#include "model/capturesyntax.h"
#include "model/taskline.h"
#include "model/taskwriter.h"
#include "model/text.h"
#include "platform/files/fileerror.h"
#include "platform/threads/mainthread.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

CreateTaskIntent::CreateTaskIntent(const IntentServices &services)
    : m_services(services)
{
}

// perform() looks the values up by these same parameter names, so a name must be changed in both
// places. Only the title is required.
IntentDescriptor CreateTaskIntent::descriptor(const IntentServices &services)
{
    using Type = IntentValue::Type;
    IntentDescriptor result;
    result.id = u"CreateTaskIntent"_s;
    result.title = u"Add Task"_s;
    result.parameters = {
        { u"taskTitle"_s, Type::text, u"Title"_s, std::nullopt, titleDialog.toString(), false },
        { u"dueDate"_s, Type::dateTime, u"Due Date"_s, std::nullopt, QString(), true },
        { u"priority"_s, Type::priority, u"Priority"_s, std::nullopt, QString(), true },
        { u"tags"_s, Type::textList, u"Tags"_s, std::nullopt, QString(), true },
        { u"list"_s, Type::listEntity, u"List"_s, std::nullopt, QString(), true },
    };
    result.parameterSummary = u"Add <taskTitle> to <list>"_s;
    result.summaryExtras = { u"dueDate"_s, u"priority"_s, u"tags"_s };
    result.make = [services] { return std::make_unique<CreateTaskIntent>(services); };
    return result;
}

// For example, "  buy \n milk " gives "buy" and "milk".
QStringList CreateTaskIntent::words(const QString &text)
{
    QStringList result;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                result.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    // The last word has no white space after it to close it, so it is added here.
    if (!current.isEmpty())
        result.append(current);
    return result;
}

// A title "Buy  milk" with the tags "home work" and "#shop" gives "Buy milk #home-work #shop",
// followed by any priority and due date.
QString CreateTaskIntent::composeLine(const QString &title, const std::optional<QDateTime> &dueDate,
    const std::optional<Priority> &priority, const QStringList &tags, const DateContext &context)
{
    // Joining the words with single spaces also removes line breaks, which would otherwise split
    // the task over several lines of the note.
    QString body = CaptureSyntax::applyCaptureSyntax(words(title).join(u' '), context);

    QStringList tagTexts;
    for (const QString &tag : tags) {
        QString joined = words(tag).join(u'-');
        // A tag that is blank or a lone "#" names nothing and is dropped.
        if (joined.isEmpty() || joined == u"#"_s)
            continue;
        if (!joined.startsWith(u'#'))
            joined.prepend(u'#');
        tagTexts.append(joined);
    }
    if (!tagTexts.isEmpty())
        body += u' ' + tagTexts.join(u' ');

    // The parser expects a whole task line, so an open checkbox is put in front here and taken off
    // again after rendering.
    std::optional<TaskLine> line = TaskLine::parse(u"- [ ] "_s + body, context);
    if (line) {
        // A given priority or due date replaces the one the title's shorthand produced. When none
        // is given, the title's own stays.
        if (priority)
            line->priority = priority;
        if (dueDate) {
            line->due
                = QDateTime(dueDate->toTimeZone(context.zone).date(), QTime(0, 0), context.zone);
        }
        return TaskIdentityStore::checkboxBody(line->render(context));
    }
    // If the line does not parse, there are no fields to set, so the priority and date are
    // appended as text.
    QString result = Text::trimmed(body);
    if (priority)
        result += u' ' + priority->emoji();
    if (dueDate)
        result += u" 📅 "_s + CaptureSyntax::isoDayString(*dueDate, context);
    return result;
}

std::optional<QString> CreateTaskIntent::unreachableReason(const QUrl &file)
{
    struct stat info = {};
    const QString path = file.toLocalFile();
    // stat follows links, and errno means something only after it failed, hence the order of the
    // tests. ENOENT and ENOTDIR say that no file has this path. Other errors, such as EACCES or
    // ELOOP, leave that open and are reported.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 || errno == ENOENT
        || errno == ENOTDIR)
        return std::nullopt;
    return FileError::fromErrno(errno, path).description();
}

void CreateTaskIntent::ensureTargetFile(const QUrl &file) const
{
    const QString path = file.toLocalFile();
    // exists() is also false for a path that cannot be looked up, so a false answer alone does not
    // prove the name is free. The next check tells the two apart.
    if (QFileInfo::exists(path))
        return;
    if (const std::optional<QString> reason = unreachableReason(file))
        throw TaskIntentError::captureTargetUnavailable(
            file.fileName() + u" cannot be read: "_s + *reason);
    // A folder that cannot be made shows up as the write's failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!m_services.environment->noteFiles().write(QString(), path, std::nullopt)) {
        throw TaskIntentError::captureTargetUnavailable(
            file.fileName() + u" could not be created"_s);
    }
}

// The target is resolved on the main thread while this worker waits. An exception is carried back
// by hand and rethrown here, so perform() sees it as if the call had been local.
QUrl CreateTaskIntent::captureTarget(const VaultContext &context) const
{
    std::optional<QUrl> target;
    std::exception_ptr error;
    MainThread::run([&] {
        try {
            target = m_services.environment->resolveCaptureTarget(context);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    return *target;
}

IntentResult CreateTaskIntent::perform(IntentSession &session)
{
    IntentEnvironment &environment = *m_services.environment;
    const VaultContext context = environment.resolveVaultContext(session);

    const QString title = Text::trimmedWithLineBreaks(
        session.value(u"taskTitle"_s).value_or(IntentValue::text({})).toText());
    // A title made only of white space is handled like a missing one.
    if (title.isEmpty())
        session.needsValue(u"taskTitle"_s, titleDialog.toString());

    QUrl target;
    if (const std::optional<IntentValue> list = session.value(u"list"_s)) {
        // The list's id is resolved against the current vault, and one that yields no note there
        // ends the run before anything is written.
        const std::optional<QUrl> url = ListEntity::fileURL(list->entityId(), context.vaultPath);
        if (!url) {
            throw TaskIntentError::captureTargetUnavailable(
                u"“"_s + list->entityId() + u"” is not a Markdown file inside your vault"_s);
        }
        target = *url;
    } else {
        target = captureTarget(context);
    }

    std::optional<QDateTime> dueDate;
    if (const std::optional<IntentValue> value = session.value(u"dueDate"_s))
        dueDate = value->toDateTime();
    std::optional<Priority> priority;
    if (const std::optional<IntentValue> value = session.value(u"priority"_s))
        priority = value->toPriority();
    const QStringList tags
        = session.value(u"tags"_s).value_or(IntentValue::textList({})).toTextList();
    const QString body = composeLine(title, dueDate, priority, tags, environment.clock().context());

    {
        // The new note and the line added to it are one write to a quit that waits for them.
        const QStringList notes { target.toLocalFile() };
        NoteWriteQueue &writes = environment.noteWrites();
        writes.beginWrite(notes);
        // The guard ends the registration on every way out, including an exception from either
        // step. It is declared after the list it refers to, so it runs while that list still
        // exists.
        const auto pending = qScopeGuard([&writes, &notes] { writes.endWrite(notes); });
        // The nested calls capture locals by reference, so each must finish before this block goes
        // on.
        environment.onQueue([&] {
            environment.withVaultAccess(context, [&] {
                IntentEnvironment::syncOn(writes.queue(), [&] { ensureTargetFile(target); });
            });
        });
        // The line is added to the text the writer hands over, not to a copy read earlier in this
        // method.
        m_services.writer->writeFile(target, context, [&body](const QString &text) {
            return TaskWriter::addTask(text, body, std::nullopt).text;
        });
    }

    IntentAppState &app = environment.app();
    // Captures only the app state, not this intent, which may be gone when the main thread gets to
    // it.
    MainThread::post([&app] { app.donateCreateTask(); });
    return { u"Added “"_s + title + u"” to "_s + target.fileName() + u"."_s, {}, std::nullopt };
}

} // namespace Quorrel
