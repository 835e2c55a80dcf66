/*
 * Keeps the published demo mode flag in step with its listeners and builds the sample vault on
 * disk when it is first needed. demoVaults() reads the setting from the store and, while it is on,
 * either has createDemoVault() make a missing folder or sees to it that an existing one has a
 * stored grant. createDemoVault() works in a fixed order: folder, ".obsidian" marker, grant, then
 * the notes that sampleNotes() composes for the current day. An empty m_folder ends both methods
 * before they touch the disk.
 */
#include "vault/discovery/demomodemanager.h"

#include <QDir>
#include <QFileInfo>

#include "model/text.h"
#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "platform/files/settingsstore.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// The path is cleaned once here: "/data/demo/" and "/data/demo" are both kept as "/data/demo", so
// that appending "/.obsidian" or "/Errands.md" later gives single slashes. A setting that is
// missing counts as off. The flag is read from the store only at this point; after that m_isActive
// changes through setActivePublished() alone.
DemoModeManager::DemoModeManager(SettingsStore &defaults, const Clock &clock,
    FolderAccessManager &access, const QString &demoFolder, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_access(access)
    , m_folder(demoFolder.isEmpty() ? QString() : QDir::cleanPath(demoFolder))
    , m_isActive(defaults.boolean(demoModeEnabledKey.toString()).value_or(false))
{
}

DemoModeManager::~DemoModeManager() = default;

// Changes the published copy and tells the listeners, without writing the store. The caller has to
// set the key as well, or demoVaults(), which goes by the store, would disagree with the flag
// shown.
void DemoModeManager::setActivePublished(bool active)
{
    // The signal therefore stands for a real change, and a listener that hands the same value back
    // does not start a loop.
    if (m_isActive == active)
        return;
    // Set before the signal goes out, so that a directly connected slot calling
    // isActivePublished() already sees the new value.
    m_isActive = active;
    Q_EMIT isActivePublishedChanged(active);
}

QUrl DemoModeManager::demoVaultURL() const
{
    // Without a folder the URL is empty, and so is the path of the vault that demoVault() returns.
    return m_folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_folder);
}

Vault DemoModeManager::demoVault() const
{
    // The values follow the order of Vault's fields, so the last two are isDefault = true and
    // isManual = false. Swapping those two in the struct would still compile and silently exchange
    // their meaning here.
    return { demoVaultId.toString(), demoVaultName.toString(), demoVaultURL(), true, false };
}

QList<Vault> DemoModeManager::demoVaults()
{
    // Asking the store on each call lets a change of the setting count even before
    // setActivePublished() has run.
    if (!m_defaults.boolean(demoModeEnabledKey.toString()).value_or(false) || m_folder.isEmpty())
        return {};
    // Only a folder that is missing altogether is built. While it exists, a sample note the user
    // deleted stays deleted, because createDemoVault() is not reached from here. The second branch
    // stores a grant only when the demo id has none; in the first, createDemoVault() takes care of
    // it.
    if (!PosixFile::exists(m_folder))
        createDemoVault();
    else if (!m_access.hasBookmark(demoVaultId.toString()))
        m_access.saveVaultBookmark(demoVaultURL(), demoVaultId.toString());
    // The result of the creation is not looked at, so a caller that needs a usable folder has to
    // ask the vault's isValid().
    return { demoVault() };
}

void DemoModeManager::createDemoVault()
{
    // With an empty folder the paths below would become "/.obsidian" and "/Welcome.md", at the
    // root of the file system.
    if (m_folder.isEmpty())
        return;
    // mkpath() also makes missing parents and succeeds when the folder is already there, so the
    // method can be called again on an existing demo vault.
    QDir().mkpath(m_folder);
    // This subfolder is what Vault::isValid() tests for; without it the notes would lie in a
    // folder that does not count as a vault.
    QDir().mkpath(m_folder + u"/.obsidian"_s);
    AtomicWriter::write(m_folder + u"/.obsidian/app.json"_s, QByteArrayLiteral("{}"));
    // Like every vault the program opens, the demo vault is used through a stored grant; a
    // new grant also replaces one left stale by a folder made anew.
    if (QFileInfo(m_folder).isDir())
        m_access.saveVaultBookmark(demoVaultURL(), demoVaultId.toString());
    writeSampleNotes();
}

void DemoModeManager::writeSampleNotes()
{
    // The clock is asked once for the whole set, so that the notes agree on the day even when
    // midnight passes while they are written.
    const QList<SampleNote> notes = sampleNotes(m_clock.context());
    for (const SampleNote &note : notes)
        writeNoteIfMissing(note.name, note.text);
}

void DemoModeManager::writeNoteIfMissing(const QString &name, const QString &text)
{
    const QString path = m_folder + u'/' + name + u".md"_s;
    // Saves converting and writing a note that is already there. A file can still appear right
    // after this test, which is why the write below has its own condition.
    if (PosixFile::exists(path))
        return;
    // Never over a note that appears meanwhile.
    AtomicWriter::write(path, text.toUtf8(), AtomicWriter::Mode::CreateNew);
}

// Composes names and texts from `date` alone and writes nothing. writeSampleNotes() puts them on
// disk only where a note is missing, so a changed text here does not reach a demo vault that
// already has that note.
QList<DemoModeManager::SampleNote> DemoModeManager::sampleNotes(const DateContext &date)
{
    const QDate today = date.today();
    // Offsets count from today and carry over month ends: with today 2026-03-01, day(2) is
    // "2026-03-03" and day(-3) is "2026-02-26".
    const auto day = [&today](int offset) { return today.addDays(offset).toString(Qt::ISODate); };
    // Named exactly as the daily note resolver names today's note, so that quick add in the
    // demo vault finds this one.
    const QString todayName
        = DailyNoteResolver::formatDate(DailyNoteResolver::fallbackSource().format, date)
              .value_or(today.toString(Qt::ISODate));
    // Each list element is one line of the note, and an empty QString() in a list is a blank line.
    const auto note = [](const QString &name, const QStringList &lines) {
        return SampleNote { name, Text::joinLines(lines) };
    };

    // Dates made with day() keep the samples current on the day they are written: the negative
    // offsets belong to finished tasks, while due and scheduled dates lie on today or later. The
    // four leading spaces before some lines are part of the text and tie a description or a
    // subtask to the task above it.
    return {
        note(u"Welcome"_s,
            {
                u"# Welcome to Quorrel"_s,
                QString(),
                u"Every list in the sidebar maps to one Markdown file in this demo vault."_s,
                u"`##` headings inside a file become groups within the list."_s,
                QString(),
                u"## Get started"_s,
                QString(),
                u"- [ ] Click any task to open its detail pane"_s,
                u"- [ ] Toggle this checkbox by clicking the circle on the left"_s,
                u"- [ ] Open **Errands** in the sidebar to see a typical list 🔼"_s,
                u"- [ ] Drag a task from one list to another in the sidebar"_s,
                QString(),
                u"## Keyboard shortcuts"_s,
                QString(),
                u"- [ ] Ctrl+N — add a new task to the focused list"_s,
                u"- [ ] Ctrl+P — fuzzy switcher across lists"_s,
                u"- [ ] Ctrl+[ / Ctrl+] — back/forward"_s,
                u"- [ ] Ctrl+Alt+Meta+T — global quick-add to today's daily note 📅 "_s + day(0),
                QString(),
                u"## Done already"_s,
                QString(),
                u"- [x] Set up the demo vault ✅ "_s + day(0),
            }),
        note(u"Errands"_s,
            {
                u"# Errands"_s,
                QString(),
                u"## Groceries"_s,
                QString(),
                u"- [ ] Coffee beans 🔼 #shopping"_s,
                u"- [ ] Olive oil"_s,
                u"- [ ] Bread, sourdough"_s,
                u"- [ ] Lemons #shopping"_s,
                u"- [x] Eggs ✅ "_s + day(0),
                QString(),
                u"## Around the house"_s,
                QString(),
                u"- [ ] Replace kitchen lightbulb 🔽"_s,
                u"- [ ] Water plants 🔁 every 3 days"_s,
                u"    Big pothos in the living room dries out fastest."_s,
                u"- [ ] Pick up dry cleaning ⏳ "_s + day(2),
                u"- [-] Cancel old gym membership"_s,
                QString(),
                u"## This week"_s,
                QString(),
                u"- [ ] Renew passport 🔺 📅 "_s + day(7),
                u"- [ ] Book dentist appointment ⏫"_s,
            }),
        note(u"Project Alpha"_s,
            {
                u"# Project Alpha"_s,
                QString(),
                u"## This sprint"_s,
                QString(),
                u"- [ ] Finalize API design 🔺 📅 "_s + day(2) + u" #project-alpha"_s,
                u"    Backend team is blocked until we lock the response schema."_s,
                u"- [/] Set up CI/CD pipeline ⏫"_s,
                u"    - [x] Build runner provisioned ✅ "_s + day(0),
                u"    - [ ] Add deploy step"_s,
                u"    - [ ] Wire status checks to PRs"_s,
                u"- [ ] Write API reference docs 🔼 #docs"_s,
                QString(),
                u"## Beta launch"_s,
                QString(),
                u"- [ ] Recruit 50 beta users ⏳ "_s + day(7),
                u"- [ ] Create user onboarding flow #project-alpha"_s,
                u"- [ ] Set up #beta-feedback channel"_s,
                u"- [ ] Schedule launch retro 📅 "_s + day(14),
                QString(),
                u"## Done"_s,
                QString(),
                u"- [x] Lock product brief ✅ "_s + day(-3),
                u"- [x] Kickoff meeting with Ana, Ben, Chloe and Dev ✅ "_s + day(-1),
            }),
        note(todayName,
            {
                u"# "_s + todayName,
                QString(),
                u"## Morning"_s,
                QString(),
                u"- [ ] Review yesterday's open items 📅 "_s + todayName,
                u"- [ ] Check inbox 📅 "_s + todayName,
                u"- [x] Coffee ✅ "_s + todayName,
                QString(),
                u"## Focus"_s,
                QString(),
                u"- [ ] Ship API design doc for **Project Alpha** 🔺 📅 "_s + todayName,
                u"- [ ] 30-minute deep work block on docs site 🔼"_s,
                QString(),
                u"## Afternoon"_s,
                QString(),
                u"- [ ] 1:1 with my manager ⏳ "_s + todayName,
                u"- [ ] Code review queue ⏫"_s,
                u"- [ ] Stretch: pair with a teammate on the deploy step"_s,
                QString(),
                u"## End of day"_s,
                QString(),
                u"- [ ] Plan tomorrow's top 3"_s,
                u"- [ ] Empty inbox"_s,
            }),
        note(u"Inbox"_s,
            {
                u"# Inbox"_s,
                QString(),
                u"Things to triage. Drag them onto another list in the sidebar to file"_s,
                u"them, or press Space to mark complete in place."_s,
                QString(),
                u"## To sort"_s,
                QString(),
                u"- [ ] Reply to the design lead's email about the launch"_s,
                u"- [ ] Read the article on background sync"_s,
                u"- [ ] Buy a birthday gift for my sister 📅 "_s + day(5),
                u"- [ ] Call the vet to schedule annual checkup 🔽"_s,
                u"- [?] Should we hire a contractor for the migration?"_s,
                QString(),
                u"## Captured this week"_s,
                QString(),
                u"- [>] Look into health-savings options — moved to **Project Alpha**"_s,
                u"- [x] Cancel old streaming subscription ✅ "_s + day(-1),
            }),
    };
}

} // namespace Quorrel
