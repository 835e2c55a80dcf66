#pragma once
// An optional value held in a reference-counted block that copies share: one pointer, null
// when absent, so that many tasks can hold one heading or rule for the size of a pointer.
// Plain value; any thread (the count is atomic, and a shared block is never written: the
// packer's in-place rewrite of a heading happens only once it has counted every holder as its
// own).

#include <optional>
#include <utility>

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

namespace Quorrel {

// The part of std::optional's interface the task fields use, as PackedOptional gives it.
// Reading never copies; writing through a non-const access first copies a block that another
// holder shares, so a change made through one holder is never seen by another.
template <typename T> class SharedOptional {
    struct Block : QSharedData {
        explicit Block(const T &v)
            : value(v)
        {
        }
        explicit Block(T &&v)
            : value(std::move(v))
        {
        }
        T value;
    };

public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) { }
    SharedOptional(const T &value)
        : m_block(new Block(value))
    {
    }
    SharedOptional(T &&value)
        : m_block(new Block(std::move(value)))
    {
    }
    SharedOptional(const std::optional<T> &value)
        : m_block(value ? new Block(*value) : nullptr)
    {
    }
    SharedOptional(std::optional<T> &&value)
        : m_block(value ? new Block(std::move(*value)) : nullptr)
    {
    }

    bool has_value() const { return bool(m_block); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return m_block->value; }
    T &operator*() { return writable(); }
    const T *operator->() const { return &m_block->value; }
    T *operator->() { return &writable(); }
    const T &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_block->value;
    }
    template <typename U> T value_or(U &&fallback) const
    {
        return has_value() ? m_block->value : T(std::forward<U>(fallback));
    }
    void reset() { m_block.reset(); }

    // How many hold this block: 0 when absent.
    qsizetype useCount() const { return m_block ? m_block->ref.loadAcquire() : 0; }
    // Whether both hold the very same block (both absent included): equal without comparing.
    bool sharesWith(const SharedOptional &other) const { return m_block == other.m_block; }

    operator std::optional<T>() const
    {
        if (!has_value())
            return std::nullopt;
        return m_block->value;
    }

    // As std::optional compares: absent equals absent only, present values by T's ==.
    friend bool operator==(const SharedOptional &a, const SharedOptional &b)
    {
        return a.m_block == b.m_block
            || (a.has_value() && b.has_value() && a.m_block->value == b.m_block->value);
    }
    friend bool operator==(const SharedOptional &a, const std::optional<T> &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_block->value == *b);
    }
    friend bool operator==(const SharedOptional &a, const T &b)
    {
        return a.has_value() && a.m_block->value == b;
    }
    friend bool operator==(const SharedOptional &a, std::nullopt_t) { return !a.has_value(); }

private:
    T &writable()
    {
        m_block.detach();
        return m_block->value;
    }

    QExplicitlySharedDataPointer<Block> m_block;
};

} // namespace Quorrel
