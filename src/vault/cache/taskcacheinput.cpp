/*
 * Keeps a sliding window over the source: callers ask for bytes with need(), look at them through
 * data() and give them up with consume(), and the next refill moves what is left to the front.
 */
#include "vault/cache/taskcacheinput.h"

#include <algorithm>
#include <cstring>

namespace Quorrel {

TaskCacheInput::TaskCacheInput(const TaskCacheCodec::Source &source)
    : m_source(source)
    , m_buffer(readSize + simdjson::SIMDJSON_PADDING)
{
}

// A refill may move or reallocate the buffer, so pointers taken from data() before the call must
// not be used after it.
bool TaskCacheInput::need(size_t count)
{
    while (m_end - m_pos < count) {
        if (m_atEnd)
            return false;
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_offset += qint64(m_pos);
            m_pos = 0;
        }
        // Grows only for a value longer than the buffer, or when too little room is left
        // for a worthwhile read.
        const size_t wanted = std::max(count, m_end + minimumRead) + simdjson::SIMDJSON_PADDING;
        // With 1,000,000 bytes held, 65,536 more would not fit in the first 1,048,576, so the
        // buffer doubles.
        if (m_buffer.size() < wanted)
            m_buffer.resize(std::max(wanted, m_buffer.size() * 2));
        const qsizetype got = m_source(m_buffer.data() + m_end,
            qsizetype(m_buffer.size() - simdjson::SIMDJSON_PADDING - m_end));
        // An error ends the input too: the source is not called again.
        if (got <= 0) {
            m_atEnd = true;
            m_failed = got < 0;
            return false;
        }
        m_end += size_t(got);
    }
    return true;
}
} // namespace Quorrel
