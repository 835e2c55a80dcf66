#pragma once
// The nine ready-made shortcuts with their 49 phrases, and the matching of a typed or spoken
// phrase to one of them. Stateless; any thread.

#include <optional>

#include <QList>
#include <QString>

#include "intents/shortcuts/desktopaction.h"
#include "platform/logging/log.h"

namespace Quorrel {

class TasksShortcuts final {
public:
    TasksShortcuts() = delete;

    static constexpr QStringView applicationName = u"Quorrel";
    static constexpr QStringView tileColor = u"navy";

    struct Match {
        DesktopAction shortcut;
        DesktopActionPhrase phrase;

        bool operator==(const Match &) const = default;
    };

    // Built anew on every call, in their fixed order.
    static QList<DesktopAction> desktopActions();

    // The phrase `text` is, compared after normalized(); none when it is no phrase.
    static std::optional<Match> match(const QString &text);
    // Case folded, runs of white space made one space and trimmed, ’ read as ', and one
    // final "?" or "." dropped.
    static QString normalized(const QString &text);

    // The "Intents.Shortcuts" log, where failed donations are written.
    static Log logger();
};

} // namespace Quorrel
