#pragma once
// Decodes batches of the task cache's "tasksByFile" members by the task rules of
// TaskItem::fromJson. One per thread: it keeps its parser and what it read last.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <simdjson.h>

#include "model/sharedoptional.h"
#include "model/taskitem.h"
#include "model/taskstatus.h"
#include "vault/cache/taskcachecodec.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class TaskCacheMemberDecoder final {
public:
    // Members of "tasksByFile" as read, back to back, decoded together on one thread.
    struct Batch {
        // Each member's name (quotes included) and value; simdjson may read past the last one, so
        // the text keeps its padding.
        std::string text;
        struct Span {
            size_t keyAt, keyLength, valueAt, valueLength;
            qint64 offset;
        };
        std::vector<Span> members;
        struct Note {
            std::optional<QUrl> url;
            QList<TaskItem> tasks;
            // False when the codec's caller refused the note.
            bool kept = true;
        };
        std::vector<Note> decoded;
        QString error;
        bool failed = false;
    };

    explicit TaskCacheMemberDecoder(const TaskCacheCodec::KeepNote &keep)
        : m_keep(keep)
    {
    }
    Q_DISABLE_COPY_MOVE(TaskCacheMemberDecoder)

    // Decodes each member in turn; the first failure stops the batch and is kept in it. The
    // text stays, for the caller to free or reuse.
    void decode(Batch &batch);

    // Moves decoded notes into `files` in their order: a kept note replaces an earlier one of
    // the same name, a refused one drops it, and one whose name is no URL is left out.
    static void takeNotes(std::vector<Batch::Note> &notes, TasksByFile &files);
    // Sizes `files` once for the notes a reader expects from the first ones it read, so that
    // the keys are not hashed again at every doubling. Capped: a file whose first notes are
    // tiny and the rest one huge member would otherwise reserve several times its own size;
    // a larger vault grows the table.
    static void reserveNotes(TasksByFile &files, qint64 expected);

    // JsonReader's integer rule over a parsed value: whole and in the range of int.
    enum class IntegerRead { ok, notANumber, outOfRange };
    static IntegerRead readInteger(simdjson::dom::element value, int &out);
    // JsonReader::parseDate, with a quick way for the one form the cache writes.
    static std::optional<QDateTime> readDate(std::string_view text);

private:
    static constexpr qint64 maxReservedNotes = 1 << 18;

    struct Member;
    struct Where;

    bool fail(const QString &message);
    bool fail(const QString &path, const QString &message);

    bool decodeMember(Batch &batch, const Batch::Span &span);

    // `level` is the tasks' depth: 1 for a note's own tasks.
    bool readTasks(simdjson::dom::array array, const Member &member, const Where &where, int level,
        QList<TaskItem> &tasks);

    bool readStrings(
        simdjson::dom::element value, const Where &where, CompactList<QString> &result);

    // TaskItem::fromJson over the parsed value: the same required and optional keys, types
    // and ranges.
    bool readTask(simdjson::dom::element value, const Member &member, const Where &where, int level,
        TaskItem &task);

    // TaskStatus::fromJson, remembered for the one-letter statuses every task has.
    bool readStatus(std::string_view text, TaskStatus &status);

    const TaskCacheCodec::KeepNote &m_keep;
    simdjson::dom::parser m_parser;
    // Whether a task of the member being decoded names another file than the member's.
    bool m_foreignSource = false;
    std::array<std::optional<TaskStatus>, 128> m_statuses;
    QString m_error;
    SharedOptional<QString> m_lastHeading;
    std::string m_lastHeadingBytes;
};

// The parser must admit the deepest tasks the codec allows: each level is a task object and
// its subtask array, and the deepest task's own arrays add one more.
static_assert(2 * TaskCacheCodec::maxTaskDepth + 2 <= int(simdjson::DEFAULT_MAX_DEPTH));

} // namespace Quorrel
