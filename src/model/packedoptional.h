#pragma once
// An optional value that marks "absent" with a value of T that never stands for a present
// one, so it is no larger than T; a task holds several and is held 100,000s of times. Plain
// value; any thread.

#include <optional>
#include <utility>

#include <QDateTime>
#include <QString>

namespace Quorrel {

// What marks absence: `absent()` gives the marker, `isAbsent()` recognises it. A type without
// a specialisation cannot be packed.
template <typename T> struct PackedOptionalTraits;

// A date that is not valid is absent: no date field ever holds an invalid date as a value.
template <> struct PackedOptionalTraits<QDateTime> {
    // A date move-constructed from is left the default (invalid) one, so absence survives
    // that move unaided; a task is moved several times while it is parsed, and each check is
    // a call into Qt. (A move assignment swaps, so it still checks.)
    static constexpr bool movedFromStaysAbsent = true;
    static QDateTime absent() { return {}; }
    static bool isAbsent(const QDateTime &date) { return !date.isValid(); }
};

// A null text is absent: a present text is at least empty, never null.
template <> struct PackedOptionalTraits<QString> {
    // A text moved from is left null.
    static constexpr bool movedFromStaysAbsent = true;
    static QString absent() { return {}; }
    static bool isAbsent(const QString &text) { return text.isNull(); }
};

// The part of std::optional's interface the task fields use. A held value changed in place
// into the absence marker (a date made invalid) makes the optional absent.
template <typename T> class PackedOptional {
    using Traits = PackedOptionalTraits<T>;

public:
    PackedOptional()
        : m_value(Traits::absent())
    {
    }
    PackedOptional(std::nullopt_t)
        : PackedOptional()
    {
    }
    // A value that is the absence marker (an invalid date) gives an absent optional.
    PackedOptional(const T &value)
        : m_value(value)
    {
    }
    PackedOptional(T &&value)
        : m_value(std::move(value))
    {
    }
    PackedOptional(const std::optional<T> &value)
        : m_value(value ? *value : Traits::absent())
    {
    }
    PackedOptional(std::optional<T> &&value)
        : m_value(value ? std::move(*value) : Traits::absent())
    {
    }
    // An absent optional stays absent when moved from, as a std::optional does.
    PackedOptional(const PackedOptional &) = default;
    PackedOptional &operator=(const PackedOptional &) = default;
    PackedOptional(PackedOptional &&other) noexcept
        : m_value(std::move(other.m_value))
    {
        if constexpr (!Traits::movedFromStaysAbsent) {
            if (!has_value())
                other.reset();
        }
    }
    PackedOptional &operator=(PackedOptional &&other) noexcept
    {
        m_value = std::move(other.m_value);
        if (!has_value())
            other.reset();
        return *this;
    }

    bool has_value() const { return !Traits::isAbsent(m_value); }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return m_value; }
    T &operator*() { return m_value; }
    const T *operator->() const { return &m_value; }
    T *operator->() { return &m_value; }
    const T &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    template <typename U> T value_or(U &&fallback) const
    {
        return has_value() ? m_value : T(std::forward<U>(fallback));
    }
    void reset() { m_value = Traits::absent(); }

    operator std::optional<T>() const
    {
        if (!has_value())
            return std::nullopt;
        return m_value;
    }

    // As std::optional compares: absent equals absent only, present values by T's ==.
    friend bool operator==(const PackedOptional &a, const PackedOptional &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const PackedOptional &a, const std::optional<T> &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == *b);
    }
    friend bool operator==(const PackedOptional &a, const T &b)
    {
        return a.has_value() && a.m_value == b;
    }
    friend bool operator==(const PackedOptional &a, std::nullopt_t) { return !a.has_value(); }

private:
    T m_value;
};

} // namespace Quorrel
