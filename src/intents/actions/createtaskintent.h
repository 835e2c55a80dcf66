#pragma once
// "Add Task": appends one open task, composed from the title's capture shorthand and the
// given due date, priority and tags, to the chosen list's note or to today's daily note.
// Worker thread.

#include <optional>

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include "intents/environment/vaultcontext.h"
#include "intents/runtime/intent.h"
#include "intents/runtime/intentdescriptor.h"
#include "intents/runtime/intentservices.h"
#include "model/datecontext.h"
#include "model/priority.h"

namespace Quorrel {

class CreateTaskIntent final : public Intent {
public:
    static constexpr QStringView titleDialog = u"What's the task?";

    explicit CreateTaskIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);

    IntentResult perform(IntentSession &session) override;

    // The new line's checkbox body (what follows "- [ ] ").
    static QString composeLine(const QString &title, const std::optional<QDateTime> &dueDate,
        const std::optional<Priority> &priority, const QStringList &tags,
        const DateContext &context);
    // The text split at runs of white space and line breaks, empty pieces dropped.
    static QStringList words(const QString &text);
    // On the intents queue: an empty note at `file` unless one is there; throws
    // captureTargetUnavailable when it cannot be made, or when a note may be there that cannot
    // be reached.
    void ensureTargetFile(const QUrl &file) const;
    // Why the lookup of `file` failed when the reason is not a free name (a folder on the way
    // that may not be searched, a loop of links): a note that may be there must not be answered
    // as one that could not be created. None when a file is there or the name is free.
    static std::optional<QString> unreachableReason(const QUrl &file);

private:
    QUrl captureTarget(const VaultContext &context) const;

    const IntentServices m_services;
};

} // namespace Quorrel
