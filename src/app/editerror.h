#pragma once
// Why an edit of a note failed, as the pipeline reports it: the file's read or write, a
// conflict that a second attempt did not resolve, a task line that is gone or changed, or
// anything else a transform threw. Plain value; any thread.

#include <QString>

#include "model/taskwriter.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

struct EditError {
    enum class Kind { io, conflict, headingNotFound, notATaskLine, lineNotFound, other };

    Kind kind = Kind::other;
    // The system's description of an I/O failure, the heading, or what an unknown error said.
    QString detail;

    static EditError from(const SafeFileWriter::Error &error);
    static EditError from(const TaskWriter::WriteError &error);
    static EditError other(const QString &description) { return { Kind::other, description }; }

    // For the log: what failed, with its detail.
    QString description() const;
    // The sentence the user sees for a note with this file name.
    QString message(const QString &fileName) const;

    bool operator==(const EditError &) const = default;
};

} // namespace Quorrel
