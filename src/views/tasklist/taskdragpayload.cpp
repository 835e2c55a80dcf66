/*
 * Codes a dragged task as compact JSON under one MIME type and reads it back. Going out,
 * toMimeData() wraps what encode() writes. Coming in, fromMimeData() checks the type and decode()
 * checks each value, so a payload it returns names an absolute local file and a whole line number.
 */
#include "views/tasklist/taskdragpayload.h"

#include <cmath>
#include <limits>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include "model/fileurl.h"
#include "model/taskitem.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QString TaskDragPayload::contentType()
{
    return u"com.pellwick.quorrel.task"_s;
}

TaskDragPayload TaskDragPayload::forTask(const TaskItem &task)
{
    return { FileUrl::toText(task.sourceFile), task.lineIndex };
}

QByteArray TaskDragPayload::encode() const
{
    QJsonObject object;
    object.insert(u"fileURLString"_s, fileURLString);
    object.insert(u"lineIndex"_s, lineIndex);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TaskDragPayload> TaskDragPayload::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue url = object.value(u"fileURLString"_s);
    const QJsonValue line = object.value(u"lineIndex"_s);
    if (!url.isString() || !line.isDouble())
        return std::nullopt;
    // Whole numbers only, and only lines a task can stand on.
    const double number = line.toDouble();
    // The upper bound matters to the drop handler of the task list, which narrows the index to
    // int. 3 passes, while -1, 3.5 and 2147483648 are refused.
    if (number < 0 || number > std::numeric_limits<int>::max() || number != std::floor(number))
        return std::nullopt;
    TaskDragPayload payload { url.toString(), qint64(number) };
    // Asked of the finished payload, so that fileURL() stays the one place that decides which URL
    // texts are usable.
    if (!payload.fileURL())
        return std::nullopt;
    return payload;
}

QMimeData *TaskDragPayload::toMimeData() const
{
    auto *mime = new QMimeData;
    mime->setData(contentType(), encode());
    return mime;
}

std::optional<TaskDragPayload> TaskDragPayload::fromMimeData(const QMimeData *mime)
{
    // A null pointer and a drag of some other type both end here, before any JSON is parsed.
    if (!mime || !mime->hasFormat(contentType()))
        return std::nullopt;
    return decode(mime->data(contentType()));
}

std::optional<QUrl> TaskDragPayload::fileURL() const
{
    const std::optional<QUrl> url = FileUrl::fromText(fileURLString);
    if (!url || !url->isLocalFile() || !QFileInfo(url->toLocalFile()).isAbsolute())
        return std::nullopt;
    return url;
}

} // namespace Quorrel
