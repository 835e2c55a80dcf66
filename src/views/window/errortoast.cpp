/*
 * Shows one message in a strip over the bottom of the parent, sliding and fading it in and out. A
 * widget holds a single graphics effect, so the resting shadow and the moving fade replace each
 * other, and each movement ends by putting the shadow back and placing the toast. m_leaving marks
 * the way out, during which the toast is still visible but counts as gone. The close button only
 * emits dismissed(); the owner answers by calling dismiss().
 */
#include "views/window/errortoast.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QToolButton>

#include "views/style/motion.h"
#include "views/style/symbols.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {
constexpr int edgeMargin = 24;
}

ErrorToast::ErrorToast(QWidget *parent)
    : QFrame(parent)
    , m_symbol(new QLabel(this))
    , m_message(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setObjectName(u"errorToast"_s);
    m_symbol->setObjectName(u"errorToastSymbol"_s);
    m_message->setObjectName(u"errorToastMessage"_s);
    m_message->setWordWrap(true);
    m_message->setFont(ViewStyle::roundedFont(13));
    // Markup characters in an error, such as "<b>", are shown as they are.
    m_message->setTextFormat(Qt::PlainText);
    m_close->setObjectName(u"errorToastClose"_s);
    m_close->setAutoRaise(true);
    m_close->setToolTip(u"Close"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    row->addWidget(m_message, 1);
    row->addSpacing(8);
    row->addWidget(m_close);
    castShadow();
    connect(m_close, &QToolButton::clicked, this, &ErrorToast::dismissed);
    // Palette references keep the surface in step with light and dark without restyling on
    // every palette change (which would itself change the palette).
    setStyleSheet(u"#errorToast { background: palette(window); border: 1px solid "
                  u"rgba(128, 128, 128, 40); border-radius: 10px; }"_s);
    // The symbol is drawn late, so its place is reserved before there is a pixmap.
    m_symbol->setFixedSize(14, 14);
    hide();
}

void ErrorToast::castShadow()
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    // The widget owns its effect and deletes the one it had, so this also ends a fade.
    setGraphicsEffect(shadow);
}

void ErrorToast::present(const QString &message)
{
    // Read before m_leaving is cleared: a toast on its way out counts as not shown and rises
    // again.
    const bool shown = isVisible() && !m_leaving;
    stopAnimation();
    m_leaving = false;
    if (m_coloursDue)
        applyColours();
    // Must come before animate(), which takes the position set here as the end of the rise.
    setMessage(message);
    show();
    if (!shown)
        animate(true);
}

void ErrorToast::dismiss()
{
    if (!isVisible() || m_leaving)
        return;
    m_leaving = true;
    animate(false);
}

void ErrorToast::stopAnimation()
{
    // The pointer clears itself when the animation is deleted, so null means nothing is running.
    if (!m_animation)
        return;
    // Stopping deletes the animation without its finished signal: put the toast back as a
    // finished one would have left it.
    m_animation->stop();
    castShadow();
    place();
}

void ErrorToast::animate(bool entering)
{
    // The common end of a movement, run at once when nothing is animated. Placing the toast again
    // after it has sunk brings it back from below the edge, and also catches a parent resized
    // meanwhile.
    const auto settle = [this, entering] {
        castShadow();
        if (!entering) {
            hide();
            m_leaving = false;
        }
        place();
    };
    if (!Motion::animationsEnabled() || !parentWidget()) {
        settle();
        return;
    }
    // One effect at a time: the fade stands in for the shadow while the toast moves.
    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    const QPoint shown = pos();
    // The top edge meets the parent's bottom edge, just out of sight. In a parent 720 high, a
    // toast 40 high rests at 720 - 24 - 40 = 656 and travels between 656 and 720.
    const QPoint below(shown.x(), parentWidget()->height());
    auto *group = new QParallelAnimationGroup(this);
    auto *move = new QPropertyAnimation(this, "pos", group);
    auto *opacity = new QPropertyAnimation(fade, "opacity", group);
    for (QPropertyAnimation *animation : { move, opacity }) {
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    move->setStartValue(entering ? below : shown);
    move->setEndValue(entering ? shown : below);
    opacity->setStartValue(entering ? 0.0 : 1.0);
    opacity->setEndValue(entering ? 1.0 : 0.0);
    connect(group, &QAbstractAnimation::finished, this, settle);
    m_animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ErrorToast::setMessage(const QString &message)
{
    m_message->setText(message);
    place();
}

QString ErrorToast::message() const
{
    return m_message->text();
}

void ErrorToast::place()
{
    if (!parentWidget())
        return;
    // A parent narrower than both margins gives 0 rather than a negative width.
    const int width = std::max(0, parentWidget()->width() - 2 * edgeMargin);
    // The message wraps, so the height depends on the width; without such a height the size hint
    // is used.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(edgeMargin, parentWidget()->height() - edgeMargin - height, width, height);
    // Keeps the toast above siblings that would otherwise cover it.
    raise();
}

void ErrorToast::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // The pixmaps have their colours drawn in, so they must be made again; a hidden toast leaves
    // that to present().
    if (isVisible())
        applyColours();
    else
        m_coloursDue = true;
}

void ErrorToast::applyColours()
{
    m_coloursDue = false;
    const QPalette &colours = palette();
    m_symbol->setPixmap(Symbols::pixmap(u"exclamationmark.triangle.fill"_s,
        ViewStyle::named(ViewStyle::Named::yellow, colours), QSize(14, 14), devicePixelRatioF()));
    m_close->setIcon(Symbols::icon(u"xmark"_s, ViewStyle::secondary(colours)));
    m_close->setIconSize(QSize(11, 11));
}

} // namespace Quorrel
