/*
 * Converts between UTF-16 and a shared UTF-8 block: the constructor encodes through a temporary
 * QByteArray and copies its bytes, and the readers work from that block alone.
 */
#include "model/compactutf8.h"

#include <QByteArray>

namespace Quorrel {

CompactUtf8::CompactUtf8(QStringView text)
{
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    m_block = CompactBlock<char>::copied(utf8.constData(), utf8.size());
}

QString CompactUtf8::toString() const
{
    return isEmpty() ? QString() : QString::fromUtf8(bytes());
}

QByteArrayView CompactUtf8::bytes() const
{
    return QByteArrayView(m_block.begin(), m_block.size());
}

bool operator==(const CompactUtf8 &a, const CompactUtf8 &b)
{
    // Two empty texts both hold null, so the first test settles them.
    return a.m_block.data() == b.m_block.data() || a.bytes() == b.bytes();
}

} // namespace Quorrel
