#include "vault/indexing/noteloader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/text.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/parallelwork.h"
#include "vault/access/pathcontainment.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Workers take this many candidates at a time: enough to keep the shared counter cold, few
// enough that the last notes spread over all threads.
constexpr qsizetype batchSize = 16;

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// Whether a listed name survives decoding and encoding again; most names are ASCII and cost
// one pass.
bool isUtf8Name(const char *name)
{
    const char *end = name;
    bool ascii = true;
    for (; *end; ++end)
        ascii = ascii && static_cast<unsigned char>(*end) < 0x80;
    if (ascii)
        return true;
    const QByteArrayView bytes(name, end - name);
    return QFile::encodeName(QFile::decodeName(bytes.toByteArray())) == bytes;
}

// A note or folder whose tasks the user would miss without a word: said once for each scan or
// re-read that meets it.
void logUnreadable(const QString &path, const QString &reason)
{
    Log(u"NoteLoader").error(u"Cannot read %1: %2", path, reason);
}

} // namespace

NoteLoader::NoteLoader(const Clock &clock, const QString &traceFilePath, QThreadPool *readers)
    : m_clock(clock)
    , m_trace(clock, traceFilePath)
    , m_readers(readers)
{
}

void NoteLoader::setReadableCheck(std::function<bool(const QString &path)> check)
{
    m_readable = std::move(check);
}

void NoteLoader::setThreadCount(int threads)
{
    m_threads = std::max(0, threads);
}

bool NoteLoader::isReadable(const QString &path) const
{
    // Without a check of its own, opening the file is the test: asking first would only cost
    // another lookup of the path.
    return !m_readable || m_readable(path);
}

bool NoteLoader::isExcludedPath(QStringView path)
{
    // Asked of every item the walk meets: each excluded name starts with "/.", and a path holds
    // few dots, where three substring searches each hashed the whole path.
    for (qsizetype dot = Text::indexOfUnit(path, u'.'); dot >= 0;
         dot = Text::indexOfUnit(path, u'.', dot + 1)) {
        if (dot == 0 || path[dot - 1] != u'/')
            continue;
        const QStringView name = path.sliced(dot - 1);
        if (name.startsWith(u"/.obsidian/") || name.startsWith(u"/.trash/")
            || name.startsWith(u"/.git/"))
            return true;
    }
    return false;
}

bool NoteLoader::isLinkToNoteOf(const QString &path, const QString &resolvedFolder)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    const std::optional<QString> target = PathContainment::resolvedPath(path);
    if (!target || ::stat(QFile::encodeName(*target).constData(), &info) != 0
        || !S_ISREG(info.st_mode))
        return false;
    const std::optional<QString> relative = PathContainment::relativePath(resolvedFolder, *target);
    // A note the walk lists: Markdown, and no hidden or excluded item on its way.
    return relative && hasMarkdownExtension(*relative) && !relative->startsWith(u'.')
        && !relative->contains(u"/."_s);
}

bool NoteLoader::hasMarkdownExtension(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name that only starts with a dot (".md") has no extension.
    return dot > 0 && name.mid(dot + 1).compare(u"md", Qt::CaseInsensitive) == 0;
}

QString NoteLoader::decode(QByteArrayView bytes)
{
    QString room;
    return decodeInto(bytes, room);
}

QString NoteLoader::decodeInto(QByteArrayView bytes, QString &room)
{
    // Held elsewhere still (a caller kept the last text): that one stays as it is.
    if (!room.isDetached())
        room = QString();
    // Decoded once: invalid input shows as the decoder's error, not by a check beforehand.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    room.resize(decoder.requiredSpace(bytes.size()));
    const QChar *end = decoder.appendToBuffer(room.data(), bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes); // takes any bytes
    room.truncate(end - room.constData());
    return room.isEmpty() ? QString() : room;
}

std::optional<QString> NoteLoader::readNoteText(const QString &path) const
{
    return readNoteText(path, AT_FDCWD, QFile::encodeName(path).constData());
}

std::optional<QString> NoteLoader::readNoteText(
    const QString &path, int folder, const char *name) const
{
    if (!isReadable(path)) {
        logUnreadable(path, FileError::fromErrno(EACCES, path).description());
        return std::nullopt;
    }
    // Not blocking, and only regular files: a note name may belong to a pipe or a device
    // (through a symlink), which would never end or never answer.
    // One buffer per reading thread; a rare large note's room is let go again.
    constexpr qsizetype maxKept = 256 * 1024;
    thread_local QByteArray buffer;
    // The text is decoded into the room the thread's last text took once that one is let go:
    // a scan decodes every note, and a new block for each kept the allocator's locks busy.
    thread_local QString decoded;
    FileError error;
    const bool read = PosixFile::readInto(folder, name, path, buffer, &error);
    std::optional<QString> text;
    if (read)
        text = decodeInto(buffer, decoded);
    // A note removed since it was listed is no note any more, not one that is hidden.
    else if (error.systemError != ENOENT && error.systemError != ENOTDIR)
        logUnreadable(path, error.description());
    if (buffer.capacity() > maxKept)
        buffer = QByteArray();
    if (decoded.capacity() > maxKept)
        decoded = QString();
    return text;
}

namespace {

// Walks below an opened folder, depth first and in directory order, entering each folder where
// it is met, and hands over every candidate's path. A link to another note of the folder is
// left out: that note is listed under its own path.
// `mayList`, when set, may refuse a folder as the loader's readable check refuses a note.
void walkMarkdown(DIR *root, const QString &folder, const std::function<void(QString)> &found,
    const NoteLoader::FolderGate &beforeListing = {}, const std::atomic<bool> *keepGoing = nullptr,
    const std::function<bool(const QString &)> &mayList = {})
{
    const std::optional<QString> resolvedRoot = PathContainment::resolvedPath(folder);
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    struct Level {
        DIR *dir;
        QString path;
    };
    std::vector<Level> stack { { root, folder } };
    while (!stack.empty()) {
        Level &level = stack.back();
        const dirent *entry = !keepGoing || keepGoing->load(std::memory_order_relaxed)
            ? ::readdir(level.dir)
            : nullptr;
        if (!entry) {
            ::closedir(level.dir);
            stack.pop_back();
            continue;
        }
        if (entry->d_name[0] == '.') {
            // Hidden, and "." and "..". A write of ours killed midway left its temporary
            // file here; the walk at start is where it is noticed.
            if (std::strstr(entry->d_name, ".qrl-"))
                AtomicWriter::removeIfStale(
                    joined(level.path, QFile::decodeName(entry->d_name)), startedAt);
            continue;
        }
        QString path = joined(level.path, QFile::decodeName(entry->d_name));
        if (NoteLoader::isExcludedPath(path))
            continue;
        // A name that is not UTF-8 has no path the program can open again.
        if (!isUtf8Name(entry->d_name)) {
            if (NoteLoader::hasMarkdownExtension(path)
                || PosixFile::isDirectory(path, entry->d_type))
                logUnreadable(path, u"its name is not valid UTF-8"_s);
            continue;
        }
        DIR *child = nullptr;
        if (PosixFile::isDirectory(path, entry->d_type)) {
            if (beforeListing)
                beforeListing(path);
            if (mayList && !mayList(path))
                logUnreadable(path, FileError::fromErrno(EACCES, path).description());
            else if (!(child = ::opendir(QFile::encodeName(path).constData())))
                logUnreadable(path, FileError::fromErrno(errno, path).description());
        }
        if (NoteLoader::hasMarkdownExtension(path)
            && !((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && resolvedRoot
                && NoteLoader::isLinkToNoteOf(path, *resolvedRoot)))
            found(path);
        if (child)
            stack.push_back({ child, std::move(path) });
    }
}

// The folder of the notes a reader takes in a row, opened once for them: each note is then
// looked up by its name alone, where its whole path had the kernel walk every folder above it
// again. A batch's notes mostly share a folder. One per reading thread.
class ReadingFolder {
public:
    ReadingFolder() = default;
    ~ReadingFolder() { close(); }
    Q_DISABLE_COPY_MOVE(ReadingFolder)

    // The descriptor to open the note at `path` against, with its name there in `name`
    // (whose room is used again); AT_FDCWD and the whole path when its folder cannot be opened.
    int open(const QString &path, QByteArray &name)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash > 0 && QStringView(path).first(slash) != m_path) {
            close();
            m_path = path.first(slash);
            m_fd = PosixFile::openFolder(m_path);
        }
        const bool inFolder = slash > 0 && m_fd >= 0;
        const QStringView relative = inFolder ? QStringView(path).sliced(slash + 1) : path;
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        name.resize(encoder.requiredSpace(relative.size()) + 1);
        char *end = encoder.appendToBuffer(name.data(), relative);
        *end = '\0';
        name.truncate(end - name.constData());
        return inFolder ? m_fd : AT_FDCWD;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

    QString m_path;
    int m_fd = -1;
};

// The walk's candidates in walk order, taken by the readers a batch at a time while the walk
// goes on. A taken path is no longer held here: the whole list would outlive every read.
class CandidateFeed {
public:
    void add(const QStringList &paths)
    {
        {
            std::lock_guard lock(m_mutex);
            m_added += paths.size();
            m_paths.insert(m_paths.end(), paths.cbegin(), paths.cend());
        }
        m_arrived.notify_all();
    }

    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_arrived.notify_all();
    }

    // The position of the first path taken into `batch`; -1 once the walk has ended and every
    // path was taken.
    qsizetype take(QStringList &batch)
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [this] { return !m_paths.empty() || m_closed; });
        if (m_paths.empty())
            return -1;
        const qsizetype first = m_taken;
        const qsizetype count = std::min(batchSize, qsizetype(m_paths.size()));
        batch.clear();
        for (qsizetype i = 0; i < count; ++i) {
            batch.append(std::move(m_paths.front()));
            m_paths.pop_front();
        }
        m_taken += count;
        return first;
    }

    qsizetype size()
    {
        std::lock_guard lock(m_mutex);
        return m_added;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<QString> m_paths;
    qsizetype m_taken = 0;
    qsizetype m_added = 0;
    bool m_closed = false;
};

} // namespace

std::optional<QStringList> NoteLoader::markdownCandidates(const QString &folder)
{
    DIR *root = ::opendir(QFile::encodeName(folder).constData());
    if (!root)
        return std::nullopt;
    QStringList candidates;
    walkMarkdown(root, folder, [&candidates](QString path) { candidates.append(std::move(path)); });
    return candidates;
}

qsizetype NoteLoader::visitNotes(const Vault &vault, const Visitor &visit,
    const FolderGate &beforeListing, const std::atomic<bool> *keepGoing) const
{
    const QString folder = vault.folderPath();
    m_trace.append(u"loadNotes: Starting to load from %1", { Log::priv(folder) });
    if (beforeListing)
        beforeListing(folder);
    DIR *root = ::opendir(QFile::encodeName(folder).constData());
    if (!root) {
        m_trace.append(u"loadNotes: Failed to create enumerator");
        return 0;
    }
    m_trace.append(u"loadNotes: Enumerator created, scanning files...");

    // Notes are read while the walk still looks for more.
    CandidateFeed feed;
    std::atomic<qsizetype> notes { 0 };
    const auto work = [&] {
        QStringList batch;
        ReadingFolder reading;
        QByteArray name;
        for (qsizetype first = feed.take(batch); first >= 0; first = feed.take(batch)) {
            for (qsizetype i = 0; i < batch.size(); ++i) {
                if (keepGoing && !keepGoing->load(std::memory_order_relaxed))
                    break;
                const QString &path = batch.at(i);
                const qsizetype position = first + i;
                const int at = reading.open(path, name);
                std::optional<QString> text = readNoteText(path, at, name.constData());
                if (text)
                    notes.fetch_add(1, std::memory_order_relaxed);
                visit(position, path, std::move(text));
            }
            // The next batch's tasks grow this thread's heap.
            AllocatorTuning::adviseHugePages();
        }
    };
    // Readers from the pool while this thread walks; this thread reads too once the walk is
    // done, so the scan goes on even when the pool has no thread free.
    const int threads = m_threads > 0 ? m_threads : QThread::idealThreadCount();
    std::optional<ParallelWork> readers;
    if (m_readers)
        readers.emplace(*m_readers, std::max(threads - 1, 0), work);

    QStringList found;
    walkMarkdown(
        root, folder,
        [&found, &feed](QString path) {
            found.append(std::move(path));
            if (found.size() == batchSize) {
                feed.add(found);
                found.clear();
            }
        },
        beforeListing, keepGoing, [this](const QString &path) { return isReadable(path); });
    feed.add(found);
    feed.close();
    m_trace.append(u"loadNotes: Found %1 .md files, now parsing...", { feed.size() });
    work();
    if (readers)
        readers->wait();

    m_trace.append(u"loadNotes: Successfully parsed %1 notes", { notes.load() });
    return notes.load();
}

QList<Note> NoteLoader::loadNotes(const Vault &vault) const
{
    std::vector<std::optional<Note>> kept;
    std::mutex growing;
    visitNotes(vault, [&](qsizetype position, const QString &path, std::optional<QString> &&text) {
        if (!text)
            return;
        Note note(*text, QUrl::fromLocalFile(path), m_clock);
        std::lock_guard lock(growing);
        if (kept.size() <= size_t(position))
            kept.resize(size_t(position) + 1);
        kept[size_t(position)] = std::move(note);
    });
    QList<Note> notes;
    for (std::optional<Note> &slot : kept) {
        if (slot)
            notes.append(std::move(*slot));
    }
    return notes;
}

} // namespace Quorrel
