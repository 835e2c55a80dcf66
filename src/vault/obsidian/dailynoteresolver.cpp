/*
 * Turns a vault's daily note settings into a file path for one day and creates that file when it
 * is not there. Settings are resolved into a Source first; locateDailyNote() formats the name,
 * joins it to the folder and refuses a path outside the vault, and ensureDailyNote() acts only on
 * a path that passed. File names and the placeholders that carry a pattern go through
 * formatDate(), which rewrites Moment tokens as an LDML pattern and hands that to ICU. The
 * rewritten pattern may hold text computed for the given date, so it belongs to that date alone.
 */
#include "vault/obsidian/dailynoteresolver.h"

#include <array>

#include <QDir>
#include <QFileInfo>

#include "model/ldmldateformatter.h"
#include "model/text.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "vault/access/pathcontainment.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Both defaults are LDML already, so renderTemplate() can give them to the formatter without the
// Moment conversion. This one names the file when the settings give no usable pattern, and also
// fills a bare {{date}}.
constexpr QStringView kDefaultFormat = u"yyyy-MM-dd";
constexpr QStringView kDefaultTimeFormat = u"HH:mm";

// ---- Moment.js patterns ----

// The parts of the date that LDML has no field for, computed once per conversion.
struct DateParts {
    DateContext context;
    QDate day;
    QTime time;
    int isoWeek = 0;
    int isoWeekYear = 0;

    // The clock time is taken in the same zone as the day; in another zone the "a" token could say
    // "pm" for a day that has only just begun.
    explicit DateParts(const DateContext &date)
        : context(date)
        , day(date.today())
        , time(date.now.toTimeZone(date.zone).time())
    {
        // The ISO week can belong to a neighbouring year, so its year is kept apart from
        // day.year(): 1 January 2021 lies in week 53 of 2020, and "GGGG" must write 2020 there.
        isoWeek = day.weekNumber(&isoWeekYear);
    }

    // Week of the year as the POSIX locale counts it (weeks start on Sunday, week 1 holds
    // 1 January), which is also Moment's English week.
    int localWeek() const
    {
        // A failed format becomes an empty string and then 0, so the caller sees no separate sign
        // of failure.
        return LdmlDateFormatter::format(u"w"_s, context).value_or(QString()).toInt();
    }
};

QString ordinal(int n)
{
    // 11, 12 and 13 take "th" in every hundred, which is why the last two digits are looked at
    // before the last one: 21 gives "21st", 111 gives "111th". Zero gives "0th", which "do" writes
    // on a Sunday.
    const int lastTwo = n % 100;
    QStringView suffix = u"th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1:
            suffix = u"st";
            break;
        case 2:
            suffix = u"nd";
            break;
        case 3:
            suffix = u"rd";
            break;
        default:
            break;
        }
    }
    return QString::number(n) + suffix;
}

QString zeroFilled(qint64 n, int width)
{
    // Pads but never cuts: 7 at width 2 gives "07", while 123 at width 2 stays "123".
    return QString::number(n).rightJustified(width, u'0');
}

QString signedYear(int year)
{
    // The sign is written separately and the padding gets the absolute value, since zeros put
    // before a minus sign would land on its wrong side. 2024 becomes "+002024".
    return (year < 0 ? u"-"_s : u"+"_s) + zeroFilled(year < 0 ? -year : year, 6);
}

// One Moment token: either the LDML field that writes the same thing, or text computed for
// the date where LDML has no such field.
struct MomentToken {
    // Each entry fills exactly one of `ldml` and `literal`. When `literal` is set it is the one
    // used; otherwise `ldml` must not be empty, because PatternBuilder::field() reads its first
    // letter.
    QStringView token;
    QStringView ldml;
    QString (*literal)(const DateParts &) = nullptr;
};

// The order of entries is free, since momentTokenAt() picks by length. Tokens that mean the same
// in LDML, such as "MM" or "HH", need no entry and pass through as letter runs. "d" and "dd" have
// none either, so they stay LDML's day of the month and "yyyy-MM-dd" survives. "Qo" derives the
// quarter by whole division: May gives (5 + 2) / 3 = 2, "2nd".
const std::array kMomentTokens = {
    MomentToken { u"YYYYYY", {}, [](const DateParts &d) { return signedYear(d.day.year()); } },
    MomentToken { u"YYYYY", u"yyyyy" },
    MomentToken { u"YYYY", u"yyyy" },
    MomentToken { u"YY", u"yy" },
    MomentToken { u"Y", u"yyyy" },
    MomentToken { u"Qo", {}, [](const DateParts &d) { return ordinal((d.day.month() + 2) / 3); } },
    MomentToken { u"Mo", {}, [](const DateParts &d) { return ordinal(d.day.month()); } },
    MomentToken { u"DDDo", {}, [](const DateParts &d) { return ordinal(d.day.dayOfYear()); } },
    MomentToken { u"DDDD", u"DDD" },
    MomentToken { u"DDD", u"D" },
    MomentToken { u"Do", {}, [](const DateParts &d) { return ordinal(d.day.day()); } },
    MomentToken { u"DD", u"dd" },
    MomentToken { u"D", u"d" },
    MomentToken { u"dddd", u"EEEE" },
    MomentToken { u"ddd", u"EEE" },
    MomentToken { u"do", {}, [](const DateParts &d) { return ordinal(d.day.dayOfWeek() % 7); } },
    MomentToken { u"wo", {}, [](const DateParts &d) { return ordinal(d.localWeek()); } },
    MomentToken { u"Wo", {}, [](const DateParts &d) { return ordinal(d.isoWeek); } },
    MomentToken { u"WW", {}, [](const DateParts &d) { return zeroFilled(d.isoWeek, 2); } },
    MomentToken { u"W", {}, [](const DateParts &d) { return QString::number(d.isoWeek); } },
    MomentToken { u"ggggg", u"YYYYY" },
    MomentToken { u"gggg", u"YYYY" },
    MomentToken { u"gg", u"YY" },
    MomentToken { u"GGGGG", {}, [](const DateParts &d) { return zeroFilled(d.isoWeekYear, 5); } },
    MomentToken { u"GGGG", {}, [](const DateParts &d) { return zeroFilled(d.isoWeekYear, 4); } },
    MomentToken {
        u"GG", {}, [](const DateParts &d) { return zeroFilled(d.isoWeekYear % 100, 2); } },
    MomentToken { u"A", u"a" },
    MomentToken {
        u"a", {}, [](const DateParts &d) { return d.time.hour() < 12 ? u"am"_s : u"pm"_s; } },
    MomentToken { u"NNNNN", u"GGGGG" },
    MomentToken { u"NNNN", u"GGGG" },
    MomentToken { u"NNN", u"G" },
    MomentToken { u"NN", u"G" },
    MomentToken { u"N", u"G" },
    MomentToken { u"ZZ", u"xx" },
    MomentToken { u"Z", u"xxx" },
    MomentToken { u"X", {},
        [](const DateParts &d) { return QString::number(d.context.now.toSecsSinceEpoch()); } },
    MomentToken { u"x", {},
        [](const DateParts &d) { return QString::number(d.context.now.toMSecsSinceEpoch()); } },
};

// The longest Moment token at `position`, or none.
const MomentToken *momentTokenAt(const QString &pattern, qsizetype position)
{
    // Several tokens can match at one place: "DDDo" starts with "D", "DDD" and "DDDo", and only
    // the longest gives the right meaning. Matching respects case, as "D" and "d" differ. The
    // result points into the static table, so it stays valid after the call.
    const MomentToken *best = nullptr;
    const QStringView rest = QStringView(pattern).mid(position);
    for (const MomentToken &candidate : kMomentTokens) {
        if (rest.startsWith(candidate.token)
            && (!best || candidate.token.size() > best->token.size()))
            best = &candidate;
    }
    return best;
}

bool isAsciiLetter(QChar c)
{
    // QChar::isLetter() would also accept letters such as "é", which are not LDML fields and may
    // stand in a pattern unquoted.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Assembles an LDML pattern. Literal text is collected and quoted in one piece, because two
// quoted pieces side by side ("'a''b'") would read as one holding an apostrophe. A field
// directly after a field of the same letter would merge with it ("d" then "dd" reads as
// "ddd"), so such a field is written as text instead.
class PatternBuilder {
public:
    // Only a reference to the date is kept, so the date must outlive the builder.
    explicit PatternBuilder(const DateContext &date)
        : m_date(date)
    {
    }

    void text(const QString &literal) { m_pending += literal; }

    // For characters that need no quotes. Writing one ends the current field, so the same letter
    // may follow it as a field again: "d-d" stays two fields.
    void plain(QChar c)
    {
        flush();
        m_out += c;
        m_lastField = QChar();
    }

    void field(QStringView ldml)
    {
        // Waiting text will stand between the two fields once flushed, so only fields that truly
        // touch are caught. "Dd" on the 5th gives the field "d" and then the text "5", so the
        // result is "d'5'" and not "dd". Empty text from "[]" leaves nothing waiting and so does
        // not hide the clash.
        if (m_pending.isEmpty() && !m_lastField.isNull() && ldml.front() == m_lastField) {
            text(LdmlDateFormatter::format(ldml.toString(), m_date).value_or(QString()));
            return;
        }
        flush();
        m_out += ldml;
        m_lastField = ldml.front();
    }

    QString result()
    {
        // Text at the end of the pattern is still waiting here and would be lost without this
        // flush.
        flush();
        return m_out;
    }

private:
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        // An apostrophe inside quoted text has to be doubled: "o'clock" is written as
        // "'o''clock'".
        m_out += u'\'' + QString(m_pending).replace(u"'"_s, u"''"_s) + u'\'';
        m_pending.clear();
        m_lastField = QChar();
    }

    const DateContext &m_date;
    QString m_out;
    QString m_pending;
    QChar m_lastField;
};

} // namespace

// ---- Source ----

QString DailyNoteResolver::Source::originName(Origin origin)
{
    // Fallback leaves the switch and shares the final return, so a value outside the enum also
    // gets a name.
    switch (origin) {
    case Origin::AppOverride:
        return u"appOverride"_s;
    case Origin::ObsidianConfig:
        return u"obsidianConfig"_s;
    case Origin::Fallback:
        break;
    }
    return u"fallback"_s;
}

std::optional<DailyNoteResolver::Source::Origin> DailyNoteResolver::Source::originFromName(
    QStringView name)
{
    // Compares with what originName() writes, so each name is spelled in one place and the two
    // directions cannot drift apart. A new origin must be added to this list as well, or its name
    // will not be read back.
    for (const Origin origin : { Origin::AppOverride, Origin::ObsidianConfig, Origin::Fallback }) {
        if (name == originName(origin))
            return origin;
    }
    return std::nullopt;
}

QString DailyNoteResolver::folderOverrideKey(const QString &vaultId)
{
    // For a vault with the id "a1" the key is "qrl.vault.a1.qrlDailyNoteFolder". Overrides are
    // stored under this exact text, so changing it would leave the stored ones unread.
    return u"qrl.vault."_s + vaultId + u".qrlDailyNoteFolder"_s;
}

QString DailyNoteResolver::formatOverrideKey(const QString &vaultId)
{
    return u"qrl.vault."_s + vaultId + u".qrlDailyNoteFormat"_s;
}

DailyNoteResolver::Source DailyNoteResolver::fallbackSource()
{
    return { QString(), kDefaultFormat.toString(), std::nullopt, Source::Origin::Fallback };
}

Log DailyNoteResolver::logger()
{
    return Log(u"DailyNoteResolver");
}

// ---- resolution ----

DailyNoteResolver::Source DailyNoteResolver::source(
    const Vault &vault, VaultManager &manager, SettingsStore &defaults)
{
    return source(vault, manager.readObsidianDailyNotesConfig(vault), defaults);
}

DailyNoteResolver::Source DailyNoteResolver::source(
    const Vault &vault, const std::optional<DailyNotesConfig> &config, SettingsStore &defaults)
{
    const std::optional<QString> folderOverride = defaults.string(folderOverrideKey(vault.id));
    const std::optional<QString> formatOverride = defaults.string(formatOverrideKey(vault.id));

    // The override counts as a whole or not at all: a folder of "Daily" with an empty format is
    // passed over, folder included. An empty folder is a valid choice and is not tested. Without a
    // readable config the override simply has no template.
    if (folderOverride && formatOverride && !formatOverride->isEmpty()) {
        return { *folderOverride, *formatOverride, config ? config->templatePath : std::nullopt,
            Source::Origin::AppOverride };
    }
    if (config)
        return { config->folder, config->format, config->templatePath,
            Source::Origin::ObsidianConfig };
    return fallbackSource();
}

void DailyNoteResolver::setOverride(const Vault &vault, const std::optional<QString> &folder,
    const std::optional<QString> &format, SettingsStore &defaults)
{
    const auto store = [&defaults](const QString &key, const std::optional<QString> &value) {
        if (value)
            defaults.setString(key, *value);
        else
            defaults.remove(key);
    };
    // The keys are written one after the other and independently. Giving only one value leaves a
    // half override, which source() ignores; giving neither brings Obsidian's own settings back.
    store(folderOverrideKey(vault.id), folder);
    store(formatOverrideKey(vault.id), format);
}

std::optional<QUrl> DailyNoteResolver::dailyNoteURL(
    const Vault &vault, const Source &source, const DateContext &date)
{
    return locateDailyNote(vault, source, date).url;
}

DailyNoteResolver::Location DailyNoteResolver::locateDailyNote(
    const Vault &vault, const Source &source, const DateContext &date)
{
    // A blank pattern would name every day's note " .md".
    const QString pattern
        = source.format.trimmed().isEmpty() ? kDefaultFormat.toString() : source.format;
    const std::optional<QString> name = formatDate(pattern, date);
    if (!name) {
        logger().error(u"Cannot format the daily note name with the pattern %1", pattern);
        return { std::nullopt,
            u"the filename format “"_s + pattern + u"” cannot name a day’s note."_s };
    }

    // Slashes in the formatted name make folders, and the last piece is the file:
    // "yyyy/MM/yyyy-MM-dd" on 5 March 2024 gives the folders "2024" and "03" and the file
    // "2024-03-05". Skipping empty parts keeps a trailing slash from producing a nameless file.
    QStringList pieces = name->split(u'/', Qt::SkipEmptyParts);
    const QString fileName = pieces.isEmpty() ? *name : pieces.takeLast();

    const QString root = vault.folderPath();
    QString path = root;
    const QString folder = Text::trimmedWithLineBreaks(source.folder);
    if (!folder.isEmpty())
        path += u'/' + folder;
    for (const QString &piece : std::as_const(pieces))
        path += u'/' + piece;
    // Resolves "." and ".." before the containment check below, so the path tested is the one
    // returned. A folder of "../Other" in the vault /home/u/Notes becomes /home/u/Other and is
    // refused.
    path = QDir::cleanPath(path + u'/' + fileName + u".md"_s);

    // The file opened ends at a NUL: a name holding one is not the one checked here.
    if (path.contains(QChar(0)) || !PathContainment::isStrictlyInside(root, path)) {
        logger().error(u"Refused a daily note outside the vault folder %1: %2", root, path);
        return { std::nullopt,
            u"the folder and filename format would put the note outside the vault folder."_s };
    }
    return { QUrl::fromLocalFile(path), {} };
}

std::optional<QUrl> DailyNoteResolver::ensureDailyNote(
    const Vault &vault, VaultManager &manager, const DateContext &date, SettingsStore &defaults)
{
    return ensureDailyNote(vault, source(vault, manager, defaults), date);
}

std::optional<QUrl> DailyNoteResolver::ensureDailyNote(
    const Vault &vault, const Source &resolved, const DateContext &date)
{
    // Comes first because it holds the containment check: no folder or file may be made for a path
    // that has not passed it.
    const std::optional<QUrl> url = dailyNoteURL(vault, resolved, date);
    if (!url)
        return std::nullopt;

    const QString path = url->toLocalFile();
    const QString parent = QFileInfo(path).path();
    if (!PosixFile::exists(parent))
        QDir().mkpath(parent);
    // Tested before the template is loaded, so opening a note that exists neither reads nor
    // renders it.
    if (PosixFile::exists(path))
        return url;

    // A template that is absent, refused or unreadable does not stop the note: it is created
    // empty.
    const QString content = loadTemplate(vault, resolved, date).value_or(QString());
    // Obsidian may create the same note at this moment: its note wins and ours is dropped,
    // and a note that is there is what the caller wanted.
    if (AtomicWriter::write(path, content.toUtf8(), AtomicWriter::Mode::CreateNew))
        logger().info(u"Created daily note at %1", path);
    return url;
}

// ---- templates ----

QString DailyNoteResolver::renderTemplate(const QString &text, const DateContext &date)
{
    // A pattern needs at least one character, and none may be "}", so "{{date:}}" does not match
    // and stays in the text. The expression is static and therefore built once.
    static const Text::IcuRegex placeholder(
        u"\\{\\{(date|time)(?::([^}]+))?\\}\\}"_s, Text::IcuRegex::CaseInsensitive);

    QString result = text;
    const QList<Text::IcuRegex::Match> matches = placeholder.findAll(text);
    // Matches are offsets into the original text, so they are replaced from the last to the first;
    // a replacement of another length would shift those after it. Inserted values are not searched
    // for placeholders again.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const Text::IcuRegex::Match &match = *it;
        const bool isTime = Text::lowerDefault(match.captured(text, 1)) == u"time"_s;
        QString value;
        // With a pattern of its own, the word before the colon no longer matters: "{{time:YYYY}}"
        // writes the year. The word only chooses the default when group 2 took no part in the
        // match.
        if (match.groupStarts.value(2, -1) >= 0) {
            value = formatDate(match.captured(text, 2), date).value_or(QString());
        } else {
            const QStringView pattern = isTime ? kDefaultTimeFormat : kDefaultFormat;
            value = LdmlDateFormatter::format(pattern.toString(), date).value_or(QString());
        }
        result.replace(match.start, match.end - match.start, value);
    }
    return result;
}

std::optional<QString> DailyNoteResolver::loadTemplate(
    const Vault &vault, const Source &source, const DateContext &date)
{
    if (!source.templatePath)
        return std::nullopt;

    const QString root = vault.folderPath();
    const QString &templatePath = *source.templatePath;
    const QString withExtension
        = templatePath.endsWith(u".md"_s) ? templatePath : templatePath + u".md"_s;
    // The name with ".md" is preferred and the name as written is the second choice:
    // "Templates/Day" tries "Templates/Day.md" before "Templates/Day". When the setting already
    // ends in ".md" the two are equal.
    const QString first = QDir::cleanPath(root + u'/' + withExtension);
    const QString second = QDir::cleanPath(root + u'/' + templatePath);

    const auto refuse = [&root](const QString &path) {
        logger().error(
            u"Refused a daily note template outside the vault folder %1: %2", root, path);
        return std::nullopt;
    };
    // Both candidates are judged by their text alone before the disk is asked about either, so a
    // path leading out of the vault is not even tested for existence.
    if (templatePath.contains(QChar(0)) || !PathContainment::relativePath(root, first)
        || !PathContainment::relativePath(root, second))
        return refuse(first);

    QString chosen;
    if (QFileInfo::exists(first))
        chosen = first;
    else if (QFileInfo::exists(second))
        chosen = second;
    else
        return std::nullopt;
    // The earlier check does not follow symlinks; this one does, and it must come before the read,
    // since a link inside the vault may lead to a file elsewhere.
    if (!PathContainment::isStrictlyInside(root, chosen))
        return refuse(chosen);

    // Without blocking and from regular files only, with a cap far above any real template:
    // a pipe or a link to a device at this name must not hang or exhaust the program.
    constexpr qsizetype maxTemplateBytes = 8 * 1024 * 1024;
    const std::optional<QByteArray> bytes = PosixFile::readAll(chosen, nullptr, maxTemplateBytes);
    if (!bytes)
        return std::nullopt;
    const std::optional<QString> content = SafeFileWriter::decodeUtf8(*bytes);
    if (!content)
        return std::nullopt;
    return renderTemplate(*content, date);
}

// ---- date patterns ----

QString DailyNoteResolver::momentToDateFormat(const QString &pattern, const DateContext &date)
{
    const DateParts parts(date);
    PatternBuilder out(date);
    qsizetype i = 0;
    const qsizetype size = pattern.size();
    // Each branch moves `i` forward, so the loop ends. Their order matters: brackets, quotes and
    // escapes come before the token lookup, so letters inside them are not taken for dates. On 3
    // March 2024 "YYYY-MM-Do" becomes "yyyy-MM-'3rd'".
    while (i < size) {
        const QChar c = pattern.at(i);

        if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            const qsizetype nextOpen = pattern.indexOf(u'[', i + 1);
            // A bracket with no partner, or with another "[" before the closing one, is an
            // ordinary character: "[[at]" writes "[at".
            if (close >= 0 && (nextOpen < 0 || nextOpen > close)) {
                out.text(pattern.mid(i + 1, close - i - 1));
                i = close + 1;
            } else {
                out.text(c);
                ++i;
            }
            continue;
        }

        // LDML quoting passes through: "''" is an apostrophe, "'at'" the text "at"; an
        // unterminated quote runs to the end, as ICU reads it.
        if (c == u'\'') {
            if (i + 1 < size && pattern.at(i + 1) == u'\'') {
                out.text(u"'"_s);
                i += 2;
                continue;
            }
            ++i;
            QString quoted;
            while (i < size) {
                if (pattern.at(i) == u'\'') {
                    if (i + 1 < size && pattern.at(i + 1) == u'\'') {
                        quoted += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += pattern.at(i++);
            }
            out.text(quoted);
            continue;
        }

        // Moment's escape: the token after a backslash is written as it stands.
        if (c == u'\\') {
            ++i;
            // A backslash at the very end has nothing to escape and is dropped.
            if (i < size) {
                const MomentToken *token = momentTokenAt(pattern, i);
                const qsizetype length = token ? token->token.size() : 1;
                out.text(pattern.mid(i, length));
                i += length;
            }
            continue;
        }

        // Apostrophes were handled above, so what remains has no meaning in LDML and can stand
        // unquoted.
        if (!isAsciiLetter(c)) {
            out.plain(c);
            ++i;
            continue;
        }

        if (const MomentToken *token = momentTokenAt(pattern, i)) {
            if (token->literal)
                out.text(token->literal(parts));
            else
                out.field(token->ldml);
            i += token->token.size();
            continue;
        }

        // The whole run of one letter is taken together, because its length sets the meaning:
        // "MMMM" is the month's name, and split up it would be lost. A letter that LDML does not
        // know is quoted instead, as a bare one would not be a valid field.
        qsizetype end = i + 1;
        while (end < size && pattern.at(end) == c)
            ++end;
        if (LdmlDateFormatter::isPatternLetter(c))
            out.field(QStringView(pattern).mid(i, end - i));
        else
            out.text(pattern.mid(i, end - i));
        i = end;
    }
    return out.result();
}

std::optional<QString> DailyNoteResolver::formatDate(
    const QString &pattern, const DateContext &date)
{
    // Conversion and formatting must get the same date: parts such as "3rd" are already fixed in
    // the converted pattern.
    return LdmlDateFormatter::format(momentToDateFormat(pattern, date), date);
}

} // namespace Quorrel
