#pragma once
// The one error the actions throw at the user, each case with the sentence that is shown or
// spoken when an action fails with it. A copyable value, usable on any thread.

#include <exception>

#include <QByteArray>
#include <QString>

namespace Quorrel {

class TaskIntentError final : public std::exception {
public:
    enum class Kind {
        vaultAccessUnavailable, // first: the vault's name
        taskDrifted, // first: the expected verification digest, second: the line found
        taskNeedsConfirmation, // first: the closest line
        fileNotFound, // first: the path
        writeFailed, // first: the reason
        captureTargetUnavailable, // first: the reason
        noVaultSelected,
        taskNotFound,
        indexNotReady,
    };

    static TaskIntentError vaultAccessUnavailable(const QString &vaultName);
    static TaskIntentError taskDrifted(const QString &expected, const QString &found);
    static TaskIntentError taskNeedsConfirmation(const QString &foundLine);
    static TaskIntentError fileNotFound(const QString &path);
    static TaskIntentError writeFailed(const QString &reason);
    static TaskIntentError captureTargetUnavailable(const QString &reason);
    static TaskIntentError noVaultSelected();
    static TaskIntentError taskNotFound();
    static TaskIntentError indexNotReady();

    Kind kind() const { return m_kind; }
    const QString &first() const { return m_first; }
    const QString &second() const { return m_second; }

    // The user-facing sentence.
    QString text() const;
    const char *what() const noexcept override;

    friend bool operator==(const TaskIntentError &a, const TaskIntentError &b)
    {
        return a.m_kind == b.m_kind && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
    TaskIntentError(Kind kind, const QString &first = {}, const QString &second = {});

    Kind m_kind;
    QString m_first;
    QString m_second;
    QByteArray m_what;
};

} // namespace Quorrel
