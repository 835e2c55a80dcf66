#include "identity/taskidentitystore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>
#include <QUuid>

#include <sys/stat.h>

#include "model/systemclock.h"
#include "model/taskline.h"
#include "model/text.h"
#include "platform/apppaths.h"
#include "platform/atomicwriter.h"
#include "platform/log.h"
#include "platform/mainthread.h"
#include "platform/posixfile.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &storeLog()
{
    static const Log log(u"TaskIdentityStore");
    return log;
}

// The patterns are compiled once and shared by every thread (each match clones a matcher).
const Text::IcuRegex &datePattern()
{
    static const Text::IcuRegex pattern(u"[📅⏳🛫✅]\\s*\\d{4}-\\d{2}-\\d{2}"_s);
    return pattern;
}

const Text::IcuRegex &recurrencePattern()
{
    static const Text::IcuRegex pattern(u"🔁[^📅⏳🛫✅⏬🔽🔼⏫🔺]*"_s);
    return pattern;
}

const Text::IcuRegex &whitespacePattern()
{
    static const Text::IcuRegex pattern(u"\\s+"_s);
    return pattern;
}

const QStringList &dateSignifiers()
{
    static const QStringList signifiers { u"📅"_s, u"⏳"_s, u"🛫"_s, u"✅"_s };
    return signifiers;
}

QStringView recurrenceSignifier()
{
    return u"🔁";
}

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(needles.cbegin(), needles.cend(),
        [&text](const QString &needle) { return text.contains(needle); });
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Characters that might be white space for the pattern ("\s" is [\t\n\f\r\p{Z}]) other
// than the five ASCII ones; deliberately more than it matches, as the pattern decides them.
bool mayBeOtherWhitespace(char16_t unit)
{
    if (unit < 0x20)
        return unit != u'\t' && unit != u'\n' && unit != u'\f' && unit != u'\r';
    if (unit < 0x80)
        return false;
    return QChar::isSpace(unit) || unit == 0x180E || (unit >= 0x2000 && unit <= 0x200F)
        || unit == 0xFEFF;
}

// Every run of white space made one space and the ends trimmed. Running the pattern over every
// line of a vault costs more than the rest of a reconcile, so lines whose white space is all
// ASCII (nearly all) are done by hand in one pass, with the same result.
QString collapsedAndTrimmed(const QString &text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype length = 0;
    bool inRun = true; // white space at the start is dropped
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\f' || unit == u'\r') {
            if (!inRun)
                out[length++] = u' ';
            inRun = true;
            continue;
        }
        if (mayBeOtherWhitespace(unit))
            return Text::trimmed(whitespacePattern().replaceAll(text, u" "_s));
        out[length++] = unit;
        inRun = false;
    }
    if (length > 0 && out[length - 1] == u' ')
        --length;
    result.truncate(length);
    return result;
}

// Lowest to highest.
const QStringList &priorityEmoji()
{
    static const QStringList emoji { u"⏬"_s, u"🔽"_s, u"🔼"_s, u"⏫"_s, u"🔺"_s };
    return emoji;
}

// UTF-16 code units reordered so that comparing them orders texts by Unicode scalar value:
// surrogates (U+D800-DFFF) stand for scalars above U+FFFF, so they must sort after
// U+E000-FFFF, which plain code-unit order puts after them.
int scalarOrderKey(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

int compareByScalars(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return scalarOrderKey(x) < scalarOrderKey(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// As spelt; the first component of an absolute path is "/".
QStringList pathComponents(const QString &path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(u"/"_s);
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

// The fuzzy test with the length (in characters) of the shorter text already known.
bool similarEnough(qsizetype shorterLength, const QString &firstText, const QString &secondText,
    const TaskIdentityStore::Bigrams &firstProfile, const TaskIdentityStore::Bigrams &secondProfile)
{
    if (shorterLength <= 3)
        return Text::canonicalEquals(firstText, secondText);
    const double similarity = TaskIdentityStore::diceSimilarity(firstProfile, secondProfile);
    return shorterLength < 12 ? similarity >= 0.85 : similarity >= 0.6;
}

// A text with its bigram profile and length, made on first use: most lines of a note are
// matched by their digests and never compared by similarity.
class LazyProfile {
public:
    explicit LazyProfile(const QString &text)
        : m_text(text)
    {
    }
    const QString &text() const { return m_text; }
    const TaskIdentityStore::Bigrams &grams()
    {
        if (!m_grams)
            m_grams = TaskIdentityStore::makeBigrams(m_text);
        return *m_grams;
    }
    qsizetype length()
    {
        if (m_length < 0)
            m_length = Text::graphemeCount(m_text);
        return m_length;
    }

private:
    QString m_text;
    std::optional<TaskIdentityStore::Bigrams> m_grams;
    qsizetype m_length = -1;
};

bool fuzzyMatch(LazyProfile &record, LazyProfile &candidate)
{
    return similarEnough(std::min(record.length(), candidate.length()), record.text(),
        candidate.text(), record.grams(), candidate.grams());
}

// The spelling on disk of the note whose key (components in NFC) is `key`, looked up name by
// name where the key's own spelling is not there; none when no such item exists.
std::optional<QString> findByKey(const QString &rootPath, const QString &key)
{
    QString folder = rootPath;
    QStringList spelt;
    const QStringList components = key.split(u'/');
    for (const QString &component : components) {
        QString name = component;
        if (!PosixFile::exists(folder + u'/' + name)) {
            const QStringList names = QDir(folder).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const auto match = std::find_if(names.cbegin(), names.cend(),
                [&component](const QString &entry) { return Text::nfc(entry) == component; });
            if (match == names.cend())
                return std::nullopt;
            name = *match;
        }
        spelt.append(name);
        folder += u'/' + name;
    }
    return spelt.join(u'/');
}

// A date context for telling task lines from other lines, where no date is read.
const DateContext &shapeOnlyContext()
{
    static const DateContext context
        = DateContext::at(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), QTimeZone::utc());
    return context;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The lock

TaskIdentityStore::Locked::Locked(TaskIdentityStore &store, bool waitForRecords)
    : m_store(&store)
    , m_state(&store.m_state)
{
    store.acquire(waitForRecords);
}

void TaskIdentityStore::Locked::Release::operator()(TaskIdentityStore *store) const
{
    store->release();
}

void TaskIdentityStore::acquire(bool waitForRecords)
{
    Q_ASSERT_X(m_owner.load() != std::this_thread::get_id(), "TaskIdentityStore",
        "the store's lock is not re-entrant");
    std::unique_lock guard(m_mutex);
    if (waitForRecords)
        m_recordsLoaded.wait(guard, [this] { return !m_state.isLoading; });
    guard.release();
    m_owner.store(std::this_thread::get_id());
}

void TaskIdentityStore::release()
{
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

TaskIdentityStore::Locked TaskIdentityStore::lock()
{
    return Locked(*this, true);
}

// ---------------------------------------------------------------------------------------
// Life cycle

TaskIdentityStore &TaskIdentityStore::shared()
{
    static TaskIdentityStore store;
    return store;
}

TaskIdentityStore::TaskIdentityStore()
    : TaskIdentityStore(Options {})
{
}

TaskIdentityStore::TaskIdentityStore(Options options)
    : m_launchID(options.launchID.isEmpty()
            ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
            : options.launchID)
    , m_clock(options.clock ? options.clock : &SystemClock::instance())
    , m_directory(std::move(options.directory))
    , m_startDelayed(std::move(options.startDelayed))
    , m_writeFile(std::move(options.writeFile))
    , m_alive(std::make_shared<int>(0))
    , m_flushQueue(u"com.pellwick.quorrel.identity.flush"_s)
{
    if (!m_startDelayed) {
        m_startDelayed = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            m_flushQueue.asyncAfter(delay, std::move(work));
        };
    }
    if (!m_writeFile) {
        m_writeFile = [](const QString &path, const QByteArray &data, FileError *error) {
            return AtomicWriter::writePrivate(path, data, error);
        };
    }
}

TaskIdentityStore::~TaskIdentityStore()
{
    m_alive.reset();
}

void TaskIdentityStore::activate(const Vault &vault)
{
    const QString vaultID = vault.id;
    const QUrl root = QUrl::fromLocalFile(resolvedPath(vault.path.toLocalFile()));
    const QStringList rootParts = rootComponents(root);

    // The switch itself is quick; the previous vault's save and this one's load run on the
    // flush queue, the save first, so the main thread never waits for either.
    std::optional<std::pair<QList<Record>, QString>> previous;
    quint64 activation = 0;
    State old;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        if (state.activeVaultID == vaultID)
            return;
        if (state.activeVaultID && state.isDirty)
            previous.emplace(state.recordsByID.values(), *state.activeVaultID);
        // Freed after the lock is let go: a large vault's maps take a while to free.
        old = std::exchange(state, State {});
        state.activeVaultID = vaultID;
        state.activeVaultRoot = root;
        state.activeRootParts = rootParts;
        state.flushScheduled = old.flushScheduled;
        state.activation = activation = old.activation + 1;
        state.isLoading = true;
    }
    old = State {};

    m_flushQueue.async([this, previous = std::move(previous), vaultID, activation]() mutable {
        if (previous) {
            sortRecordsForSnapshot(previous->first);
            persist(previous->first, previous->second, saveTime());
            previous.reset();
        }
        Loaded loaded = indexRecords(loadRecords(vaultID));
        storeLog().info(u"Activated identity store for vault %1 with %2 records", vaultID,
            loaded.recordsByID.size());
        {
            Locked locked(*this, false);
            State &state = locked.mutableState();
            // Another activation since has its own load under way.
            if (state.activation == activation) {
                std::swap(state.recordsByID, loaded.recordsByID);
                std::swap(state.idsByPath, loaded.idsByPath);
                state.liveCount = loaded.liveCount;
                state.isLoading = false;
            }
        }
        m_recordsLoaded.notify_all();
    });
}

TaskIdentityStore::Loaded TaskIdentityStore::indexRecords(QList<Record> records)
{
    Loaded loaded;
    // An id that occurs twice is kept once, the later record winning, and listed once under
    // that record's path: listed twice, one task could be claimed and missed in the same pass.
    QHash<QString, qsizetype> lastIndex;
    lastIndex.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        lastIndex.insert(records.at(i).id, i);
    const bool unique = lastIndex.size() == records.size();
    lastIndex.squeeze();
    loaded.recordsByID.reserve(records.size());
    QString lastPath;
    QStringList *ids = nullptr;
    for (qsizetype i = 0; i < records.size(); ++i) {
        Record &record = records[i];
        if (!unique && lastIndex.value(record.id) != i)
            continue;
        // Records of one note are stored together, so its list is found once per note.
        if (!ids || record.relativePath != lastPath) {
            lastPath = record.relativePath;
            ids = &loaded.idsByPath[lastPath];
        }
        ids->append(record.id);
        if (record.isLive())
            ++loaded.liveCount;
        const QString id = record.id;
        loaded.recordsByID.insert(id, std::move(record));
    }
    return loaded;
}

void TaskIdentityStore::deactivate()
{
    // On the flush queue, so this last save cannot be overtaken by an older delayed one; the
    // snapshot and the clearing happen in one hold of the lock, so no change falls between.
    m_flushQueue.sync([this] {
        std::optional<std::pair<QList<Record>, QString>> pending;
        {
            Locked locked = lock();
            State &state = locked.mutableState();
            if (!state.activeVaultID)
                return;
            if (state.isDirty)
                pending.emplace(state.recordsByID.values(), *state.activeVaultID);
            state.activeVaultID.reset();
            state.activeVaultRoot.reset();
            state.activeRootParts.clear();
            state.lookupsByFile.clear();
            state.filesByKey.clear();
            state.liveCount = 0;
            state.recordsByID.clear();
            state.idsByPath.clear();
            state.diskPathsByPath.clear();
            state.isDirty = false;
        }
        if (pending) {
            sortRecordsForSnapshot(pending->first);
            persist(pending->first, pending->second, saveTime());
        }
    });
}

void TaskIdentityStore::flushNow()
{
    m_flushQueue.sync([this] { flushOnQueue(); });
}

void TaskIdentityStore::flushOnQueue()
{
    QList<Record> records;
    QString vaultID;
    quint64 activation = 0;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        if (!state.activeVaultID || !state.isDirty)
            return;
        records = state.recordsByID.values();
        vaultID = *state.activeVaultID;
        activation = state.activation;
        state.isDirty = false;
    }
    // Sorted without the lock: at a large vault it takes longer than a lookup may wait.
    sortRecordsForSnapshot(records);
    if (persist(records, vaultID, saveTime()) != SaveResult::failed)
        return;
    // Not forgotten: the next save (a later change's, or the one at quit) tries again.
    Locked locked = lock();
    State &state = locked.mutableState();
    if (state.activeVaultID && state.activation == activation)
        state.isDirty = true;
}

void TaskIdentityStore::scheduleFlush()
{
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        state.isDirty = true;
        if (state.flushScheduled)
            return;
        state.flushScheduled = true;
    }
    const std::weak_ptr<int> alive = m_alive;
    m_startDelayed(flushDelay, [this, alive] {
        const auto keep = alive.lock();
        if (!keep)
            return;
        {
            Locked locked = lock();
            locked.mutableState().flushScheduled = false;
        }
        flushNow();
    });
}

// ---------------------------------------------------------------------------------------
// The store file

std::optional<QString> TaskIdentityStore::storePath(const QString &vaultID) const
{
    const QString folder = m_directory ? *m_directory : AppPaths::identityDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    return folder + u'/' + AppPaths::perVaultFileName(vaultID, u".identity.json"_s);
}

QList<TaskIdentityStore::Record> TaskIdentityStore::loadRecords(const QString &vaultID) const
{
    const auto path = storePath(vaultID);
    if (!path)
        return {};
    FileError error;
    if (const std::optional<QByteArray> data = PosixFile::readAll(*path, &error)) {
        if (const auto snapshot = Snapshot::fromJson(*data);
            snapshot && snapshot->version == Snapshot::currentVersion)
            return snapshot->records;
    } else if (error.systemError == ENOENT || error.systemError == ENOTDIR) {
        return {}; // nothing stored yet: starting empty loses nothing
    }
    // Starting empty would let the next save overwrite every stable id of the vault, so the
    // file is kept aside for a later version or a person to recover.
    storeLog().info(u"Identity store for %1 missing or unreadable; starting empty", vaultID);
    setAside(*path);
    return {};
}

void TaskIdentityStore::setAside(const QString &path) const
{
    FileError error;
    const std::optional<QString> target = PosixFile::setAside(path, m_clock->now(), &error);
    if (!target) {
        storeLog().error(
            u"Could not move unreadable identity store %1 aside: %2", path, error.description());
        return;
    }
    storeLog().info(u"Moved unreadable identity store to %1", *target);
}

TaskIdentityStore::SaveResult TaskIdentityStore::persist(
    const QList<Record> &records, const QString &vaultID, const QDateTime &savedAt) const
{
    const auto path = storePath(vaultID);
    if (!path)
        return SaveResult::nothingToWrite;
    const Snapshot snapshot { Snapshot::currentVersion, savedAt, m_launchID, records };
    const QByteArray data = snapshot.toJson();
    // A failure here shows as the write's own failure.
    AtomicWriter::makePrivateFolder(QFileInfo(*path).absolutePath());
    FileError error;
    if (!m_writeFile(*path, data, &error)) {
        storeLog().error(u"Failed to persist identity store: %1", error.description());
        return SaveResult::failed;
    }
    return SaveResult::written;
}

QDateTime TaskIdentityStore::saveTime() const
{
    return QDateTime::fromSecsSinceEpoch(m_clock->now().toSecsSinceEpoch(), QTimeZone::utc());
}

void TaskIdentityStore::sortRecordsForSnapshot(QList<Record> &records)
{
    // The id only settles records on the same line, so that equal content gives equal bytes.
    std::stable_sort(records.begin(), records.end(), [](const Record &a, const Record &b) {
        if (const int order = compareByScalars(a.relativePath, b.relativePath); order != 0)
            return order < 0;
        if (a.lineIndex != b.lineIndex)
            return a.lineIndex < b.lineIndex;
        return compareByScalars(a.id, b.id) < 0;
    });
}

// ---------------------------------------------------------------------------------------
// Identity text, digests and similarity

QString TaskIdentityStore::verificationText(const QString &text)
{
    return collapsedAndTrimmed(text);
}

QString TaskIdentityStore::identityNormalizedText(const QString &text)
{
    // The patterns can only match where their signifier occurs; most lines have none.
    QString result = text;
    if (containsAny(result, dateSignifiers()))
        result = datePattern().replaceAll(result, QString());
    for (const QString &emoji : priorityEmoji())
        result.remove(emoji);
    if (result.contains(recurrenceSignifier()))
        result = recurrencePattern().replaceAll(result, QString());
    result = isAscii(result) ? result.toLower() : Text::lowerDefault(result);
    return collapsedAndTrimmed(result);
}

QString TaskIdentityStore::digest(const QString &text)
{
    // One hasher per thread, reset each time: making one per call costs more than hashing a
    // line, and lookups digest every task of a list.
    thread_local QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.reset();
    hash.addData(text.toUtf8());
    const QByteArrayView bytes = hash.resultView();
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString result(16, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (int i = 0; i < 8; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = hex[byte >> 4];
        out[2 * i + 1] = hex[byte & 0xF];
    }
    return result;
}

QString TaskIdentityStore::resolvedPath(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Links can only be resolved where the path exists, so a deleted note (or one whose folder
    // went too) is resolved through its deepest existing ancestor.
    QString existing = absolute;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0 || existing == u"/")
            return QDir::cleanPath(absolute);
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + u'/' + rest;
        existing = slash == 0 ? u"/"_s : existing.left(slash);
    }
}

QStringList TaskIdentityStore::rootComponents(const QUrl &root)
{
    if (!root.isLocalFile())
        return {};
    QStringList components = pathComponents(resolvedPath(root.toLocalFile()));
    for (QString &component : components)
        component = Text::nfc(component);
    return components;
}

// Resolves the notes of one pass: notes share folders, so each folder is resolved once and a
// note then costs one lstat instead of a lookup of every component. Gives what resolvedPath()
// gives, for paths without "." or ".." components; others go to resolvedPath() itself.
class TaskIdentityStore::PathResolver {
public:
    QString resolve(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0 || slash == path.size() - 1 || path.contains(u"//") || path.contains(u"/./")
            || path.contains(u"/../") || path.endsWith(u"/.") || path.endsWith(u"/.."))
            return resolvedPath(path);
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return resolvedPath(path);
        // Not a link, or not there at all: either way its folder's resolution plus its name.
        const QString folder = path.left(slash);
        auto resolved = m_folders.constFind(folder);
        if (resolved == m_folders.cend())
            resolved = m_folders.insert(folder, resolvedPath(folder));
        return (*resolved == u"/" ? QString() : *resolved) + path.mid(slash);
    }

private:
    QHash<QString, QString> m_folders;
};

std::optional<TaskIdentityStore::VaultPath> TaskIdentityStore::vaultPath(
    const QUrl &file, const QStringList &rootParts, PathResolver *resolver)
{
    if (!file.isLocalFile() || rootParts.isEmpty())
        return std::nullopt;
    const QString local = file.toLocalFile();
    const QStringList fileParts
        = pathComponents(resolver ? resolver->resolve(local) : resolvedPath(local));
    if (rootParts.size() >= fileParts.size())
        return std::nullopt;
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        if (Text::nfc(fileParts.at(i)) != rootParts.at(i))
            return std::nullopt;
    }
    const QStringList onDisk = fileParts.mid(rootParts.size());
    QStringList key;
    key.reserve(onDisk.size());
    for (const QString &component : onDisk)
        key.append(Text::nfc(component));
    return VaultPath { key.join(u'/'), onDisk.join(u'/'), file };
}

std::optional<QString> TaskIdentityStore::relativePath(const QUrl &file, const QUrl &root)
{
    const auto path = vaultPath(file, rootComponents(root));
    if (!path)
        return std::nullopt;
    return path->key;
}

TaskIdentityStore::Bigrams TaskIdentityStore::makeBigrams(const QString &text)
{
    Bigrams profile;
    const QStringList characters = Text::graphemes(text);
    if (characters.isEmpty())
        return profile;
    if (characters.size() == 1) {
        profile.counts.insert(Text::nfc(text), 1);
        profile.total = 1;
        return profile;
    }
    for (qsizetype i = 0; i + 1 < characters.size(); ++i)
        ++profile.counts[Text::nfc(characters.at(i) + characters.at(i + 1))];
    profile.total = int(characters.size() - 1);
    return profile;
}

double TaskIdentityStore::diceSimilarity(const Bigrams &first, const Bigrams &second)
{
    if (first.total < 1 || second.total < 1)
        return 0.0;
    const bool firstSmaller = first.counts.size() <= second.counts.size();
    const Bigrams &smaller = firstSmaller ? first : second;
    const Bigrams &larger = firstSmaller ? second : first;
    qint64 shared = 0;
    for (auto it = smaller.counts.cbegin(); it != smaller.counts.cend(); ++it) {
        const auto other = larger.counts.constFind(it.key());
        if (other != larger.counts.cend())
            shared += std::min(it.value(), other.value());
    }
    return 2.0 * double(shared) / (double(first.total) + double(second.total));
}

bool TaskIdentityStore::isFuzzyMatch(const QString &firstText, const QString &secondText,
    const Bigrams &firstProfile, const Bigrams &secondProfile)
{
    const qsizetype length
        = std::min(Text::graphemeCount(firstText), Text::graphemeCount(secondText));
    return similarEnough(length, firstText, secondText, firstProfile, secondProfile);
}

QList<std::pair<int, int>> TaskIdentityStore::pairByClosestLine(QList<int> candidatePositions,
    QList<int> recordPositions, const QList<int> &candidateLines, const QList<Record> &records)
{
    if (candidatePositions.size() == 1 && recordPositions.size() == 1)
        return { { candidatePositions.first(), recordPositions.first() } };

    QList<std::pair<int, int>> pairs;
    pairs.reserve(std::min(candidatePositions.size(), recordPositions.size()));
    while (!candidatePositions.isEmpty() && !recordPositions.isEmpty()) {
        qsizetype bestC = -1;
        qsizetype bestR = -1;
        qint64 bestDistance = 0;
        for (qsizetype ci = 0; ci < candidatePositions.size(); ++ci) {
            const int c = candidatePositions.at(ci);
            for (qsizetype ri = 0; ri < recordPositions.size(); ++ri) {
                const int r = recordPositions.at(ri);
                const qint64 distance
                    = std::abs(qint64(records.at(r).lineIndex) - qint64(candidateLines.at(c)));
                const bool better = bestC < 0 || distance < bestDistance
                    || (distance == bestDistance
                        && (c < candidatePositions.at(bestC)
                            || (c == candidatePositions.at(bestC)
                                && r < recordPositions.at(bestR))));
                if (better) {
                    bestC = ci;
                    bestR = ri;
                    bestDistance = distance;
                }
            }
        }
        pairs.append({ candidatePositions.at(bestC), recordPositions.at(bestR) });
        candidatePositions.removeAt(bestC);
        recordPositions.removeAt(bestR);
    }
    return pairs;
}

// ---------------------------------------------------------------------------------------
// Reconciling

struct TaskIdentityStore::Candidate {
    int lineIndex = 0;
    QString identityNorm;
    QString identityDigest;
    QString verificationDigest;
};

void TaskIdentityStore::sortRecordsByLine(QList<Record> &records)
{
    std::stable_sort(records.begin(), records.end(),
        [](const Record &a, const Record &b) { return a.lineIndex < b.lineIndex; });
}

TaskIdentityStore::FileReconcile TaskIdentityStore::reconcileFile(
    Locked &locked, const QString &relativePath, const ParseOutcome &outcome)
{
    State &state = locked.mutableState();
    FileReconcile result;
    switch (outcome.kind) {
    case ParseOutcome::Kind::unavailable:
        return result;
    case ParseOutcome::Kind::deleted:
        // The records stay until the caller's miss handling expires them.
        result.missedIDs = state.idsByPath.value(relativePath);
        result.claimedCount = 1;
        return result;
    case ParseOutcome::Kind::parsed:
        break;
    }

    // In flattenTasks' order, without copying every task.
    QList<const TaskItem *> tasks;
    const auto flatten = [&tasks](const auto &self, const QList<TaskItem> &items) -> void {
        for (const TaskItem &item : items) {
            tasks.append(&item);
            self(self, item.subtasks);
        }
    };
    flatten(flatten, outcome.tasks);

    QList<Record> records;
    {
        const QStringList listed = state.idsByPath.value(relativePath);
        records.reserve(listed.size());
        for (const QString &id : listed) {
            const auto found = state.recordsByID.constFind(id);
            if (found != state.recordsByID.cend())
                records.append(*found);
        }
    }
    sortRecordsByLine(records);

    QList<Candidate> candidates;
    QList<int> candidateLines;
    candidates.reserve(tasks.size());
    candidateLines.reserve(tasks.size());
    for (const TaskItem *task : std::as_const(tasks)) {
        Candidate candidate;
        candidate.lineIndex = task->lineIndex;
        candidate.identityNorm = identityNormalizedText(task->rawText);
        candidate.identityDigest = digest(candidate.identityNorm);
        candidate.verificationDigest = digest(verificationText(task->rawText));
        candidateLines.append(task->lineIndex);
        candidates.append(std::move(candidate));
    }
    const int candidateCount = int(candidates.size());
    const int recordCount = int(records.size());

    std::vector<LazyProfile> candidateProfiles;
    std::vector<LazyProfile> recordProfiles;
    candidateProfiles.reserve(candidates.size());
    recordProfiles.reserve(records.size());
    for (const Candidate &candidate : std::as_const(candidates))
        candidateProfiles.emplace_back(candidate.identityNorm);
    for (const Record &record : std::as_const(records))
        recordProfiles.emplace_back(record.identityNormalizedText);

    std::vector<bool> claimed(records.size(), false);
    int claimedCount = 0;
    std::vector<std::optional<std::pair<QString, IdentityProvenance>>> assignments(
        candidates.size());
    const auto assign = [&](int c, int r, IdentityProvenance provenance) {
        claimed[r] = true;
        ++claimedCount;
        assignments[c].emplace(records.at(r).id, provenance);
    };

    // Equal digests pair lines with records by a map, without comparing texts pairwise. A
    // group of several equal lines or records is ambiguous: which is which is only a guess.
    const auto matchByDigest = [&](QString Candidate::*candidateDigest,
                                   QString Record::*recordDigest, bool wholeRecordGroup,
                                   auto provenanceOf) {
        // Positions sorted by digest, each group in ascending position order: a merge of the
        // two lists finds the groups with fewer allocations than maps of lists would.
        std::vector<int> recordOrder;
        recordOrder.reserve(records.size());
        for (int r = 0; r < recordCount; ++r) {
            if (wholeRecordGroup || !claimed[r])
                recordOrder.push_back(r);
        }
        if (recordOrder.empty())
            return;
        std::vector<int> candidateOrder;
        candidateOrder.reserve(candidates.size());
        for (int c = 0; c < candidateCount; ++c) {
            if (!assignments[c])
                candidateOrder.push_back(c);
        }
        const auto recordKey
            = [&](int r) -> const QString & { return records.at(r).*recordDigest; };
        const auto candidateKey
            = [&](int c) -> const QString & { return candidates.at(c).*candidateDigest; };
        std::stable_sort(recordOrder.begin(), recordOrder.end(),
            [&](int a, int b) { return recordKey(a) < recordKey(b); });
        std::stable_sort(candidateOrder.begin(), candidateOrder.end(),
            [&](int a, int b) { return candidateKey(a) < candidateKey(b); });

        // The groups are disjoint, so the order in which they are visited does not matter.
        std::size_t recordStart = 0;
        for (std::size_t candidateStart = 0; candidateStart < candidateOrder.size();) {
            const QString &key = candidateKey(candidateOrder[candidateStart]);
            std::size_t candidateEnd = candidateStart + 1;
            while (candidateEnd < candidateOrder.size()
                && candidateKey(candidateOrder[candidateEnd]) == key)
                ++candidateEnd;
            while (recordStart < recordOrder.size() && recordKey(recordOrder[recordStart]) < key)
                ++recordStart;
            std::size_t recordEnd = recordStart;
            while (recordEnd < recordOrder.size() && recordKey(recordOrder[recordEnd]) == key)
                ++recordEnd;

            const std::size_t candidateCountInGroup = candidateEnd - candidateStart;
            const std::size_t recordCountInGroup = recordEnd - recordStart;
            if (candidateCountInGroup == 1 && recordCountInGroup == 1) {
                const int r = recordOrder[recordStart];
                if (!claimed[r])
                    assign(candidateOrder[candidateStart], r, provenanceOf(r));
            } else if (recordCountInGroup > 0) {
                const QList<int> group(candidateOrder.begin() + qsizetype(candidateStart),
                    candidateOrder.begin() + qsizetype(candidateEnd));
                QList<int> unclaimed;
                for (std::size_t i = recordStart; i < recordEnd; ++i) {
                    if (!claimed[recordOrder[i]])
                        unclaimed.append(recordOrder[i]);
                }
                if (!unclaimed.isEmpty()) {
                    const auto pairs = pairByClosestLine(group, unclaimed, candidateLines, records);
                    for (const auto &[c, r] : pairs)
                        assign(c, r, IdentityProvenance::fuzzy);
                }
            }
            candidateStart = candidateEnd;
            recordStart = recordEnd;
        }
    };

    // Pass A: the line is unchanged (at most moved).
    matchByDigest(&Candidate::verificationDigest, &Record::verificationDigest, true,
        [](int) { return IdentityProvenance::exact; });
    // Pass B: only dates, priority or recurrence changed; the record's doubt is kept.
    matchByDigest(&Candidate::identityDigest, &Record::identityDigest, false,
        [&records](int r) { return records.at(r).provenance; });

    // Pass C: reworded in place. Only the first unclaimed record on the line is tried.
    QHash<int, QList<int>> recordsByLine;
    for (int r = 0; r < recordCount; ++r)
        recordsByLine[records.at(r).lineIndex].append(r);
    for (int c = 0; c < candidateCount; ++c) {
        if (assignments[c])
            continue;
        const auto onLine = recordsByLine.constFind(candidates.at(c).lineIndex);
        if (onLine == recordsByLine.cend())
            continue;
        const auto first = std::find_if(
            onLine->cbegin(), onLine->cend(), [&claimed](int r) { return !claimed[r]; });
        if (first == onLine->cend())
            continue;
        if (fuzzyMatch(recordProfiles[*first], candidateProfiles[c]))
            assign(c, *first, IdentityProvenance::fuzzy);
    }

    // Pass D: reworded and moved a little. Comparing every pair costs too much when a note was
    // rewritten wholesale, so then the remaining lines simply get new ids.
    QList<int> unassigned;
    for (int c = 0; c < candidateCount; ++c) {
        if (!assignments[c])
            unassigned.append(c);
    }
    if (unassigned.size() <= maxNearbyCandidates && recordCount > 0) {
        for (const int c : std::as_const(unassigned)) {
            const int line = candidates.at(c).lineIndex;
            // The records are sorted by line, so those within reach are one run of them.
            const auto from = std::lower_bound(records.cbegin(), records.cend(),
                qint64(line) - maxNearbyDistance,
                [](const Record &record, qint64 value) { return record.lineIndex < value; });
            int best = -1;
            double bestScore = 0;
            qint64 bestDistance = 0;
            for (auto it = from; it != records.cend(); ++it) {
                const int r = int(it - records.cbegin());
                const qint64 distance = std::abs(qint64(it->lineIndex) - qint64(line));
                if (qint64(it->lineIndex) > qint64(line) + maxNearbyDistance)
                    break;
                if (claimed[r] || distance > maxNearbyDistance)
                    continue;
                if (!fuzzyMatch(recordProfiles[r], candidateProfiles[c]))
                    continue;
                const double score
                    = diceSimilarity(recordProfiles[r].grams(), candidateProfiles[c].grams());
                const bool better = best < 0 || score > bestScore
                    || (score == bestScore
                        && (distance < bestDistance
                            || (distance == bestDistance
                                && it->lineIndex < records.at(best).lineIndex)));
                if (better) {
                    best = r;
                    bestScore = score;
                    bestDistance = distance;
                }
            }
            if (best >= 0)
                assign(c, best, IdentityProvenance::fuzzy);
        }
    }

    QStringList orderedIDs;
    orderedIDs.reserve(candidateCount + recordCount - claimedCount);
    for (int c = 0; c < candidateCount; ++c) {
        if (!assignments[c]) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            assignments[c].emplace(id, IdentityProvenance::exact);
        }
        const auto &[id, provenance] = *assignments[c];
        const Candidate &candidate = candidates.at(c);
        const auto old = state.recordsByID.find(id);
        Record updated;
        if (old != state.recordsByID.end())
            updated = *old;
        else
            updated.id = id;
        updated.relativePath = relativePath;
        updated.lineIndex = candidate.lineIndex;
        updated.identityDigest = candidate.identityDigest;
        updated.verificationDigest = candidate.verificationDigest;
        updated.identityNormalizedText = candidate.identityNorm;
        updated.provenance = provenance;
        updated.missCount = 0;
        updated.firstMissAt.reset();
        updated.lastMissAt.reset();
        updated.firstMissLaunchID.reset();
        if (old == state.recordsByID.end() || !old->isLive())
            ++state.liveCount;
        if (old == state.recordsByID.end()) {
            result.changed = true;
            state.recordsByID.emplace(id, std::move(updated));
        } else if (*old != updated) {
            result.changed = true;
            *old = std::move(updated);
        }
        orderedIDs.append(id);
        result.lineIDs.insert(candidate.lineIndex, id);
    }

    for (int r = 0; r < recordCount; ++r) {
        if (!claimed[r])
            result.missedIDs.append(records.at(r).id);
    }
    // Ids listed without a record drop out here.
    state.idsByPath.insert(relativePath, orderedIDs + result.missedIDs);
    forgetLookups(state, relativePath);
    result.claimedCount = claimedCount;
    return result;
}

void TaskIdentityStore::rememberDiskPath(State &state, const VaultPath &path)
{
    if (!state.idsByPath.contains(path.key))
        return;
    if (path.onDisk == path.key)
        state.diskPathsByPath.remove(path.key);
    else
        state.diskPathsByPath.insert(path.key, path.onDisk);
}

void TaskIdentityStore::reconcileAll(const QHash<QUrl, ParseOutcome> &outcomes)
{
    QStringList rootParts;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        if (!locked.state().activeVaultRoot)
            return;
        rootParts = locked.state().activeRootParts;
        activation = locked.state().activation;
    }
    // Resolving links touches the disk once per note, so it happens without the lock, which
    // lookups from the main thread would otherwise wait for.
    PathResolver resolver;
    QList<std::pair<VaultPath, const ParseOutcome *>> notes;
    notes.reserve(outcomes.size());
    for (auto entry = outcomes.cbegin(); entry != outcomes.cend(); ++entry) {
        if (auto path = vaultPath(entry.key(), rootParts, &resolver))
            notes.append({ std::move(*path), &entry.value() });
        else
            storeLog().error(u"Skipping out-of-vault file in reconcileAll: %1", entry.key().path());
    }

    bool changed = false;
    bool missesApplied = false;
    {
        std::optional<Locked> held(lock());
        // The paths were worked out against the vault active then; another one (or the same
        // one activated anew) has different maps.
        const auto stillActive = [&held, activation] {
            const State &state = held->state();
            return state.activeVaultRoot && state.activation == activation;
        };
        if (!stillActive())
            return;
        QElapsedTimer holding;
        holding.start();
        QStringList pooledMisses;
        for (const auto &[path, outcome] : std::as_const(notes)) {
            // A whole vault takes a second; lookups from the main thread must not wait that
            // long, so the lock is let go now and then between notes.
            if (holding.elapsed() >= maxLockHoldMs) {
                held.reset();
                held.emplace(lock());
                if (!stillActive())
                    return;
                holding.restart();
            }
            Locked &locked = *held;
            State &state = locked.mutableState();
            const FileReconcile file = reconcileFile(locked, path.key, *outcome);
            rememberFile(state, path.file, path.key);
            if (outcome->kind != ParseOutcome::Kind::deleted)
                rememberDiskPath(state, path);
            // A note none of whose records was found was rewritten, not emptied by accident:
            // its old records do not miss. A deleted note reports one claim, so they do.
            if (file.claimedCount >= 1)
                pooledMisses.append(file.missedIDs);
            changed = changed || file.changed;
        }
        // Counted after the pass's matches: new and re-matched records are live, and so are
        // the ones about to miss.
        const qsizetype live = held->state().liveCount;
        if (!pooledMisses.isEmpty()) {
            if (live == 0 || double(pooledMisses.size()) / double(live) <= 0.5) {
                applyMisses(*held, pooledMisses);
                missesApplied = true;
            } else {
                // Half the vault vanishing at once is far more likely a sync or mount glitch
                // than the user's doing; counting it would start expiring every id.
                storeLog().error(u"Mass-loss guard tripped: %1 of %2 records would miss. "
                                 u"Discarding all increments.",
                    pooledMisses.size(), qint64(live));
            }
        }
    }
    if (changed || missesApplied)
        scheduleFlush();
}

QMap<int, QString> TaskIdentityStore::reconcile(const QUrl &file, const ParseOutcome &outcome)
{
    QStringList rootParts;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        if (!locked.state().activeVaultRoot)
            return {};
        rootParts = locked.state().activeRootParts;
        activation = locked.state().activation;
    }
    // Resolving links touches the disk, so it happens without the lock.
    const auto path = vaultPath(file, rootParts);
    if (!path) {
        storeLog().error(u"Refusing to reconcile a file outside the vault root: %1", file.path());
        return {};
    }

    FileReconcile result;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        // The path was worked out against the vault active then; another one (or the same
        // one activated anew) has different maps.
        if (!state.activeVaultRoot || state.activation != activation)
            return {};
        result = reconcileFile(locked, path->key, outcome);
        rememberFile(state, file, path->key);
        if (outcome.kind != ParseOutcome::Kind::deleted)
            rememberDiskPath(state, *path);
        if (!result.missedIDs.isEmpty() && result.claimedCount > 0)
            applyMisses(locked, result.missedIDs);
    }
    if (result.changed || !result.missedIDs.isEmpty())
        scheduleFlush();
    return result.lineIDs;
}

void TaskIdentityStore::applyMisses(Locked &locked, const QStringList &ids) const
{
    Q_ASSERT_X(locked.m_store.get() == this, "TaskIdentityStore::applyMisses",
        "the guard belongs to another store");
    State &state = locked.mutableState();
    const QDateTime now = m_clock->now();
    QStringList expired;
    for (const QString &id : ids) {
        const auto found = state.recordsByID.find(id);
        if (found == state.recordsByID.end())
            continue;
        Record &record = *found;
        if (record.isLive()) {
            --state.liveCount;
            forgetLookups(state, record.relativePath);
        }
        ++record.missCount;
        if (!record.firstMissAt) {
            record.firstMissAt = now;
            record.firstMissLaunchID = m_launchID;
        }
        record.lastMissAt = now;
        // A task gone for a while within one run may just be cut and not yet pasted; only
        // misses that also span a restart and a day are taken as the task being gone.
        if (record.missCount >= expiryMissCount && record.firstMissLaunchID
            && *record.firstMissLaunchID != m_launchID
            && record.firstMissAt->msecsTo(*record.lastMissAt) >= expiryAgeMs)
            expired.append(id);
    }
    for (const QString &id : std::as_const(expired)) {
        const auto found = state.recordsByID.constFind(id);
        if (found == state.recordsByID.cend())
            continue;
        const QString path = found->relativePath;
        state.recordsByID.erase(found);
        const auto listed = state.idsByPath.find(path);
        if (listed == state.idsByPath.end())
            continue;
        listed->removeAll(id);
        if (listed->isEmpty()) {
            state.idsByPath.erase(listed);
            state.diskPathsByPath.remove(path);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Locating tasks, drift and confirmation

QUrl TaskIdentityStore::noteURL(const QUrl &root, const QString &relativePath)
{
    QString base = root.toLocalFile();
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl::fromLocalFile(base + relativePath);
}

std::optional<QString> TaskIdentityStore::identity(const TaskItem &task)
{
    QStringList rootParts;
    quint64 activation = 0;
    std::optional<QString> key;
    bool resolved = false;
    {
        // On the main thread, answers at once while the records are read: the lists ask there.
        Locked locked(*this, !MainThread::isCurrent());
        State &state = locked.mutableState();
        if (!state.activeVaultRoot || state.isLoading)
            return std::nullopt;
        activation = state.activation;
        const auto found = state.lookupsByFile.find(task.sourceFile);
        if (found == state.lookupsByFile.end()) {
            rootParts = state.activeRootParts;
        } else if (!found->key) {
            return std::nullopt;
        } else {
            refreshLookup(state, *found);
            for (const State::LookupLine &line : std::as_const(found->live)) {
                if (line.lineIndex == task.lineIndex && !line.seenDigest.isEmpty()
                    && line.seenRawText == task.rawText)
                    return matchIdentity(*found, line.seenDigest, task.lineIndex);
            }
            key = found->key;
            resolved = true;
        }
    }
    // Without the lock: resolving touches the disk, and hashing costs more than the rest.
    if (!resolved) {
        if (const auto path = vaultPath(task.sourceFile, rootParts))
            key = path->key;
    }
    const QString wanted = digest(verificationText(task.rawText));

    Locked locked(*this, false);
    State &state = locked.mutableState();
    if (!state.activeVaultRoot || state.activation != activation)
        return std::nullopt;
    State::NoteLookup &lookup = rememberFile(state, task.sourceFile, key);
    if (!key)
        return std::nullopt;
    refreshLookup(state, lookup);
    for (State::LookupLine &line : lookup.live) {
        if (line.lineIndex == task.lineIndex) {
            line.seenRawText = task.rawText;
            line.seenDigest = wanted;
        }
    }
    return matchIdentity(lookup, wanted, task.lineIndex);
}

TaskIdentityStore::State::NoteLookup &TaskIdentityStore::rememberFile(
    State &state, const QUrl &file, const std::optional<QString> &key)
{
    auto found = state.lookupsByFile.find(file);
    if (found != state.lookupsByFile.end() && found->key == key)
        return *found;
    if (found == state.lookupsByFile.end())
        found = state.lookupsByFile.insert(file, {});
    else if (found->key)
        state.filesByKey[*found->key].removeOne(file);
    found->key = key;
    found->isCurrent = false;
    found->live.clear();
    if (key)
        state.filesByKey[*key].append(file);
    return *found;
}

void TaskIdentityStore::forgetLookups(State &state, const QString &key)
{
    const auto files = state.filesByKey.constFind(key);
    if (files == state.filesByKey.cend())
        return;
    for (const QUrl &file : *files) {
        const auto lookup = state.lookupsByFile.find(file);
        if (lookup != state.lookupsByFile.end())
            lookup->isCurrent = false;
    }
}

void TaskIdentityStore::refreshLookup(const State &state, State::NoteLookup &lookup)
{
    if (lookup.isCurrent || !lookup.key)
        return;
    lookup.live.clear();
    for (const QString &id : state.idsByPath.value(*lookup.key)) {
        const auto record = state.recordsByID.constFind(id);
        if (record != state.recordsByID.cend() && record->isLive())
            lookup.live.append({ id, record->lineIndex, record->verificationDigest, {}, {} });
    }
    lookup.isCurrent = true;
}

std::optional<QString> TaskIdentityStore::matchIdentity(
    const State::NoteLookup &lookup, const QString &wanted, int lineIndex)
{
    const State::LookupLine *onlyMatch = nullptr;
    int matches = 0;
    for (const State::LookupLine &line : lookup.live) {
        if (line.verificationDigest != wanted)
            continue;
        if (line.lineIndex == lineIndex)
            return line.id;
        ++matches;
        onlyMatch = &line;
    }
    if (matches != 1)
        return std::nullopt;
    return onlyMatch->id;
}

std::optional<TaskLocation> TaskIdentityStore::location(const Locked &locked, const QString &id)
{
    const State &state = locked.state();
    const auto record = state.recordsByID.constFind(id);
    if (record == state.recordsByID.cend() || !record->isLive() || !state.activeVaultRoot)
        return std::nullopt;
    const QString onDisk = state.diskPathsByPath.value(record->relativePath, record->relativePath);
    return TaskLocation { noteURL(*state.activeVaultRoot, onDisk), record->lineIndex,
        record->identityDigest, record->verificationDigest, record->provenance };
}

std::optional<FreshTaskLine> TaskIdentityStore::resolveFresh(
    const QString &id, std::optional<SafeFileWriter::Error> *error)
{
    if (error)
        error->reset();
    std::optional<TaskLocation> located;
    QString key;
    QUrl root;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        located = location(locked, id);
        if (!located)
            return std::nullopt;
        key = locked.state().recordsByID.value(id).relativePath;
        root = *locked.state().activeVaultRoot;
        activation = locked.state().activation;
    }

    QString path = located->fileURL.toLocalFile();
    if (!PosixFile::exists(path)) {
        // Not reconciled in this run yet, or renamed since, the note may be spelt otherwise
        // than the store knows it.
        const auto onDisk = findByKey(root.toLocalFile(), key);
        if (!onDisk)
            return std::nullopt;
        located->fileURL = noteURL(root, *onDisk);
        path = located->fileURL.toLocalFile();
        Locked locked = lock();
        State &state = locked.mutableState();
        if (state.activeVaultRoot && state.activation == activation)
            rememberDiskPath(state, { key, *onDisk, {} });
    }

    SafeFileWriter::Error readError;
    const auto read = SafeFileWriter::readStable(path, &readError);
    if (!read) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    const QStringList lines = Text::splitLines(read->text);
    if (located->lineIndex < 0 || located->lineIndex >= lines.size())
        return std::nullopt;

    FreshTaskLine fresh;
    fresh.rawLine = lines.at(located->lineIndex);
    fresh.fileURL = located->fileURL;
    fresh.lineIndex = located->lineIndex;
    fresh.block = blockExtent(lines, located->lineIndex);
    const QString found = digest(verificationText(checkboxBody(fresh.rawLine)));
    if (found != located->verificationDigest)
        fresh.driftReason
            = FreshTaskLine::DriftReason::contentChanged(located->verificationDigest, found);
    else if (located->provenance == IdentityProvenance::fuzzy)
        fresh.driftReason = FreshTaskLine::DriftReason::unconfirmedFuzzyMatch();
    fresh.hasDrifted = fresh.driftReason.kind != FreshTaskLine::DriftReason::Kind::none;
    return fresh;
}

void TaskIdentityStore::confirmFuzzy(const QString &id, const QString &verificationDigest)
{
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        const auto record = state.recordsByID.find(id);
        // A stale digest means the line changed after the user saw it: that is not what they
        // confirmed.
        if (record == state.recordsByID.end() || record->verificationDigest != verificationDigest
            || record->provenance != IdentityProvenance::fuzzy)
            return;
        record->provenance = IdentityProvenance::exact;
    }
    scheduleFlush();
}

QString TaskIdentityStore::checkboxBody(const QString &line)
{
    const qsizetype close = line.indexOf(u']');
    QStringView body = close < 0 ? QStringView(line) : QStringView(line).mid(close + 1);
    while (!body.isEmpty() && body.front() == u' ')
        body = body.mid(1);
    while (!body.isEmpty() && body.back() == u' ')
        body.chop(1);
    return body.toString();
}

int TaskIdentityStore::leadingIndentWidth(const QString &line)
{
    int width = 0;
    while (width < line.size() && (line.at(width) == u' ' || line.at(width) == u'\t'))
        ++width;
    return width;
}

TaskBlockExtent TaskIdentityStore::blockExtent(const QStringList &lines, int index)
{
    TaskBlockExtent extent;
    extent.range = { index, index };
    if (index < 0 || index >= lines.size())
        return extent;
    const int base = leadingIndentWidth(lines.at(index));
    qsizetype next = index + 1;
    bool endedAtBlank = false;
    while (next < lines.size()) {
        const QString &line = lines.at(next);
        if (Text::isBlank(line)) {
            endedAtBlank = true;
            break;
        }
        if (leadingIndentWidth(line) <= base)
            break;
        ++next;
    }
    extent.range.last = std::max(index, int(next - 1));
    for (qsizetype i = index + 1; i < next; ++i) {
        if (TaskLine::parse(lines.at(i), shapeOnlyContext()))
            ++extent.subtaskCount;
    }
    if (endedAtBlank && next + 1 < lines.size()) {
        const QString &after = lines.at(next + 1);
        extent.hasOrphanedContinuation = !Text::isBlank(after) && leadingIndentWidth(after) > base;
    }
    return extent;
}

void flattenTasks(const QList<TaskItem> &tasks, QList<TaskItem> &result)
{
    for (const TaskItem &task : tasks) {
        result.append(task);
        flattenTasks(task.subtasks, result);
    }
}

} // namespace Quorrel
