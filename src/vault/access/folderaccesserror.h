#pragma once
// The failures of folder access, each with the sentence shown to the user. Thrown by the
// access wrappers of FolderAccessManager; a copyable value, usable on any thread.

#include <exception>

#include <QByteArray>
#include <QString>

namespace Quorrel {

class FolderAccessError final : public std::exception {
public:
    enum class Kind {
        bookmarkResolutionFailed, // detail: the underlying error's description
        vaultNotFound, // detail: the vault id
        bookmarkNotFound,
        bookmarkStale,
        accessDenied,
        configFileNotFound,
        configFileUnreadable,
    };
    using enum Kind;

    explicit FolderAccessError(Kind kind, const QString &detail = {});

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    // The user-facing sentence, e.g. "Vault not found: <id>".
    QString description() const;
    const char *what() const noexcept override;

    friend bool operator==(const FolderAccessError &a, const FolderAccessError &b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

} // namespace Quorrel
