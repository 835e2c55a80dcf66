#pragma once
// A text held as its UTF-8 bytes through one pointer, in a block of exactly their length: for
// texts kept 100,000s at once and read rarely, mostly Latin letters that take one byte each
// instead of two. Copies share the block. Plain value; any thread.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "model/compactblock.h"

namespace Quorrel {

class CompactUtf8 {
public:
    CompactUtf8() = default;
    // An empty text holds nothing. A lone surrogate comes back as U+FFFD, as UTF-8 writes it.
    explicit CompactUtf8(QStringView text);

    // Decoded anew at each call; null when empty.
    QString toString() const;
    QByteArrayView bytes() const;
    bool isEmpty() const { return m_block.data() == nullptr; }

    // Byte for byte; the same block without reading it.
    friend bool operator==(const CompactUtf8 &a, const CompactUtf8 &b);

private:
    CompactBlock<char> m_block;
};

static_assert(sizeof(CompactUtf8) == sizeof(void *));

} // namespace Quorrel
