#pragma once
// Where a vault's daily notes live (folder, name pattern, template), which file names a given
// day, and the creation of that file from its template. Keeps no state: every call reads the
// user defaults and the disk afresh, on the caller's thread.

#include <optional>

#include <QString>
#include <QStringView>
#include <QUrl>

#include "model/datecontext.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"
#include "vault/discovery/vault.h"
#include "vault/discovery/vaultmanager.h"

namespace Quorrel {

class DailyNoteResolver final {
public:
    DailyNoteResolver() = delete;

    struct Source {
        enum class Origin { AppOverride, ObsidianConfig, Fallback };

        // Relative to the vault root; empty is the root; "/" separates nested folders.
        QString folder;
        // The file name's date pattern, in Moment.js tokens or LDML; "/" makes sub-folders.
        QString format;
        // Relative to the vault root, with or without ".md".
        std::optional<QString> templatePath;
        Origin origin = Origin::Fallback;

        // "appOverride", "obsidianConfig", "fallback".
        static QString originName(Origin origin);
        static std::optional<Origin> originFromName(QStringView name);

        bool operator==(const Source &) const = default;
    };

    // The program's own per-vault override, two string keys built from the vault id.
    static QString folderOverrideKey(const QString &vaultId);
    static QString formatOverrideKey(const QString &vaultId);

    // The vault root, "yyyy-MM-dd", no template.
    static Source fallbackSource();

    // The override when both keys are set and the format is not empty (the template still
    // comes from Obsidian's settings), else Obsidian's Daily Notes settings when readable,
    // else the fallback. Obsidian's settings are read on every call; the vault's access must
    // be open.
    static Source source(const Vault &vault, VaultManager &manager, SettingsStore &defaults);
    // The same with Obsidian's settings as read already (none: not readable).
    static Source source(
        const Vault &vault, const std::optional<DailyNotesConfig> &config, SettingsStore &defaults);

    // The file of the day of `date.now` in `date.zone`. None, with one line logged, when the
    // settings would put it anywhere but strictly inside the vault folder (as written or
    // through a symlink), or when its name cannot be formatted.
    static std::optional<QUrl> dailyNoteURL(
        const Vault &vault, const Source &source, const DateContext &date);
    // The same, with why there is none: a sentence for the user, empty when there is a URL.
    struct Location {
        std::optional<QUrl> url;
        QString refusal;
    };
    static Location locateDailyNote(
        const Vault &vault, const Source &source, const DateContext &date);

    // dailyNoteURL() for the resolved source, with the file created from its template when
    // nothing is there. A note that exists (or appears while it is being made) is never
    // changed. A folder or file that cannot be made is ignored: the URL is still returned.
    static std::optional<QUrl> ensureDailyNote(const Vault &vault, VaultManager &manager,
        const DateContext &date, SettingsStore &defaults);
    // The same for a source resolved already.
    static std::optional<QUrl> ensureDailyNote(
        const Vault &vault, const Source &source, const DateContext &date);

    // Stores each present value under its key as it is (an empty folder is the root) and
    // removes the key of each absent one.
    static void setOverride(const Vault &vault, const std::optional<QString> &folder,
        const std::optional<QString> &format, SettingsStore &defaults);

    // The LDML pattern that writes `date` the way the Moment.js pattern does. Moment tokens
    // take their Moment meaning ("D" the day of the month, "dddd" the weekday, "[text]"
    // literal text); what LDML cannot say ("Do" as "3rd", lower-case "am") becomes quoted
    // text computed for `date`, which is why the date is needed. Letters that are not Moment
    // tokens, and text in LDML quotes, pass through, so "yyyy-MM-dd" comes out unchanged.
    static QString momentToDateFormat(const QString &pattern, const DateContext &date);

    // `date` written with a Moment.js or LDML pattern, POSIX locale, `date.zone`. None when
    // ICU cannot format it.
    static std::optional<QString> formatDate(const QString &pattern, const DateContext &date);

    // Fills in {{date}}, {{time}}, {{date:<pattern>}} and {{time:<pattern>}} (names in any
    // case); anything else in braces is left as it is.
    static QString renderTemplate(const QString &text, const DateContext &date);

    // The source's template, read as UTF-8 and rendered for `date`. None without a template,
    // when no file is there, when it cannot be read, and (with one line logged) when it lies
    // anywhere but strictly inside the vault folder.
    static std::optional<QString> loadTemplate(
        const Vault &vault, const Source &source, const DateContext &date);

    static Log logger();
};

} // namespace Quorrel
