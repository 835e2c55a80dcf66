#include "views/style/appstyle.h"

#include <QPointer>
#include <QWidget>

#include "views/style/deferrediconengine.h"

namespace Quorrel {

AppStyle::AppStyle(QStyle *base)
    : QProxyStyle(base)
{
}

QIcon AppStyle::standardIcon(
    StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    // Every menu bar makes its overflow button with this icon, shown only when the menus do not
    // fit. Loading it went through the image plugins (opening each one) in the first frame.
    if (which != SP_ToolBarHorizontalExtensionButton || option)
        return QProxyStyle::standardIcon(which, option, widget);
    const QPointer<QStyle> base = baseStyle();
    const QPointer<const QWidget> asker = widget;
    return QIcon(new DeferredIconEngine([base, which, asker] {
        return base ? base->standardIcon(which, nullptr, asker) : QIcon();
    }));
}

} // namespace Quorrel
