#pragma once
// One ready-made shortcut: the action it starts, its short title, its icon and the phrases
// that start it. Plain value; any thread.

#include <QList>
#include <QString>

#include "intents/shortcuts/desktopactionphrase.h"

namespace Quorrel {

struct DesktopAction {
    // The action's id in the catalogue ("CreateTaskIntent").
    QString intentId;
    QString shortTitle;
    // A freedesktop icon-theme name.
    QString iconName;
    QList<DesktopActionPhrase> phrases;

    bool operator==(const DesktopAction &) const = default;
};

} // namespace Quorrel
