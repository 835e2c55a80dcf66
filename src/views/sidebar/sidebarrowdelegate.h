#pragma once
// Paints the sidebar's rows: a list's symbol, name and count badge on the accent when it is
// the shown list, or a folder's chevron, symbol, name and collapsed count. Main thread.

#include <QStyledItemDelegate>

#include "app/apptheme.h"

namespace Quorrel {

class SidebarRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarRowDelegate)

public:
    explicit SidebarRowDelegate(QObject *parent = nullptr);

    void setTheme(AppTheme theme) { m_theme = theme; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int depthIndent = 16;

private:
    void paintList(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
        QRect content) const;
    void paintFolder(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index, QRect content) const;

    AppTheme m_theme = AppTheme::Coral;
};

} // namespace Quorrel
