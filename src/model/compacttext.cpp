#include "model/compacttext.h"

#include <type_traits>

namespace Quorrel {

namespace {

using Block = CompactBlock<char16_t>;

// The block's layout is Qt's: a QString's characters start here when it is not a part of a
// longer text.
static_assert(sizeof(QArrayData) == 2 * sizeof(void *));
static_assert(std::is_same_v<QString::DataPointer, QArrayDataPointer<char16_t>>);

// Unsliced and exactly full: the block's capacity is the text's size.
bool isAdoptable(const QString &text)
{
    const QString::DataPointer &p = text.data_ptr();
    return p.d != nullptr && p.size == p.d->constAllocatedCapacity() && p.ptr == Block::start(p.d);
}

} // namespace

CompactText::CompactText(const QString &text)
{
    if (text.isEmpty())
        return;
    // As QString allocates its own: with room for a NUL beyond the capacity.
    m_block = isAdoptable(text) ? Block::shared(text.data_ptr().d)
                                : Block::copied(QStringView(text).utf16(), text.size());
}

QString CompactText::toString() const
{
    QArrayData *d = m_block.data();
    if (d == nullptr)
        return QString();
    d->ref();
    return QString(QString::DataPointer(static_cast<Block::Block *>(d), Block::start(d), d->alloc));
}

QStringView CompactText::view() const
{
    return QStringView(m_block.begin(), m_block.size());
}

qsizetype CompactText::size() const
{
    return m_block.size();
}

QString CompactText::adoptable(const QString &text)
{
    return isAdoptable(text) ? text : CompactText(text).toString();
}

bool operator==(const CompactText &a, const CompactText &b)
{
    return a.m_block.data() == b.m_block.data() || a.view() == b.view();
}

} // namespace Quorrel
