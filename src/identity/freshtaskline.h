#pragma once
// A task's line as read from its note just now, with whether it may be written without
// asking: the line is compared with what the identity store last matched. Plain value.

#include <QString>
#include <QUrl>

#include "identity/taskblockextent.h"

namespace Quorrel {

struct FreshTaskLine {
    struct DriftReason {
        enum class Kind {
            none, // the line is the one the store matched, and the match was exact
            contentChanged, // the line's verification digest is no longer the record's
            unconfirmedFuzzyMatch, // the line is unchanged, but its record came from a guess
        };

        Kind kind = Kind::none;
        // Only for contentChanged: the record's verification digest and the line's now.
        QString expected;
        QString found;

        static DriftReason none() { return {}; }
        static DriftReason contentChanged(const QString &expected, const QString &found)
        {
            return { Kind::contentChanged, expected, found };
        }
        static DriftReason unconfirmedFuzzyMatch()
        {
            return { Kind::unconfirmedFuzzyMatch, {}, {} };
        }

        bool operator==(const DriftReason &) const = default;
    };

    // The whole line as read, without its line break (a CR before it stays).
    QString rawLine;
    QUrl fileURL;
    int lineIndex = 0;
    // Measured on the text just read.
    TaskBlockExtent block;
    // Exactly when `driftReason` is not none.
    bool hasDrifted = false;
    DriftReason driftReason;

    bool operator==(const FreshTaskLine &) const = default;
};

} // namespace Quorrel
