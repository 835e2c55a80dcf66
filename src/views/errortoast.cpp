/*
 * Shows one message in a strip along the bottom of the parent widget. The toast starts hidden and
 * neither shows nor hides itself afterwards: the owner sets the text, controls visibility and
 * reacts to dismissed(), which the close button emits. Setting a message also repositions the
 * strip, since a longer text may wrap onto more lines.
 */
#include "views/errortoast.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "views/symbols.h"
#include "views/viewstyle.h"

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
    m_message->setObjectName(u"errorToastMessage"_s);
    m_message->setWordWrap(true);
    m_message->setFont(ViewStyle::roundedFont(13));
    // Markup characters in a message, such as <b>, appear literally instead of being read as rich
    // text.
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
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 8);
    // The alpha truncates to 45 of 255.
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    setGraphicsEffect(shadow);
    connect(m_close, &QToolButton::clicked, this, &ErrorToast::dismissed);
    // Palette references keep the surface in step with light and dark without restyling on
    // every palette change (which would itself change the palette).
    setStyleSheet(u"#errorToast { background: palette(window); border: 1px solid "
                  u"rgba(128, 128, 128, 40); border-radius: 10px; }"_s);
    applyColours();
    hide();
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

// Nothing here watches the parent's size, so the owner must call this again after a resize. An 800
// by 600 parent and a 44 px tall toast give x 24, y 532 and width 752.
void ErrorToast::place()
{
    if (!parentWidget())
        return;
    const int width = std::max(0, parentWidget()->width() - 2 * edgeMargin);
    // The wrapped label makes height depend on width; heightForWidth() is negative when no such
    // dependency exists, and the size hint then serves.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(edgeMargin, parentWidget()->height() - edgeMargin - height, width, height);
    raise();
}

void ErrorToast::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// The pixmap and icon have their colours baked in, so they are redrawn for each new palette.
void ErrorToast::applyColours()
{
    const QPalette &colours = palette();
    m_symbol->setPixmap(Symbols::pixmap(u"exclamationmark.triangle.fill"_s,
        ViewStyle::named(ViewStyle::Named::yellow, colours), QSize(14, 14), devicePixelRatioF()));
    m_close->setIcon(Symbols::icon(u"xmark"_s, ViewStyle::secondary(colours)));
    m_close->setIconSize(QSize(11, 11));
}

} // namespace Quorrel
