#pragma once
// A request for the user's yes or no before an action goes on: the question and the labels
// (and spoken alternatives) of both answers. Plain value; any thread.

#include <QString>
#include <QStringList>

namespace Quorrel {

struct IntentConfirmation {
    QString dialog;
    QString acceptLabel;
    QStringList acceptAlternatives;
    QString denyLabel;
    QStringList denyAlternatives;
    bool destructive = false;

    bool operator==(const IntentConfirmation &) const = default;
};

} // namespace Quorrel
