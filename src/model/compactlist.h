#pragma once
// A list held in one pointer, for the lists a task carries 100,000s of times: Qt's own array
// block with room for exactly its elements, or none when empty. Plain value, shared and copied
// on write like a QList; any thread.

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <QList>

namespace Quorrel {

// Reads like a QList. Its size is the block's capacity, which is why the block is always
// exactly full; a QList made from it or given to it shares the block wherever the block fits.
template <typename T> class CompactList {
    using DataPointer = QArrayDataPointer<T>;
    using Data = QTypedArrayData<T>;

public:
    using value_type = T;
    using size_type = qsizetype;
    using iterator = T *;
    using const_iterator = const T *;

    CompactList() noexcept = default;
    CompactList(const CompactList &other) noexcept
        : m_d(other.m_d)
    {
        if (m_d)
            m_d->ref();
    }
    CompactList(CompactList &&other) noexcept
        : m_d(std::exchange(other.m_d, nullptr))
    {
    }
    CompactList &operator=(const CompactList &other) noexcept
    {
        CompactList(other).swap(*this);
        return *this;
    }
    CompactList &operator=(CompactList &&other) noexcept
    {
        CompactList(std::move(other)).swap(*this);
        return *this;
    }
    ~CompactList() { takePointer(); }

    // Shares the list's block when it is exactly full and unsliced, else copies (or, from an
    // unshared list going away, moves) the elements once into a block of their own.
    CompactList(const QList<T> &list)
        : m_d(adopt(const_cast<QList<T> &>(list), false))
    {
    }
    CompactList(QList<T> &&list)
        : m_d(adopt(list, true))
    {
    }
    CompactList(std::initializer_list<T> values)
        : CompactList(QList<T>(values))
    {
    }
    CompactList &operator=(std::initializer_list<T> values) { return *this = CompactList(values); }
    CompactList &operator=(const QList<T> &list) { return *this = CompactList(list); }
    CompactList &operator=(QList<T> &&list) { return *this = CompactList(std::move(list)); }

    // A QList over the same block: no element is copied.
    QList<T> toList() const noexcept
    {
        if (m_d)
            m_d->ref();
        return QList<T>(DataPointer(m_d, rawData(), size()));
    }
    operator QList<T>() const noexcept { return toList(); }

    qsizetype size() const noexcept { return m_d ? m_d->constAllocatedCapacity() : 0; }
    bool isEmpty() const noexcept { return m_d == nullptr; }

    const T *constData() const noexcept { return rawData(); }
    const T *begin() const noexcept { return rawData(); }
    const T *end() const noexcept { return rawData() + size(); }
    const T *cbegin() const noexcept { return begin(); }
    const T *cend() const noexcept { return end(); }
    // The writable forms copy a shared block first, as QList's do.
    T *data()
    {
        detach();
        return rawData();
    }
    T *begin() { return data(); }
    T *end() { return data() + size(); }

    const T &at(qsizetype i) const noexcept
    {
        Q_ASSERT(i >= 0 && i < size());
        return rawData()[i];
    }
    const T &operator[](qsizetype i) const noexcept { return at(i); }
    T &operator[](qsizetype i)
    {
        Q_ASSERT(i >= 0 && i < size());
        return data()[i];
    }

    const T &last() const noexcept { return at(size() - 1); }

    template <typename Separator>
    QString join(Separator separator) const requires std::is_same_v<T, QString>
    {
        return toList().join(separator);
    }

    template <typename U> bool contains(const U &value) const
    {
        return std::find(begin(), end(), value) != end();
    }

    // Each write makes a block of the new size: these lists are short and seldom written.
    // Taken by value, so that an element of this list may be appended.
    void append(T value)
    {
        DataPointer grown = allocate(size() + 1);
        carry(grown, 0, size());
        grown->moveAppend(&value, &value + 1);
        replaceWith(grown);
    }
    void removeAt(qsizetype i)
    {
        Q_ASSERT(i >= 0 && i < size());
        if (size() == 1) {
            clear();
            return;
        }
        DataPointer kept = allocate(size() - 1);
        carry(kept, 0, i);
        carry(kept, i + 1, size());
        replaceWith(kept);
    }
    void clear() noexcept { CompactList().swap(*this); }
    void swap(CompactList &other) noexcept { std::swap(m_d, other.m_d); }

    friend bool operator==(const CompactList &a, const CompactList &b)
    {
        return a.m_d == b.m_d || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CompactList &a, const QList<T> &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static T *startOf(Data *d) noexcept
    {
        return Data::dataStart(d, alignof(typename Data::AlignmentDummy));
    }
    T *rawData() const noexcept { return m_d ? startOf(m_d) : nullptr; }

    // A block for `n` elements, reached only through its header: GCC takes the data pointer
    // that Data::allocate() returns for memory nothing else points to, and drops writes made
    // through it that it never sees read through it, as they are read here through m_d.
    static DataPointer allocate(qsizetype n)
    {
        Data *d = Data::allocate(n).first;
        Q_CHECK_PTR(d);
        return DataPointer(d, startOf(d), 0);
    }

    // The block handed to a QArrayDataPointer, which releases it when it goes unless it is
    // handed on; this is left empty.
    DataPointer takePointer() noexcept
    {
        const qsizetype n = size();
        T *start = rawData();
        return DataPointer(std::exchange(m_d, nullptr), start, n);
    }

    static Data *release(DataPointer &block) noexcept
    {
        Q_ASSERT(block.size == 0 || block.freeSpaceAtBegin() == 0);
        Q_ASSERT(block.size == 0 || block.freeSpaceAtEnd() == 0);
        block.ptr = nullptr;
        block.size = 0;
        return std::exchange(block.d, nullptr);
    }

    // Called only once the new block is whole, so that a failed allocation or copy leaves this
    // list as it was.
    void replaceWith(DataPointer &block) noexcept
    {
        const DataPointer old = takePointer();
        m_d = release(block);
    }

    // This list's elements [b, e) appended to `to`: moved when the block is no one else's.
    void carry(DataPointer &to, qsizetype b, qsizetype e)
    {
        if (m_d == nullptr || m_d->isShared())
            to->copyAppend(rawData() + b, rawData() + e);
        else
            to->moveAppend(rawData() + b, rawData() + e);
    }

    void detach()
    {
        if (m_d && m_d->isShared()) {
            DataPointer copy = allocate(size());
            copy->copyAppend(rawData(), rawData() + size());
            replaceWith(copy);
        }
    }

    // QList shows its block only through its elements: a list as long as its capacity fills
    // its block from the start, which is where its first element is.
    static Data *adopt(QList<T> &from, bool owned)
    {
        if (from.isEmpty())
            return nullptr;
        if (from.size() == from.capacity()) {
            static_assert(alignof(typename Data::AlignmentDummy) == alignof(QArrayData));
            auto *d = reinterpret_cast<Data *>(
                const_cast<char *>(reinterpret_cast<const char *>(from.constData()))
                - sizeof(QArrayData));
            Q_ASSERT(startOf(d) == from.constData() && d->constAllocatedCapacity() == from.size());
            d->ref();
            return d;
        }
        DataPointer copy = allocate(from.size());
        if (owned && from.isDetached())
            copy->moveAppend(from.data(), from.data() + from.size());
        else
            copy->copyAppend(from.constData(), from.constData() + from.size());
        return release(copy);
    }

    Data *m_d = nullptr;
};

template <typename T> size_t qHash(const CompactList<T> &list, size_t seed = 0)
{
    return qHashRange(list.begin(), list.end(), seed);
}

} // namespace Quorrel
