#pragma once
// Answers scripts' questions about lists: all of them, some by id, those matching a text, a
// few suggestions. Every call waits for the first scan, reads the application state once on
// the main thread and builds the lists afresh; call it off the main thread.

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "intents/entities/listentity.h"
#include "vault/discovery/vault.h"

namespace Quorrel {

class IntentEnvironment;

class ListEntityQuery final {
public:
    static constexpr int suggestionLimit = 10;

    // What the loader takes from the application state in one step.
    struct Snapshot {
        QList<QUrl> taskFiles;
        std::optional<Vault> vault;
        std::optional<QUrl> dailyNote;
    };

    explicit ListEntityQuery(IntentEnvironment &context);

    QList<ListEntity> allEntities() const;
    // In the order of `ids`; ids without a list are skipped.
    QList<ListEntity> entities(const QStringList &ids) const;
    // The lists whose name or id contains `text` in any case; all of them for "".
    QList<ListEntity> entitiesMatching(const QString &text) const;
    QList<ListEntity> suggestedEntities() const;

    // Main thread.
    Snapshot readAppState() const;
    // The notes with tasks, Inbox.md and today's daily note, guarded, once each, sorted by
    // id the way a file manager sorts names. Any thread.
    static QList<ListEntity> build(const Snapshot &snapshot);

private:
    IntentEnvironment &m_context;
};

} // namespace Quorrel
