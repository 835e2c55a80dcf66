#pragma once
// Finding a view's widgets by object name among those that show whenever the view does:
// widgets of a hidden step, or rows replaced but not yet deleted, are left out. Main thread.

#include <QList>
#include <QString>
#include <QWidget>

namespace Quorrel::Test {

template <typename Widget> QList<Widget *> shownChildren(const QWidget &root, const QString &name)
{
    QList<Widget *> all = root.findChildren<Widget *>(name);
    all.removeIf([&root](Widget *widget) { return !widget->isVisibleTo(&root); });
    return all;
}

// The first such widget, or null.
template <typename Widget> Widget *shownChild(const QWidget &root, const QString &name)
{
    const QList<Widget *> all = shownChildren<Widget>(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

} // namespace Quorrel::Test
