#include "views/placeholders/skeletonsidebar.h"

#include <QVBoxLayout>

#include "views/placeholders/skeletonrow.h"

namespace Quorrel {

SkeletonSidebar::SkeletonSidebar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skeletonSidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(12, 8, 12, 0);
    struct Bar {
        qreal width, opacity, indent;
    };
    const auto add = [&](const Bar &bar) {
        layout->addWidget(
            new SkeletonRow(bar.width, 12, bar.opacity, bar.indent, this), 0, Qt::AlignLeft);
    };
    for (const Bar &bar : { Bar { 140, 1, 0 }, Bar { 110, 1, 0 }, Bar { 96, 1, 0 } })
        add(bar);
    // An 8-point gap with the stack's spacing on both sides; the box layout puts spacing on
    // one side of a spacer only.
    layout->addSpacing(8 + layout->spacing());
    add({ 64, 0.5, 0 }); // a section heading
    for (const Bar &bar : { Bar { 120, 1, 16 }, Bar { 90, 1, 16 }, Bar { 110, 1, 16 } })
        add(bar);
    layout->addStretch(1);
}

QList<SkeletonRow *> SkeletonSidebar::rows() const
{
    return findChildren<SkeletonRow *>(Qt::FindDirectChildrenOnly);
}

} // namespace Quorrel
