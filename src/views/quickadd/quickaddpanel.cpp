/*
 * Wraps a form widget in a tool window without margins and decides when that window shows and
 * hides. present() is the way in, while Escape and the application leaving its active state both
 * end in hide(), which leaves the form and its contents alive for the next showing.
 */
#include "views/quickadd/quickaddpanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace Quorrel {

QuickAddPanel::QuickAddPanel(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("quickAddPanel"));
    setWindowTitle(tr("Quick Add"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout makes the form a child of the panel, which deletes it in the end.
    layout->addWidget(m_content);
    resize(360, 180);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
        &QuickAddPanel::onApplicationStateChanged);
}

QWidget *QuickAddPanel::content() const
{
    return m_content;
}

void QuickAddPanel::present()
{
    // Shown first: the frame the window manager adds is known only then.
    show();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the panel stays where it is.
    if (screen) {
        QRect frame = frameGeometry();
        // move() places the frame's corner, so the whole frame is centred, not just the area
        // inside it.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

void QuickAddPanel::keyPressEvent(QKeyEvent *event)
{
    // A popup panel closes on Escape; its open menus take the key first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickAddPanel::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        hide();
}

} // namespace Quorrel
