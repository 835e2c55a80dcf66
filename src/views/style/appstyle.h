#pragma once
// The program's widget style: the desktop's (or the one asked for with -style), with the few
// standard icons that every window makes but rarely shows made when first drawn. Main thread.

#include <QProxyStyle>

namespace Quorrel {

class AppStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStyle)

public:
    // Takes `base` over.
    explicit AppStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

} // namespace Quorrel
