/*
 * Lays out, paints and hit-tests the rows of the task list. geometry() is the one source of a task
 * row's layout: sizeHint() takes the height from it, painting draws into its rectangles and
 * editorEvent() tests clicks against them, so a change there reaches all three. Painting also
 * reports each task row's wanted look to the animator, if there is one, and draws the look it gets
 * back. The selected task affects layout as well as colour, because a selected row leaves out its
 * notes, so row heights have to be asked for again when the selection changes.
 */
#include "views/tasklist/taskrowdelegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/tasklistmodel.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"
#include "views/tasklist/taskrowanimator.h"
#include "views/tasklist/taskrowformat.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

constexpr qreal hPadding = 14;
constexpr qreal vPadding = 10;
constexpr qreal statusFrame = 22;
constexpr qreal statusGlyph = 18;
constexpr qreal starFrame = 16;
constexpr qreal starGlyph = 13;
constexpr qreal spacing = 12;
// Between the text block and the star: the stack's spacing on both sides of an 8-point gap.
constexpr qreal textToStar = spacing + 8 + spacing;
constexpr qreal blockSpacing = 3;
constexpr qreal badgeHPadding = 7;
constexpr qreal badgeVPadding = 2;
constexpr qreal badgeSpacing = 6;
constexpr int notesLines = 2;

QFont headerFont()
{
    QFont font = ViewStyle::roundedFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

// A corner radius of half the height turns both ends into half circles.
void fillCapsule(QPainter *painter, const QRectF &rect, const QColor &colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter->fillPath(path, colour);
}

QColor blend(const QColor &from, const QColor &to, qreal amount)
{
    // The ends return the given colours untouched, which also keeps an amount outside 0 to 1 from
    // overshooting. In between, alpha is mixed like the other channels: 0.2 to 0.6 at 0.5 gives
    // 0.4.
    if (amount <= 0)
        return from;
    if (amount >= 1)
        return to;
    const auto mix = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
        mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

// The date context comes from a function and not a value, as badges are worked out afresh at each
// layout and paint and may depend on the current day.
TaskRowDelegate::TaskRowDelegate(std::function<DateContext()> now, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_now(std::move(now))
    , m_titleFont(ViewStyle::roundedFont(14))
    , m_badgeFont(ViewStyle::roundedFont(11, QFont::Medium))
    , m_notesFont(ViewStyle::font(12))
    , m_headerFont(headerFont())
{
}

const TaskListRow &TaskRowDelegate::rowAt(const QModelIndex &index)
{
    // The cast is unchecked: the index has to come straight from a TaskListModel, not from a proxy
    // on top of one.
    return static_cast<const TaskListModel *>(index.model())->row(index.row());
}

// Half closed gives 0.5 + 0.275 = 0.775.
qreal TaskRowDelegate::opacityWhenClosed(qreal closed)
{
    // Written so that fully closed is exactly the closed opacity.
    return (1 - closed) + closed * 0.55;
}

// Matches by note and line, not by text, so whatever task now stands on the selected line counts
// as selected.
bool TaskRowDelegate::isSelected(const TaskItem &task) const
{
    return m_selected && m_selected->fileURL == task.sourceFile
        && m_selected->lineIndex == task.lineIndex;
}

bool TaskRowDelegate::isHovered(const TaskItem &task) const
{
    return m_hovered && m_hovered->fileURL == task.sourceFile
        && m_hovered->lineIndex == task.lineIndex;
}

// Reads row.task, so it may be asked about task rows only, not headers.
bool TaskRowDelegate::showsNotes(const TaskListRow &row) const
{
    return !row.task->descriptionLines.isEmpty() && !isSelected(*row.task);
}

qreal TaskRowDelegate::notesHeight(const TaskListRow &row, qreal width) const
{
    // The text is wrapped in a practically endless rectangle to learn its full height, then cut to
    // two lines: five lines of 15 would measure 75 and take 30. The width is kept at 1 or more so
    // that a very narrow row can still be measured.
    const QFontMetricsF metrics(m_notesFont);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6),
        Qt::TextWordWrap, TaskRowFormat::notesPreview(*row.task));
    return qMin(bounds.height(), notesLines * metrics.lineSpacing());
}

// Uses the left, right and top of the rectangle but never its height, which is how sizeHint() can
// pass one of height 0 to find the height. The title, badge line and notes form a block centred
// against the status button and star.
TaskRowDelegate::Geometry TaskRowDelegate::geometry(const QRect &rect, const TaskListRow &row) const
{
    Geometry g;
    const qreal left = rect.left() + listPadding + row.depth * subtaskIndent;
    // QRect::right() is one less than left plus width, hence the + 1.
    const qreal width = qMax<qreal>(0, rect.right() + 1 - listPadding - left);
    const qreal textLeft = left + hPadding + statusFrame + spacing;
    // The fixed parts take 14 + 22 + 12 on the left and 32 + 16 + 14 on the right, so a row 400
    // wide leaves 290 for text and one of 110 or less leaves none.
    const qreal textWidth
        = qMax<qreal>(0, left + width - hPadding - starFrame - textToStar - textLeft);

    const qreal titleHeight = QFontMetricsF(m_titleFont).height();
    qreal block = titleHeight;
    const bool hasBadges = row.labelled || !TaskRowFormat::badges(*row.task, m_now()).isEmpty();
    const qreal badgeHeight = QFontMetricsF(m_badgeFont).height() + 2 * badgeVPadding;
    if (hasBadges)
        block += blockSpacing + badgeHeight;
    const qreal notes = showsNotes(row) ? notesHeight(row, textWidth) : 0;
    // The gap and the extra 1 must match those used to place the notes below, or the block would
    // be measured at another height than it is drawn.
    if (notes > 0)
        block += blockSpacing + 1 + notes;
    // The status frame sets the least height: a lone title 18 high still gives content of 22 and a
    // line of 42, with the title 2 below the top padding.
    const qreal content = qMax(statusFrame, block);

    g.line = QRectF(left, rect.top(), width, content + 2 * vPadding);
    const qreal top = rect.top() + vPadding;
    const qreal blockTop = top + (content - block) / 2;
    g.status = QRectF(left + hPadding, top + (content - statusFrame) / 2, statusFrame, statusFrame);
    g.star = QRectF(
        left + width - hPadding - starFrame, top + (content - starFrame) / 2, starFrame, starFrame);
    g.title = QRectF(textLeft, blockTop, textWidth, titleHeight);
    // Tracks the bottom of what is placed so far, so the notes follow the title directly when
    // there is no badge line. Parts that are absent keep an empty rectangle, which paintTask()
    // tests for.
    qreal y = g.title.bottom();
    if (hasBadges) {
        g.badgeLine = QRectF(textLeft, y + blockSpacing, textWidth, badgeHeight);
        y = g.badgeLine.bottom();
    }
    if (notes > 0)
        g.notes = QRectF(textLeft, y + blockSpacing + 1, textWidth, notes);
    return g;
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TaskListRow &row = rowAt(index);
    // The tree view asks without a width: measure at its viewport's, where the row is drawn,
    // so that wrapped notes take the lines they take there.
    int width = option.rect.width();
    if (width <= 0) {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        width = view && view->viewport()->width() > 0 ? view->viewport()->width() : 400;
    }
    // The 24 above the text has to agree with the offset paintHeader() draws at; the 8 is space
    // below it.
    if (row.kind == TaskListRow::Kind::header)
        return QSize(width, qCeil(24 + QFontMetricsF(m_headerFont).height() + 8));
    const Geometry g = geometry(QRect(0, 0, width, 0), row);
    // The row spacing lies under g.line, so it belongs to the row's height but is neither filled
    // nor clickable.
    return QSize(width, qCeil(g.line.height()) + rowSpacing);
}

void TaskRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TaskListRow &row = rowAt(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(option.rect);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (row.kind == TaskListRow::Kind::header)
        paintHeader(painter, option.rect, row, option.palette);
    else
        paintTask(painter, option.rect, row, option.palette, dpr);
    // The keyboard's current row, while the list has the focus.
    if (row.kind == TaskListRow::Kind::task && (option.state & QStyle::State_HasFocus)) {
        QPainterPath ring;
        // Pulled in by 1 so that the stroke, 2 wide, stays inside the line; the radius of 9
        // follows the background's 10. Opacity is reset because paintTask() leaves it dimmed for a
        // closed task.
        ring.addRoundedRect(geometry(option.rect, row).line.adjusted(1, 1, -1, -1), 9, 9);
        painter->setOpacity(1);
        painter->strokePath(ring, QPen(ThemeColors::accent(m_theme), 2));
    }
    painter->restore();
}

void TaskRowDelegate::paintHeader(
    QPainter *painter, const QRect &rect, const TaskListRow &row, const QPalette &palette) const
{
    const QFontMetricsF metrics(m_headerFont);
    qreal x = rect.left() + listPadding + 8;
    const QRectF line(x, rect.top() + 24, rect.width(), metrics.height());
    if (!row.symbol().isEmpty()) {
        const QColor tint = row.tint == TaskListRow::Tint::red
            ? ViewStyle::named(ViewStyle::Named::red, palette)
            : ViewStyle::named(ViewStyle::Named::orange, palette);
        const QSizeF glyph(11, 11);
        painter->drawPixmap(QPointF(x, line.center().y() - glyph.height() / 2),
            Symbols::pixmap(
                row.symbol(), tint, glyph.toSize(), painter->device()->devicePixelRatioF()));
        // Steps past the glyph and its gap, 17 in all; a header without a symbol starts its title
        // at the left instead.
        x += glyph.width() + 6;
    }
    painter->setFont(m_headerFont);
    painter->setPen(ViewStyle::secondary(palette));
    TextLineCache::draw(*painter, m_headerFont,
        QRectF(x, line.top(), rect.right() - x, line.height()), Qt::AlignLeft,
        m_lines.line(m_headerFont, row.title().toUpper(), rect.right() - x));
}

void TaskRowDelegate::paintTask(QPainter *painter, const QRect &rect, const TaskListRow &row,
    const QPalette &palette, qreal dpr) const
{
    const TaskItem &task = *row.task;
    const Geometry g = geometry(rect, row);
    const bool closed = task.status.isFinished();
    const bool selected = isSelected(task);
    const bool hovered = isHovered(task);
    const TaskRowAnimator::Look target { closed ? 1.0 : 0.0, selected ? 1.0 : 0.0,
        hovered ? 1.0 : 0.0 };
    // More than a query: the animator remembers the target and rectangle and may start its timer.
    // Without an animator the row jumps to its target.
    const TaskRowAnimator::Look look
        = m_animator ? m_animator->look(TaskRowAnimator::RowKey::of(task), target, rect) : target;
    // Multiplied into the opacity already set on the painter, so a row drawn at 0.5 while it fades
    // in and fully closed comes out at 0.275. It applies to all that is drawn below.
    painter->setOpacity(painter->opacity() * opacityWhenClosed(look.closed));

    // The selection fill takes over from the hover fill as it comes in.
    if (look.selected > 0 || look.hovered > 0) {
        QPainterPath background;
        background.addRoundedRect(g.line, 10, 10);
        // With the row hovered and half selected, the hover fill is at 0.035 and the accent at
        // 0.09; once fully selected only the accent remains.
        if (look.selected < 1 && look.hovered > 0)
            painter->fillPath(background,
                ViewStyle::withOpacity(
                    ViewStyle::primary(palette), 0.07 * look.hovered * (1 - look.selected)));
        if (look.selected > 0)
            painter->fillPath(background,
                ViewStyle::withOpacity(ThemeColors::accent(m_theme), 0.18 * look.selected));
    }

    // Status button.
    const QRectF glyph(g.status.center() - QPointF(statusGlyph / 2, statusGlyph / 2),
        QSizeF(statusGlyph, statusGlyph));
    // The symbol and its colour follow the status at once; only the title and the opacity ease.
    // The glyph of 18 sits centred in the frame of 22, and the whole frame takes the click.
    painter->drawPixmap(glyph.topLeft(),
        Symbols::pixmap(TaskRowFormat::statusSymbol(task.status),
            TaskRowFormat::statusColor(task.status, m_theme, palette), glyph.size().toSize(), dpr));

    // Title: plain text on one line; while the task turns closed or open its colour shifts
    // and the strike-through line grows or shrinks from the leading edge.
    const QColor secondary = ViewStyle::secondary(palette);
    painter->setFont(m_titleFont);
    painter->setPen(blend(ViewStyle::primary(palette), secondary, look.closed));
    const QFontMetricsF titleMetrics(m_titleFont);
    QString title = TaskRowFormat::title(task);
    // A line break in the title becomes a space, since geometry() gives the title the height of
    // one line.
    title.replace(u'\n', u' ');
    const TextLineCache::Line &shownTitle = m_lines.line(m_titleFont, title, g.title.width());
    TextLineCache::draw(*painter, m_titleFont, g.title, Qt::AlignLeft, shownTitle);
    // Drawn here, not by the font: a laid out line leaves out its font's strike-out.
    if (look.closed > 0) {
        // The font gives the strike-out position as a distance above the baseline, so the baseline
        // is found first. The line covers the text as shown, not the whole title column: 120 wide
        // and half closed, it is drawn 60 long.
        const qreal baseline = g.title.top() + (g.title.height() - titleMetrics.height()) / 2
            + titleMetrics.ascent();
        const qreal y = baseline - titleMetrics.strikeOutPos();
        const qreal width = qMin(shownTitle.width, g.title.width());
        painter->setPen(QPen(secondary, titleMetrics.lineWidth()));
        painter->drawLine(
            QPointF(g.title.left(), y), QPointF(g.title.left() + width * look.closed, y));
    }

    // Badge line: the note's name, then the badges while they fit.
    if (!g.badgeLine.isEmpty()) {
        painter->setFont(m_badgeFont);
        qreal x = g.badgeLine.left();
        const qreal right = g.badgeLine.right();
        if (const std::optional<QString> source = row.sourceLabel()) {
            const QColor tertiary = ViewStyle::tertiary(palette);
            const QSizeF doc(9, 9);
            painter->drawPixmap(QPointF(x, g.badgeLine.center().y() - doc.height() / 2),
                Symbols::pixmap(u"doc.text"_s, tertiary, doc.toSize(), dpr));
            x += doc.width() + 3;
            // The note's name gets at most half of the badge line, so a long one leaves room for
            // badges: 145 of 290.
            const TextLineCache::Line &label = m_lines.line(m_badgeFont, *source,
                qMax<qreal>(0, qMin<qreal>(right - x, g.badgeLine.width() / 2)));
            painter->setPen(tertiary);
            TextLineCache::draw(*painter, m_badgeFont,
                QRectF(x, g.badgeLine.top(), label.width + 1, g.badgeLine.height()), Qt::AlignLeft,
                label);
            x += label.width + badgeSpacing;
        }
        painter->setPen(secondary);
        const QColor capsule = ViewStyle::withOpacity(ViewStyle::primary(palette), 0.06);
        for (const TaskRowFormat::Badge &badge : TaskRowFormat::badges(task, m_now())) {
            const TextLineCache::Line &text = m_lines.line(m_badgeFont, badge.text);
            const qreal width = text.width + 2 * badgeHPadding;
            // Stops at the first badge that does not fit, even if a later one is shorter, so
            // earlier badges take precedence. Text 30 wide needs a capsule of 44.
            if (x + width > right)
                break;
            const QRectF pill(x, g.badgeLine.top(), width, g.badgeLine.height());
            fillCapsule(painter, pill, capsule);
            TextLineCache::draw(*painter, m_badgeFont, pill, Qt::AlignCenter, text);
            x += width + badgeSpacing;
        }
    }

    // Notes preview, at most two lines.
    if (!g.notes.isEmpty()) {
        // Wrapped text may run past two lines, and the clip cuts off the rest. It is intersected
        // with the row's own clip and undone afterwards, as the star lies outside it.
        painter->save();
        painter->setClipRect(g.notes, Qt::IntersectClip);
        painter->setFont(m_notesFont);
        painter->setPen(secondary);
        painter->drawText(g.notes, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            TaskRowFormat::notesPreview(task));
        painter->restore();
    }

    // Star.
    const bool highest = task.priority && task.priority->level() == Priority::highest;
    // A task of highest priority shows its filled star at all times; others show an outline only
    // while hovered or selected. This goes by the actual state, not the eased look, so the outline
    // comes and goes at once.
    if (highest || hovered || selected) {
        const QRectF star(
            g.star.center() - QPointF(starGlyph / 2, starGlyph / 2), QSizeF(starGlyph, starGlyph));
        painter->drawPixmap(star.topLeft(),
            highest ? Symbols::pixmap(u"star.fill"_s,
                ViewStyle::named(ViewStyle::Named::yellow, palette), star.size().toSize(), dpr)
                    : Symbols::pixmap(
                        u"star"_s, ViewStyle::tertiary(palette), star.size().toSize(), dpr));
    }
}

bool TaskRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Acts on the release of the left button only; other events return false, as do headers and
    // the gap between rows.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const TaskListRow &row = rowAt(index);
    if (row.kind != TaskListRow::Kind::task)
        return false;
    const Geometry g = geometry(option.rect, row);
    const QPointF at = mouse->position();
    if (!g.line.contains(at))
        return false;
    // Copies: the row may be replaced by the time a receiver looks.
    const TaskItem task = *row.task;
    // The status and star frames lie inside the line, so they are tested first; the rest, with the
    // title, badges and notes, counts as a click on the row.
    if (g.status.contains(at))
        Q_EMIT statusClicked(task);
    else if (g.star.contains(at))
        Q_EMIT starClicked(task);
    else
        Q_EMIT rowClicked(task);
    return true;
}

} // namespace Quorrel
