#include "app/namecollator.h"

#include <algorithm>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace Quorrel {

NameCollator::NameCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's collation orders by code point, every capital before every small
    // letter; names in it follow the root collation instead.
    const QByteArray locale(uloc_getDefault());
    const bool posix = locale.isEmpty() || locale.startsWith("en_US_POSIX") || locale == "c"
        || locale.startsWith("c_");
    m_collator = ucol_open(posix ? "" : locale.constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status);
    }
    if (m_collator)
        ucol_setStrength(m_collator, UCOL_SECONDARY);
}

NameCollator::~NameCollator()
{
    if (m_collator)
        ucol_close(m_collator);
}

bool NameCollator::less(const QString &a, const QString &b) const
{
    if (!m_collator)
        return a.compare(b, Qt::CaseInsensitive) < 0;
    return ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()), int(a.size()),
               reinterpret_cast<const UChar *>(b.utf16()), int(b.size()))
        == UCOL_LESS;
}

QByteArray NameCollator::sortKey(const QString &text) const
{
    if (!m_collator)
        return text.toLower().toUtf8();
    const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
    QByteArray key(64, Qt::Uninitialized);
    int length = ucol_getSortKey(m_collator, chars, int(text.size()),
        reinterpret_cast<uint8_t *>(key.data()), int(key.size()));
    if (length > key.size()) {
        key.resize(length);
        length = ucol_getSortKey(m_collator, chars, int(text.size()),
            reinterpret_cast<uint8_t *>(key.data()), int(key.size()));
    }
    // The key ends in a zero byte, left out so that keys compare as plain bytes.
    key.resize(std::max(0, length - 1));
    return key;
}

const NameCollator &NameCollator::forThread()
{
    thread_local const NameCollator collator;
    return collator;
}

} // namespace Quorrel
