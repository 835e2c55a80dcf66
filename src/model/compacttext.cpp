#include "model/compacttext.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace Quorrel {

namespace {

using Block = QTypedArrayData<char16_t>;

// The block's layout is Qt's: a QString's characters start here when it is not a part of a
// longer text.
static_assert(sizeof(QArrayData) == 2 * sizeof(void *));
static_assert(std::is_same_v<QString::DataPointer, QArrayDataPointer<char16_t>>);

char16_t *start(QArrayData *d)
{
    return Block::dataStart(d, alignof(Block::AlignmentDummy));
}

// Unsliced and exactly full: the block's capacity is the text's size.
bool isAdoptable(const QString &text)
{
    const QString::DataPointer &p = text.data_ptr();
    return p.d != nullptr && p.size == p.d->constAllocatedCapacity() && p.ptr == start(p.d);
}

QArrayData *copied(QStringView text)
{
    // As QString allocates its own: with room for a NUL beyond the capacity. The characters
    // are written through the header: the compiler takes the data pointer that allocate()
    // returns for memory nothing else points to, and drops writes through it that it never
    // sees read through it.
    QArrayData *d = Block::allocate(text.size(), QArrayData::KeepSize).first;
    Q_CHECK_PTR(d);
    Q_ASSERT(d->constAllocatedCapacity() == text.size());
    char16_t *data = start(d);
    std::memcpy(data, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    data[text.size()] = u'\0';
    return d;
}

void release(QArrayData *d)
{
    if (d != nullptr && !d->deref())
        Block::deallocate(d);
}

} // namespace

CompactText::CompactText(const QString &text)
{
    if (text.isEmpty())
        return;
    if (isAdoptable(text)) {
        m_d = text.data_ptr().d;
        m_d->ref();
    } else {
        m_d = copied(text);
    }
}

CompactText::CompactText(const CompactText &other) noexcept
    : m_d(other.m_d)
{
    if (m_d != nullptr)
        m_d->ref();
}

CompactText::CompactText(CompactText &&other) noexcept
    : m_d(std::exchange(other.m_d, nullptr))
{
}

CompactText &CompactText::operator=(const CompactText &other) noexcept
{
    if (other.m_d != nullptr)
        other.m_d->ref();
    release(std::exchange(m_d, other.m_d));
    return *this;
}

CompactText &CompactText::operator=(CompactText &&other) noexcept
{
    release(std::exchange(m_d, std::exchange(other.m_d, nullptr)));
    return *this;
}

CompactText::~CompactText()
{
    release(m_d);
}

QString CompactText::toString() const
{
    if (m_d == nullptr)
        return QString();
    m_d->ref();
    return QString(QString::DataPointer(static_cast<Block *>(m_d), start(m_d), m_d->alloc));
}

QStringView CompactText::view() const
{
    return m_d == nullptr ? QStringView() : QStringView(start(m_d), m_d->alloc);
}

qsizetype CompactText::size() const
{
    return m_d == nullptr ? 0 : m_d->alloc;
}

QString CompactText::adoptable(const QString &text)
{
    return isAdoptable(text) ? text : CompactText(text).toString();
}

bool operator==(const CompactText &a, const CompactText &b)
{
    return a.m_d == b.m_d || a.view() == b.view();
}

} // namespace Quorrel
