/*
 * Builds the links that lead from a task to its note in Obsidian and passes them to the desktop.
 * openInObsidian() asks taskURL() for the link, which looks on disk for the plugin and picks one
 * of two link forms. Both forms start from vaultRelativePath(), so a note outside the vault gets
 * no link, and both are assembled by the same encoding helper.
 */
#include "vault/obsidian/obsidianlink.h"

#include <initializer_list>
#include <utility>

#include "platform/desktop/urlopener.h"
#include "platform/files/posixfile.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Every query value is percent-encoded in UTF-8 except the unreserved characters and "/",
// so "&", "=", "#", "+" (which some decoders read as a space) and "%" reach Obsidian as
// written.
QUrl obsidianURL(const QString &host, std::initializer_list<std::pair<QString, QString>> items)
{
    QString query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += u'&';
        // Only the value is encoded, so `name` must be plain text that needs no encoding. A value
        // of "Q&A" becomes "Q%26A" and cannot be read as two items.
        query += name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value, "/"));
    }
    QUrl url;
    url.setScheme(u"obsidian"_s);
    url.setHost(host);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

} // namespace

std::optional<QString> ObsidianLink::vaultRelativePath(const QUrl &note, const Vault &vault)
{
    // toLocalFile() gives an empty string for a URL that is not a local file, so both are tested
    // before their paths are compared.
    if (!note.isLocalFile() || !vault.path.isLocalFile())
        return std::nullopt;
    return PathContainment::relativePath(vault.folderPath(), note.toLocalFile());
}

std::optional<QUrl> ObsidianLink::obsidianOpenURL(const Vault &vault, const QUrl &note)
{
    const std::optional<QString> relative = vaultRelativePath(note, vault);
    if (!relative)
        return std::nullopt;
    return obsidianURL(u"open"_s, { { u"vault"_s, vault.name }, { u"file"_s, *relative } });
}

std::optional<QUrl> ObsidianLink::advancedUriURL(
    const Vault &vault, const QUrl &note, int lineIndex)
{
    const std::optional<QString> relative = vaultRelativePath(note, vault);
    if (!relative)
        return std::nullopt;
    // Widened before adding 1, so even the largest int cannot overflow. Index 0 gives "line=1".
    return obsidianURL(u"advanced-uri"_s,
        { { u"vault"_s, vault.name }, { u"filepath"_s, *relative },
            { u"line"_s, QString::number(qint64(lineIndex) + 1) } });
}

bool ObsidianLink::hasAdvancedUriPlugin(const Vault &vault)
{
    const QString script
        = vault.folderPath() + u"/.obsidian/plugins/obsidian-advanced-uri/main.js"_s;
    return PosixFile::exists(script);
}

std::optional<QUrl> ObsidianLink::taskURL(const TaskItem &task, const Vault &vault)
{
    // Asked on every call, so installing or removing the plugin takes effect with the next link.
    if (hasAdvancedUriPlugin(vault))
        return advancedUriURL(vault, task.sourceFile, task.lineIndex);
    return obsidianOpenURL(vault, task.sourceFile);
}

QString ObsidianLink::notOpenedMessage()
{
    return QStringLiteral("Couldn't open Obsidian: nothing on this desktop opens obsidian:// "
                          "links. Is Obsidian installed?");
}

bool ObsidianLink::openInObsidian(const TaskItem &task, const Vault &vault, UrlOpener &opener)
{
    const std::optional<QUrl> url = taskURL(task, vault);
    // Without a link the opener is not called at all.
    return url && opener.openUrl(*url);
}

} // namespace Quorrel
