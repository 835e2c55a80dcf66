/*
 * Turns a failure kind and its detail into one sentence, kept as UTF-8 bytes from construction on
 * so that what() can return a pointer without building anything.
 */
#include "vault/access/folderaccesserror.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// description() reads m_kind and m_detail, which are set by then only because the class declares
// them before m_what; the declaration order must stay.
FolderAccessError::FolderAccessError(Kind kind, const QString &detail)
    : m_kind(kind)
    , m_detail(detail)
    , m_what(description().toUtf8())
{
}

QString FolderAccessError::description() const
{
    switch (m_kind) {
    case bookmarkResolutionFailed:
        return u"Failed to resolve bookmark: "_s + m_detail;
    case vaultNotFound:
        return u"Vault not found: "_s + m_detail;
    case bookmarkNotFound:
        return u"No saved permission for this location"_s;
    case bookmarkStale:
        return u"Permission expired, please re-grant access"_s;
    case accessDenied:
        return u"Access denied to security-scoped resource"_s;
    case configFileNotFound:
        return u"Obsidian configuration file not found"_s;
    case configFileUnreadable:
        return u"Cannot read Obsidian configuration file"_s;
    }
    return {};
}

const char *FolderAccessError::what() const noexcept
{
    return m_what.constData();
}

} // namespace Quorrel
