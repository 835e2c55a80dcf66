#pragma once
// Writes the task cache's JSON as a stream of pieces, task by task, so that no document tree
// of the whole cache is ever held. One per write, on the writing thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "model/taskitem.h"
#include "vault/cache/taskcachecodec.h"

namespace Quorrel {

class TaskCacheWriter final {
public:
    explicit TaskCacheWriter(const TaskCacheCodec::Sink &sink);
    Q_DISABLE_COPY_MOVE(TaskCacheWriter)

    // The whole snapshot; false when the sink refused a piece. A note whose tasks nest deeper
    // than TaskCacheCodec::maxTaskDepth is left out: the reader would refuse the file.
    bool write(const TasksByFile &tasksByFile, const QDateTime &savedAt);

    // How deep the task and its subtasks nest: 1 for a task without subtasks.
    static int depth(const TaskItem &task);

private:
    void raw(const char *text);
    void raw(QByteArrayView text);
    void integer(qint64 value);
    void string(QStringView text);
    void date(const QDateTime &date);
    void strings(const QStringList &list);
    void task(const TaskItem &task, const QUrl &file, const QString &fileText);
    void flushIfFull();
    void flush();

    const TaskCacheCodec::Sink &m_sink;
    QByteArray m_buffer;
    bool m_ok = true;
};

} // namespace Quorrel
