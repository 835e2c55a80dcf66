#pragma once
// A text held through one pointer: Qt's own array block, allocated to the text's exact length,
// so that values kept 100,000s at once pay 8 bytes for it. Copies share the block, as QStrings
// read from it do. Plain value; any thread.

#include <QString>
#include <QStringView>

#include "model/compactblock.h"

namespace Quorrel {

class CompactText {
public:
    CompactText() = default;
    // Shares the block of a QString that is neither a part of a longer one nor has room to grow
    // (as toString() and adoptable() give); copies any other text. An empty text holds nothing.
    CompactText(const QString &text);

    // The same block, shared: no copy. Null when empty.
    QString toString() const;
    QStringView view() const;
    qsizetype size() const;
    bool isEmpty() const { return m_block.data() == nullptr; }

    // `text` as a QString that CompactText holds without a copy: a text that many values will
    // hold is made so once, instead of once per value.
    static QString adoptable(const QString &text);

    // Letter for letter; the same block without reading it.
    friend bool operator==(const CompactText &a, const CompactText &b);

private:
    // The characters start where Qt's own QString block has them.
    CompactBlock<char16_t> m_block;
};

static_assert(sizeof(CompactText) == sizeof(void *));

} // namespace Quorrel
