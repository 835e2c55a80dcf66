#pragma once
// The loading placeholder in the shape of the sidebar: three list bars, a section heading
// and three indented note bars, each shimmering. Main thread.

#include <QWidget>

namespace Quorrel {

class SkeletonRow;

class SkeletonSidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkeletonSidebar)

public:
    explicit SkeletonSidebar(QWidget *parent = nullptr);

    QList<SkeletonRow *> rows() const;
};

} // namespace Quorrel
