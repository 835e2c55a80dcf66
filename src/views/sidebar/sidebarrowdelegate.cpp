/*
 * Draws sidebar rows by hand from the model's roles instead of leaving them to the style. paint()
 * insets the row by its depth, hands the remaining rectangle to the list or the folder painter and
 * then draws the focus ring over the result. Both painters place the symbols from the left and the
 * count from the right first, and the name gets what is left between them, elided in the middle.
 * Colours come from the option's palette and the stored theme.
 */
#include "views/sidebar/sidebarrowdelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/sidebarmodel.h"
#include "model/tasklist.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int rowHeight = 32;

// The switch has no default, so a compiler can warn when a kind is added; a kind without a case
// gets the secondary colour, as note lists do.
QColor listSymbolColour(int listKind, const QPalette &palette)
{
    switch (TaskList::Kind(listKind)) {
    case TaskList::today:
        return ViewStyle::named(ViewStyle::Named::orange, palette);
    case TaskList::inbox:
        return ViewStyle::named(ViewStyle::Named::blue, palette);
    case TaskList::completed:
        return ViewStyle::named(ViewStyle::Named::green, palette);
    case TaskList::file:
        break;
    }
    return ViewStyle::secondary(palette);
}

} // namespace

SidebarRowDelegate::SidebarRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// The width is the one the view offers. The height is the same for all rows, which the sidebar's
// list relies on when it turns on uniform item sizes.
QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), rowHeight };
}

void SidebarRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painters below change the font, pen and render hint; the matching restore() hands the
    // view's painter back as it came.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int depth = index.data(SidebarModel::DepthRole).toInt();
    // At depth 2 the left inset is 10 + 2 * 16 = 42, so a row 200 wide leaves 148 for its content.
    const QRect content = option.rect.adjusted(10 + depth * depthIndent, 0, -10, 0);
    if (SidebarModel::RowKind(index.data(SidebarModel::KindRole).toInt())
        == SidebarModel::RowKind::folder)
        paintFolder(painter, option, index, content);
    else
        paintList(painter, option, index, content);
    // The keyboard's current row, while the list has the focus.
    if (option.state & QStyle::State_HasFocus) {
        QPainterPath ring;
        // The two-pixel pen reaches one pixel to each side of the path, so this inset keeps the
        // ring inside the row.
        ring.addRoundedRect(QRectF(option.rect).adjusted(2, 3, -2, -3), 7, 7);
        // On the selected row's accent fill the ring is drawn in the fill's text colour.
        const bool selected = index.data(SidebarModel::SelectedRole).toBool();
        painter->strokePath(
            ring, QPen(selected ? QColor(Qt::white) : ThemeColors::accent(m_theme), 2));
    }
    painter->restore();
}

void SidebarRowDelegate::paintList(QPainter *painter, const QStyleOptionViewItem &option,
    const QModelIndex &index, QRect content) const
{
    const bool selected = index.data(SidebarModel::SelectedRole).toBool();
    if (selected) {
        QPainterPath shape;
        // The fill spans the whole row, not the indented content, and leaves a pixel free above
        // and below, so that it doesn't touch the neighbouring rows.
        shape.addRoundedRect(QRectF(option.rect.adjusted(0, 1, 0, -1)), 8, 8);
        painter->fillPath(shape, ThemeColors::accent(m_theme));
    }
    const QPalette &palette = option.palette;
    const QColor symbolColour = selected
        ? QColor(Qt::white)
        : listSymbolColour(index.data(SidebarModel::ListKindRole).toInt(), palette);
    const QIcon icon = Symbols::icon(index.data(SidebarModel::SymbolRole).toString(), symbolColour);
    const QRect symbolRect(content.left(), content.center().y() - 8, 18, 16);
    icon.paint(painter, symbolRect);

    // The right limit of the name; a badge moves it to the left.
    int right = content.right();
    const int count = index.data(SidebarModel::BadgeCountRole).toInt();
    if (count > 0) {
        const QFont badgeFont = ViewStyle::roundedFont(11, QFont::DemiBold);
        const QString digits = QString::number(count);
        // Eight pixels of padding on each side: digits 14 wide make a badge of 30. Its height of
        // 18 with a radius of 9 gives half-round ends.
        const int width = QFontMetrics(badgeFont).horizontalAdvance(digits) + 16;
        const QRect badge(right - width, content.center().y() - 9, width, 18);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(badge), 9, 9);
        painter->fillPath(capsule,
            selected ? ViewStyle::withOpacity(Qt::white, 0.18)
                     : ViewStyle::withOpacity(ViewStyle::primary(palette), 0.07));
        painter->setFont(badgeFont);
        painter->setPen(
            selected ? ViewStyle::withOpacity(Qt::white, 0.85) : ViewStyle::secondary(palette));
        painter->drawText(badge, Qt::AlignCenter, digits);
        right = badge.left() - 8;
    }

    const QFont nameFont = ViewStyle::roundedFont(13, selected ? QFont::DemiBold : QFont::Normal);
    painter->setFont(nameFont);
    painter->setPen(selected ? QColor(Qt::white) : ViewStyle::primary(palette));
    // QRect::right() is the last pixel inside, so + 11 leaves ten clear pixels. With the symbol's
    // left at 10 and the limit at 189, the name starts at 38 and is 151 wide.
    const QRect nameRect(
        symbolRect.right() + 11, content.top(), right - symbolRect.right() - 11, content.height());
    // Measured with the font it is drawn in, or the cut would come at the wrong width.
    const QString name = QFontMetrics(nameFont).elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
}

void SidebarRowDelegate::paintFolder(QPainter *painter, const QStyleOptionViewItem &option,
    const QModelIndex &index, QRect content) const
{
    const QPalette &palette = option.palette;
    const bool expanded = index.data(SidebarModel::ExpandedRole).toBool();
    const QColor secondary = ViewStyle::secondary(palette);
    const QRect chevronRect(content.left(), content.center().y() - 5, 10, 10);
    // Saved separately so that the shift and the turn end with the chevron and don't carry over to
    // the folder's symbol and name.
    painter->save();
    painter->translate(chevronRect.center());
    // One symbol serves both states: a quarter turn clockwise about its centre makes the
    // right-pointing chevron point down. The turn is about the origin, hence the rectangle from -5
    // to 5.
    if (expanded)
        painter->rotate(90);
    Symbols::icon(u"chevron.right"_s, secondary).paint(painter, QRect(-5, -5, 10, 10));
    painter->restore();
    const QRect folderRect(chevronRect.right() + 9, content.center().y() - 7, 14, 14);
    Symbols::icon(index.data(SidebarModel::SymbolRole).toString(), secondary)
        .paint(painter, folderRect);

    int right = content.right();
    // Whether an open folder has a count is the model's affair; here a count above zero is drawn
    // whatever the folder's state.
    const int count = index.data(SidebarModel::BadgeCountRole).toInt();
    if (count > 0) {
        const QFont countFont = ViewStyle::roundedFont(10, QFont::DemiBold);
        const QString digits = QString::number(count);
        const int width = QFontMetrics(countFont).horizontalAdvance(digits);
        painter->setFont(countFont);
        painter->setPen(ViewStyle::tertiary(palette));
        painter->drawText(QRect(right - width, content.top(), width, content.height()),
            Qt::AlignVCenter | Qt::AlignRight, digits);
        // There is no capsule around these digits, so the name loses just their width and a gap of
        // 4: digits 12 wide take 16.
        right -= width + 4;
    }
    const QFont nameFont = ViewStyle::roundedFont(12, QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(secondary);
    const QRect nameRect(
        folderRect.right() + 9, content.top(), right - folderRect.right() - 9, content.height());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(nameFont).elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width()));
}

} // namespace Quorrel
