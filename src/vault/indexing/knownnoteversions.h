#pragma once
// What this process last read or wrote of each note, by path: the size of that version, whether
// it held tasks, and the stamp of the file this process itself wrote there. It tells a
// truncated note from a settled one and our own fresh file from another program's. One per
// process, made by the shell. Any thread.

#include <mutex>
#include <optional>

#include <QHash>
#include <QString>

#include "platform/files/filestamp.h"

namespace Quorrel {

class KnownNoteVersions final {
public:
    struct Version {
        qint64 size = 0;
        bool heldTasks = false;
        // Set when the version is the file this process wrote, as it left it.
        std::optional<FileStamp> written;
        bool operator==(const Version &) const = default;
    };

    KnownNoteVersions() = default;
    Q_DISABLE_COPY_MOVE(KnownNoteVersions)

    void recordRead(const QString &path, const FileStamp &stamp, const QString &text);
    void recordWritten(const QString &path, const FileStamp &stamp, const QString &text);
    std::optional<Version> lookup(const QString &path) const;
    void clear();

    // A line with a checkbox anywhere in `text`.
    static bool holdsTasks(const QString &text);

private:
    void record(const QString &path, Version version);

    mutable std::mutex m_mutex;
    QHash<QString, Version> m_versions;
};

} // namespace Quorrel
