#pragma once
// Decides which record each current task line of one note continues: unchanged lines first,
// then lines whose metadata changed, then reworded lines in place and nearby; the rest get new
// ids. Works on the identity store's state under its lock; stateless itself.

#include <utility>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "identity/identityrecord.h"
#include "identity/identitystorestate.h"
#include "identity/parseoutcome.h"

namespace Quorrel {

class FileReconciler final {
public:
    FileReconciler() = delete;

    // What reconciling one note found.
    struct Result {
        // Every task line of the note (subtasks included), by line index, to the id it carries.
        QMap<int, QString> lineIDs;
        // The ids of the note's records that no current line continues, by line.
        QStringList missedIDs;
        // How many of the note's records a current line continues (1 for a deleted note).
        int claimedCount = 0;
        // A record was created or modified.
        bool changed = false;

        bool operator==(const Result &) const = default;
    };

    // Nearby matching is skipped for a note with more unassigned lines than this.
    static constexpr int maxNearbyCandidates = 200;
    // How far (in lines) a reworded task may have moved and still keep its id.
    static constexpr int maxNearbyDistance = 50;

    // Gives the note's current task lines their ids, makes new records for the others and
    // rewrites the note's id list; counts no miss. `relativePath` is the note's key; one that
    // is not IdentityRecord::isSafeRelativePath() gets nothing. Touches only the records, the
    // id lists and the note's lookups.
    static Result reconcile(
        IdentityStoreState &state, const QString &relativePath, const ParseOutcome &outcome);

    // Pairs candidates with records of one digest, closest lines first (ties: the smaller
    // candidate position, then the smaller record position). Returns (candidate position,
    // record position) pairs in the order chosen.
    static QList<std::pair<int, int>> pairByClosestLine(QList<int> candidatePositions,
        QList<int> recordPositions, const QList<int> &candidateLines,
        const QList<IdentityRecord> &records);
};

} // namespace Quorrel
