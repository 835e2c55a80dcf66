#pragma once
// The loading placeholder in the shape of a task list: a title bar and four row bars,
// each shimmering. Main thread.

#include <QWidget>

namespace Quorrel {

class SkeletonRow;

class SkeletonList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkeletonList)

public:
    explicit SkeletonList(QWidget *parent = nullptr);

    QList<SkeletonRow *> rows() const;
};

} // namespace Quorrel
