#pragma once
// The edits of one note queued one right after the other and not begun yet: they run together
// on one stable read, in order, and are written once, each still its own undo step. Filled on
// the main thread, run on the note write queue.

#include <functional>
#include <mutex>
#include <optional>

#include <QList>
#include <QString>
#include <QUrl>

#include "app/editerror.h"

namespace Quorrel {

class OwnNoteTexts;
class SafeFileWriter;

class EditBatch final {
public:
    using Transform = std::function<QString(const QString &text)>;

    // What became of one edit: its error, or the text it replaced and the text it left (the
    // same for an edit that changed nothing).
    struct Outcome {
        std::optional<EditError> error;
        QString replaced;
        QString written;
        bool changed() const { return !error && replaced != written; }
        bool operator==(const Outcome &) const = default;
    };

    // Every text an edit leaves is recorded in `ownTexts` before the next edit runs.
    EditBatch(const SafeFileWriter &files, OwnNoteTexts &ownTexts, const QUrl &url);
    Q_DISABLE_COPY_MOVE(EditBatch)

    const QUrl &url() const { return m_url; }

    // Adds an edit unless the batch has begun to run; false then, and the edit belongs in a
    // new batch.
    bool add(Transform transform);

    // Closes the batch, reads the note, applies every edit in order (one that fails is left
    // out and the next gets the text before it) and writes the result against the read's
    // stamp. On a conflict all of them run once more on the text the conflict reported,
    // written against its stamp. One outcome per edit, in the order added; a failed write is
    // the error of every edit that changed something.
    QList<Outcome> run();

private:
    const SafeFileWriter &m_files;
    OwnNoteTexts &m_ownTexts;
    const QUrl m_url;
    std::mutex m_mutex;
    bool m_begun = false;
    QList<Transform> m_transforms;
};

} // namespace Quorrel
