#pragma once
// One of Qt's own array blocks held through a single pointer, its allocated capacity being the
// number of elements, followed by a zero: what CompactText keeps. Copies share
// the block. Plain value; any thread.

#include <cstring>
#include <utility>

#include <QArrayData>

namespace Quorrel {

template <typename T> class CompactBlock {
public:
    using Block = QTypedArrayData<T>;

    CompactBlock() = default;
    CompactBlock(const CompactBlock &other) noexcept
        : m_d(other.m_d)
    {
        if (m_d != nullptr)
            m_d->ref();
    }
    CompactBlock(CompactBlock &&other) noexcept
        : m_d(std::exchange(other.m_d, nullptr))
    {
    }
    CompactBlock &operator=(const CompactBlock &other) noexcept
    {
        if (other.m_d != nullptr)
            other.m_d->ref();
        release(std::exchange(m_d, other.m_d));
        return *this;
    }
    CompactBlock &operator=(CompactBlock &&other) noexcept
    {
        release(std::exchange(m_d, std::exchange(other.m_d, nullptr)));
        return *this;
    }
    ~CompactBlock() { release(m_d); }

    // A new block of exactly `size` elements; none for an empty range.
    static CompactBlock copied(const T *data, qsizetype size)
    {
        CompactBlock block;
        if (size == 0)
            return block;
        // The elements are written through the header: the compiler takes the data pointer
        // that allocate() returns for memory nothing else points to, and drops writes through
        // it that it never sees read through it.
        block.m_d = Block::allocate(size, QArrayData::KeepSize).first;
        Q_CHECK_PTR(block.m_d);
        Q_ASSERT(block.m_d->constAllocatedCapacity() == size);
        T *out = start(block.m_d);
        std::memcpy(out, data, size_t(size) * sizeof(T));
        out[size] = T(0);
        return block;
    }
    // Another reference to a block whose capacity is its size.
    static CompactBlock shared(QArrayData *d)
    {
        CompactBlock block;
        block.m_d = d;
        if (d != nullptr)
            d->ref();
        return block;
    }

    static T *start(QArrayData *d)
    {
        return Block::dataStart(d, alignof(typename Block::AlignmentDummy));
    }

    // Null when empty.
    QArrayData *data() const { return m_d; }
    const T *begin() const { return m_d == nullptr ? nullptr : start(m_d); }
    qsizetype size() const { return m_d == nullptr ? 0 : m_d->alloc; }

private:
    static void release(QArrayData *d)
    {
        if (d != nullptr && !d->deref())
            Block::deallocate(d);
    }

    QArrayData *m_d = nullptr;
};

} // namespace Quorrel
