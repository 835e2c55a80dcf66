#pragma once
// The locale's collator for list and folder names, comparing without regard to case (accents
// still count). One per thread: forThread() on any thread.

#include <QByteArray>
#include <QString>

struct UCollator;

namespace Quorrel {

class NameCollator final {
    Q_DISABLE_COPY_MOVE(NameCollator)

public:
    NameCollator();
    ~NameCollator();

    bool less(const QString &a, const QString &b) const;
    // A key whose plain byte order is the collation order.
    QByteArray sortKey(const QString &text) const;

    static const NameCollator &forThread();

private:
    UCollator *m_collator = nullptr;
};

} // namespace Quorrel
