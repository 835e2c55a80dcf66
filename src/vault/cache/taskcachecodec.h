#pragma once
// The task cache's file format, written and read as a stream so that neither side holds a
// document tree: 100,000 tasks take about 50 MB of JSON, and the tasks themselves are all a
// load keeps. Strict like the tasks' own JSON decoding. Stateless; any thread.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include "vault/cache/taskcache.h"

namespace Quorrel {

class TaskCacheCodec final {
public:
    TaskCacheCodec() = delete;

    // The deepest a note's tasks may nest (1: no subtasks) for the note to be cached. Deeper
    // trees are left out when writing and refused when reading, so that a cache written is
    // always one that can be read.
    static constexpr int maxTaskDepth = 256;

    // Takes each piece of the text in order; false stops the writing.
    using Sink = std::function<bool(QByteArrayView bytes)>;
    // Fills up to `capacity` bytes; returns how many, 0 at the end, -1 on a read error.
    using Source = std::function<qsizetype(char *buffer, qsizetype capacity)>;
    // The same from `offset` on, called from several threads at once.
    using PositionedSource
        = std::function<qsizetype(qint64 offset, char *buffer, qsizetype capacity)>;

    // JSON of {"version": 1, "savedAt", "tasksByFile"}, each task in the keys and forms of
    // TaskItem::toJson, with no white space but a line break before each note and before the
    // end: "tasksByFile" can then be read in parallel ranges. Notes nested deeper than
    // maxTaskDepth are left out. False when the sink refused a piece.
    static bool encode(const TasksByFile &tasksByFile, const QDateTime &savedAt, const Sink &sink);
    static QByteArray encode(const TasksByFile &tasksByFile, const QDateTime &savedAt);

    enum class Failure {
        Read, // the source failed
        Decode, // not a snapshot: invalid JSON, a missing key, a wrong type, a bad value
    };
    struct Result {
        std::optional<TaskCache::Snapshot> snapshot;
        Failure failure = Failure::Decode;
        // Where and why decoding stopped.
        QString error;
        // The input had the encoder's layout and was decoded in parallel ranges.
        bool readInRanges = false;
    };

    // Says, on a decoding thread and for each member whose name is a URL, whether its tasks are
    // kept: `tasksNameIt` when every task of the tree has that URL as its source file (and then
    // shares it). A member refused drops an earlier one of the same name too.
    using KeepNote = std::function<bool(const QUrl &note, bool tasksNameIt)>;

    // Every task is decoded by the rules of TaskItem::fromJson; members of "tasksByFile" whose
    // names are not absolute URLs are decoded, then skipped. The version is not judged here.
    // `sizeHint`, the input's length when known, lets the table of notes be sized once.
    static Result decode(const Source &source, const KeepNote &keep = {}, qint64 sizeHint = 0);

    // How much of the input one decoding thread takes at a time; tests pass smaller ones.
    static constexpr qint64 defaultRangeBytes = 64 * 1024;
    // The same decoding over `size` bytes read at any offset: input of the encoder's layout is
    // decoded by ranges on the calling thread and the free threads of `helpers` (none: this
    // thread alone), anything else (files of earlier versions, or one with a fault anywhere) as
    // a stream on this thread.
    static Result decode(const PositionedSource &source, qint64 size, const KeepNote &keep = {},
        qint64 rangeBytes = defaultRangeBytes, QThreadPool *helpers = nullptr);
    static Result decode(const QByteArray &bytes, qint64 rangeBytes = defaultRangeBytes,
        QThreadPool *helpers = nullptr);
};

} // namespace Quorrel
