/*
 * Builds the user-facing sentence for each kind of action error and keeps a UTF-8 copy of it for
 * std::exception callers. The static factories are the way to make one from outside the class,
 * since the constructor is private, and they fix which detail goes in which slot. text() then
 * reads the same slots by kind, so a factory and its case in text() must agree on their order.
 */
#include "intents/runtime/taskintenterror.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// Members are initialised in declaration order, and text() reads m_kind, m_first and m_second.
// m_what must therefore stay declared last, or the sentence would be built from members that do
// not exist yet.
TaskIntentError::TaskIntentError(Kind kind, const QString &first, const QString &second)
    : m_kind(kind)
    , m_first(first)
    , m_second(second)
    , m_what(text().toUtf8())
{
}

TaskIntentError TaskIntentError::vaultAccessUnavailable(const QString &vaultName)
{
    return { Kind::vaultAccessUnavailable, vaultName };
}

TaskIntentError TaskIntentError::taskDrifted(const QString &expected, const QString &found)
{
    // Both values are kept, but text() shows only the second. The expected digest still counts in
    // operator== and can be read through first().
    return { Kind::taskDrifted, expected, found };
}

TaskIntentError TaskIntentError::taskNeedsConfirmation(const QString &foundLine)
{
    return { Kind::taskNeedsConfirmation, foundLine };
}

TaskIntentError TaskIntentError::fileNotFound(const QString &path)
{
    return { Kind::fileNotFound, path };
}

TaskIntentError TaskIntentError::writeFailed(const QString &reason)
{
    return { Kind::writeFailed, reason };
}

TaskIntentError TaskIntentError::captureTargetUnavailable(const QString &reason)
{
    return { Kind::captureTargetUnavailable, reason };
}

TaskIntentError TaskIntentError::noVaultSelected()
{
    return { Kind::noVaultSelected };
}

TaskIntentError TaskIntentError::taskNotFound()
{
    return { Kind::taskNotFound };
}

TaskIntentError TaskIntentError::indexNotReady()
{
    return { Kind::indexNotReady };
}

QString TaskIntentError::text() const
{
    switch (m_kind) {
    case Kind::vaultAccessUnavailable:
        return u"Quorrel can no longer access the vault “"_s + m_first
            + u"”. Open the app and grant access to that folder again."_s;
    case Kind::taskDrifted:
        return u"That task has changed since your Shortcut last saw it. The line now reads “"_s
            + m_second + u"”. Find the task again and retry."_s;
    case Kind::taskNeedsConfirmation:
        return u"Quorrel is not certain which task this refers to. The closest match is “"_s
            + m_first + u"”. Confirm it before changing it."_s;
    case Kind::fileNotFound:
        return u"The file “"_s + m_first + u"” is no longer in your vault."_s;
    case Kind::writeFailed:
        return u"Quorrel could not save the change: "_s + m_first;
    case Kind::captureTargetUnavailable:
        return u"Quorrel could not work out where to save this task: "_s + m_first;
    case Kind::noVaultSelected:
        return u"No Obsidian vault is selected. Open Quorrel and choose a vault, then try again."_s;
    case Kind::taskNotFound:
        return u"That task no longer exists in your vault."_s;
    case Kind::indexNotReady:
        return u"Quorrel is still reading your vault. Try again in a moment."_s;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind lacks its sentence.
    return {};
}

const char *TaskIntentError::what() const noexcept
{
    // Returns bytes made in the constructor, so nothing is allocated in this noexcept method. The
    // pointer is valid only as long as this error object lives.
    return m_what.constData();
}

} // namespace Quorrel
