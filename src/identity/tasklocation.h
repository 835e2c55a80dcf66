#pragma once
// Where a live identity record says its task is now. Plain value; any thread.

#include <QString>
#include <QUrl>

#include "identity/identityrecord.h"

namespace Quorrel {

struct TaskLocation {
    // The active vault's root with the note's path appended, spelt as the note is named on
    // disk when the store has seen that spelling.
    QUrl fileURL;
    int lineIndex = 0;
    QString identityDigest;
    QString verificationDigest;
    IdentityProvenance provenance = IdentityProvenance::exact;

    bool operator==(const TaskLocation &) const = default;
};

} // namespace Quorrel
