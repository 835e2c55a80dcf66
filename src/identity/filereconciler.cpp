/*
 * Matches the task lines of a freshly parsed note to the note's stored records in four passes,
 * from the strictest test to the loosest. The passes share `claimed` (by record) and `assignments`
 * (by candidate), and each one hands out only what the earlier ones left. Their order therefore
 * matters: a loose pass run sooner could take a record whose unchanged line is still waiting. The
 * store's state is written only after the last pass, when lines without a record get new ids,
 * records are updated and the note's listing is replaced. An unsafe path and an unavailable or
 * deleted note return before that, with the state untouched.
 */
#include "identity/filereconciler.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QHash>
#include <QUuid>

#include "identity/identitytext.h"
#include "model/taskitem.h"
#include "model/text.h"

namespace Quorrel {

namespace {

using Record = IdentityRecord;

// What the passes need to know of one task line. A candidate is referred to by its position in the
// list (`c` below), as a record is by its own (`r`).
struct Candidate {
    int lineIndex = 0;
    QString identityNorm;
    QString identityDigest;
    QString verificationDigest;
    // Plays no part in matching; it is only stored with the id at the end.
    quint64 rawTextHash = 0;
};

// A text with its bigram profile and length, made on first use: most lines of a note are
// matched by their digests and never compared by similarity.
class LazyProfile {
public:
    explicit LazyProfile(const QString &text)
        : m_text(text)
    {
    }
    const QString &text() const { return m_text; }
    const IdentityText::Bigrams &grams()
    {
        // Computed once and kept, so a text compared with many others in the later passes is
        // profiled a single time. The reference stays good as long as this object lives.
        if (!m_grams)
            m_grams = IdentityText::makeBigrams(m_text);
        return *m_grams;
    }
    qsizetype length()
    {
        // Negative means not counted yet; 0 is a real result, so an empty text is not counted
        // again. Graphemes are counted, so a letter with combining marks is one.
        if (m_length < 0)
            m_length = Text::graphemeCount(m_text);
        return m_length;
    }

private:
    QString m_text;
    std::optional<IdentityText::Bigrams> m_grams;
    qsizetype m_length = -1;
};

bool fuzzyMatch(LazyProfile &record, LazyProfile &candidate)
{
    // The shorter of the two lengths is passed, so the order of the arguments does not affect it.
    return IdentityText::isFuzzyMatch(std::min(record.length(), candidate.length()), record.text(),
        candidate.text(), record.grams(), candidate.grams());
}

} // namespace

// Greedy: each round scans all the remaining pairs, takes the closest and removes both sides,
// until one side runs out. The leftovers are simply absent from the result. Both position lists
// are taken by value because they are used up here.
QList<std::pair<int, int>> FileReconciler::pairByClosestLine(QList<int> candidatePositions,
    QList<int> recordPositions, const QList<int> &candidateLines, const QList<Record> &records)
{
    // A lone pair has no rival, so its distance is not looked at, however large.
    if (candidatePositions.size() == 1 && recordPositions.size() == 1)
        return { { candidatePositions.first(), recordPositions.first() } };

    QList<std::pair<int, int>> pairs;
    pairs.reserve(std::min(candidatePositions.size(), recordPositions.size()));
    while (!candidatePositions.isEmpty() && !recordPositions.isEmpty()) {
        // These index the two shrinking position lists; they are not candidate or record positions
        // themselves.
        qsizetype bestC = -1;
        qsizetype bestR = -1;
        qint64 bestDistance = 0;
        for (qsizetype ci = 0; ci < candidatePositions.size(); ++ci) {
            const int c = candidatePositions.at(ci);
            for (qsizetype ri = 0; ri < recordPositions.size(); ++ri) {
                const int r = recordPositions.at(ri);
                // Widened before subtracting, so that extreme line indexes cannot overflow an int.
                const qint64 distance
                    = std::abs(qint64(records.at(r).lineIndex) - qint64(candidateLines.at(c)));
                const bool better = bestC < 0 || distance < bestDistance
                    || (distance == bestDistance
                        && (c < candidatePositions.at(bestC)
                            || (c == candidatePositions.at(bestC)
                                && r < recordPositions.at(bestR))));
                if (better) {
                    bestC = ci;
                    bestR = ri;
                    bestDistance = distance;
                }
            }
        }
        pairs.append({ candidatePositions.at(bestC), recordPositions.at(bestR) });
        candidatePositions.removeAt(bestC);
        recordPositions.removeAt(bestR);
    }
    return pairs;
}

FileReconciler::Result FileReconciler::reconcile(
    IdentityStoreState &state, const QString &relativePath, const ParseOutcome &outcome)
{
    Result result;
    if (!IdentityRecord::isSafeRelativePath(relativePath))
        return result;
    switch (outcome.kind) {
    // A note that could not be read says nothing about its tasks, so no id is reported as missed.
    case ParseOutcome::Kind::unavailable:
        return result;
    case ParseOutcome::Kind::deleted:
        // The records stay until the caller's miss handling expires them.
        result.missedIDs = state.records.idsOf(relativePath);
        result.claimedCount = 1;
        return result;
    case ParseOutcome::Kind::parsed:
        break;
    }

    // In flattenTasks' order, without copying every task.
    QList<const TaskItem *> tasks;
    // Depth first, each task before its subtasks. The lambda gets itself as an argument because it
    // cannot name itself. The pointers refer into `outcome`, which is not modified during the
    // call.
    const auto flatten = [&tasks](const auto &self, const QList<TaskItem> &items) -> void {
        for (const TaskItem &item : items) {
            tasks.append(&item);
            self(self, item.subtasks);
        }
    };
    flatten(flatten, outcome.tasks);

    QList<Record> records = state.records.recordsOf(relativePath);
    // Pass D searches this list by line with a binary search, and the missed ids come out in its
    // order. The sort is stable, so records on the same line keep their listed order, which
    // decides the one pass C tries.
    std::stable_sort(records.begin(), records.end(),
        [](const Record &a, const Record &b) { return a.lineIndex < b.lineIndex; });

    QList<Candidate> candidates;
    // The candidates' line indexes again, position for position, in the form pairByClosestLine()
    // takes.
    QList<int> candidateLines;
    candidates.reserve(tasks.size());
    candidateLines.reserve(tasks.size());
    for (const TaskItem *task : std::as_const(tasks)) {
        Candidate candidate;
        candidate.lineIndex = task->lineIndex;
        candidate.identityNorm = IdentityText::identityNormalizedText(task->rawText);
        candidate.identityDigest = IdentityText::digest(candidate.identityNorm);
        const quint64 verificationDigest
            = IdentityText::digestValue(IdentityText::verificationText(task->rawText));
        candidate.verificationDigest = IdentityText::digestText(verificationDigest);
        candidate.rawTextHash = IdentityStoreState::rawTextHash(task->rawText);
        candidateLines.append(task->lineIndex);
        candidates.append(std::move(candidate));
    }
    const int candidateCount = int(candidates.size());
    const int recordCount = int(records.size());

    std::vector<LazyProfile> candidateProfiles;
    std::vector<LazyProfile> recordProfiles;
    candidateProfiles.reserve(candidates.size());
    recordProfiles.reserve(records.size());
    for (const Candidate &candidate : std::as_const(candidates))
        candidateProfiles.emplace_back(candidate.identityNorm);
    for (const Record &record : std::as_const(records))
        recordProfiles.emplace_back(record.identityNormalizedText);

    std::vector<bool> claimed(records.size(), false);
    int claimedCount = 0;
    std::vector<std::optional<std::pair<QString, IdentityProvenance>>> assignments(
        candidates.size());
    // Keeps the three pieces of bookkeeping in step, so every match has to go through here. It
    // checks nothing itself: the caller makes sure that `c` has no assignment and `r` is
    // unclaimed, or a record would be counted twice.
    const auto assign = [&](int c, int r, IdentityProvenance provenance) {
        claimed[r] = true;
        ++claimedCount;
        assignments[c].emplace(records.at(r).id, provenance);
    };

    // Equal digests pair lines with records by a map, without comparing texts pairwise. A
    // group of several equal lines or records is ambiguous: which is which is only a guess.
    const auto matchByDigest = [&](QString Candidate::*candidateDigest,
                                   QString Record::*recordDigest, bool wholeRecordGroup,
                                   auto provenanceOf) {
        // Positions sorted by digest, each group in ascending position order: a merge of the
        // two lists finds the groups with fewer allocations than maps of lists would.
        std::vector<int> recordOrder;
        recordOrder.reserve(records.size());
        // With `wholeRecordGroup` off, records claimed earlier do not count towards the size of a
        // group: if one of two equal records is gone, the other can still pair one to one.
        for (int r = 0; r < recordCount; ++r) {
            if (wholeRecordGroup || !claimed[r])
                recordOrder.push_back(r);
        }
        if (recordOrder.empty())
            return;
        std::vector<int> candidateOrder;
        candidateOrder.reserve(candidates.size());
        for (int c = 0; c < candidateCount; ++c) {
            if (!assignments[c])
                candidateOrder.push_back(c);
        }
        const auto recordKey
            = [&](int r) -> const QString & { return records.at(r).*recordDigest; };
        const auto candidateKey
            = [&](int c) -> const QString & { return candidates.at(c).*candidateDigest; };
        std::stable_sort(recordOrder.begin(), recordOrder.end(),
            [&](int a, int b) { return recordKey(a) < recordKey(b); });
        std::stable_sort(candidateOrder.begin(), candidateOrder.end(),
            [&](int a, int b) { return candidateKey(a) < candidateKey(b); });

        // The groups are disjoint, so the order in which they are visited does not matter.
        std::size_t recordStart = 0;
        // The step is at the bottom of the loop: each round handles one whole group of equal keys.
        for (std::size_t candidateStart = 0; candidateStart < candidateOrder.size();) {
            const QString &key = candidateKey(candidateOrder[candidateStart]);
            std::size_t candidateEnd = candidateStart + 1;
            while (candidateEnd < candidateOrder.size()
                && candidateKey(candidateOrder[candidateEnd]) == key)
                ++candidateEnd;
            // Both lists ascend by key, so records below this key can match no later candidate
            // either and are skipped for good.
            while (recordStart < recordOrder.size() && recordKey(recordOrder[recordStart]) < key)
                ++recordStart;
            std::size_t recordEnd = recordStart;
            while (recordEnd < recordOrder.size() && recordKey(recordOrder[recordEnd]) == key)
                ++recordEnd;

            const std::size_t candidateCountInGroup = candidateEnd - candidateStart;
            const std::size_t recordCountInGroup = recordEnd - recordStart;
            // One line against one record is certain as far as this digest goes, so the pass
            // decides the provenance.
            if (candidateCountInGroup == 1 && recordCountInGroup == 1) {
                const int r = recordOrder[recordStart];
                if (!claimed[r])
                    assign(candidateOrder[candidateStart], r, provenanceOf(r));
            } else if (recordCountInGroup > 0) {
                const QList<int> group(candidateOrder.begin() + qsizetype(candidateStart),
                    candidateOrder.begin() + qsizetype(candidateEnd));
                QList<int> unclaimed;
                for (std::size_t i = recordStart; i < recordEnd; ++i) {
                    if (!claimed[recordOrder[i]])
                        unclaimed.append(recordOrder[i]);
                }
                if (!unclaimed.isEmpty()) {
                    const auto pairs = pairByClosestLine(group, unclaimed, candidateLines, records);
                    for (const auto &[c, r] : pairs)
                        assign(c, r, IdentityProvenance::fuzzy);
                }
            }
            candidateStart = candidateEnd;
            recordStart = recordEnd;
        }
    };

    // Pass A: the line is unchanged (at most moved).
    matchByDigest(&Candidate::verificationDigest, &Record::verificationDigest, true,
        [](int) { return IdentityProvenance::exact; });
    // Pass B: only dates, priority or recurrence changed; the record's doubt is kept.
    matchByDigest(&Candidate::identityDigest, &Record::identityDigest, false,
        [&records](int r) { return records.at(r).provenance; });

    // Pass C: reworded in place. Only the first unclaimed record on the line is tried.
    QHash<int, QList<int>> recordsByLine;
    // Positions are appended in ascending order, so the first unclaimed one found below is also
    // the first in the sorted list.
    for (int r = 0; r < recordCount; ++r)
        recordsByLine[records.at(r).lineIndex].append(r);
    for (int c = 0; c < candidateCount; ++c) {
        if (assignments[c])
            continue;
        const auto onLine = recordsByLine.constFind(candidates.at(c).lineIndex);
        if (onLine == recordsByLine.cend())
            continue;
        const auto first = std::find_if(
            onLine->cbegin(), onLine->cend(), [&claimed](int r) { return !claimed[r]; });
        if (first == onLine->cend())
            continue;
        // When this fails the line is not lost: pass D may still match it to another record close
        // by.
        if (fuzzyMatch(recordProfiles[*first], candidateProfiles[c]))
            assign(c, *first, IdentityProvenance::fuzzy);
    }

    // Pass D: reworded and moved a little. Comparing every pair costs too much when a note was
    // rewritten wholesale, so then the remaining lines simply get new ids.
    QList<int> unassigned;
    for (int c = 0; c < candidateCount; ++c) {
        if (!assignments[c])
            unassigned.append(c);
    }
    // At exactly the limit the pass still runs. Lines are served from the top of the note down,
    // and each claims its record at once, so a later line cannot win it back with a better score.
    if (unassigned.size() <= maxNearbyCandidates && recordCount > 0) {
        for (const int c : std::as_const(unassigned)) {
            const int line = candidates.at(c).lineIndex;
            // The records are sorted by line, so those within reach are one run of them.
            const auto from = std::lower_bound(records.cbegin(), records.cend(),
                qint64(line) - maxNearbyDistance,
                [](const Record &record, qint64 value) { return record.lineIndex < value; });
            int best = -1;
            double bestScore = 0;
            qint64 bestDistance = 0;
            for (auto it = from; it != records.cend(); ++it) {
                const int r = int(it - records.cbegin());
                const qint64 distance = std::abs(qint64(it->lineIndex) - qint64(line));
                if (qint64(it->lineIndex) > qint64(line) + maxNearbyDistance)
                    break;
                if (claimed[r] || distance > maxNearbyDistance)
                    continue;
                if (!fuzzyMatch(recordProfiles[r], candidateProfiles[c]))
                    continue;
                const double score = IdentityText::diceSimilarity(
                    recordProfiles[r].grams(), candidateProfiles[c].grams());
                const bool better = best < 0 || score > bestScore
                    || (score == bestScore
                        && (distance < bestDistance
                            || (distance == bestDistance
                                && it->lineIndex < records.at(best).lineIndex)));
                if (better) {
                    best = r;
                    bestScore = score;
                    bestDistance = distance;
                }
            }
            if (best >= 0)
                assign(c, best, IdentityProvenance::fuzzy);
        }
    }

    QStringList orderedIDs;
    orderedIDs.reserve(candidateCount + recordCount - claimedCount);
    for (int c = 0; c < candidateCount; ++c) {
        if (!assignments[c]) {
            // Lower case and without braces, which is the only UUID form HexText::parseUuid()
            // accepts. A new id continues no older record, so nothing about it was guessed and it
            // counts as exact.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            assignments[c].emplace(id, IdentityProvenance::exact);
        }
        const auto &[id, provenance] = *assignments[c];
        const Candidate &candidate = candidates.at(c);
        const std::optional<Record> old = state.records.find(id);
        Record updated;
        if (old)
            updated = *old;
        else
            updated.id = id;
        updated.relativePath = relativePath;
        updated.lineIndex = candidate.lineIndex;
        updated.identityDigest = candidate.identityDigest;
        updated.verificationDigest = candidate.verificationDigest;
        updated.identityNormalizedText = candidate.identityNorm;
        updated.provenance = provenance;
        // Finding the line again ends any run of misses, so all four miss fields are reset
        // together.
        updated.missCount = 0;
        updated.firstMissAt.reset();
        updated.lastMissAt.reset();
        updated.firstMissLaunchID.reset();
        // Counts only ids that become live here: new ones, and records that existed but were not
        // live. A record that was live already is in the count.
        if (!old || !old->isLive())
            ++state.liveCount;
        // Reconciling an untouched note again leaves each record equal to its old self, so nothing
        // is inserted and `changed` stays false.
        if (!old || *old != updated) {
            result.changed = true;
            state.records.insert(updated);
        }
        // Outside the comparison on purpose of order: the hash is renewed for unchanged records
        // too, and does not set `changed`.
        state.records.setRawTextHash(id, candidate.rawTextHash);
        orderedIDs.append(id);
        result.lineIDs.insert(candidate.lineIndex, id);
    }

    for (int r = 0; r < recordCount; ++r) {
        if (!claimed[r])
            result.missedIDs.append(records.at(r).id);
    }
    // Missed ids stay in the note's listing, behind those of the current lines. Without them the
    // next run would not get these records back and could not match a line that returns.
    state.records.setListing(relativePath, orderedIDs + result.missedIDs);
    state.forgetLookups(relativePath);
    result.claimedCount = claimedCount;
    return result;
}

} // namespace Quorrel
