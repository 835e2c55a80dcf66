#pragma once
// What a dragged task carries: its note's URL text and its line when the drag began, coded
// as JSON under the application's own MIME type and nothing else. Plain value; any thread.

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

class QMimeData;

namespace Quorrel {

struct TaskItem;

struct TaskDragPayload {
    QString fileURLString;
    qint64 lineIndex = 0;

    static QString contentType();

    static TaskDragPayload forTask(const TaskItem &task);

    QByteArray encode() const;
    // Refuses a text that is not one object holding "fileURLString" as a string naming an
    // absolute file URL and "lineIndex" as a whole number from 0 up to the largest line index.
    static std::optional<TaskDragPayload> decode(const QByteArray &json);

    // Offers only the application's own type: no plain text, no file.
    QMimeData *toMimeData() const;
    static std::optional<TaskDragPayload> fromMimeData(const QMimeData *mime);

    // The note's URL; decode() only gives payloads for which this is set.
    std::optional<QUrl> fileURL() const;
};

} // namespace Quorrel
