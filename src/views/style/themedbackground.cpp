/*
 * Fills the widget with a colour worked out afresh at each paint from its kind, theme and palette.
 * As the colour is not stored, a change of theme or palette needs just a repaint, which setTheme()
 * and changeEvent() schedule.
 */
#include "views/style/themedbackground.h"

#include <QEvent>
#include <QPainter>

#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

ThemedBackground::ThemedBackground(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // The object name lets style sheets and findChild() tell the two kinds apart.
    setObjectName(kind == Kind::canvas ? QStringLiteral("canvasBackground")
                                       : QStringLiteral("sidebarBackground"));
}

QColor ThemedBackground::color() const
{
    const ViewStyle::Scheme scheme = ViewStyle::scheme(palette());
    return m_kind == Kind::canvas ? ThemeColors::canvasColor(m_theme, scheme)
                                  : ThemeColors::sidebarColor(m_theme, scheme);
}

void ThemedBackground::setTheme(AppTheme theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    update();
}

void ThemedBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color());
}

void ThemedBackground::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Quorrel
