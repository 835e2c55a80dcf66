#include "vault/cache/taskcacherangereader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>

#include <QThread>

#include "platform/threads/allocatortuning.h"
#include "platform/threads/parallelwork.h"

namespace Quorrel {

namespace {

// The first line holds "version" and "savedAt" before "tasksByFile" opens: a few dozen bytes.
constexpr qint64 headBytes = 4096;
// Read at a time for a line that goes on past its range: a note's tasks take a few KiB.
constexpr qint64 lineStep = 16 * 1024;
// Enough for the last line and any white space after it.
constexpr qint64 tailBytes = 256;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the quote at `at` is escaped: an odd number of backslashes stands before it.
bool isEscaped(std::string_view text, size_t at)
{
    size_t backslashes = 0;
    while (backslashes < at && text[at - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 != 0;
}

} // namespace

TaskCacheRangeReader::TaskCacheRangeReader(const TaskCacheCodec::PositionedSource &source,
    qint64 size, const TaskCacheCodec::KeepNote &keep, qint64 rangeBytes, QThreadPool *helpers)
    : m_source(source)
    , m_size(size)
    , m_keep(keep)
    , m_rangeBytes(std::max<qint64>(rangeBytes, 1))
    , m_helpers(helpers)
{
}

std::optional<TaskCache::Snapshot> TaskCacheRangeReader::run()
{
    TaskCache::Snapshot snapshot;
    if (!readHead(snapshot) || !findLines())
        return std::nullopt;
    if (m_end == m_headEnd)
        return snapshot;

    const auto ranges = size_t((m_end - m_begin + m_rangeBytes - 1) / m_rangeBytes);
    std::vector<Range> decoded(ranges);
    std::atomic<size_t> next = 0;
    std::mutex mutex;
    std::condition_variable rangeDone;
    bool failed = false;
    // Takes the next range not yet taken; false once none is left or one failed.
    const auto decodeNext = [&](TaskCacheMemberDecoder &decoder, Batch &batch) {
        const size_t index = next++;
        if (index >= ranges)
            return false;
        std::vector<Batch::Note> notes;
        const bool ok = readRange(qint64(index), batch, decoder, notes);
        // The next range's tasks grow this thread's heap.
        AllocatorTuning::adviseHugePages();
        std::lock_guard lock(mutex);
        decoded[index].notes = std::move(notes);
        decoded[index].done = true;
        failed = failed || !ok;
        rangeDone.notify_all();
        return !failed;
    };
    // Without a pool no helper starts: this thread decodes every range below.
    std::optional<ParallelWork> helping;
    if (m_helpers) {
        const int helpers = int(std::min<size_t>(size_t(QThread::idealThreadCount()), ranges)) - 1;
        helping.emplace(*m_helpers, helpers, [&decodeNext, this] {
            TaskCacheMemberDecoder decoder(m_keep);
            Batch batch;
            while (decodeNext(decoder, batch)) { }
        });
    }

    // The table of files is the one part no thread can share: this thread fills it, in the
    // file's order so that the later of two equal names is the one kept, while the helpers
    // decode, and decodes itself when the next range is not done yet.
    TaskCacheMemberDecoder decoder(m_keep);
    Batch batch;
    TasksByFile &files = snapshot.tasksByFile;
    for (size_t merged = 0; merged < ranges;) {
        std::vector<Batch::Note> notes;
        bool ready = false;
        {
            std::unique_lock lock(mutex);
            if (!failed && !decoded[merged].done && next >= ranges)
                rangeDone.wait(lock, [&] { return failed || decoded[merged].done; });
            if (failed)
                break;
            ready = decoded[merged].done;
            if (ready)
                notes = std::move(decoded[merged].notes);
        }
        if (!ready) {
            decodeNext(decoder, batch);
            continue;
        }
        if (merged == 0)
            TaskCacheMemberDecoder::reserveNotes(files, qint64(notes.size() * ranges));
        TaskCacheMemberDecoder::takeNotes(notes, files);
        ++merged;
    }
    if (helping)
        helping->wait();
    if (failed)
        return std::nullopt;
    return snapshot;
}

bool TaskCacheRangeReader::readAt(qint64 offset, char *buffer, qint64 count) const
{
    while (count > 0) {
        const qsizetype got = m_source(offset, buffer, qsizetype(count));
        if (got <= 0)
            return false;
        offset += got;
        buffer += got;
        count -= got;
    }
    return true;
}

bool TaskCacheRangeReader::readHead(TaskCache::Snapshot &snapshot)
{
    QByteArray head(qsizetype(std::min(m_size, headBytes)), Qt::Uninitialized);
    if (!readAt(0, head.data(), head.size()))
        return false;
    const qsizetype newline = head.indexOf('\n');
    if (newline < 0)
        return false;
    head.truncate(newline);
    if (!head.endsWith(R"("tasksByFile":{)"))
        return false;
    // Closed at once, the line is a whole document without notes, judged as the file would be.
    // Having no line break, it is read as a stream.
    TaskCacheCodec::Result top = TaskCacheCodec::decode(head + "}}");
    if (!top.snapshot)
        return false;
    snapshot = std::move(*top.snapshot);
    m_headEnd = newline;
    return true;
}

bool TaskCacheRangeReader::findLines()
{
    const qint64 from = std::max(m_headEnd, m_size - tailBytes);
    std::string tail(size_t(m_size - from), '\0');
    if (!readAt(from, tail.data(), qint64(tail.size())))
        return false;
    std::string_view end(tail);
    while (!end.empty() && isSpace(end.back()))
        end.remove_suffix(1);
    if (!end.ends_with("\n}}"))
        return false;
    m_begin = m_headEnd + 1;
    m_end = from + qint64(end.size()) - 3;
    // Without notes the first line break is the one before "}}"; an empty line is no note.
    return m_end == m_headEnd || m_end > m_begin;
}

bool TaskCacheRangeReader::readRange(qint64 index, Batch &batch, TaskCacheMemberDecoder &decoder,
    std::vector<Batch::Note> &notes) const
{
    const qint64 start = m_begin + index * m_rangeBytes;
    const qint64 stop = std::min(m_end, start + m_rangeBytes);
    // From the byte before the range, which tells whether a line begins at its start.
    const qint64 from = index == 0 ? start : start - 1;
    // The batch's text is kept from range to range, and only grows: `filled` bytes of it hold
    // the input from `from` on.
    std::string &text = batch.text;
    size_t filled = size_t(stop - from);
    // Room for the usual line that goes on past the range, so that it does not double the text.
    text.reserve(size_t(m_rangeBytes + lineStep));
    text.resize(std::max(text.size(), filled));
    if (!readAt(from, text.data(), qint64(filled)))
        return false;
    size_t at = 0;
    if (index > 0) {
        // A line that begins at `stop` is the next range's.
        const void *newline = std::memchr(text.data(), '\n', filled - 1);
        if (!newline)
            return true; // inside a line begun earlier
        at = size_t(static_cast<const char *>(newline) - text.data()) + 1;
    }
    batch.members.clear();
    while (from + qint64(at) < stop) {
        size_t end = at;
        for (;;) {
            const void *newline = std::memchr(text.data() + end, '\n', filled - end);
            if (newline) {
                end = size_t(static_cast<const char *>(newline) - text.data());
                break;
            }
            end = filled;
            const qint64 read = from + qint64(end);
            if (read == m_end)
                break;
            // The line goes on past the range: the rest of it comes in steps.
            const qint64 more = std::min(lineStep, m_end - read);
            filled += size_t(more);
            if (text.size() < filled)
                text.resize(std::max(filled, 2 * text.size()));
            if (!readAt(read, text.data() + end, more))
                return false;
        }
        if (!addLine(batch, at, end, from + qint64(at), from + qint64(end) == m_end))
            return false;
        at = end + 1;
    }
    decoder.decode(batch);
    if (batch.failed)
        return false;
    notes = std::move(batch.decoded);
    batch.decoded = {};
    return true;
}

bool TaskCacheRangeReader::addLine(
    Batch &batch, size_t at, size_t end, qint64 offset, bool last) const
{
    std::string_view member(batch.text.data() + at, end - at);
    if (!last) {
        if (!member.ends_with(','))
            return false;
        member.remove_suffix(1);
    }
    if (!member.starts_with('"'))
        return false;
    // The name ends at the first quote not escaped; the decoder checks all of it and the value.
    size_t quote = 0;
    do {
        quote = member.find('"', quote + 1);
        if (quote == std::string_view::npos)
            return false;
    } while (isEscaped(member, quote));
    const size_t keyLength = quote + 1;
    if (member.size() <= keyLength || member[keyLength] != ':')
        return false;
    batch.members.push_back(
        { at, keyLength, at + keyLength + 1, member.size() - keyLength - 1, offset });
    return true;
}

} // namespace Quorrel
