#pragma once
// Where one note's packed items lie in a block of many notes' items: their first byte, their
// bytes and how many items they are. Plain value.

#include <QtGlobal>

namespace Quorrel {

struct PackedPlace {
    qsizetype offset = 0;
    quint32 bytes = 0;
    quint32 count = 0;
};

} // namespace Quorrel
