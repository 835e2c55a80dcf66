/*
 * Builds a fixed column of SkeletonRow bars and keeps them at the top with a stretch below. The
 * rows run their own animation, so nothing here drives it.
 */
#include "views/placeholders/skeletonlist.h"

#include <QVBoxLayout>

#include "views/placeholders/skeletonrow.h"

namespace Quorrel {

SkeletonList::SkeletonList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skeletonList"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(32, 16, 32, 0);
    struct Bar {
        qreal width, height, opacity;
    };
    static constexpr Bar bars[] = {
        { 220, 28, 1 },
        { 320, 14, 1 },
        { 280, 14, 1 },
        { 240, 14, 0.7 },
        { 300, 14, 1 },
    };
    // The first row's bottom margin of 12 adds to the spacing of 12, so 24 separate it from the
    // next bar.
    bool first = true;
    for (const Bar &bar : bars) {
        auto *row = new SkeletonRow(bar.width, bar.height, bar.opacity, 0, this);
        if (first) // the list's title stands a little apart
            row->setContentsMargins(0, 0, 0, 12);
        first = false;
        layout->addWidget(row, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
}

QList<SkeletonRow *> SkeletonList::rows() const
{
    return findChildren<SkeletonRow *>(Qt::FindDirectChildrenOnly);
}

} // namespace Quorrel
